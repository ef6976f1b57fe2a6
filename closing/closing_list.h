// The ad material closing list of DUEDATES: the selection KELROPTS hands
// over, the test that picks the insertions whose material is due, and the
// printed list with its headings, order blocks, insertion lines and totals.
//
// Selection (positions of `selection`, 1-based; a shorter text is read as if
// blank-padded to 15 characters)
//
//   position  length  name               meaning
//   --------  ------  -----------------  ----------------------------------------
//     1-2       2     close_thru_month   cut-off date: month
//     3-4       2     close_thru_day     day
//     5-6       2     close_thru_year    two-digit year
//     7-10      4     close_client_code  client to list; blank = all clients
//    11-14      4     close_vendor_code  vendor to list; blank = all vendors
//    15         1     close_output       "S" = report file for the screen, else printer
//
// The insertion test, in this order (the first rejection ends it):
//
//   1. the print-control poll; Esc rejects and ends the list (terminated)
//   2. material_status "N": rejected
//   3. closing date after the cut-off: rejected. Dates compare through the
//      century window of frame/dates.h. A closing date that is all blanks
//      (none given) comes before every date and is listed. One that cannot
//      be read as a date (a month outside 01-12, a day the month does not
//      have, letters, some fields blank) cannot be compared: it is listed,
//      so that material whose date was keyed wrongly is not left out
//      unseen, and its line is marked (below)
//   4. an order number on the insertion whose order control record (MOIOCTRL
//      key 0: client, media type, vendor, publication, SR#, order number) is
//      on file: rejected (its order has been printed). The last key and its
//      outcome are kept, so an order is read once for all its insertions
//   5. neither client nor vendor given: accepted
//   6. a client given: an earlier client rejected; a later one rejected and
//      the list ends
//   7. a vendor given and another vendor: rejected
//
// Page of the list (60 lines; the line count starts at 10 after the heading,
// 11 or 12 with one or two criteria lines)
//
//   item                 when                                        page test  lines
//   -------------------  ------------------------------------------  ---------  -----
//   page heading         first page; a page test that fails          -          -
//   totals               client (3), vendor (2) or publication (1)   k          1 + k
//                        change: the rule first, then the page test
//   client heading       client differs from the last one headed     6          3
//   vendor heading       after a client heading; vendor or           4          3 (4)
//                        publication differs from the last headed
//   order block          the order text's key (client, media type,   n          n + 1
//                        vendor, publication, SR#) differs from the
//                        last block's; n = 3 + the filled campaign,
//                        product, market and remarks fields
//   missing order text   no order text for that key                  2          2
//   insertion            every listed insertion                      4          4
//   grand total          end of a list with insertions               2          2
//
// A page test for k lines starts a new page first when line count + k > 60.
//
// An insertion whose closing date cannot be read as a date carries the mark
// "DATE?" in columns 1-5 of its first line, where the line has blanks before
// the closing date (columns 7-14, shown as stored). No column moves and no
// line is added, so the page counts stay those of every other insertion.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frame/dates.h"
#include "frame/file_access.h"
#include "frame/frame.h"
#include "frame/picture.h"
#include "frame/report_heading.h"
#include "frame/status_row.h"

namespace orbix::closing {

constexpr size_t selection_length = 15;
constexpr int page_length = 60;
constexpr int detail_size = 4;
constexpr int heading_line_width = 77;

// Texts and pictures of the list, exactly as printed (frame/picture.h).
inline const std::string title_text = "AD MATERIAL CLOSING LIST THRU ";
inline const std::string criteria_picture = "                     Only insertions for \\    \\ \\  \\ included.";
inline const std::string column_heads_1 = "      Matl Cl. Insert.                                     No. of";
inline const std::string column_heads_2 =
    "      Date     Date(s)           Space            Color    Times  Total Rate";
inline const std::string column_rule =
    "      -------- ----------------- ----------------- -------- ----- -------------";
inline const std::string client_heading_picture = "\\  \\ \\                              \\";
inline const std::string client_underline = std::string(38, '-');
inline const std::string vendor_heading_picture = "  \\  \\ \\                       \\";
inline const std::string vendor_underline = "  " + std::string(30, '-');
inline const std::string order_line_1_picture = "    Sp. res. no.= \\   \\  Media type = \\          \\";
inline const std::string order_line_2_picture = "    \\                         \\ \\              \\";
inline const std::string order_text_picture = "    \\   \\ &";
inline const std::string missing_order_text_line = "**** Information for the above order must be re-entered ****";
inline const std::string insertion_line_1_picture =
    "      \\      \\ \\               \\ \\               \\ \\\\ \\   \\  ###  ##########.##";
inline const std::string insertion_line_2_picture =
    "               Ad: \\     \\ \\                                                \\";
inline const std::string insertion_line_3_picture =
    "               Position:   \\                                           \\";
inline const std::string totals_rule = std::string(63, ' ') + std::string(16, '-');
inline const std::string total_line_picture =
    "                                   Total for \\  \\  \\  \\  \\  \\  #,###,###,###.##";
inline const std::string grand_total_picture =
    "                                      _*_*_* Total Listed _*_*_*     #,###,###,###.##";
inline const std::string no_records_line = "THERE ARE NO RECORDS TO PRINT";
// Columns 1-5 of insertion line 1 when its closing date is no date.
inline const std::string unreadable_date_mark = "DATE?";

// The processing status on the screen.
inline const std::string status_title = "*** PROCESSING STATUS ***";
inline const std::string status_heads =
    "                      CLIENT  MEDIA TYPE    VENDOR  PUBL                       ";
inline const std::string status_picture =
    "                       \\  \\   \\          \\   \\  \\   \\  \\                       ";
constexpr int status_title_row = 17;
constexpr int status_heads_row = 19;
constexpr int status_line_row = 21;

struct ClosingSelection {
  std::string thru_month;  // as stored, two characters each
  std::string thru_day;
  std::string thru_year;
  std::string client_code;  // four characters, blank = all
  std::string vendor_code;
  bool to_screen = false;

  // Neither a client nor a vendor given.
  bool unrestricted() const;
  // Whether the cut-off is a real date: six digits, month 01-12, a day of
  // that month (February of a leap year through the century window).
  bool cutoff_is_date() const;
};

ClosingSelection read_selection(std::string_view selection);

// Whether stored month, day and two-digit year texts are a date: two digits
// each, month 01-12, a day of that month (February of a leap year through
// the century window of `this_year`; 0: of today's).
bool is_date(std::string_view month, std::string_view day, std::string_view year, int this_year = 0);

// A closing date as the list takes it.
enum class ClosingDate {
  none,        // all blanks: listed whatever the cut-off
  date,        // compared with the cut-off
  unreadable,  // anything else: listed, and its line marked
};
ClosingDate closing_date_kind(std::string_view month, std::string_view day, std::string_view year, int this_year);

// A closing date read once for the test and the line: its kind and, for a
// date, its place in time as year * 10000 + month * 100 + day (the year
// through the century window), so that two dates compare as numbers.
struct ClosingDateValue {
  ClosingDate kind = ClosingDate::none;
  int ordinal = 0;
};
// The six characters month, day and two-digit year as stored; `years`: the
// full year of each two-digit year 00-99 through the century window.
ClosingDateValue read_closing_date(std::string_view month_day_year, const int (&years)[100]);

// The texts of MOPRTEXT's order type and billing level codes.
std::string order_type_text(std::string_view code);
std::string billing_level_text(std::string_view code);

// The depth of a size as the list shows it: leading zeros and blanks off,
// a point added when there is none, trailing zeros and blanks off, a final
// point off ("0003.50" -> "3.5", "0003.00" -> "3", "  100  " -> "100  ").
std::string depth_text(std::string_view depth);
// The same as a view of `depth`: leading zeros and blanks off, trailing ones
// off when it has a point, then a final point off.
std::string_view depth_digits(std::string_view depth);
// The space column: the space code, or when it is blank the columns as
// stored, "Col x ", the depth text and "Ln" for unit "L", else "In".
std::string space_text(std::string_view space_code, std::string_view columns, std::string_view depth,
                       std::string_view depth_unit);
// The insertion date(s) column: "mm-dd to " + the end date when the end day
// is given, else the insertion date (dates as date_text gives them).
std::string insertion_dates_text(const std::string& insertion_date, std::string_view end_day,
                                 const std::string& end_date);

// A number field of a record read by the rule of text_value
// (frame/amounts.h): leading blanks, a sign, digits with at most one point,
// up to the first other character. `read` is false past 15 digits (then
// only text_value reads it).
struct StoredNumber {
  bool read = false;
  bool negative = false;
  int digits = 0;
  std::int64_t whole = 0;  // the digits as a whole number
  int decimals = 0;        // of them after the point
  // The value, as text_value gives it (read texts only).
  double value() const;
};
StoredNumber read_stored_number(std::string_view text);

// The times and amount columns of an insertion line from its times and rate
// as stored, reckoned in whole hundredths: the same characters as the
// picture shows for the double times * rate (as the totals add it up) in
// a whole-number field and a field of two decimals. Only where that holds
// for certain: a whole number of times, a rate of at most two decimals, an
// amount below 10^12. Otherwise, and when a number does not fit its
// field, returns false and the columns are left undefined.
bool fill_times_and_amount(char* times_at, const Picture::Place& times_place, char* amount_at,
                           const Picture::Place& amount_place, std::string_view times, std::string_view rate);
bool fill_times_and_amount(char* times_at, const Picture::Place& times_place, char* amount_at,
                           const Picture::Place& amount_place, const StoredNumber& times, const StoredNumber& rate);

// The files DUEDATES reads, in the order it opens and closes them.
struct ClosingFiles {
  explicit ClosingFiles(Frame& f);

  FileAccess moinsert;
  FileAccess moprtext;
  FileAccess mopubl;
  FileAccess client;
  FileAccess advendor;
  FileAccess moioctrl;
  FileAccess mocamp;
  FileAccess moprod;

  FileAccess* in_order[8];
};

// How a list ended.
enum class ListEnd { finished, terminated };

// A line of a picture whose fields all stand at fixed columns, filled in
// place: the picture's literal text with blanks in the fields, each field
// written over its columns. A number that does not fit its field moves the
// rest of the line (frame/picture.h): fill_number then says so, and the
// line is formatted through the picture instead. A picture may end with a
// & field: its text is what follows the size() characters.
class FilledLine {
 public:
  explicit FilledLine(std::string_view picture);

  const Picture& picture() const { return picture_; }
  size_t size() const { return blank_.size(); }
  bool ends_with_whole_text() const { return !places_.empty() && places_.back().whole; }
  // The line with blank fields, to be filled in a copy of it.
  std::string_view blank() const { return blank_; }
  // Field `i` (0-based, in the picture's order, not the & field) of the
  // line copied to `at`.
  void fill_text(char* at, size_t i, std::string_view text) const;
  bool fill_number(char* at, size_t i, double number) const;
  const Picture::Place& place(size_t i) const { return places_.at(i); }

 private:
  Picture picture_;
  std::string blank_;
  std::vector<Picture::Place> places_;
};

// One run of the list over the open files and report output.
class ClosingList {
 public:
  ClosingList(Frame& f, ClosingFiles& files, const ClosingSelection& selection);

  // Prints the whole list (first page, the record loop, the end of the
  // report) and shows the status on the screen.
  ListEnd print();

  std::int64_t insertions_listed() const { return listed_; }
  int pages() const { return page_; }

 private:
  // What an insertion is grouped by.
  struct Group {
    std::string client;
    std::string vendor;
    std::string publication;
  };

  bool accepts();
  bool order_printed(const Record& ins);
  void group_totals(std::string_view client, std::string_view vendor, std::string_view publication);
  void print_totals(int k);
  void look_up_masters(const Record& ins);
  void list_insertion(const Record& ins);
  void client_heading();
  void vendor_heading();
  void order_block(const Record& ins);
  bool read_order_text(const Record& ins);
  void order_text_line(std::string_view label, std::string_view text);
  // A campaign or product file's key fields (client, code) and name.
  struct CodeFields {
    Field client, code, name;
  };
  using CodeNames = std::unordered_map<std::string, std::string>;
  std::string_view code_name(CodeNames& kept, FileAccess& file, const CodeFields& fields, std::string_view client_code,
                             std::string_view code);
  void insertion_lines(const Record& ins, double times, double amount);
  // Insertion line 1 at the end of block_, CR LF after it.
  void first_insertion_line(const Record& ins, double times, double amount);
  void end_of_report();

  void start_page();
  void page_test(int lines);
  void show_status_display();
  std::string date(std::string_view month, std::string_view day, std::string_view year) const;
  // A line through `picture` into the line buffer, printed.
  void print_formatted(const Picture& picture, std::initializer_list<PictureValue> values);
  // A line of texts only filled in place, printed.
  void print_filled(const FilledLine& line, std::initializer_list<std::string_view> texts);

  Frame& f_;
  ClosingFiles& files_;
  ClosingSelection selection_;

  ReportHeading heading_;
  std::string run_date_;
  std::string run_time_;
  int this_year_ = today().year;  // the century window's year, read once for the run
  int years_[100] = {};           // the full year of each two-digit year, through that window
  int cutoff_ordinal_ = 0;        // the cut-off as read_closing_date gives it
  ClosingDateValue closing_;      // of the insertion tested last
  int page_ = 0;
  int line_count_ = 0;

  Group current_;  // client empty before the first listed insertion
  double publication_total_ = 0;
  double vendor_total_ = 0;
  double client_total_ = 0;
  double grand_total_ = 0;

  std::string last_client_heading_;
  std::string last_vendor_heading_vendor_;
  std::string last_vendor_heading_publication_;
  std::string last_order_block_key_;

  std::string last_control_key_;  // MOIOCTRL key 0 checked last ("" = none)
  bool last_control_found_ = false;

  std::int64_t listed_ = 0;
  bool terminated_ = false;
  bool end_ = false;

  std::string line_;   // the line being printed
  std::string block_;  // the lines of one insertion, each ending with CR LF
  StoredNumber times_, rate_;  // of the insertion being listed
  std::string text_;   // a value built for an order text line
  const FilledLine order_text_line_{order_text_picture};
  // The names of the campaigns and products looked up, by client and code;
  // at most names_kept of each.
  static constexpr size_t names_kept = 4096;
  CodeNames campaign_names_;
  CodeNames product_names_;
  std::string key_;  // client and code of a name looked for
  bool text_walk_ = false;  // MOPRTEXT's record is the one read last along key 0
  FilledLine page_line_1_{""};  // heading_.line_1, its date, time and page number filled in place
  const FilledLine insertion_line_1_{insertion_line_1_picture};
  const FilledLine insertion_line_2_{insertion_line_2_picture};
  const FilledLine insertion_line_3_{insertion_line_3_picture};
  // The insertion being read, on the status row: its client, media type,
  // vendor and publication (the record's first 24 characters).
  StatusRow<std::array<char, 24>> status_;
};

}  // namespace orbix::closing
