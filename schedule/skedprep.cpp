// SKEDPREP, the first stage of the insertion schedule: reads the insertions
// of the selection's client from MOINSERT (key 2, the client's first
// insertion on), keeps those that pass the selection, copies each into the
// station's work file MOICA?, created anew from the ADIDX record "MOICA?"
// (schedule/work_file.h), and hands on to SKEDPRNT. It prints nothing. The
// work file is filled by one load (frame/file_access.h): each record at the
// place an insert would give it, the keys put in once all are there.
//
// Selection test, in this order; the first that fails rejects the insertion
//
//   1  the order control record's cancel_flag is "Y"
//   2  a month range applies and the insertion's month is outside it
//   3  a vendor is selected and the insertion's differs
//   4  a publication is selected and the insertion's differs
//   5  a media type is selected and the insertion's differs
//   6  sched_by "M": accepted (the group code is not looked at)
//   7  no campaign or product selected: accepted
//   8  accepted when the order text's campaign code ("C") or product code
//      (any other sched_by) equals the one selected
//
// The order text (MOPRTEXT, key 0) and the order control record (MOIOCTRL,
// key 0) of an insertion are read by the insertion's own client, media type,
// vendor, publication and SR# (and order number), and only when these change
// from one insertion to the next: one SR# may recur under another client.
// Without an order text the campaign and product are blank; an insertion
// without order number, or whose control record is missing, has a blank
// control record.
//
// The loop ends at the end of MOINSERT or at the first insertion of another
// client; any other status of a read is an error of the run (252), so that
// a schedule is never handed on cut short.
//
// Next program
//
//   situation                  context                                     next program
//   -------------------------  ------------------------------------------  -------------
//   insertions selected        as on entry, selection and entry_code       SKEDPRNT
//                              unchanged
//   nothing selected           entry_code "2", the byte 255 put in front   KELROPTS
//                              of selection (after the message below)
//   a fatal error              the work file and the scratch file deleted  menu_program
//
// On entry: return_program := menu_program, report_program := "SKEDPREP"
// (KELROPTS chooses its form by it), program_title := "Prepare to Print an
// Insertion Schedule".
#include <memory>
#include <string>

#include "frame/error_exits.h"
#include "frame/errors.h"
#include "frame/file_access.h"
#include "frame/file_numbers.h"
#include "frame/layouts.h"
#include "frame/picture.h"
#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/screen.h"
#include "frame/status_row.h"
#include "schedule/schedule_selection.h"
#include "schedule/work_file.h"

namespace {

using namespace orbix;
using namespace orbix::schedule;

const std::string program_title = "Prepare to Print an Insertion Schedule";
const std::string no_records_message = "No records selected.  Press <Esc> to check your selections and try again.";
const std::string status_banner = "*** PROCESSING STATUS ***";
const std::string status_heading = "                      CLIENT  RECORDS PROCESSED RECORDS SELECTED               ";
const std::string status_picture = "                       \\  \\       #####             #####                      ";
constexpr int status_first_row = 17;
constexpr int status_row = 21;

// The files of the run, in the order they are closed.
struct PrepFiles {
  explicit PrepFiles(Frame& f)
      : moinsert(f, moinsert::layout),
        moprtext(f, moprtext::layout),
        moica(f, moica::layout),
        moioctrl(f, moioctrl::layout),
        adidx(f, adidx::layout) {}

  FileAccess moinsert;
  FileAccess moprtext;
  FileAccess moica;
  FileAccess moioctrl;
  FileAccess adidx;
  FileAccess* in_order[5] = {&moinsert, &moprtext, &moica, &moioctrl, &adidx};
};

// What the status row shows after an insertion.
struct StatusShown {
  std::string client;
  long processed = 0;
  long selected = 0;
};

class Skedprep : public Program {
 public:
  explicit Skedprep(Frame& frame)
      : Program(frame),
        scratch_(frame),
        status_(frame, {.row = status_row}, [](const StatusShown& s) {
          static const Picture status(status_picture);
          return status.format_for_screen({s.client, s.processed, s.selected});
        }) {}

  void main() override {
    f.ctx.return_program = f.ctx.menu_program;
    f.ctx.report_program = "SKEDPREP";
    f.ctx.program_title = program_title;
    draw_program_screen(f);

    raise_file_limit(f);
    files_ = std::make_unique<PrepFiles>(f);
    files_->moinsert.open();
    files_->moprtext.open();
    files_->moioctrl.open();
    scratch_.open();
    selection_ = read_schedule_selection(f.ctx.selection);
    const MonthRange months(selection_);

    create_work_file();
    show_status_display();
    select_insertions(months);

    close_all(f);
    if (records_selected_ > 0) transfer(f, "SKEDPRNT");

    draw_program_screen(f);
    bell(f);
    f.message_text = no_records_message;
    message_and_confirm(f);
    f.ctx.entry_code = "2";
    f.ctx.selection.insert(f.ctx.selection.begin(), '\xff');
    f.ctx.report_program = "SKEDPREP";
    transfer(f, options_program);
  }

  void close_files() override {
    if (files_) {
      close_open_files(files_->in_order);
      files_.reset();
    }
    scratch_.close();
  }

  // A half-filled work file would print as a whole schedule: it goes, and
  // the scratch file with it.
  void error_exit() override {
    close_all(f);
    if (created_) delete_station_work_file(f);
    scratch_.remove();
    transfer(f, f.ctx.menu_program);
  }

 private:
  // The work file made anew from its ADIDX definition, which is checked
  // before anything is created.
  void create_work_file() {
    FileAccess& adidx = files_->adidx;
    adidx.open();
    adidx.rec.blank();
    adidx.rec.set(adidx::index_file_name, work_file_name);
    if (adidx.get_equal(0) != 0) {
      throw RuntimeError(error_missing_definition, "ADIDX holds no record MOICA? (the work file's definition)");
    }
    const std::string definition = create_definition(adidx.rec, selection_.by_media_type());
    created_ = true;
    // The work file is made anew in every run: no write to it needs a sync.
    if (files_->moica.create(definition, CreateSync::unsynced_work_file) != 0) {
      throw RuntimeError(error_missing_definition, "the work file MOICA" + f.options.station_suffix +
                                                       " cannot be created from the ADIDX record MOICA?: " +
                                                       status_text(f.pb.status));
    }
    adidx.close();
    files_->moica.begin_load();
  }

  // A work record that the work file did not take.
  [[noreturn]] void work_file_refused() {
    throw RuntimeError(error_no_file_number,
                       "the work file MOICA" + f.options.station_suffix + " took no record: " + status_text(f.pb.status));
  }

  void show_status_display() {
    set_highlight(f);
    put_text(f, status_first_row, 1, blank_line);
    show_message(f, status_first_row + 1, status_banner);
    put_text(f, status_first_row + 2, 1, blank_line);
    put_text(f, status_first_row + 3, 1, status_heading);
    set_normal(f);
  }

  // Shown for every insertion read, drawn when the screen can be seen.
  void show_status(std::string_view client_code) {
    status_.show([&](StatusShown& s) {
      s.client.assign(client_code);
      s.processed = records_processed_;
      s.selected = records_selected_;
    });
  }

  // Whether a read gave an insertion of the client; the end of the file
  // and another client end the loop, any other status is an error.
  bool insertion_read(int status, const char* operation) {
    FileAccess& ins = files_->moinsert;
    if (status == status_end_of_file || status == status_key_not_found) return false;
    if (status != 0) {
      throw RuntimeError(error_unexpected, std::string("MOINSERT ") + operation + " failed: " +
                                               status_text(status) +
                                               "; the schedule would be incomplete");
    }
    return ins.rec.view(moinsert::client_code) == selection_.client_code;
  }

  void select_insertions(const MonthRange& months) {
    FileAccess& ins = files_->moinsert;
    ins.rec.blank();
    ins.rec.set(moinsert::client_code, selection_.client_code);
    bool read = insertion_read(ins.get_ge(2), "get greater or equal");
    while (read) {
      bring_order_records_up_to_date();
      if (selected(months)) {
        ++records_selected_;
        fill_work_record(files_->moica.rec, selection_, ins.rec, files_->moprtext.rec);
        if (files_->moica.load() != 0) work_file_refused();
      }
      ++records_processed_;
      show_status(ins.rec.view(moinsert::client_code));
      read = insertion_read(ins.get_next(2), "get next");
    }
    if (files_->moica.end_load() != 0) work_file_refused();
  }

  // The order text and the order control record of the insertion just read,
  // each read again only when its key differs from the last one looked for.
  void bring_order_records_up_to_date() {
    const Record& ins = files_->moinsert.rec;
    // client, media type, vendor, publication, SR#
    const std::string_view text_key = std::string_view(ins.bytes()).substr(0, 29);
    if (text_key != text_key_) {
      text_key_.assign(text_key);
      FileAccess& text = files_->moprtext;
      text.rec.blank();
      text.rec.set(moprtext::client_code, ins.get(moinsert::client_code));
      text.rec.set(moprtext::media_type, ins.get(moinsert::media_type));
      text.rec.set(moprtext::vendor_code, ins.get(moinsert::vendor_code));
      text.rec.set(moprtext::publication_code, ins.get(moinsert::publication_code));
      text.rec.set(moprtext::reservation_number, ins.get(moinsert::reservation_number));
      if (text.get_equal(0) != 0) text.rec.blank();
      f.pb.status = 0;
    }
    const std::string_view order_number = ins.view(moinsert::order_number);
    const std::string_view last = control_key_;
    if (last.size() != text_key.size() + order_number.size() || !last.starts_with(text_key) ||
        !last.ends_with(order_number)) {
      control_key_.assign(text_key).append(order_number);
      FileAccess& ctrl = files_->moioctrl;
      ctrl.rec.blank();
      if (!ins.is_blank(moinsert::order_number)) {
        ctrl.rec.set(moioctrl::client_code, ins.get(moinsert::client_code));
        ctrl.rec.set(moioctrl::media_type, ins.get(moinsert::media_type));
        ctrl.rec.set(moioctrl::vendor_code, ins.get(moinsert::vendor_code));
        ctrl.rec.set(moioctrl::publication_code, ins.get(moinsert::publication_code));
        ctrl.rec.set(moioctrl::reservation_number, ins.get(moinsert::reservation_number));
        ctrl.rec.set(moioctrl::order_number, order_number);
        if (ctrl.get_equal(0) != 0) ctrl.rec.blank();
      }
      f.pb.status = 0;
    }
  }

  // The selection test (the table at the top).
  bool selected(const MonthRange& months) const {
    const Record& ins = files_->moinsert.rec;
    const auto differs = [&](const std::string& wanted, Field field) {
      return !is_blank(wanted) && wanted != ins.view(field);
    };
    if (files_->moioctrl.rec.view(moioctrl::cancel_flag) == "Y") return false;
    if (!months.contains(ins.view(moinsert::insertion_year), ins.view(moinsert::insertion_month))) return false;
    if (differs(selection_.vendor_code, moinsert::vendor_code)) return false;
    if (differs(selection_.publication_code, moinsert::publication_code)) return false;
    if (differs(selection_.media_type, moinsert::media_type)) return false;
    if (selection_.by_media_type()) return true;
    if (is_blank(selection_.group_code)) return true;
    const Record& text = files_->moprtext.rec;
    return selection_.group_code ==
           text.view(selection_.by_campaign() ? moprtext::campaign_code : moprtext::product_code);
  }

  std::unique_ptr<PrepFiles> files_;
  ScratchFile scratch_;
  ScheduleSelection selection_;
  bool created_ = false;
  std::string text_key_;
  std::string control_key_;
  long records_processed_ = 0;
  long records_selected_ = 0;
  StatusRow<StatusShown> status_;
};

}  // namespace

int main(int argc, char** argv) { return orbix::run_program<Skedprep>("SKEDPREP", argc, argv); }
