// SKEDPRNT, the second stage of the insertion schedule: prints the work file
// MOICA? that SKEDPREP filled, in the order of its key 0, with the names of
// the client, media type, campaign, product, vendor, publication, space and
// colour, gross or billing amounts, and totals at every group change
// (schedule/schedule_report.h has the page); then deletes the work file and
// the scratch file and hands on.
//
// Group changes, tested in this order against the group being printed
//
//   sched_by  change                 printed                                 then
//   --------  ---------------------  --------------------------------------  ---------------------------
//   any       first record           -                                       load, start a page
//   any       client                 vendor/publication, media type,         see below
//                                    campaign ("C") or product ("P") total,
//                                    an empty line, the client total
//   "M"       media type             vendor/publication and media type       load; a forced page break
//                                    totals, two empty lines
//   other     campaign ("C") or      vendor/publication, media type and      load, start a page
//             product (any other)    campaign/product totals, two empty
//                                    lines
//   other     media type             vendor/publication and media type       load; a forced page break
//                                    totals, one empty line
//   any       vendor or publication  vendor/publication total, an empty      load
//                                    line
//
// The campaign total prints only for sched_by "C" and a campaign code that
// is not blank, the product total only for "P" and a product code that is
// not blank; either starts again from 0 at its change all the same. At the
// end of the report the client branch prints the last totals. A client
// change inside the file (a hand-made work file, or one left over) prints
// the client total too, then loads the new client on a new page and goes on
// with the record, so that no client is dropped.
//
// Amount of an insertion: value of times x rate, the rate replaced by its
// billing amount for sched_amount_basis "B" (schedule_report.h); the
// commission comes from the insertion's order text, read by its own client,
// media type, vendor, publication and SR# whenever those change.
//
// Next program: KELROPTS (printer; return_program "SKEDPREP") or KELDISPL
// (report file; return_program "KELROPTS"), with entry_code "2",
// report_program "SKEDPREP" and the byte 255 put in front of selection,
// after a terminated run too. A fatal error, or Esc at a printer error,
// ends at menu_program with the work files deleted as at the end.
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "frame/amounts.h"
#include "frame/dates.h"
#include "frame/error_exits.h"
#include "frame/errors.h"
#include "frame/file_access.h"
#include "frame/file_numbers.h"
#include "frame/layouts.h"
#include "frame/picture.h"
#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/report_output.h"
#include "frame/screen.h"
#include "frame/status_row.h"
#include "schedule/schedule_report.h"
#include "schedule/schedule_selection.h"

namespace {

using namespace orbix;
using namespace orbix::schedule;

const std::string program_title = "Print an Insertion Schedule";
const std::string status_banner = "*** PROCESSING STATUS ***";
constexpr int status_first_row = 17;
constexpr int status_row = 21;
const std::string end_of_report_client = "\xff";

// The files of the run, in the order they are opened and closed.
struct PrintFiles {
  explicit PrintFiles(Frame& f)
      : moica(f, moica::layout),
        client(f, client::layout),
        mbtype(f, mbtype::layout),
        advendor(f, advendor::layout),
        mocamp(f, mocamp::layout),
        moprod(f, moprod::layout),
        moparams(f, moparams::layout),
        mopubl(f, mopubl::layout),
        mospace(f, mospace::layout),
        mocolors(f, mocolors::layout),
        moprtext(f, moprtext::layout) {}

  FileAccess moica, client, mbtype, advendor, mocamp, moprod, moparams, mopubl, mospace, mocolors, moprtext;
  FileAccess* in_order[11] = {&moica,    &client, &mbtype,  &advendor, &mocamp,  &moprod,
                              &moparams, &mopubl, &mospace, &mocolors, &moprtext};
};

// The group being printed.
struct Group {
  std::string client, media_type, vendor, publication, campaign, product;
};

// A group total with the label it prints under.
struct Total {
  double amount = 0;
  std::string label;
};

class Skedprnt : public Program {
 public:
  explicit Skedprnt(Frame& frame)
      : Program(frame),
        scratch_(frame),
        status_(frame, {.row = status_row}, [](const Record& w) {
          static const Picture status(print_status_picture);
          return status.format({w.view(moica::client_code), w.view(moica::media_type), w.view(moica::campaign_code),
                                w.view(moica::product_code), w.view(moica::vendor_code)});
        }) {}

  void main() override {
    f.ctx.return_program = f.ctx.menu_program;
    f.ctx.program_title = program_title;
    f.ctx.report_program = "SKEDPRNT";
    draw_program_screen(f);

    raise_file_limit(f);
    scratch_.open();
    selection_ = read_schedule_selection(f.ctx.selection);
    files_ = std::make_unique<PrintFiles>(f);
    for (FileAccess* file : files_->in_order) file->open();

    PageSettings settings;
    if (selection_.print_params() && !selection_.to_screen()) {
      FileAccess& params = files_->moparams;
      params.rec.blank();
      params.rec.set(moparams::param_id, "PRO");
      if (params.get_equal(0) == 0) settings = print_parameter_settings(params.rec);
    }
    page_ = std::make_unique<SchedulePage>(f, settings, selection_);

    open_report_output(f, selection_.to_screen());
    show_print_prompt(f);
    show_status_display();

    print_schedule();

    const bool to_screen = selection_.to_screen();
    close_all(f);
    f.ctx.selection.insert(f.ctx.selection.begin(), '\xff');
    f.ctx.entry_code = "2";
    f.ctx.report_program = "SKEDPREP";
    f.ctx.return_program = to_screen ? options_program : "SKEDPREP";
    transfer(f, to_screen ? viewer_program : options_program);
  }

  // Closes every file, the report output and the scratch file, then deletes
  // the work file and the scratch file: at the end and after an error alike.
  void close_files() override {
    if (files_) {
      close_open_files(files_->in_order);
      files_.reset();
    }
    close_report_output(f);
    scratch_.close();
    delete_station_work_file(f);
    scratch_.remove();
  }

 private:
  const Record& work() const { return files_->moica.rec; }

  void show_status_display() {
    set_highlight(f);
    put_text(f, status_first_row, 1, blank_line);
    show_message(f, status_first_row + 1, status_banner);
    put_text(f, status_first_row + 2, 1, blank_line);
    put_text(f, status_first_row + 3, 1, print_status_heading);
    set_normal(f);
  }

  // Shown for every record, drawn when the screen can be seen: a copy of
  // the work record.
  void show_status() {
    status_.show([&](Record& shown) { shown = work(); });
  }

  // After every read of the work file: whether a record came (the end of
  // the file ends the report, any other status is an error), and the
  // print-control poll.
  bool record_read(int status, const char* operation) {
    if (status == status_end_of_file) return false;
    if (status != 0) {
      throw RuntimeError(error_unexpected, "MOICA" + f.options.station_suffix + " " + operation + " failed: " +
                                               status_text(status));
    }
    poll_print_keys(f);
    if (f.stop_requested) {
      terminated_ = true;
      return false;
    }
    return true;
  }

  void print_schedule() {
    FileAccess& moica = files_->moica;
    bool more = record_read(moica.get_first(0), "get first");
    while (more) {
      show_status();
      if (group_changes(false)) insertion();
      more = record_read(moica.get_next(0), "get next");
    }
    if (terminated_) {
      print_codes(f, printing_terminated_line);
    } else if (page_->page_number() > 0) {
      // A client code no record holds: the client branch prints the last totals.
      files_->moica.rec.set(moica::client_code, end_of_report_client);
      group_changes(true);
    }
    print_codes(f, f.ctx.normal_print_codes);
    print_line(f, f.ctx.page_eject_codes);
  }

  bool by_campaign() const { return selection_.by_campaign(); }
  bool by_product() const { return selection_.by == "P"; }

  // The totals below the client's at a change of the campaign or product,
  // and at a change of client: the campaign or product total printed only
  // where it belongs, started again from 0 either way.
  void print_group_total() {
    if (by_campaign() && !is_blank(current_.campaign)) page_->group_total(campaign_.label, campaign_.amount);
    if (by_product() && !is_blank(current_.product)) page_->group_total(product_.label, product_.amount);
    campaign_.amount = 0;
    product_.amount = 0;
  }

  void print_vendor_total() {
    page_->vendor_total(vendor_label_, vendor_.amount);
    vendor_.amount = 0;
    vendor_heading_due_ = true;
  }

  void print_media_type_total() {
    page_->group_total(media_type_.label, media_type_.amount);
    media_type_.amount = 0;
  }

  // The group-change step for the record in the work file's record area
  // (the table at the top). Returns whether the record goes on to print.
  bool group_changes(bool end_of_report) {
    const Record& w = work();
    if (current_.client.empty()) {
      load();
      page_->start_page();
      return true;
    }
    const bool media_type_only = selection_.by_media_type();
    if (w.view(moica::client_code) != current_.client) {
      print_vendor_total();
      print_media_type_total();
      if (!media_type_only) print_group_total();
      campaign_.amount = product_.amount = 0;
      page_->empty_line(true);
      page_->client_total(client_.label, client_.amount);
      client_.amount = 0;
      if (end_of_report) return false;
      load();
      page_->start_page();
      return true;
    }
    const bool group_differs =
        !media_type_only && (by_campaign() ? w.view(moica::campaign_code) != current_.campaign
                                           : w.view(moica::product_code) != current_.product);
    if (group_differs) {
      print_vendor_total();
      print_media_type_total();
      print_group_total();
      page_->empty_line(false);
      page_->empty_line(false);
      load();
      page_->start_page();
    } else if (w.view(moica::media_type) != current_.media_type) {
      print_vendor_total();
      print_media_type_total();
      page_->empty_line(false);
      if (media_type_only) page_->empty_line(false);
      page_->force_page_break();
      load();
    } else if (w.view(moica::vendor_code) != current_.vendor ||
               w.view(moica::publication_code) != current_.publication) {
      print_vendor_total();
      page_->empty_line(true);
      load();
    }
    return true;
  }

  // The master-data step: the record's values become the current group and
  // their names are looked up where they changed.
  void load() {
    const Record& w = work();
    PrintFiles& fs = *files_;

    current_.client = w.get(moica::client_code);
    read_if_changed(fs.client, {{client::client_code, current_.client}});
    current_.media_type = w.get(moica::media_type);
    read_if_changed(fs.mbtype, {{mbtype::client_code, current_.client}, {mbtype::media_type, current_.media_type}});

    current_.campaign = w.get(moica::campaign_code);
    campaign_name_ = name_of(fs.mocamp, mocamp::client_code, mocamp::campaign_code, mocamp::campaign_name,
                             current_.campaign);
    current_.product = w.get(moica::product_code);
    product_name_ =
        name_of(fs.moprod, moprod::client_code, moprod::product_code, moprod::product_name, current_.product);

    current_.vendor = w.get(moica::vendor_code);
    read_if_changed(fs.advendor, {{advendor::vendor_code, current_.vendor}});
    current_.publication = w.get(moica::publication_code);
    read_if_changed(fs.mopubl,
                    {{mopubl::vendor_code, current_.vendor}, {mopubl::publication_code, current_.publication}});

    PageNames& names = page_->names;
    names.client_code = current_.client;
    names.client_name = fs.client.rec.get(client::client_name);
    names.media_type_name = fs.mbtype.rec.get(mbtype::media_type_name);
    if (by_campaign()) {
      names = {names.client_code, names.client_name, names.media_type_name, "Campaign:", current_.campaign,
               campaign_name_};
    } else if (by_product()) {
      names = {names.client_code, names.client_name, names.media_type_name, "Product:", current_.product,
               product_name_};
    } else {
      names.group_label = names.group_code = names.group_name = "";
    }
  }

  // The campaign or product name of `code` of the current client: one
  // blank for a blank code, blank when the file has no such record.
  std::string name_of(FileAccess& file, Field client_field, Field code_field, Field name_field,
                      const std::string& code) {
    if (is_blank(code)) return " ";
    read_if_changed(file, {{client_field, current_.client}, {code_field, code}});
    return file.rec.get(name_field);
  }

  // Reads `file` by key 0 with the key fields set to the values given, unless
  // its record holds that key already; the record is blanked first, so that a
  // key not on file leaves blank fields (and the file's lookup mark).
  static void read_if_changed(FileAccess& file, std::initializer_list<std::pair<Field, std::string_view>> key) {
    bool same = true;
    for (const auto& [field, value] : key) same = same && file.rec.view(field) == value;
    if (same) return;
    file.rec.blank();
    for (const auto& [field, value] : key) file.rec.set(field, value);
    file.get_equal(0);
  }

  // One insertion: its amount, its two lines, and the totals.
  void insertion() {
    static const Picture line_1(insertion_picture_1);
    static const Picture line_2(insertion_picture_2);
    const Record& w = work();
    double rate = w.number(moica::rate);
    if (selection_.billing_amounts()) rate = billing_rate(rate);
    const double times = w.number(moica::times);
    const double amount = times * rate;

    page_->room_for(detail_size);
    if (vendor_heading_due_) {
      const bool vendor_only = is_blank(current_.publication);
      vendor_label_ = trim_right(vendor_only ? files_->advendor.rec.get(advendor::vendor_name)
                                             : files_->mopubl.rec.get(mopubl::publication_name));
      page_->vendor_heading(vendor_label_);
      vendor_heading_due_ = false;
    }

    const int order = f.options.date_order;
    const std::string date = date_text(w.view(moica::insertion_month), w.view(moica::insertion_day),
                                       w.view(moica::insertion_year), order);
    const std::string due =
        date_text(w.view(moica::closing_month), w.view(moica::closing_day), w.view(moica::closing_year), order);
    std::string end;
    if (!w.is_blank(moica::end_month)) {
      end = "thru ";
      end += date_text(w.view(moica::end_month), w.view(moica::end_day), w.view(moica::end_year), order);
    }
    line_1.format_to(line_1_, {date, w.view(moica::ad_number), w.view(moica::caption), due, times, rate, amount});
    line_2.format_to(line_2_, {end, space_and_colour()});
    page_->insertion(line_1_, line_2_);

    for (Total* t : {&client_, &media_type_, &campaign_, &product_, &vendor_}) t->amount += amount;
    client_.label.assign(files_->client.rec.view(client::client_name));
    media_type_.label.assign(files_->mbtype.rec.view(mbtype::media_type_name));
    campaign_.label.assign(campaign_name_);
    product_.label.assign(product_name_);
  }

  // The billing amount of the gross rate, with the commission of the
  // insertion's own order text.
  double billing_rate(double gross) {
    const Record& w = work();
    FileAccess& text = files_->moprtext;
    key_.clear();
    for (Field field : {moica::client_code, moica::media_type, moica::vendor_code, moica::publication_code,
                        moica::reservation_number})
      key_ += w.view(field);
    if (key_ != text_key_) {
      text_key_.assign(key_);
      text.rec.blank();
      text.rec.set(moprtext::client_code, w.get(moica::client_code));
      text.rec.set(moprtext::media_type, w.get(moica::media_type));
      text.rec.set(moprtext::vendor_code, w.get(moica::vendor_code));
      text.rec.set(moprtext::publication_code, w.get(moica::publication_code));
      text.rec.set(moprtext::reservation_number, w.get(moica::reservation_number));
      if (text.get_equal(0) != 0) text.rec.blank();
    }
    const Record& type = files_->mbtype.rec;
    return billing_amount(gross, text.rec.number(moprtext::commission_percent), type.view(mbtype::media_class)[0],
                          type.number(mbtype::markup_percent));
  }

  // The last space or colour code looked up and the text it gives.
  struct CodeLookup {
    bool done = false;
    std::string code;
    std::string text;
  };

  // Size text ", " colour text. Worked out once for each space code,
  // columns, depth, depth unit and colour code (side by side in the work
  // record; a few hundred of them at most in a client's insertions, and the
  // texts are emptied past that bound).
  const std::string& space_and_colour() {
    const Record& w = work();
    static_assert(moica::columns.position == moica::space_code.position + moica::space_code.width &&
                  moica::depth.position == moica::columns.position + moica::columns.width &&
                  moica::depth_unit.position == moica::depth.position + moica::depth.width &&
                  moica::color_code.position == moica::depth_unit.position + moica::depth_unit.width);
    space_key_.assign(w.view({"space", moica::space_code.position,
                              moica::color_code.position + moica::color_code.width - moica::space_code.position}));
    auto known = space_and_colour_texts_.find(space_key_);
    if (known != space_and_colour_texts_.end()) return known->second;
    if (space_and_colour_texts_.size() >= 1024) space_and_colour_texts_.clear();
    std::string out;
    if (w.is_blank(moica::space_code)) {
      out = size_text(w.view(moica::columns), w.view(moica::depth), w.view(moica::depth_unit));
    } else {
      out = description(files_->mospace, mospace::space_code, mospace::space_description, space_,
                        w.view(moica::space_code));
    }
    out += ", ";
    out += description(files_->mocolors, mocolors::color_code, mocolors::color_description, colour_,
                       w.view(moica::color_code));
    return space_and_colour_texts_.emplace(space_key_, std::move(out)).first->second;
  }

  // The description of a space or colour code, read only when the code
  // differs from the one looked up last; the code itself when it has none.
  static const std::string& description(FileAccess& file, Field code_field, Field text_field, CodeLookup& last,
                                        std::string_view code) {
    if (!last.done || code != last.code) {
      file.rec.blank();
      file.rec.set(code_field, code);
      const bool found = file.get_equal(0) == 0;
      last.done = true;
      last.code.assign(code);
      last.text = trim_description(found ? file.rec.get(text_field) : std::string(code));
    }
    return last.text;
  }

  std::unique_ptr<PrintFiles> files_;
  std::unique_ptr<SchedulePage> page_;
  ScratchFile scratch_;
  ScheduleSelection selection_;
  Group current_;
  std::string campaign_name_;
  std::string product_name_;
  std::string vendor_label_;
  bool vendor_heading_due_ = true;
  bool terminated_ = false;
  Total client_, media_type_, campaign_, product_, vendor_;
  std::string text_key_;
  std::string key_;  // the order text's key of the record being printed
  CodeLookup space_, colour_;
  std::string line_1_, line_2_;  // the insertion's lines
  std::unordered_map<std::string, std::string> space_and_colour_texts_;  // by space_key_
  std::string space_key_;  // space code to colour code of the record being printed
  StatusRow<Record> status_;
};

}  // namespace

int main(int argc, char** argv) { return orbix::run_program<Skedprnt>("SKEDPRNT", argc, argv); }
