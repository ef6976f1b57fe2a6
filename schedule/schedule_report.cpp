// The printed insertion schedule (schedule/schedule_report.h).
#include "schedule/schedule_report.h"

#include <cmath>

#include "frame/amounts.h"
#include "frame/dates.h"
#include "frame/layouts.h"
#include "frame/picture.h"
#include "frame/report_output.h"
#include "frame/text.h"

namespace orbix::schedule {

namespace {

// Counts from 1, so start_page puts 41 blanks before each text.
constexpr int heading_text_column = 42;
constexpr int vendor_heading_lines = 4;  // the heading and one insertion

// The picture is built on the first call and then shared by the three total methods.
const Picture& total_line() {
  static const Picture total(total_picture);
  return total;
}

}  // namespace

// Removes blanks only, so a tab at the end stays; a text of nothing but blanks comes back empty.
std::string trim_right(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return std::string(text.substr(0, end));
}

std::string months_text(const ScheduleSelection& selection) {
  if (text_value(selection.month_count) >= 1) {
    return selection.month_count + " Months Beginning " + selection.start_month + "\\" + selection.start_year;
  }
  return "All Months";
}

std::string depth_text(std::string_view depth) {
  std::string s = trim_right(depth);
  size_t lead = 0;
  while (lead < s.size() && (s[lead] == '0' || s[lead] == ' ')) ++lead;
  s.erase(0, lead);
  // The point stops the next loop at the decimals. Without it a depth of "0010", by now "10",
  // would lose its last zero and print as 1.
  if (s.find('.') == std::string::npos) s += '.';
  while (!s.empty() && (s.back() == '0' || s.back() == ' ')) s.pop_back();
  // A depth of zero has no digits left here: "0000.00" becomes ".00", then ".", then an empty
  // text. "0000.50" comes out as ".5".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string size_text(std::string_view columns, std::string_view depth, std::string_view depth_unit) {
  return std::string(columns) + " col. x " + depth_text(depth) + (depth_unit == "L" ? " ln." : " in.");
}

std::string trim_description(std::string text) {
  while (text.size() > 2 && text.back() == ' ') text.pop_back();
  return text;
}

std::string total_label(std::string_view name) {
  std::string label = "*** TOTAL FOR " + trim_right(name) + " ***";
  // 76 is the width of the label field in total_picture. The fixed words take 18 characters, so
  // names up to 58 are filled out and a longer label is returned uncut.
  if (label.size() < 76) label.resize(76, ' ');
  return label;
}

std::string right_aligned_name(std::string_view name) {
  std::string s = trim_right(name);
  if (s.empty()) s.assign(1, ' ');
  if (s.size() < 44) s.insert(0, 44 - s.size(), ' ');
  return s;
}

// With gross 1000, commission 15 and markup 10, commission is 150 and net 850. N gives 850, G
// 1000, C 1100, B and R 950, and O 1000 + 85 - 150 = 935. With commission 0, G gives 1100 instead.
double billing_amount(double gross, double commission_percent, char media_class, double markup_percent) {
  const double commission = gross * commission_percent / 100;
  const double net = gross - commission;
  auto markup = [&](double x) { return markup_percent * x / 100; };
  // The 0.01 of the rule is the single-precision constant widened.
  const double cent = static_cast<double>(0.01f);
  switch (media_class) {
    // fabs keeps the test on the size of the commission: a gross of -100 at 15 percent has a
    // commission of -15, which would otherwise pass as below a cent.
    case 'G': return std::fabs(commission) < cent ? net + markup(net) : gross;
    case 'C': return gross + markup(gross);
    case 'B':
    case 'R': return gross + markup(gross) - commission;
    case 'O': return gross + markup(net) - commission;
    default: return net;  // N, and every character not in "NGCBRO"
  }
}

// Must add up the same way as start_page, because print_parameter_settings relies on it before
// anything is printed. A top margin of 6 with the block on and three texts gives 6 + 3 + 2 + 9 =
// 20; the defaults give 10.
int heading_line_count(const PageSettings& settings) {
  int count = std::max(1, settings.top_margin);
  if (settings.heading_block > 0) count += static_cast<int>(settings.heading_texts.size()) + 2;
  return count + 9;
}

PageSettings print_parameter_settings(const Record& params) {
  PageSettings s;
  s.top_margin = static_cast<int>(params.number(moparams::first_print_line));
  s.heading_block = static_cast<int>(params.number(moparams::heading1_line));
  for (Field text : {moparams::heading1_text_1, moparams::heading1_text_2, moparams::heading1_text_3,
                     moparams::heading1_text_4, moparams::heading1_text_5}) {
    // A blank text is left out, not kept as an empty line, so the texts after it move up.
    if (!params.is_blank(text)) s.heading_texts.push_back(params.get(text));
  }
  // A heading that leaves no room for a vendor/publication heading and one
  // insertion would make every page run past its 60 lines.
  if (heading_line_count(s) + vendor_heading_lines > schedule_page_length) return PageSettings{};
  return s;
}

// Prints nothing and leaves both counters at 0, so room_for would not open the first page by
// itself. The caller fills names and calls start_page before the first item. Date and time are
// taken once here, so every page shows the same ones.
SchedulePage::SchedulePage(Frame& f, PageSettings settings, const ScheduleSelection& selection)
    : f_(f), settings_(std::move(settings)) {
  std::string company = company_name(f.ctx.system_options);
  heading_ = build_report_heading(report_title, 1, "MO", company, heading_width);
  heading_line_1_ = Picture(heading_.line_1);
  column_heads_ = selection.amount_basis == "G" ? gross_column_heads : billing_column_heads;
  months_ = months_text(selection);
  run_date_ = heading_date();
  run_time_ = heading_time();
}

void SchedulePage::start_page() {
  if (page_number_ > 0) print_codes(f_, f_.ctx.page_eject_codes);
  print_line(f_, f_.ctx.wide_print_codes);
  ++page_number_;
  line_count_ = 1;
  // The count already stands at 1, so a top margin of 6 prints five empty lines, and 0 or 1 prints
  // none.
  while (settings_.top_margin > line_count_) {
    print_line(f_, "");
    ++line_count_;
  }
  if (settings_.heading_block > 0) {
    for (const std::string& text : settings_.heading_texts) {
      print_line(f_, std::string(heading_text_column - 1, ' ') + text);
      ++line_count_;
    }
    print_line(f_, "");
    print_line(f_, "");
    line_count_ += 2;
  }
  line_count_ += 9;
  static const Picture client(client_picture);
  static const Picture group_line(group_picture);
  print_line(f_, heading_line_1_.format({run_date_, run_time_, page_number_}));
  print_line(f_, heading_.line_2);
  print_line(f_, "");
  print_line(f_, client.format({names.client_code, names.client_name, right_aligned_name(names.media_type_name)}));
  std::string group = group_line.format({names.group_label, names.group_code, names.group_name});
  // The months text goes after the formatted fields as it is: its backslash
  // is no field.
  if (group.size() + months_.size() < group_line_width) group.resize(group_line_width - months_.size(), ' ');
  print_line(f_, group + months_);
  print_line(f_, "");
  print_line(f_, column_heads_);
  print_line(f_, column_rule);
}

void SchedulePage::room_for(int k) {
  if (line_count_ + k > schedule_page_length) start_page();
}

void SchedulePage::empty_line(bool counted) {
  print_line(f_, "");
  if (counted) ++line_count_;
}

// Asks for four lines but counts only the two it prints; the other two are left for the insertion
// that follows.
void SchedulePage::vendor_heading(const std::string& label) {
  static const Picture vendor(vendor_picture);
  room_for(vendor_heading_lines);
  print_line(f_, vendor.format({label}));
  print_line(f_, vendor.format({std::string(label.size(), '-')}));
  line_count_ += 2;
}

// Makes no room test of its own, so the caller has to call room_for first where the two lines
// might not fit.
void SchedulePage::insertion(const std::string& line_1, const std::string& line_2) {
  print_line(f_, line_1);
  print_line(f_, line_2);
  line_count_ += detail_size;
}

// The room test comes before the first rule, so the amount is never parted from its rules by a
// page break.
void SchedulePage::vendor_total(const std::string& label, double amount) {
  room_for(3);
  print_line(f_, single_rule);
  print_line(f_, total_line().format({total_label(label), amount}));
  print_line(f_, double_rule);
  line_count_ += 3;
}

// The number given to room_for and the number added to the count must both match the lines
// printed, here two empty lines, the total and the rule.
void SchedulePage::group_total(const std::string& label, double amount) {
  room_for(4);
  print_line(f_, "");
  print_line(f_, "");
  print_line(f_, total_line().format({total_label(label), amount}));
  print_line(f_, double_rule);
  line_count_ += 4;
}

void SchedulePage::client_total(const std::string& label, double amount) {
  room_for(5);
  for (int i = 0; i < 3; ++i) print_line(f_, "");
  print_line(f_, total_line().format({total_label(label), amount}));
  print_line(f_, double_rule);
  line_count_ += 5;
}

}  // namespace orbix::schedule
