// The printed insertion calendar of GRIDPRT2: its pictures, the month cells
// of the row being built and the totals by publication, media type,
// campaign, product and client, the list of ads used, and the page with its
// line counting. GRIDPRT2's run decides when each item prints (its group
// changes); this file decides what the item looks like and where it goes.
//
// Page (60 lines)
//
//   what                                                   line count after it
//   -----------------------------------------------------  -------------------
//   page_eject_codes (not before the first page), then     10
//   wide_print_codes ending a line, heading line 1 (date,
//   time, page), heading line 2, an empty line, the client
//   line, two empty lines, the column heading, the column
//   rule
//
// Before an item of k lines, when line count + k > 60 a page is started
// first: a media type, campaign or product heading 1, a row block 7, a total
// 2, the ad list heading 2. Inside the ad list a page (with the ad list
// heading again) starts once the line count has passed 60.
//
// Lines: a label of 35 characters and the separator of the selection, then
// for each month a cell of 7 characters and the separator.
//
//   line                 label / cells
//   -------------------  -------------------------------------------------------
//   client line          "Client:   " code, name; "Sequence: " and the names of
//                        the groups ending in column 131
//   column heading       "Type/Publication/Camp/Prod/Totals", then "Mon yy" each
//   column rule          "-" throughout, the separators kept
//   solid rule           "-" over the label and its separator, then 8 "-" for
//                        each month, no separator
//   heading              the media type name; "Camp: " or "Prod: " and the name
//                        (none for a blank campaign or product); blank cells;
//                        the solid rule follows before the next row block
//   row block (7 lines)  Ad # (the publication's or vendor's name on a
//                        publication's first row), Space, Color (the
//                        circulation on a first row that has one), Day(s)
//                        ("First close:" and the earliest closing date on a
//                        publication's closing row), Times and Gross or Amount
//                        (on the closing row the publication's totals over its
//                        rows), the column rule
//   total                "Tot: " name and the amount over all months, the
//                        month amounts; then the column rule (media type,
//                        client) or the solid rule (campaign, product)
//   ad list              "Ad No.  Ad Caption" and its rule, then the ads of
//                        the client by number, each with its caption
//
// An amount cell is blank below 0.01; otherwise "###,###", or "#######" from
// 1,000,000 up (in a row block: above 999,999). A times cell is blank for 0,
// otherwise "######x".
//
// Data never goes into picture text: every name, code and the separator
// reaches the picture engine as a value or is put after the formatted part.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "calendar/calendar_cells.h"
#include "frame/frame.h"
#include "frame/picture.h"
#include "frame/record.h"
#include "frame/report_heading.h"

namespace orbix::calendar {

constexpr int calendar_page_length = 60;
// The ads listed for one client at most; more are left off the list.
constexpr size_t max_listed_ads = 200;

// What the page heading and the headings and totals show of the current
// group; the run keeps it up to date as it loads each group.
struct CalendarNames {
  std::string client_code;
  std::string client_name;
  std::string media_type;  // the code: a new media type is headed before its first row
  std::string media_type_name;
  std::string campaign;  // blank: no campaign heading or total
  std::string campaign_name;
  std::string product;  // blank: no product heading or total
  std::string product_name;
  std::string publication_name;  // the publication's, or the vendor's for an order to a vendor
  double circulation = 0;        // the publication's; 0: none shown
  double row = 0;                // the row number within the publication
};

// The pages of one calendar on the open report output.
class CalendarReport {
 public:
  // `months`: the month table of the selection (calendar_cells.h);
  // `this_year`: the century window's year for the closing dates.
  CalendarReport(Frame& f, const CalendarSelection& selection, std::vector<std::string> months, int this_year);

  CalendarNames names;

  int page_number() const { return page_number_; }

  // The wide print codes a run starts with, and the end of a run: the normal
  // print codes and a page eject.
  void start();
  void finish();
  // The line of a run stopped with Esc, in place of the last totals.
  void terminated();

  // An insertion of the current row into the cell of month `column` (1 to
  // the number of months) with its amount (gross or billed): its cell texts,
  // its times and amount added to the cell and to every total, its ad on
  // the list, its closing date kept when it is the row's earliest.
  void enter(int column, const Record& work, double amount);

  void start_page();
  void media_type_heading();
  void campaign_heading();
  void product_heading();
  // The current row's block, its cells then cleared; a closing row (the
  // last of a publication) also prints and clears the publication's totals
  // and its earliest closing date.
  void row_block(bool closing_row);
  void media_type_total();
  void campaign_total();
  void product_total();
  // The client's total and its ad list, both then cleared.
  void client_total();
  void rule_line();
  void blank_line_and_rule();

 private:
  struct ClosingDate {
    std::string yy, mm, dd;
  };
  struct AdEntry {
    std::string number;  // 7 characters as stored
    std::string caption;
  };
  // The cells of the row being built; index 0 of amount and times is the
  // running total of the publication's rows.
  struct RowCells {
    std::vector<std::string> ad, space, color, days;
    std::vector<double> amount;
    std::vector<int> times;
  };
  // The pictures of the calendar's lines, read once for the run.
  struct Pictures {
    Picture heading_line_1, client, media_type, campaign, product, row_name, circulation, first_close,
        total_times, total_amount, total;
  };

  bool campaigns_first() const { return selection_.sequence == 'C'; }
  bool by_media_type() const { return selection_.sequence == 'M'; }
  void clear_cells();
  std::string client_line() const;
  void heading_line(const Picture& label_picture, const std::string& name);
  // The cells of a line after its label, appended to `line`.
  void append_cells(std::string& line, const std::vector<std::string>& texts) const;
  void append_amount_cells(std::string& line, const std::vector<double>& amounts, bool in_row) const;
  void total_line(std::vector<double>& totals, const std::string& name, bool solid_rule);
  void ad_list_heading();
  void print_ad_list();

  Frame& f_;
  CalendarSelection selection_;
  std::vector<std::string> months_;
  int n_ = 0;
  int this_year_ = 0;
  std::string run_date_, run_time_;
  ReportHeading heading_;
  std::string column_heading_, column_rule_, solid_rule_, empty_columns_;
  Pictures pictures_;
  std::string line_;  // the line being built

  RowCells cells_;
  std::vector<double> client_totals_, media_totals_, campaign_totals_, product_totals_;
  std::optional<ClosingDate> earliest_close_;
  std::vector<AdEntry> ads_;
  std::unordered_set<std::string> listed_ad_numbers_;  // the numbers of ads_
  // The space cells of the space code, columns, depth and depth unit met so
  // far (a few hundred at most in a client's insertions; emptied past that
  // bound), since the size is worked out in decimal text.
  std::unordered_map<std::string, std::string> space_cells_;
  std::string space_key_;
  std::optional<std::string> headed_media_type_;

  bool pending_rule_ = false;
  int page_number_ = 0;
  int line_count_ = 0;
};

}  // namespace orbix::calendar
