// GRIDPRT1, the first stage of the insertion calendar: asks for the calendar
// selection, fills the work file MOICA? with the client's insertions of the
// chosen months (host/calendar_work.h) and hands on to GRIDPRT2.
//
// Entered from the menu, or from KELROPTS with the byte 255 in front of the
// last calendar selection (the form then opens with it). Esc in the form goes
// to menu_program. An unknown client, or months without insertions of the
// client, is said on the message line and the form opens again; nothing is
// handed on then.
//
// Insertions taken: those of the client whose insertion year and month are
// among the calendar's months, except those on an order whose control record
// has cancel_flag "Y". Campaign and product come from the order text
// (MOPRTEXT, key 0); an insertion without one has blank codes.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frame/dates.h"
#include "frame/file_access.h"
#include "frame/layouts.h"
#include "frame/error_exits.h"
#include "frame/file_numbers.h"
#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/screen.h"
#include "frame/text.h"
#include "host/calendar_work.h"
#include "host/entry_form.h"

namespace {

using namespace orbix;
namespace sel = host::calendar_selection;

// Program-wide state: the files of the run.
struct Files {
  // The first four are filled by open_files, moica only by write_work_file; until then each is a
  // null pointer.
  std::unique_ptr<FileAccess> moinsert, moprtext, moioctrl, client, moica;
};
// Kept at namespace level because gridprt1_close_files is given nothing but the Frame and must
// still reach the open files.
Files files;

// Takes a pointer in any state: null, made but not opened, or open. The reset leaves it null, so a
// second call does nothing.
void close_if_open(std::unique_ptr<FileAccess>& file) {
  if (file && file->is_open()) file->close();
  file.reset();
}

void gridprt1_close_files(Frame&) {
  close_if_open(files.moinsert);
  close_if_open(files.moprtext);
  close_if_open(files.moioctrl);
  close_if_open(files.client);
  close_if_open(files.moica);
}

// A half-filled work file would give GRIDPRT2 a wrong calendar: it goes.
void gridprt1_error_exit(Frame& f) {
  // Closing comes first because the error may strike while write_work_file still has the work file
  // open.
  close_all(f);
  delete_station_work_file(f);
  transfer(f, f.ctx.menu_program);
}

// The order of the fields is both the screen order and the order of `values`. Only the column
// separator is not required, so a blank is accepted there.
host::FormSpec calendar_form() {
  using K = host::FieldKind;
  StoredDate today = today_stored();
  host::FormSpec spec;
  // Keeps the selection at its full length even if the last field were to end before it.
  spec.selection_length = sel::length;
  spec.fields = {
      {.label = "Client code", .position = sel::client_code, .width = 4, .kind = K::code, .required = true},
      {.label = "Number of months", .position = sel::month_count, .width = 2, .kind = K::number, .initial = "12",
       .required = true, .low = 1, .high = 12, .hint = "(1 to 12)"},
      {.label = "First month", .position = sel::first_month, .width = 2, .kind = K::month, .initial = today.month,
       .required = true},
      {.label = "Year of the first month", .position = sel::year, .width = 2, .kind = K::year, .initial = today.year,
       .required = true, .hint = "(two digits)"},
      {.label = "Sequence", .position = sel::sequence, .width = 1, .kind = K::choice, .choices = "MCP",
       .initial = "P", .required = true, .hint = "(M = media type, C = campaign, P = product)"},
      {.label = "Amounts", .position = sel::amount_basis, .width = 1, .kind = K::choice, .choices = "GB",
       .initial = "G", .required = true, .hint = "(G = gross, B = billed)"},
      {.label = "Column separator", .position = sel::separator, .width = 1, .kind = K::one_char, .initial = "|",
       .hint = "(one character)"},
      {.label = "Output to screen or printer", .position = sel::destination, .width = 1, .kind = K::choice,
       .choices = "SP", .initial = "P", .required = true, .hint = "(S = screen, P = printer)"},
  };
  return spec;
}

// Runs once per completed form, so each pass of the loop in gridprt1_main gets new FileAccess
// objects. The work file is not among them: it is created only when there are records for it.
void open_files(Frame& f) {
  raise_file_limit(f);
  files.moinsert = std::make_unique<FileAccess>(f, moinsert::layout);
  files.moprtext = std::make_unique<FileAccess>(f, moprtext::layout);
  files.moioctrl = std::make_unique<FileAccess>(f, moioctrl::layout);
  files.client = std::make_unique<FileAccess>(f, client::layout);
  for (auto* file : {&files.moinsert, &files.moprtext, &files.moioctrl, &files.client}) (*file)->open();
}

void show_status(Frame& f, const std::string& client_code, int read, int selected) {
  set_highlight(f);
  put_text(f, 20, 1, "                   CLIENT   INSERTIONS READ   INSERTIONS SELECTED              ");
  // The blanks after the first count shrink as it grows, so the second count stays in its column:
  // 120 read takes 3 digits and 15 blanks, 18 places in all. The limit of 17 keeps at least one
  // blank and the subtraction above zero.
  put_text(f, 21, 1, "                    " + text_at(client_code, 1, 4) + "          " + std::to_string(read) +
                         std::string(18 - std::min<size_t>(17, std::to_string(read).size()), ' ') +
                         std::to_string(selected) + "                  ");
  set_normal(f);
}

// The work records of the selection, in the order of the client's insertions.
std::vector<Record> select_insertions(Frame& f, const std::string& client_code, const std::set<std::string>& months) {
  // The three references need open_files to have run in this pass of the form.
  FileAccess& ins = *files.moinsert;
  FileAccess& text = *files.moprtext;
  FileAccess& ctrl = *files.moioctrl;
  set_highlight(f);
  show_message(f, 18, "*** SELECTING INSERTIONS ***");
  set_normal(f);

  std::vector<Record> selected;
  int read = 0;
  // With everything but the client code blank, get_ge lands on the first record at or after the
  // client's start in key 2. The loop relies on a client's records lying together in that key and
  // ends at the first other client or nonzero status.
  ins.rec.blank();
  ins.rec.set(moinsert::client_code, client_code);
  for (int status = ins.get_ge(2); status == 0 && ins.rec.get(moinsert::client_code) == client_code;
       status = ins.get_next(2)) {
    ++read;
    // A reference to the file's own buffer, which get_next overwrites; whatever is needed later
    // must be copied into `w` within this pass.
    const Record& i = ins.rec;
    // Compared as text, year before month, so the entries of `months` must be built the same way.
    if (!months.count(i.get(moinsert::insertion_year) + i.get(moinsert::insertion_month))) continue;
    // An insertion without an order number has no control record to look up and is kept. One whose
    // control record is not found is kept too, since only a successful read can show the cancel
    // flag.
    if (!i.is_blank(moinsert::order_number)) {
      ctrl.rec.blank();
      ctrl.rec.set(moioctrl::order_number, i.get(moinsert::order_number));
      if (ctrl.get_equal(1) == 0 && ctrl.rec.get(moioctrl::cancel_flag) == "Y") continue;
    }
    text.rec.blank();
    for (Field k : {moprtext::client_code, moprtext::media_type, moprtext::vendor_code, moprtext::publication_code,
                    moprtext::reservation_number}) {
      // The result of find is dereferenced at once, so every field name in this list must also
      // exist in the MOINSERT layout.
      text.rec.set(k, i.get(*moinsert::layout.find(k.name)));
    }
    bool has_text = text.get_equal(0) == 0;

    Record w(moica::layout);
    // Copies by name: a work field without a namesake in MOINSERT is passed over, and so is
    // "group", even if both layouts have it.
    for (Field k : moica::layout.fields) {
      if (const Field* from = moinsert::layout.find(k.name); from && k.name != "group")
        w.set(k, i.get(*from));
    }
    // Set after the copying loop, so these three values win over anything copied under the same
    // names.
    w.set(moica::row_number, "");
    w.set(moica::campaign_code, has_text ? text.rec.get(moprtext::campaign_code) : "");
    w.set(moica::product_code, has_text ? text.rec.get(moprtext::product_code) : "");
    selected.push_back(w);
    // Reached only by insertions that were taken, so the counts are renewed when such a one is the
    // 25th, 50th and so on read. The call after the loop shows the final figures.
    if (read % 25 == 0) show_status(f, client_code, read, static_cast<int>(selected.size()));
  }
  show_status(f, client_code, read, static_cast<int>(selected.size()));
  return selected;
}

void write_work_file(Frame& f, const std::vector<Record>& records) {
  delete_station_work_file(f);
  files.moica = std::make_unique<FileAccess>(f, moica::layout);
  if (files.moica->create(host::work_file_definition()) != 0)
    throw RuntimeError(error_missing_definition, "the work file MOICA" + f.options.station_suffix +
                                                     " cannot be created (status " + std::to_string(f.pb.status) + ")");
  // Records go in one by one in the order given, so they must be arranged beforehand.
  for (const Record& r : records) {
    files.moica->rec.set_whole(r.bytes());
    if (files.moica->insert() != 0)
      throw RuntimeError(error_no_file_number, "the work file MOICA" + f.options.station_suffix +
                                                   " took no record (status " + std::to_string(f.pb.status) + ")");
  }
}

void say(Frame& f, const std::string& text) {
  bell(f);
  f.message_text = text + "  Press <Enter>.";
  message_and_confirm(f);
}

void gridprt1_main(Frame& f) {
  f.ctx.return_program = f.ctx.menu_program;
  // Must be set before run_form, which takes the F1 help from it.
  f.ctx.report_program = "GRIDPRT1";
  f.ctx.program_title = "Insertion Calendar Selection";
  draw_program_screen(f);

  const host::FormSpec spec = calendar_form();
  std::vector<std::string> values;
  // The cast is needed where char is signed: the byte 255 would otherwise compare as -1 and never
  // match.
  if (!f.ctx.selection.empty() && static_cast<unsigned char>(f.ctx.selection[0]) == 255) {
    // Dropping the marker byte puts the fields back at their 1-based positions.
    values = host::values_from_selection(spec, f.ctx.selection.substr(1));
  } else {
    values = host::initial_values(spec);
  }
  // `values` lives outside the loop, so after a refusal the form opens with what was entered.
  for (;;) {
    // transfer does not return, so the code below runs only with a completed form.
    if (!host::run_form(f, spec, values)) transfer(f, f.ctx.menu_program);
    // The codes below are cut from this text rather than from `values`, which gives them their
    // stored form: a month count typed as 3 is read as "03".
    const std::string selection = host::selection_from_values(spec, values);
    const std::string client_code = text_at(selection, sel::client_code, 4);
    const std::vector<std::string> month_list =
        host::calendar_months(text_at(selection, sel::year, 2), text_at(selection, sel::first_month, 2),
                              static_cast<int>(numeric_value(text_at(selection, sel::month_count, 2))));

    open_files(f);
    files.client->rec.blank();
    files.client->rec.set(client::client_code, client_code);
    if (files.client->get_equal(0) != 0) {
      // Closed before the message, so that no file stays open while the operator reads it or fills
      // in the form again.
      close_all(f);
      say(f, "Client " + client_code + " is not in the client file.");
      continue;
    }
    std::vector<Record> records =
        select_insertions(f, client_code, std::set<std::string>(month_list.begin(), month_list.end()));
    // Tested before write_work_file, which deletes the previous work file; a refused selection
    // therefore leaves that file alone.
    if (records.empty()) {
      close_all(f);
      say(f, "Client " + client_code + " has no insertions in these months.");
      continue;
    }
    // Positions in the selection count from 1, string indexes from 0. The form guarantees one of
    // M, C or P here.
    host::arrange_work_records(records, selection[sel::sequence - 1]);
    write_work_file(f, records);
    close_all(f);

    // Stored only once the work file is complete and closed, and without the 255 marker.
    f.ctx.selection = selection;
    f.ctx.entry_code = "1";
    transfer(f, "GRIDPRT2");
  }
}

}  // namespace

int main(int argc, char** argv) {
  return orbix::run_program({.name = "GRIDPRT1",
                             .main = gridprt1_main,
                             .close_files = gridprt1_close_files,
                             .error_exit = gridprt1_error_exit}, argc, argv);
}
