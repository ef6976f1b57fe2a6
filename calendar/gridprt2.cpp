// GRIDPRT2, the second stage of the insertion calendar: spreads the
// insertions of the calendar work file MOICA? (filled by GRIDPRT1) over up to
// twelve month columns, one row of cells per publication row, totals them by
// publication, media type, campaign or product and client, lists the ads
// used, prints the calendar to the printer or the report file, deletes the
// work file and hands on.
//
// Next program
//
//   situation                            next program  return_program  selection
//   -----------------------------------  ------------  --------------  ----------------
//   printer (also after Esc in the run)  KELROPTS      GRIDPRT1        byte 255 + old
//   report file                          KELDISPL      KELROPTS        byte 255 + old
//   a month count or first month         KELROPTS      GRIDPRT1        byte 255 + old
//   outside 1-12 (refused, nothing
//   printed, work file deleted)
//   Esc at a printer error, fatal error  menu_program  (unchanged)     (unchanged)
//
// report_program is "GRIDPRT1" and entry_code "2" on every hand-on.
//
// Choices where the record layouts leave room
//   - a work record whose month is in no column is left out altogether (no
//     row, no cell, no total, no closing date);
//   - two insertions in one row and month: their amounts and times are
//     added in the cell, the texts are the last one's;
//   - a campaign, product or order text that is not on file reads as blank
//     (blank name; commission 0 and not net basis);
//   - the earliest material closing date is found through the century
//     window, blank dates left out; blanks print when there is none;
//   - the line buffer is kept in memory, so no scratch file is made;
//   - data texts (names, the separator) never go into picture text.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calendar/calendar_cells.h"
#include "frame/dates.h"
#include "frame/error_exits.h"
#include "frame/file_access.h"
#include "frame/file_numbers.h"
#include "frame/layouts.h"
#include "frame/picture.h"
#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/report_heading.h"
#include "frame/report_output.h"
#include "frame/screen.h"
#include "frame/text.h"

namespace {

using namespace orbix;
using namespace orbix::calendar;

constexpr int page_length = 60;
constexpr int label_width = 35;
constexpr size_t max_ads = 200;
constexpr int heading_line_width = 128, client_line_width = 131;

// A text field of `width` characters in a picture: backslash, blanks, backslash.
std::string text_field(int width) { return "\\" + std::string(static_cast<size_t>(width - 2), ' ') + "\\"; }

const std::string label_blanks(29, ' ');
const std::string status_picture =
    "                  \\  \\   \\          \\   \\  \\   \\  \\   \\   \\-\\\\                 ";
const std::string status_header = "                 CLIENT  MEDIA TYPE    VENDOR  PUBL    DATE                    ";

struct CurrentKeys {
  std::string client, group, media_type, vendor, publication, row, campaign, product;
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

class Gridprt2 : public Program {
 public:
  using Program::Program;

  void main() override {
    f.ctx.return_program = f.ctx.menu_program;
    f.ctx.program_title = "Print an Insertion Calendar";
    f.ctx.report_program = "GRIDPRT2";
    draw_program_screen(f);
    run_date_ = heading_date().substr(0, 7);
    run_time_ = heading_time();
    this_year_ = today().year;

    SelectionCheck check = read_selection(f.ctx.selection);
    if (!check.selection) refuse(check.problem);
    sel_ = *check.selection;
    months_ = month_table(sel_);
    n_ = sel_.month_count;

    raise_file_limit(f);
    open_files();
    open_report_output(f, sel_.to_screen);
    f.report->error_step = PrinterErrorStep{
        .bell_first = true, .every_error = true, .codes_before_retry = f.ctx.wide_print_codes};
    print_line(f, f.ctx.wide_print_codes);

    build_pictures();
    clear_cells();
    show_status_screen();
    show_print_prompt(f);

    record_loop();
    close_all(f);
    hand_on();
  }

  void close_files() override {
    std::vector<FileAccess*> open;
    for (auto* file : {&work_, &client_, &mbtype_, &advendor_, &mopubl_, &moprtext_, &mocamp_, &moprod_}) {
      if (*file) open.push_back(file->get());
    }
    close_open_files(open);
    close_report_output(f);
    delete_station_work_file(f);
  }

 private:
  // ------------------------------------------------------------ the run

  // A selection GRIDPRT1 did not make: said, the work file deleted, and back
  // to the calendar selection by way of KELROPTS.
  [[noreturn]] void refuse(const std::string& problem) {
    bell(f);
    f.message_text = problem + "  Press <Enter>.";
    message_and_confirm(f);
    delete_station_work_file(f);
    end_run(f, NextProgram::options, "GRIDPRT1");
  }

  [[noreturn]] void hand_on() {
    f.ctx.entry_code = "2";
    f.ctx.report_program = "GRIDPRT1";
    f.ctx.selection.insert(f.ctx.selection.begin(), '\xff');
    if (sel_.to_screen) {
      f.ctx.return_program = options_program;
      transfer(f, viewer_program);
    }
    f.ctx.return_program = "GRIDPRT1";
    transfer(f, options_program);
  }

  void open_files() {
    work_ = std::make_unique<FileAccess>(f, moica::layout);
    client_ = std::make_unique<FileAccess>(f, client::layout);
    mbtype_ = std::make_unique<FileAccess>(f, mbtype::layout);
    advendor_ = std::make_unique<FileAccess>(f, advendor::layout);
    mopubl_ = std::make_unique<FileAccess>(f, mopubl::layout);
    moprtext_ = std::make_unique<FileAccess>(f, moprtext::layout);
    mocamp_ = std::make_unique<FileAccess>(f, mocamp::layout);
    moprod_ = std::make_unique<FileAccess>(f, moprod::layout);
    for (auto* file : {&work_, &client_, &mbtype_, &advendor_, &mopubl_, &moprtext_, &mocamp_, &moprod_})
      (*file)->open();
  }

  void show_status_screen() {
    set_highlight(f);
    put_text(f, 17, 1, blank_line);
    set_cursor(f, 18, 1);
    show_message(f, 18, "*** PROCESSING STATUS ***");
    put_text(f, 19, 1, blank_line);
    put_text(f, 20, 1, status_header);
    set_normal(f);
  }

  void show_record_status(const Record& w) {
    const std::string mm = w.get(moica::insertion_month), dd = w.get(moica::insertion_day);
    static const Picture status(status_picture);
    set_highlight(f);
    put_text(f, 21, 1,
             status.format({w.get(moica::client_code), w.get(moica::media_type),
                            w.get(moica::vendor_code), w.get(moica::publication_code),
                            f.options.date_order == 1 ? mm + "-" + dd : dd + "-" + mm,
                            w.get(moica::insertion_year)}));
    set_normal(f);
  }

  // After every read: the end of the file, or a look at the keyboard.
  bool read_ok(int status) {
    if (status != 0) return false;
    poll_print_keys(f);
    if (f.stop_requested) terminated_ = true;
    return !terminated_;
  }

  void record_loop() {
    bool more = read_ok(work_->get_first(0));
    while (more) {
      Record w = work_->rec;
      show_record_status(w);
      if (month_column(w) > 0) process(w);
      more = read_ok(work_->get_next(0));
    }
    end_of_file_ = true;
    if (terminated_) {
      print_line(f, printing_terminated_line);
    } else if (page_ > 0) {
      // Closes every open group and prints every total; the end of the
      // file stops it before a new page.
      Record last = last_record_;
      last.set(moica::client_code, "\xff");
      process(last);
    }
    print_line(f, f.ctx.normal_print_codes);
    print_line(f, f.ctx.page_eject_codes);
  }

  // ------------------------------------------------------------ group changes

  bool campaigns_first() const { return sel_.sequence == 'C'; }
  bool by_media_type() const { return sel_.sequence == 'M'; }
  // The totals of the sequence's inner group (products within campaigns, or
  // campaigns within products) and of its outer group.
  void inner_group_total() { campaigns_first() ? product_total() : campaign_total(); }
  void outer_group_total() { campaigns_first() ? campaign_total() : product_total(); }

  void process(const Record& w) {
    last_record_ = w;
    if (!have_client_) {
      load(w);
      have_client_ = true;
      start_page();
      sequence_headings();
    }
    const bool media_only = by_media_type();
    if (w.get(moica::client_code) != cur_.client || w.get(moica::group) != cur_.group) {
      closing_row_ = true;
      row_block();
      media_type_total();
      if (!media_only) {
        inner_group_total();
        outer_group_total();
      }
      rule_line();
      client_total();
      if (end_of_file_) return;
      load(w);
      start_page();
      sequence_headings();
    }
    if (!media_only) {
      const Field major = campaigns_first() ? moica::campaign_code : moica::product_code;
      const std::string& current_major = campaigns_first() ? cur_.campaign : cur_.product;
      if (w.get(major) != current_major) {
        closing_row_ = true;
        row_block();
        media_type_total();
        inner_group_total();
        outer_group_total();
        blank_line_and_rule();
        load(w);
        sequence_headings();
      }
      const Field minor = campaigns_first() ? moica::product_code : moica::campaign_code;
      const std::string& current_minor = campaigns_first() ? cur_.product : cur_.campaign;
      if (w.get(minor) != current_minor) {
        closing_row_ = true;
        row_block();
        media_type_total();
        inner_group_total();
        load(w);
        if (campaigns_first()) {
          product_heading();
        } else {
          campaign_heading();
        }
        media_type_heading();
      }
    }
    if (w.get(moica::media_type) != cur_.media_type) {
      closing_row_ = true;
      row_block();
      media_type_total();
      if (media_only) blank_line_and_rule();
      load(w);
      media_type_heading();
    }
    if (w.get(moica::vendor_code) != cur_.vendor || w.get(moica::publication_code) != cur_.publication) {
      closing_row_ = true;
      row_block();
      load(w);
    }
    if (w.get(moica::row_number) != cur_.row) {
      closing_row_ = false;
      row_block();
      load(w);
    }
    enter(w);
  }

  void sequence_headings() {
    if (by_media_type()) {
      media_type_heading();
      return;
    }
    if (campaigns_first()) {
      campaign_heading();
      product_heading();
    } else {
      product_heading();
      campaign_heading();
    }
    media_type_heading();
  }

  // ------------------------------------------------------------ lookups

  // Takes the record's keys as the current keys and looks up what changed.
  void load(const Record& w) {
    CurrentKeys k{w.get(moica::client_code),   w.get(moica::group),         w.get(moica::media_type),
                  w.get(moica::vendor_code),   w.get(moica::publication_code), w.get(moica::row_number),
                  w.get(moica::campaign_code), w.get(moica::product_code)};
    if (k.client != looked_up_.client) lookup(*client_, {{client::client_code, k.client}});
    if (k.client != looked_up_.client || k.media_type != looked_up_.media_type)
      lookup(*mbtype_, {{mbtype::client_code, k.client}, {mbtype::media_type, k.media_type}});
    if (!is_blank(k.campaign) && (k.client != looked_up_.client || k.campaign != looked_up_.campaign)) {
      lookup(*mocamp_, {{mocamp::client_code, k.client}, {mocamp::campaign_code, k.campaign}});
      looked_up_.campaign = k.campaign;
    }
    if (!is_blank(k.product) && (k.client != looked_up_.client || k.product != looked_up_.product)) {
      lookup(*moprod_, {{moprod::client_code, k.client}, {moprod::product_code, k.product}});
      looked_up_.product = k.product;
    }
    if (k.vendor != looked_up_.vendor) lookup(*advendor_, {{advendor::vendor_code, k.vendor}});
    if (!is_blank(k.vendor) && (k.vendor != looked_up_.vendor || k.publication != looked_up_.publication)) {
      bool found = lookup(*mopubl_, {{mopubl::vendor_code, k.vendor}, {mopubl::publication_code, k.publication}});
      circulation_ = found ? mopubl_->rec.number(mopubl::circulation) : 0;
      looked_up_.publication = k.publication;
    }
    looked_up_.client = k.client;
    looked_up_.media_type = k.media_type;
    looked_up_.vendor = k.vendor;
    cur_ = std::move(k);
  }

  // A get equal on key 0 from a blanked record, so that a record not on
  // file leaves blank fields (or the file's mark), never the last one's.
  bool lookup(FileAccess& file, std::initializer_list<std::pair<Field, std::string>> keys) {
    file.rec.blank();
    for (const auto& [field, value] : keys) file.rec.set(field, value);
    return file.get_equal(0) == 0;
  }

  // The order text of the insertion, read when any part of its key changes.
  BillingInputs billing_inputs(const Record& w) {
    std::string key = w.get(moica::client_code) + w.get(moica::media_type) + w.get(moica::vendor_code) +
                      w.get(moica::publication_code) + w.get(moica::reservation_number);
    if (!order_text_key_ || *order_text_key_ != key) {
      lookup(*moprtext_, {{moprtext::client_code, w.get(moica::client_code)},
                          {moprtext::media_type, w.get(moica::media_type)},
                          {moprtext::vendor_code, w.get(moica::vendor_code)},
                          {moprtext::publication_code, w.get(moica::publication_code)},
                          {moprtext::reservation_number, w.get(moica::reservation_number)}});
      order_text_key_ = key;
    }
    return {mbtype_->rec.get(mbtype::media_class), mbtype_->rec.get(mbtype::markup_percent),
            moprtext_->rec.get(moprtext::commission_percent), moprtext_->rec.get(moprtext::order_type)};
  }

  // ------------------------------------------------------------ row cells

  int month_column(const Record& w) const {
    const std::string month = w.get(moica::insertion_year) + w.get(moica::insertion_month);
    for (int i = 0; i < n_; ++i) {
      if (months_[static_cast<size_t>(i)] == month) return i + 1;
    }
    return 0;
  }

  void clear_cells() {
    const size_t columns = static_cast<size_t>(n_) + 1;
    const std::string blank(cell_width, ' ');
    cells_.ad.assign(columns, blank);
    cells_.space.assign(columns, blank);
    cells_.color.assign(columns, blank);
    cells_.days.assign(columns, blank);
    // Column 0 runs on over the rows of a publication.
    cells_.amount.resize(columns, 0);
    cells_.times.resize(columns, 0);
    std::fill(cells_.amount.begin() + 1, cells_.amount.end(), 0.0);
    std::fill(cells_.times.begin() + 1, cells_.times.end(), 0);
    for (auto* totals : {&client_totals_, &media_totals_, &campaign_totals_, &product_totals_})
      totals->resize(columns, 0);
  }

  void enter(const Record& w) {
    const size_t i = static_cast<size_t>(month_column(w));
    cells_.ad[i] = ad_cell(w);
    if (!w.is_blank(moica::ad_number) && ads_.size() < max_ads) {
      const std::string number = w.get(moica::ad_number);
      bool listed = std::any_of(ads_.begin(), ads_.end(), [&](const AdEntry& e) { return e.number == number; });
      if (!listed) {
        std::string caption = w.get(moica::caption);
        caption.erase(caption.find_last_not_of(' ') + 1);
        ads_.push_back({number, caption});
      }
    }
    cells_.space[i] = space_cell(w);
    cells_.color[i] = color_cell(w);
    cells_.days[i] = days_cell(w);
    double amount = w.number(moica::times) * w.number(moica::rate);
    if (sel_.billed) amount = billed_amount(amount, billing_inputs(w));
    cells_.amount[i] += amount;
    cells_.times[i] += static_cast<int>(std::lround(w.number(moica::times)));
    if (!w.is_blank(moica::closing_month)) {
      const std::string yy = w.get(moica::closing_year), mm = w.get(moica::closing_month),
                        dd = w.get(moica::closing_day);
      if (!earliest_close_ ||
          compare_dates(yy, mm, dd, earliest_close_->yy, earliest_close_->mm, earliest_close_->dd, this_year_) < 0)
        earliest_close_ = ClosingDate{yy, mm, dd};
    }
    for (auto* totals : {&client_totals_, &media_totals_, &campaign_totals_, &product_totals_})
      (*totals)[i] += amount;
  }

  // ------------------------------------------------------------ printing

  void build_pictures() {
    std::string company = company_name(f.ctx.system_options);
    heading_ = build_report_heading("INSERTION CALENDAR", 1, "MO", company, heading_line_width);
    const std::string sep(1, sel_.separator);
    column_rule_ = std::string(label_width, '-') + sep;
    solid_rule_ = std::string(label_width, '-') + sep;
    column_heading_ = "Type/Publication/Camp/Prod/Totals   ";
    empty_columns_.clear();
    for (int i = 0; i < n_; ++i) {
      const std::string& m = months_[static_cast<size_t>(i)];
      column_rule_ += std::string(cell_width, '-') + sep;
      solid_rule_ += std::string(8, '-');
      column_heading_ += month_abbrev(m.substr(2, 2), month_table_mixed) + " " + m.substr(0, 2) + "  ";
      empty_columns_ += std::string(cell_width, ' ') + sep;
    }
  }

  // Counts one printed line of the block or heading.
  void line(const std::string& text) { print_line(f, text); }

  // A label (35 characters) and the separator.
  std::string labelled(const std::string& label) const { return label + std::string(1, sel_.separator); }

  void start_page() {
    if (page_ > 0) print_line(f, f.ctx.page_eject_codes);
    line_count_ = 10;
    print_line(f, f.ctx.wide_print_codes);
    ++page_;
    print_line(f, format_picture(heading_.line_1, {run_date_, run_time_, page_}));
    print_line(f, heading_.line_2);
    print_line(f, "");
    print_line(f, client_line());
    print_line(f, "");
    print_line(f, "");
    print_line(f, column_heading_);
    print_line(f, column_rule_);
  }

  std::string client_line() const {
    std::string text = format_picture("Client:   " + text_field(4) + " " + text_field(32),
                                      {cur_.client, client_->rec.get(client::client_name)});
    const char* name = by_media_type()     ? "Media type"
                       : campaigns_first() ? "Campaign, Product, Media type"
                                           : "Product, Campaign, Media type";
    // Label and name end together in the last column of the line.
    const std::string sequence = std::string("Sequence: ") + name;
    text.resize(client_line_width - sequence.size(), ' ');
    return text + sequence;
  }

  void heading_line(const std::string& label_picture, const std::string& name) {
    if (line_count_ + 1 > page_length) start_page();
    line(labelled(format_picture(label_picture, {name})) + empty_columns_);
    ++line_count_;
    pending_rule_ = true;
  }
  void media_type_heading() {
    heading_line(text_field(label_width), mbtype_->rec.get(mbtype::media_type_name));
    headed_media_type_ = cur_.media_type;
  }
  void campaign_heading() {
    if (!is_blank(cur_.campaign)) heading_line("Camp: " + text_field(29), mocamp_->rec.get(mocamp::campaign_name));
  }
  void product_heading() {
    if (!is_blank(cur_.product)) heading_line("Prod: " + text_field(29), moprod_->rec.get(moprod::product_name));
  }

  std::string cells_of(const std::vector<std::string>& texts) const {
    std::string out;
    for (int i = 1; i <= n_; ++i) out += texts[static_cast<size_t>(i)] + std::string(1, sel_.separator);
    return out;
  }

  std::string amount_cell(double amount, bool in_row) const {
    if (amount < 0.01) return std::string(cell_width, ' ');
    const bool wide = in_row ? amount > 999999 : amount >= 1000000;
    static const Picture wide_cell("#######");
    static const Picture cell("###,###");
    return (wide ? wide_cell : cell).format({amount});
  }

  std::string amount_cells(const std::vector<double>& amounts, bool in_row) const {
    std::string out;
    for (int i = 1; i <= n_; ++i) out += amount_cell(amounts[static_cast<size_t>(i)], in_row) + sel_.separator;
    return out;
  }

  void row_block() {
    if (pending_rule_) {
      line(solid_rule_);
      ++line_count_;
      pending_rule_ = false;
    }
    if (line_count_ + 7 > page_length) start_page();
    if (headed_media_type_ != cur_.media_type) media_type_heading();

    const bool first_row = numeric_value(cur_.row) == 1;
    std::string name;
    if (first_row) {
      name = is_blank(cur_.publication) ? advendor_->rec.get(advendor::vendor_name)
                                        : mopubl_->rec.get(mopubl::publication_name);
    }
    line(labelled(format_picture("  " + text_field(26) + " Ad _#  ", {name})) + cells_of(cells_.ad));
    line(labelled(label_blanks + "Space ") + cells_of(cells_.space));
    if (circulation_ == 0 || numeric_value(cur_.row) > 1) {
      line(labelled(label_blanks + "Color ") + cells_of(cells_.color));
    } else {
      line(labelled(format_picture("   Circ:     #,###,###,###   Color ", {circulation_})) + cells_of(cells_.color));
    }
    if (closing_row_) {
      std::string date(8, ' ');
      if (earliest_close_) {
        const ClosingDate& d = *earliest_close_;
        date = f.options.date_order == 0 ? d.dd + "/" + d.mm + "/" + d.yy : d.mm + "/" + d.dd + "/" + d.yy;
      }
      earliest_close_.reset();
      line(labelled(format_picture("   First close:   " + text_field(8) + "   Day(s)", {date})) + cells_of(cells_.days));
    } else {
      line(labelled(label_blanks + "Day(s)") + cells_of(cells_.days));
    }

    for (int i = 1; i <= n_; ++i) cells_.times[0] += cells_.times[static_cast<size_t>(i)];
    std::string times_line;
    if (closing_row_) {
      times_line = labelled(format_picture("   Total times:      ####x   Times ", {cells_.times[0]}));
      cells_.times[0] = 0;
    } else {
      times_line = labelled(label_blanks + "Times ");
    }
    static const Picture times_cell("######x");
    for (int i = 1; i <= n_; ++i) {
      int t = cells_.times[static_cast<size_t>(i)];
      times_line +=
          (t != 0 ? times_cell.format({t}) : std::string(cell_width, ' ')) + sel_.separator;
    }
    line(times_line);

    for (int i = 1; i <= n_; ++i) cells_.amount[0] += cells_.amount[static_cast<size_t>(i)];
    std::string amount_line;
    if (closing_row_) {
      amount_line = labelled(format_picture(
          sel_.billed ? "   Total amt:  $$#,###,###   Amount" : "   Total gross:$$#,###,###   Gross ", {cells_.amount[0]}));
      cells_.amount[0] = 0;
    } else {
      amount_line = labelled(label_blanks + (sel_.billed ? "Amount" : "Gross "));
    }
    line(amount_line + amount_cells(cells_.amount, true));
    line(column_rule_);
    line_count_ += 7;
    clear_cells();
  }

  void total_line(std::vector<double>& totals, const std::string& name, bool solid_rule) {
    if (line_count_ + 2 > page_length) start_page();
    totals[0] = 0;
    for (int i = 1; i <= n_; ++i) totals[0] += totals[static_cast<size_t>(i)];
    line(labelled(format_picture("Tot: " + text_field(19) + "$$#,###,###", {name, totals[0]})) +
         amount_cells(totals, false));
    line(solid_rule ? solid_rule_ : column_rule_);
    line_count_ += 2;
    std::fill(totals.begin(), totals.end(), 0.0);
  }

  void media_type_total() { total_line(media_totals_, mbtype_->rec.get(mbtype::media_type_name), false); }
  void campaign_total() {
    if (!by_media_type() && !is_blank(cur_.campaign)) {
      total_line(campaign_totals_, mocamp_->rec.get(mocamp::campaign_name), true);
    } else {
      std::fill(campaign_totals_.begin(), campaign_totals_.end(), 0.0);
    }
  }
  void product_total() {
    if (!by_media_type() && !is_blank(cur_.product)) {
      total_line(product_totals_, moprod_->rec.get(moprod::product_name), true);
    } else {
      std::fill(product_totals_.begin(), product_totals_.end(), 0.0);
    }
  }
  void client_total() {
    total_line(client_totals_, "Client", false);
    headed_media_type_.reset();
    if (!ads_.empty()) print_ad_list();
    ads_.clear();
  }

  void rule_line() {
    line(solid_rule_);
    ++line_count_;
  }
  void blank_line_and_rule() {
    line("");
    line(solid_rule_);
    line_count_ += 2;
  }

  void ad_list_heading() {
    line("Ad No.  Ad Caption");
    line("------- ----------------------------------------");
    line_count_ += 2;
  }

  void print_ad_list() {
    std::vector<std::string> numbers;
    std::vector<int> index;
    for (size_t i = 0; i < ads_.size(); ++i) {
      numbers.push_back(ads_[i].number);
      index.push_back(static_cast<int>(i));
    }
    sort_texts_with_index(numbers, index);
    if (line_count_ + 2 > page_length) start_page();
    ad_list_heading();
    for (size_t k = 0; k < numbers.size(); ++k) {
      if (line_count_ > page_length) {
        start_page();
        ad_list_heading();
      }
      line(numbers[k] + " " + ads_[static_cast<size_t>(index[k])].caption);
      ++line_count_;
    }
  }

  // ------------------------------------------------------------ state

  struct ClosingDate {
    std::string yy, mm, dd;
  };

  std::unique_ptr<FileAccess> work_, client_, mbtype_, advendor_, mopubl_, moprtext_, mocamp_, moprod_;

  CalendarSelection sel_;
  std::vector<std::string> months_;
  int n_ = 0;
  std::string run_date_, run_time_;
  int this_year_ = 0;  // the century window's year, read once per run

  ReportHeading heading_;
  std::string column_heading_, column_rule_, solid_rule_, empty_columns_;

  CurrentKeys cur_;
  CurrentKeys looked_up_;  // the keys of the records in the lookup buffers
  std::optional<std::string> order_text_key_;
  std::optional<std::string> headed_media_type_;
  double circulation_ = 0;
  bool have_client_ = false;
  Record last_record_{moica::layout};

  RowCells cells_;
  std::vector<double> client_totals_, media_totals_, campaign_totals_, product_totals_;
  std::optional<ClosingDate> earliest_close_;
  std::vector<AdEntry> ads_;

  bool closing_row_ = false;
  bool pending_rule_ = false;
  bool end_of_file_ = false;
  bool terminated_ = false;
  int page_ = 0;
  int line_count_ = 0;
};

}  // namespace

int main(int argc, char** argv) { return orbix::run_program<Gridprt2>("GRIDPRT2", argc, argv); }
