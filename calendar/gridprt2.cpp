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
//
// The printed calendar (its lines, cells, totals and pages) is
// calendar/calendar_report.h; this file is the run: the reading of the work
// file, the group changes that decide when each item prints, the lookups of
// the names and the amounts of the insertions.
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "calendar/calendar_cells.h"
#include "calendar/calendar_report.h"
#include "frame/dates.h"
#include "frame/error_exits.h"
#include "frame/file_access.h"
#include "frame/file_numbers.h"
#include "frame/layouts.h"
#include "frame/picture.h"
#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/report_output.h"
#include "frame/screen.h"
#include "frame/status_row.h"
#include "frame/text.h"

namespace {

using namespace orbix;
using namespace orbix::calendar;

const std::string status_picture =
    "                  \\  \\   \\          \\   \\  \\   \\  \\   \\   \\-\\\\                 ";
const std::string status_header = "                 CLIENT  MEDIA TYPE    VENDOR  PUBL    DATE                    ";

// `out` := the field as get() gives it (blank-padded to its width), in the
// buffer `out` already has.
void take(std::string& out, const Record& r, Field field) {
  out.assign(r.view(field));
  out.resize(static_cast<size_t>(field.width), ' ');
}

// The keys that decide where a group ends. process() compares each record with them from the
// outermost group inwards.
struct CurrentKeys {
  std::string client, group, media_type, vendor, publication, row, campaign, product;
};

class Gridprt2 : public Program {
 public:
  explicit Gridprt2(Frame& frame)
      : Program(frame), status_(frame, {.row = 21}, [this](const Record& w) { return record_status(w); }) {}

  void main() override {
    f.ctx.return_program = f.ctx.menu_program;
    f.ctx.program_title = "Print an Insertion Calendar";
    f.ctx.report_program = "GRIDPRT2";
    draw_program_screen(f);

    SelectionCheck check = read_selection(f.ctx.selection);
    if (!check.selection) refuse(check.problem);
    sel_ = *check.selection;
    months_ = month_table(sel_);
    report_ = std::make_unique<CalendarReport>(f, sel_, months_, today().year);

    raise_file_limit(f);
    open_files();
    open_report_output(f, sel_.to_screen);
    f.report->error_step = PrinterErrorStep{
        .bell_first = true, .every_error = true, .codes_before_retry = f.ctx.wide_print_codes};
    report_->start();

    show_status_screen();
    show_print_prompt(f);

    record_loop();
    close_all(f);
    hand_on();
  }

  // Collects just the files that exist, so it also works when the run ends before open_files() has
  // made them all.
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

  // Puts byte 255 in front of the old selection and leaves the rest of it unchanged.
  [[noreturn]] void hand_on() {
    f.ctx.entry_code = "2";
    f.ctx.report_program = "GRIDPRT1";
    f.ctx.selection.insert(f.ctx.selection.begin(), '\xff');
    if (sel_.to_screen) {
      f.ctx.return_program = options_program;
      // transfer() does not come back, so the lines after this block are for the printer.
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

  // The status row of a work record (a copy of it, kept by status_).
  std::string record_status(const Record& w) const {
    const std::string mm = w.get(moica::insertion_month), dd = w.get(moica::insertion_day);
    static const Picture status(status_picture);
    return status.format({w.view(moica::client_code), w.view(moica::media_type), w.view(moica::vendor_code),
                          w.view(moica::publication_code), f.options.date_order == 1 ? mm + "-" + dd : dd + "-" + mm,
                          w.view(moica::insertion_year)});
  }

  // After every read: the end of the file, or a look at the keyboard.
  bool read_ok(int status) {
    // Any nonzero status ends the loop as the end of the file does. terminated_ keeps a stop from
    // the keyboard apart from it, because the two end the report differently.
    if (status != 0) return false;
    poll_print_keys(f);
    if (f.stop_requested) terminated_ = true;
    return !terminated_;
  }

  void record_loop() {
    bool more = read_ok(work_->get_first(0));
    while (more) {
      // Nothing of the run reads the work file while the record is processed.
      const Record& w = work_->rec;
      status_.show([&](Record& shown) { shown = w; });
      if (month_column(w) > 0) process(w);
      more = read_ok(work_->get_next(0));
    }
    end_of_file_ = true;
    if (terminated_) {
      report_->terminated();
    } else if (report_->page_number() > 0) {
      // Closes every open group and prints every total; the end of the
      // file stops it before a new page.
      Record last = last_record_;
      last.set(moica::client_code, "\xff");
      process(last);
    }
    report_->finish();
  }

  // ------------------------------------------------------------ group changes

  bool campaigns_first() const { return sel_.sequence == 'C'; }
  bool by_media_type() const { return sel_.sequence == 'M'; }
  // The totals of the sequence's inner group (products within campaigns, or
  // campaigns within products) and of its outer group.
  void inner_group_total() { campaigns_first() ? report_->product_total() : report_->campaign_total(); }
  void outer_group_total() { campaigns_first() ? report_->campaign_total() : report_->product_total(); }

  void process(const Record& w) {
    last_record_ = w;
    // A record with the keys of the one before (positions 1-39, campaign
    // and product) changes no group: it goes into the current row.
    const std::string_view keys =
        std::string_view(w.whole()).substr(0, moica::row_number.position + moica::row_number.width - 1);
    const std::string_view codes = w.view({"codes", moica::campaign_code.position,
                                           moica::product_code.position + moica::product_code.width -
                                               moica::campaign_code.position});
    if (have_client_ && !end_of_file_ && keys == last_keys_ && codes == last_codes_) {
      enter(w);
      return;
    }
    last_keys_.assign(keys);
    last_codes_.assign(codes);
    if (!have_client_) {
      load(w);
      have_client_ = true;
      report_->start_page();
      sequence_headings();
    }
    const bool media_only = by_media_type();
    if (w.view(moica::client_code) != cur_.client || w.view(moica::group) != cur_.group) {
      report_->row_block(true);
      report_->media_type_total();
      if (!media_only) {
        inner_group_total();
        outer_group_total();
      }
      report_->rule_line();
      report_->client_total();
      if (end_of_file_) return;
      load(w);
      report_->start_page();
      sequence_headings();
    }
    if (!media_only) {
      const Field major = campaigns_first() ? moica::campaign_code : moica::product_code;
      const std::string& current_major = campaigns_first() ? cur_.campaign : cur_.product;
      if (w.view(major) != current_major) {
        report_->row_block(true);
        report_->media_type_total();
        inner_group_total();
        outer_group_total();
        report_->blank_line_and_rule();
        load(w);
        sequence_headings();
      }
      const Field minor = campaigns_first() ? moica::product_code : moica::campaign_code;
      const std::string& current_minor = campaigns_first() ? cur_.product : cur_.campaign;
      if (w.view(minor) != current_minor) {
        report_->row_block(true);
        report_->media_type_total();
        inner_group_total();
        load(w);
        if (campaigns_first()) {
          report_->product_heading();
        } else {
          report_->campaign_heading();
        }
        report_->media_type_heading();
      }
    }
    if (w.view(moica::media_type) != cur_.media_type) {
      report_->row_block(true);
      report_->media_type_total();
      if (media_only) report_->blank_line_and_rule();
      load(w);
      report_->media_type_heading();
    }
    if (w.view(moica::vendor_code) != cur_.vendor || w.view(moica::publication_code) != cur_.publication) {
      report_->row_block(true);
      load(w);
    }
    if (w.view(moica::row_number) != cur_.row) {
      report_->row_block(false);
      load(w);
    }
    enter(w);
  }

  void sequence_headings() {
    if (by_media_type()) {
      report_->media_type_heading();
      return;
    }
    if (campaigns_first()) {
      report_->campaign_heading();
      report_->product_heading();
    } else {
      report_->product_heading();
      report_->campaign_heading();
    }
    report_->media_type_heading();
  }

  // ------------------------------------------------------------ lookups

  // Takes the record's keys as the current keys and looks up what changed.
  // The keys are read into buffers kept for the run (a load comes at every
  // row of the calendar).
  void load(const Record& w) {
    CurrentKeys& k = next_;
    take(k.client, w, moica::client_code);
    take(k.group, w, moica::group);
    take(k.media_type, w, moica::media_type);
    take(k.vendor, w, moica::vendor_code);
    take(k.publication, w, moica::publication_code);
    take(k.row, w, moica::row_number);
    take(k.campaign, w, moica::campaign_code);
    take(k.product, w, moica::product_code);
    if (k.client != looked_up_.client) lookup(*client_, {{client::client_code, k.client}});
    if (k.client != looked_up_.client || k.media_type != looked_up_.media_type) {
      lookup(*mbtype_, {{mbtype::client_code, k.client}, {mbtype::media_type, k.media_type}});
      ++media_type_reads_;
    }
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
    std::swap(cur_, next_);
    show_names();
  }

  // The report prints the names of the records in the lookup buffers, as
  // the last load left them.
  void show_names() {
    CalendarNames& names = report_->names;
    names.client_code = cur_.client;
    take(names.client_name, client_->rec, client::client_name);
    names.media_type = cur_.media_type;
    take(names.media_type_name, mbtype_->rec, mbtype::media_type_name);
    names.campaign = cur_.campaign;
    take(names.campaign_name, mocamp_->rec, mocamp::campaign_name);
    names.product = cur_.product;
    take(names.product_name, moprod_->rec, moprod::product_name);
    if (is_blank(cur_.publication)) {
      take(names.publication_name, advendor_->rec, advendor::vendor_name);
    } else {
      take(names.publication_name, mopubl_->rec, mopubl::publication_name);
    }
    names.circulation = circulation_;
    names.row = numeric_value(cur_.row);
  }

  // A get equal on key 0 from a blanked record, so that a record not on
  // file leaves blank fields (or the file's mark), never the last one's.
  bool lookup(FileAccess& file, std::initializer_list<std::pair<Field, std::string>> keys) {
    file.rec.blank();
    for (const auto& [field, value] : keys) file.rec.set(field, value);
    return file.get_equal(0) == 0;
  }

  // The billing rule of the insertion's order: read from its order text and
  // the media type record.
  const BillingRule& billing_rule_of(const Record& w) {
    std::string& key = key_;
    key.clear();
    for (Field field : {moica::client_code, moica::media_type, moica::vendor_code, moica::publication_code,
                        moica::reservation_number})
      key += w.view(field);
    // The rows of a publication hold its orders' insertions by date, one
    // order after another: the rules of the orders met since the media
    // type record was read are kept (a bounded number of them), so that an
    // order text is read once per media type rather than at each change of
    // order.
    if (rules_media_type_reads_ != media_type_reads_) {
      rules_.clear();
      rules_media_type_reads_ = media_type_reads_;
    }
    if (auto it = rules_.find(key); it != rules_.end()) return it->second;
    lookup(*moprtext_, {{moprtext::client_code, w.get(moica::client_code)},
                        {moprtext::media_type, w.get(moica::media_type)},
                        {moprtext::vendor_code, w.get(moica::vendor_code)},
                        {moprtext::publication_code, w.get(moica::publication_code)},
                        {moprtext::reservation_number, w.get(moica::reservation_number)}});
    const BillingRule rule =
        billing_rule({mbtype_->rec.get(mbtype::media_class), mbtype_->rec.get(mbtype::markup_percent),
                      moprtext_->rec.get(moprtext::commission_percent), moprtext_->rec.get(moprtext::order_type)});
    if (rules_.size() >= max_kept_rules) rules_.clear();
    return rules_.emplace(key, rule).first->second;
  }

  // ------------------------------------------------------------ insertions

  int month_column(const Record& w) const {
    const std::string_view yy = w.view(moica::insertion_year), mm = w.view(moica::insertion_month);
    if (yy.size() == 2 && mm.size() == 2) {
      const char month[4] = {yy[0], yy[1], mm[0], mm[1]};
      for (size_t i = 0; i < months_.size(); ++i) {
        if (months_[i].size() == 4 && std::memcmp(months_[i].data(), month, 4) == 0) return static_cast<int>(i) + 1;
      }
      return 0;
    }
    for (size_t i = 0; i < months_.size(); ++i) {
      const std::string_view month = months_[i];
      if (month.size() == yy.size() + mm.size() && month.starts_with(yy) && month.ends_with(mm))
        return static_cast<int>(i) + 1;
    }
    return 0;
  }

  // The insertion into its month's cell, gross or billed.
  void enter(const Record& w) {
    double amount = w.number(moica::times) * w.number(moica::rate);
    if (sel_.billed) amount = billed_amount(amount, billing_rule_of(w));
    report_->enter(month_column(w), w, amount);
  }

  // ------------------------------------------------------------ state

  std::unique_ptr<FileAccess> work_, client_, mbtype_, advendor_, mopubl_, moprtext_, mocamp_, moprod_;

  CalendarSelection sel_;
  std::vector<std::string> months_;
  std::unique_ptr<CalendarReport> report_;

  CurrentKeys cur_;
  std::string last_keys_, last_codes_;  // positions 1-39, campaign and product of the record processed last
  CurrentKeys next_;  // the keys being loaded, then the last ones (buffers kept for the run)
  CurrentKeys looked_up_;  // the keys of the records in the lookup buffers
  // The billing rules of the order texts read since the media type record
  // was read last, by the order text's key; at most max_kept_rules of them.
  std::unordered_map<std::string, BillingRule> rules_;
  static constexpr size_t max_kept_rules = 4096;
  long media_type_reads_ = 0;         // the reads of the media type record so far
  long rules_media_type_reads_ = -1;  // ... when rules_ was started
  double circulation_ = 0;
  bool have_client_ = false;
  Record last_record_{moica::layout};

  bool end_of_file_ = false;
  bool terminated_ = false;
  std::string key_;  // the order text's key of the insertion being entered
  // The work record being read, on the status row: a copy of it.
  StatusRow<Record> status_;
};

}  // namespace

int main(int argc, char** argv) { return orbix::run_program<Gridprt2>("GRIDPRT2", argc, argv); }
