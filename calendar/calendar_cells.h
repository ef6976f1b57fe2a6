// The rules of the insertion calendar that do not print: the selection
// GRIDPRT1 hands over, the month table, the texts of the month cells, the
// billed amount of a cell and the sort of the ad list.
//
// Selection positions read (GRIDPRT1 writes them)
//
//   positions  meaning                values
//   ---------  ---------------------  ------------------------------------------
//     1-2      number of months N     1 to 12
//     3-4      first month            1 to 12
//     5-6      year of the first      two digits
//              month
//      7       sequence               "M" media type; "C" campaign, product,
//                                     media type; other: product, campaign,
//                                     media type
//      8       amount basis           "B" billed; other: gross
//      9       column separator       one character
//     490      destination            "S" report file; other: printer
//
// Month cells (each 7 characters, right-justified)
//
//   cell     text
//   -------  ----------------------------------------------------------------
//   ad       the ad number
//   space    the space code; with none, depth x columns (three decimals, then
//            trailing zeros and the point dropped, cut to 5, right-justified
//            in 5) and "LN" when depth_unit is "L", otherwise "CI"
//   colour   the colour code, and "BL" when bleed is "Y"
//   days     the insertion day ("" for "00"), and "-" end day when there is one
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/record.h"

namespace orbix::calendar {

constexpr int cell_width = 7;
constexpr int max_months = 12;

struct CalendarSelection {
  int month_count = 0;
  int first_month = 0;
  std::string year;  // two digits
  char sequence = ' ';
  bool billed = false;
  char separator = ' ';
  bool to_screen = false;
};

// The selection as the table above reads it. A month count or first month
// outside 1-12 (a selection GRIDPRT1 did not make) gives the text that says
// what is wrong, and no selection.
struct SelectionCheck {
  std::optional<CalendarSelection> selection;
  std::string problem;
};
SelectionCheck read_selection(std::string_view selection);

// The month table: N texts of year and month, two digits each ("8911",
// "8912", "9001", ...); the year runs on from 99 to 00.
std::vector<std::string> month_table(const CalendarSelection& s);

// `text` with its trailing blanks dropped, right-justified in `width`.
std::string right_justified(std::string_view text, int width = cell_width);

// The cell texts of one work record (rules above).
std::string ad_cell(const Record& work);
std::string space_cell(const Record& work);
std::string color_cell(const Record& work);
std::string days_cell(const Record& work);

// The billing rule inputs: from the media type record and the order text
// record (blank fields when there is none).
struct BillingInputs {
  std::string media_class;         // 1 character, "NGCBRO"; other counts as "N"
  std::string markup_percent;      // number as text
  std::string commission_percent;  // number as text
  std::string order_type;          // "2" = net basis
};
// The billed amount of a gross amount `gross`.
double billed_amount(double gross, const BillingInputs& in);

// The same inputs read once, for the insertions of one order: what
// billed_amount takes from them.
struct BillingRule {
  char media_class = 'N';  // one of "NGCBRO"
  bool net_basis = false;
  double commission_fraction = 0;  // the commission percent / 100
  double markup_percent = 0;
};
BillingRule billing_rule(const BillingInputs& in);
double billed_amount(double gross, const BillingRule& rule);

// Sorts `texts` ascending (byte by byte, unsigned) by a shell sort that
// moves each of `index` with its text; equal texts never change places.
void sort_texts_with_index(std::vector<std::string>& texts, std::vector<int>& index);

}  // namespace orbix::calendar
