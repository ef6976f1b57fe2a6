// The code lists and their selection (codelists/code_lists.h).
#include "codelists/code_lists.h"

#include "frame/amounts.h"
#include "frame/text.h"

namespace orbix::codelists {

namespace {

// Holds the fixed table of the six lists and turns the operator's selection text into choices,
// code ranges and an output flag. The table's order ties the two together: the main loop looks up
// a list's choice at its number minus one, so the entries and the choice positions must stay in
// step.
const std::vector<std::string> code_description_headings = {
    code_list_margin + "Code    Description",
    code_list_margin + "----    -------------------------",
};

const std::vector<std::string> client_code_headings = {
    "  Client                                 Code Description",
    "  -------------------------------------  ---- --------------------------------",
};

}  // namespace

const std::array<CodeList, 6>& code_lists() {
  // Built on the first call, copying the shared headings and pictures, so that call must come
  // after those constants are initialised.
  static const std::array<CodeList, 6> lists = {{
      {1, ListKind::colors, "MOCOLORS", "COLOR CODE LIST", code_description_headings, code_description_picture},
      {2, ListKind::spaces, "MOSPACE", "SPACE CODE LIST", code_description_headings, code_description_picture},
      {3,
       ListKind::publications,
       "MOPUBL",
       "PULICATION CODE LIST",  // printed as the agency's form has it
       {
           "Vendor",
           "  Publication                    Attention                        Circulation",
           "-------------------------------- -------------------------------- -------------",
       },
       publication_picture},
      {4, ListKind::campaigns, "MOCAMP", "CAMPAIGN CODE LIST", client_code_headings, client_code_picture},
      {5, ListKind::products, "MOPROD", "PRODUCT CODE LIST", client_code_headings, client_code_picture},
      {6,
       ListKind::dayparts,
       "MODAYPRT",
       "DAYPART CODE LIST",
       {
           "           Code  Daypart Description             Time Period",
           "           ----  ------------------------------  --------------------",
       },
       daypart_picture},
  }};
  return lists;
}

CodeRange code_range(std::string_view code) {
  // Text compares as unsigned bytes: nothing sorts below the empty string, and a code starting
  // with a byte under 255 sorts below the upper end.
  if (is_blank(code)) return {"", std::string(1, '\xff')};
  // Trailing blanks are kept and count in the comparison.
  return {std::string(code), std::string(code)};
}

CodeListSelection read_selection(std::string_view selection) {
  CodeListSelection s;
  // The gaps hold the four-character codes: in "NNYYORKN    N    NS" position 3 chooses
  // publications, 4-7 give YORK and 8 leaves campaigns out.
  constexpr size_t choice_positions[6] = {1, 2, 3, 8, 13, 18};
  for (size_t i = 0; i < 6; ++i) s.chosen[i] = text_at(selection, choice_positions[i]) == "Y";
  s.vendors = code_range(text_at(selection, 4, 4));
  s.campaign_clients = code_range(text_at(selection, 9, 4));
  s.product_clients = code_range(text_at(selection, 14, 4));
  s.to_screen = text_at(selection, 19) == "S";
  return s;
}

}  // namespace orbix::codelists
