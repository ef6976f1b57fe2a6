// The printed insertion schedule of SKEDPRNT: its pictures, the texts put
// into them, the billing rule of the amounts, and the page with its line
// counting. Columns are 1-based; the report is 131 columns wide.
//
// Page (60 lines, always)
//
//   what                                                  line count after it
//   ----------------------------------------------------  ---------------------------
//   page_eject_codes (not before the first page), then    1
//   wide_print_codes ending a line
//   empty lines up to the top margin                      top margin (at least 1)
//   print parameters in use, heading block flag above 0:  + each text, + 2
//   heading1_text_1..5 that are not blank from column
//   42, then two empty lines
//   heading line 1 (date, time, page), heading line 2,    + 9
//   an empty line, the client line, the group line, an
//   empty line, the column heads, the column rule
//
// Before an item of k lines, when line count + k > 60 a page is started
// first: an insertion 2 (its two lines), a vendor/publication heading 4 (two
// lines, so that one insertion follows it), a vendor/publication total 3, a
// product, campaign or media type total 4, the client total 5. A forced page
// break adds 999 to the line count, so that the next test starts a page.
//
// The print parameters (MOPARAMS "PRO": first_print_line the top margin,
// heading1_line the heading block flag) are used only when the page heading
// with them leaves room for a vendor/publication heading and one insertion;
// otherwise the defaults (0, 0) hold, so that no page runs past line 60.
//
// Lines
//
//   line                 columns: content
//   -------------------  --------------------------------------------------------------
//   client line          17-20 client code, 22-53 client name, 88-131 media type name
//                        right-aligned
//   group line           7-15 label, 17-20 code, 22-55 name ("Campaign:" / "Product:",
//                        nothing for other schedules); the months text ending in 131
//   insertion line 1     7-14 date, 25-31 ad number, 33-82 caption, 84-91 due date,
//                        93-95 times, 98-111 rate, 112-125 amount
//   insertion line 2     11-23 "thru " and the end date, 33-82 space and colour
//   vendor/publication   7-38 the label, then the same columns underlined with "-"
//   total line           35-110 "*** TOTAL FOR name ***", 112-125 the amount
//   rules                113-125 "-------------" or "============="
//
// Data never goes into picture text: every name, code and the months text
// (which holds a backslash) reaches the picture engine as a value or is put
// after the formatted part as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/frame.h"
#include "frame/picture.h"
#include "frame/record.h"
#include "frame/report_heading.h"
#include "schedule/schedule_selection.h"

namespace orbix::schedule {

inline const std::string report_title = "INSERTION SCHEDULE";
constexpr int schedule_page_length = 60;
constexpr int heading_width = 128;
constexpr int detail_size = 2;

inline const std::string client_picture = "      Client:   \\  \\ \\                              \\" +
                                          std::string(33, ' ') + " \\                                          \\";
inline const std::string group_picture = "      \\       \\ \\  \\ \\                                \\";
constexpr int group_line_width = 131;
inline const std::string gross_column_heads =
    "      Insertion Date(s)   Ad #  Ad Caption, Space and Color                          Due    Times       Rate"
    "         Total";
inline const std::string billing_column_heads =
    "      Insertion Date(s)   Ad #  Ad Caption, Space and Color                          Due    Times       Rate"
    "    Billing Total";
inline const std::string column_rule =
    "      ----------------- ------- -------------------------------------------------- -------- -----"
    " ------------- -------------";
inline const std::string insertion_picture_1 =
    "      \\      \\          \\     \\ \\                                                \\ \\      \\ ###"
    "  $$#,###,###.##$$#,###,###.##";
inline const std::string insertion_picture_2 =
    "          \\           \\         \\                                                \\";
inline const std::string vendor_picture = "      \\                              \\";
inline const std::string total_picture = std::string(34, ' ') + "\\" + std::string(74, ' ') + "\\ $$#,###,###.##";
inline const std::string single_rule = std::string(112, ' ') + "-------------";
inline const std::string double_rule = std::string(112, ' ') + "=============";

// The status display of SKEDPRNT (rows 17-21).
inline const std::string print_status_heading =
    "              CLIENT  MEDIA TYPE    CAMPAIGN  PRODUCT  VEND                    ";
inline const std::string print_status_picture =
    "               \\  \\   \\          \\    \\  \\      \\  \\   \\  \\                    ";

// "06 Months Beginning 04\89" from the three selection fields as stored when
// the count's value is 1 or more, otherwise "All Months".
std::string months_text(const ScheduleSelection& selection);

// The depth of an insertion as printed: leading zeros and blanks gone, the
// decimals without trailing zeros, no point for a whole number (0010.50 ->
// 10.5, 0003.00 -> 3). Blanks after the digits are dropped first, so a
// left-aligned depth prints like a right-aligned one.
std::string depth_text(std::string_view depth);
// columns, " col. x ", the depth text, " ln." for depth_unit "L", " in." otherwise.
std::string size_text(std::string_view columns, std::string_view depth, std::string_view depth_unit);
// A space or colour text with trailing blanks removed while it is longer than
// 2 characters.
std::string trim_description(std::string text);
// "*** TOTAL FOR " name (trailing blanks removed) " ***", blank-filled to 76.
std::string total_label(std::string_view name);
// The media type name right-aligned in 44 characters (at least one kept).
std::string right_aligned_name(std::string_view name);
// Text with its trailing blanks removed.
std::string trim_right(std::string_view text);

// The billing amount of the gross rate G by the media type's billing rule
// (media_class's place in "NGCBRO", any other character counts as N), with
// commission C = G x commission / 100, net N = G - C and markup
// M(x) = markup x x / 100:
//
//   N  N               C  G + M(G)          O  G + M(N) - C
//   G  N + M(N) when |C| < 0.01, else G     B, R  G + M(G) - C
double billing_amount(double gross, double commission_percent, char media_class, double markup_percent);

// The page settings of a run.
struct PageSettings {
  int top_margin = 0;
  int heading_block = 0;
  std::vector<std::string> heading_texts;  // the non-blank heading1_text_1..5
};
// The settings of the MOPARAMS "PRO" record (layout moparams), or the
// defaults when its page heading would leave no room (see the top).
PageSettings print_parameter_settings(const Record& params);
// The line count after the page heading of `settings`.
int heading_line_count(const PageSettings& settings);

// What the page heading shows of the current group; the run keeps it up to
// date as it loads each group.
struct PageNames {
  std::string client_code;
  std::string client_name;
  std::string media_type_name;
  std::string group_label;  // "Campaign:", "Product:" or ""
  std::string group_code;
  std::string group_name;
};

// The pages of one schedule on the open report output.
class SchedulePage {
 public:
  SchedulePage(Frame& f, PageSettings settings, const ScheduleSelection& selection);

  PageNames names;

  int page_number() const { return page_number_; }
  int line_count() const { return line_count_; }

  // Starts a page (heading and all).
  void start_page();
  // Starts a page first when line count + k passes the page length.
  void room_for(int k);
  void force_page_break() { line_count_ += 999; }
  // An empty line between groups, counted or not.
  void empty_line(bool counted);

  void vendor_heading(const std::string& label);
  void insertion(const std::string& line_1, const std::string& line_2);
  void vendor_total(const std::string& label, double amount);
  // Product, campaign or media type total.
  void group_total(const std::string& label, double amount);
  void client_total(const std::string& label, double amount);

 private:
  Frame& f_;
  PageSettings settings_;
  ReportHeading heading_;
  std::string column_heads_;
  std::string months_;
  std::string run_date_;
  std::string run_time_;
  Picture heading_line_1_;  // heading_.line_1, read once the heading is built
  int page_number_ = 0;
  int line_count_ = 0;
};

}  // namespace orbix::schedule
