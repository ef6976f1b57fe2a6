// The code lists that CODEBOOK prints and the selection that chooses them:
// the one place where the lists' titles, column headings and line pictures
// are written down.
//
// Selection (positions of `selection`, 1-based, as KELROPTS lays it out)
//
//   position  length  meaning
//   --------  ------  --------------------------------------------------------
//      1        1     "Y" = colour code list
//      2        1     "Y" = space code list
//      3        1     "Y" = publication list
//      4-7      4     vendor code for the publication list; blank = all vendors
//      8        1     "Y" = campaign list
//      9-12     4     client code for the campaign list; blank = all clients
//     13        1     "Y" = product list
//     14-17     4     client code for the product list; blank = all clients
//     18        1     "Y" = daypart list
//     19        1     "S" = to the screen (the report file), else the printer
//
// Any character but "Y" in a choice position leaves that list out. A "Y" in
// position 4 is the first character of a vendor code, not a choice.
//
// The six lists, printed in this order (pictures: frame/picture.h; a field
// "\  \" takes 4 characters, "\\" 2)
//
//   no.  file      title                   lines per record
//   ---  --------  ----------------------  -------------------------------------
//    1   MOCOLORS  COLOR CODE LIST         code, description
//    2   MOSPACE   SPACE CODE LIST         code, description
//    3   MOPUBL    PULICATION CODE LIST    a vendor line (ADVENDOR name) at each
//                                          change of vendor and at the top of a
//                                          page, then code, name, attention,
//                                          circulation
//    4   MOCAMP    CAMPAIGN CODE LIST      client code and name (CLIENT) on the
//                                          first line of a client on a page, then
//                                          code and name
//    5   MOPROD    PRODUCT CODE LIST       as list 4
//    6   MODAYPRT  DAYPART CODE LIST       code, name, time period
//
// The publication list's title is spelt "PULICATION" on purpose: it is the
// title agency staff know from their printouts.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace orbix::codelists {

enum class ListKind { colors, spaces, publications, campaigns, products, dayparts };

// The pictures and column headings, exactly as printed.
inline const std::string code_list_margin(22, ' ');  // lists 1 and 2 start in column 23
inline const std::string code_description_picture = code_list_margin + " \\\\     \\                       \\";
inline const std::string vendor_picture = "\\  \\ \\                         \\";
inline const std::string publication_picture =
    "  \\  \\ \\                       \\ \\                              \\ #,###,###,###";
inline const std::string client_code_picture =
    "  \\  \\ \\                              \\  \\  \\ \\                              \\";
inline const std::string daypart_picture = "           \\  \\  \\                            \\  \\                  \\";

struct CodeList {
  int number;                 // 1-6, the order of printing
  ListKind kind;
  std::string_view file;      // the file read in key-0 order
  std::string_view title;
  std::vector<std::string> column_headings;  // printed under the page heading
  std::string picture;        // the line of one record
};

// The six lists in the order of the table above.
const std::array<CodeList, 6>& code_lists();

// A range of codes, compared as text: every code from `from` through `to`.
struct CodeRange {
  std::string from;
  std::string to;

  bool below(std::string_view code) const { return code < std::string_view(from); }
  bool above(std::string_view code) const { return code > std::string_view(to); }
};

// The range of a code of the selection: a blank code gives every code (from
// the empty text through one character of code 255), a given code that code
// alone.
CodeRange code_range(std::string_view code);

struct CodeListSelection {
  std::array<bool, 6> chosen{};  // by list number - 1
  CodeRange vendors;             // list 3
  CodeRange campaign_clients;    // list 4
  CodeRange product_clients;     // list 5
  bool to_screen = false;
};

// The selection as the table at the top lays it out; a text shorter than 19
// characters reads as blanks past its end.
CodeListSelection read_selection(std::string_view selection);

}  // namespace orbix::codelists
