// The rules of the insertion calendar that do not print (calendar/calendar_cells.h).
#include "calendar/calendar_cells.h"

#include <cmath>
#include <utility>

#include "frame/amounts.h"
#include "frame/dates.h"
#include "frame/layouts.h"
#include "frame/text.h"

namespace orbix::calendar {

namespace {

// A whole number 1-12 in a two-character selection field, or 0.
int month_number(std::string_view field) {
  // 0 serves as "not a month", which read_selection tests for: "12" gives 12, while "00" and "13"
  // give 0.
  double v = text_value(field);
  if (v < 1 || v > 12 || v != std::floor(v)) return 0;
  return static_cast<int>(v);
}

std::string trimmed_right(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

}  // namespace

SelectionCheck read_selection(std::string_view selection) {
  SelectionCheck check;
  const std::string count_text = text_at(selection, 1, 2), month_text = text_at(selection, 3, 2);
  CalendarSelection s;
  s.month_count = month_number(count_text);
  s.first_month = month_number(month_text);
  // The count is checked before the month, so a selection wrong in both reports only the count.
  // Either return leaves check.selection empty, and the caller must test it before use.
  if (s.month_count == 0) {
    check.problem = "The selection asks for \"" + count_text + "\" months; a calendar has 1 to 12.";
    return check;
  }
  if (s.first_month == 0) {
    check.problem = "The selection's first month \"" + month_text + "\" is not a month from 1 to 12.";
    return check;
  }
  // A minus sign in the year field is dropped by fabs before the value is made two digits again.
  s.year = two_digits(static_cast<int>(std::fabs(text_value(text_at(selection, 5, 2)))));
  s.sequence = text_at(selection, 7)[0];
  s.billed = text_at(selection, 8) == "B";
  s.separator = text_at(selection, 9)[0];
  s.to_screen = text_at(selection, 490) == "S";
  check.selection = s;
  return check;
}

std::vector<std::string> month_table(const CalendarSelection& s) {
  std::vector<std::string> months;
  for (int k = 0; k < s.month_count; ++k) {
    // k = 0 gives the first month itself, so the table has exactly month_count entries.
    YearMonth m = step_months(s.year, two_digits(s.first_month), k);
    months.push_back(m.yy + m.mm);
  }
  return months;
}

std::string right_justified(std::string_view text, int width) {
  std::string t = trimmed_right(text);
  // Text that is too long loses characters on the left: "12345678" in 7 becomes "2345678".
  if (static_cast<int>(t.size()) >= width) return t.substr(t.size() - static_cast<size_t>(width));
  return std::string(static_cast<size_t>(width) - t.size(), ' ') + t;
}

std::string ad_cell(const Record& work) { return right_justified(work.get(moica::ad_number)); }

// A depth of 10.5 over 3 columns gives "31.500", trimmed to "31.5", then " 31.5CI": five
// characters and the unit fill the cell.
std::string space_cell(const Record& work) {
  if (!work.is_blank(moica::space_code)) return right_justified(work.get(moica::space_code));
  std::string size = amount_arith(work.get(moica::depth), work.get(moica::columns), amount_multiply, 3);
  size.erase(0, size.find_first_not_of(' '));
  // The added point stops the loop that drops zeros: "120" becomes "120." and stays 120 instead of
  // shrinking to "12".
  if (size.find('.') == std::string::npos) size += '.';
  while (!size.empty() && size.back() == '0') size.pop_back();
  if (!size.empty() && size.back() == '.') size.pop_back();
  // Cuts without rounding: "123.456" becomes "123.4".
  if (size.size() > 5) size.resize(5);
  return right_justified(size, 5) + (work.get(moica::depth_unit) == "L" ? "LN" : "CI");
}

std::string color_cell(const Record& work) {
  return right_justified(work.get(moica::color_code) + (work.get(moica::bleed) == "Y" ? "BL" : ""));
}

std::string days_cell(const Record& work) {
  std::string day = work.get(moica::insertion_day);
  // With day "00" and end day "07" the cell reads "-07"; with day "05" it reads "05-07".
  std::string text = day == "00" ? "" : day;
  if (!work.is_blank(moica::end_day)) {
    text += '-';
    text += work.get(moica::end_day);
  }
  return right_justified(text);
}

BillingRule billing_rule(const BillingInputs& in) {
  BillingRule rule;
  rule.commission_fraction = text_value(in.commission_percent) / 100;
  rule.markup_percent = text_value(in.markup_percent);
  rule.net_basis = in.order_type == "2";
  static constexpr std::string_view classes = "NGCBRO";
  // An empty or longer class text is not searched for and falls to 'N', as does an unlisted
  // letter.
  const size_t at = in.media_class.size() == 1 ? classes.find(in.media_class[0]) : std::string_view::npos;
  rule.media_class = at == std::string_view::npos ? 'N' : classes[at];
  return rule;
}

// With gross 1000, commission 15% and markup 10%, net is 850. G gives 1000, C 1100 (950 on net
// basis), B and R 950, O 935, N 850. G adds a fee on net only when the commission is under a cent.
double billed_amount(double gross, const BillingRule& rule) {
  const double commission = gross * rule.commission_fraction;
  const double net = gross - commission;
  const double markup = rule.markup_percent;
  auto fee = [&](double x) { return markup * x / 100; };
  const bool net_basis = rule.net_basis;
  switch (rule.media_class) {
    case 'G': return std::fabs(commission) < 0.01 ? net + fee(net) : gross;
    case 'C': return net_basis ? net + fee(gross) : gross + fee(gross);
    case 'B':
    case 'R': return net_basis ? net + fee(gross) : fee(gross) - commission + gross;
    case 'O': return net_basis ? net + fee(net) : fee(net) - commission + gross;
    default: return net;
  }
}

double billed_amount(double gross, const BillingInputs& in) { return billed_amount(gross, billing_rule(in)); }

// Ten texts are compared at gaps 5, 3, 2 and 1, each repeated until a pass exchanges nothing; the
// last gap leaves neighbours in order. `index` needs at least as many entries as `texts`. Zero or
// one text skips the loop.
void sort_texts_with_index(std::vector<std::string>& texts, std::vector<int>& index) {
  const size_t n = texts.size();
  size_t gap = n;
  while (gap > 1) {
    gap = (gap + 1) / 2;
    for (bool exchanged = true; exchanged;) {
      exchanged = false;
      for (size_t i = 0; i + gap < n; ++i) {
        // Strictly greater: exchanging equal texts would keep `exchanged` true and the passes
        // would not end.
        if (texts[i].compare(texts[i + gap]) > 0) {
          std::swap(texts[i], texts[i + gap]);
          std::swap(index[i], index[i + gap]);
          exchanged = true;
        }
      }
    }
  }
}

}  // namespace orbix::calendar
