// HOLDSLIP, the space reservation run (reservations/holdslip.h).
#include "reservations/holdslip.h"

#include <array>
#include <memory>

#include "frame/amounts.h"
#include "frame/errors.h"
#include "frame/layouts.h"
#include "frame/picture.h"
#include "frame/error_exits.h"
#include "frame/file_numbers.h"
#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/report_output.h"
#include "frame/screen.h"
#include "frame/text.h"
#include "orderpage/order_key.h"
#include "orderpage/order_page.h"
#include "reservations/holdslip_document.h"

namespace orbix::reservations {

namespace {

// The program's files, opened in this order.
struct Files {
  explicit Files(Frame& f)
      : moinsert(f, moinsert::layout),
        moprtext(f, moprtext::layout),
        mocamp(f, mocamp::layout),
        moprod(f, moprod::layout),
        moparams(f, moparams::layout),
        mospace(f, mospace::layout),
        mocolors(f, mocolors::layout),
        mopubl(f, mopubl::layout),
        advendor(f, advendor::layout),
        client(f, client::layout) {}

  FileAccess moinsert, moprtext, mocamp, moprod, moparams, mospace, mocolors, mopubl, advendor, client;

  std::array<FileAccess*, 10> all() {
    return {&moinsert, &moprtext, &mocamp, &moprod, &moparams, &mospace, &mocolors, &mopubl, &advendor, &client};
  }
};

// What one run keeps between its routines.
struct Run {
  Criteria criteria;

  int records = 0;
  int reservations = 0;
  int insertions = 0;
  std::string total_net = "0.00";
  std::string total_gross = "0.00";
  int refused = 0;   // revisions asked at letter Z, not printed
  int unmarked = 0;  // printed, but the printed mark could not be written

  bool stop = false;
  bool terminated = false;
  bool exit_context_set = false;  // the error exit has set the context

  std::unique_ptr<Files> files;
  std::unique_ptr<orders::OrderPage> page;
};

Run run;

Files& files() { return *run.files; }

void show_status(Frame& f) {
  set_highlight(f);
  put_text(f, status_row, 1,
           format_picture(status_picture, {run.records, run.reservations, run.page ? run.page->pages_started() : 0,
                                           run.insertions, PictureValue::amount(run.total_net),
                                           PictureValue::amount(run.total_gross)}));
  if (run.refused > 0) put_text(f, refused_row, 1, format_picture(refused_picture, {run.refused}));
  if (run.unmarked > 0) put_text(f, unmarked_row, 1, format_picture(unmarked_picture, {run.unmarked}));
  set_normal(f);
}

// A reservation the run could not finish: counted below the status row and
// told on the message line with a bell (the print prompt comes back with
// the next suspend or printer error).
void report_unfinished(Frame& f, const std::string& text) {
  show_status(f);
  f.message_text = text;
  message(f);
  set_normal(f);
  bell(f);
}

// Preparation: files, printer, parameters, status screen, print prompt.
void prepare(Frame& f) {
  raise_file_limit(f);
  run.files = std::make_unique<Files>(f);
  Files& fs = files();
  for (FileAccess* file : fs.all()) file->open();
  open_report_output(f, false);

  FileAccess& params = fs.moparams;
  params.rec.blank();
  params.rec.set(moparams::param_id, "PRS");
  if (params.get_equal(0) != 0) {
    throw RuntimeError(error_missing_definition,
                       "MOPARAMS: the space reservation parameter record \"PRS\" is missing");
  }
  run.page = std::make_unique<orders::OrderPage>(
      f, reservation_style, orders::page_parameters(params.rec),
      orders::OrderFiles{fs.advendor, fs.mopubl, fs.client, fs.mocamp, fs.moprod, fs.mospace, fs.mocolors});

  set_highlight(f);
  show_message(f, status_banner_row, status_banner);
  put_text(f, status_heading_row, 1, status_heading);
  set_normal(f);
  show_status(f);
  show_print_prompt(f);
}

// The selection test: whether the order text in the MOPRTEXT buffer is
// printed. The keyboard is polled here, between reservations only.
bool select_text(Frame& f) {
  run.records += 1;
  poll_print_keys(f);
  if (f.stop_requested) {
    run.terminated = true;
    run.stop = true;
    return false;
  }
  const Record& text = files().moprtext.rec;
  if (run.criteria.all_unprinted()) return text.get(moprtext::reservation_printed) != "Y";
  if (text.get(moprtext::reservation_number) == run.criteria.reservation_number) return true;
  // Key 1 holds nothing more of this SR#.
  run.stop = true;
  return false;
}

// One reservation, from its first page to its printed mark.
void print_reservation(Frame& f) {
  FileAccess& text = files().moprtext;
  const std::string number = text.rec.get(moprtext::reservation_number);
  const std::optional<std::string> letter = letter_used(run.criteria.revise, text.rec.get(moprtext::revision_letter));
  if (!letter) {
    run.refused += 1;
    report_unfinished(f, refused_message(number, text.rec.get(moprtext::revision_letter)));
    return;
  }

  orders::OrderPage& page = *run.page;
  run.reservations += 1;
  page.start_order(text.rec, reservation_heading(text.rec, run.criteria.revise, *letter, f.options.date_order));

  // The insertions of exactly this reservation: key 0 keeps them together,
  // and the first record past them ends the list (another publication's or
  // another client's insertions may carry the same SR#).
  const std::string key = orders::group_key(text.rec, orders::text_group);
  FileAccess& ins = files().moinsert;
  ins.rec.blank();
  orders::set_group_key(ins.rec, orders::insertion_group, key);
  int status = ins.get_ge(0);
  while (status == 0 && orders::group_key(ins.rec, orders::insertion_group) == key) {
    page.print_insertion(ins.rec);
    run.insertions += 1;
    status = ins.get_next(0);
  }

  const orders::OrderTotals totals = page.close_order(text.rec);
  run.total_net = amount_arith(run.total_net, totals.net, amount_add, 2);
  run.total_gross = amount_arith(run.total_gross, totals.gross, amount_add, 2);

  if (!mark_printed(f, text, *letter)) {
    run.unmarked += 1;
    report_unfinished(f, unmarked_message(number));
  }
  make_writes_durable(f);  // a sync point per reservation
}

// The loop over the order texts along key 1, from the SR# criterion.
void record_loop(Frame& f) {
  FileAccess& text = files().moprtext;
  text.rec.set(moprtext::reservation_number, run.criteria.reservation_number);
  int status = text.get_ge(1);
  while (status == 0) {
    const bool selected = select_text(f);
    if (run.stop) break;
    show_status(f);
    if (selected) print_reservation(f);
    status = text.get_next(1);
  }
}

// The next program, with the shared context set for it.
orbix::NextProgram next_program(Frame& f) {
  if (run.terminated) return NextProgram::options;
  if (run.criteria.all_unprinted()) return NextProgram::menu_clear_selection;
  f.ctx.return_program = options_program;
  return NextProgram::options;
}

// The end of the run: termination line, last footer, final screen.
void end_of_run(Frame& f) {
  orders::OrderPage& page = *run.page;
  if (run.terminated) page.print_text(terminated_line);
  if (page.pages_started() > 0 || run.terminated) page.end_run();
  if (!run.terminated) {
    show_status(f);
    f.message_text = complete_message;
    message(f);
    wait_key(f);
  }
}

}  // namespace

bool Criteria::all_unprinted() const { return is_blank(reservation_number); }

Criteria read_criteria(std::string_view selection) {
  Criteria c;
  c.reservation_number = text_at(selection, 1, 5);
  c.revise = text_at(selection, 6, 1) == "Y";
  return c;
}

std::string refused_message(std::string_view reservation_number, std::string_view letter) {
  return "SR# " + number_text(text_value(reservation_number)) + " is at revision " + std::string(letter) +
         ": no later revision letter can be printed.";
}

std::string unmarked_message(std::string_view reservation_number) {
  return "SR# " + number_text(text_value(reservation_number)) +
         " not marked printed (changed at another station): it will print again.";
}

bool mark_printed(Frame& f, FileAccess& moprtext, const std::string& letter) {
  // Where the record is, to read it again after a conflict.
  f.pb.rm_operation = platform::op_get_position;
  if (moprtext.access() != 0) return false;
  const int32_t position = f.pb.rm_position;
  const std::string key_value = f.pb.rm_key_value;

  for (int attempt = 1;; ++attempt) {
    moprtext.rec.set(moprtext::reservation_printed, "Y");
    moprtext.rec.set(moprtext::revision_letter, letter);
    const int status = moprtext.update();
    if (status == 0) return true;
    if (status != platform::status_conflict || attempt == mark_attempts) return false;
    // Changed at another station since it was read: take its record as it
    // is now, at its place along key 1, and put the two fields into it.
    f.pb.rm_operation = platform::op_get_direct;
    f.pb.rm_key_number = 1;
    f.pb.rm_position = position;
    f.pb.rm_key_value = key_value;
    if (moprtext.access() != 0) return false;
  }
}

void holdslip_main(Frame& f) {
  run = Run{};
  // First, so that an error exit chooses the next program by them too.
  run.criteria = read_criteria(f.ctx.selection);
  f.ctx.return_program = f.ctx.menu_program;
  f.ctx.program_title = program_title;
  draw_program_screen(f);
  f.ctx.entry_code = "2";

  prepare(f);
  record_loop(f);
  end_of_run(f);
  end_run(f, next_program(f));
}

void holdslip_close_files(Frame& f) {
  if (run.files) {
    close_open_files(files().all());
  }
  close_report_output(f);
}

void holdslip_error_exit(Frame& f) {
  close_all(f);
  // The next program as a normal end chooses it; the context is set once,
  // however often the exit is tried.
  f.ctx.entry_code = "2";
  const NextProgram next = next_program(f);
  if (!run.exit_context_set) {
    if (next == NextProgram::options) f.ctx.selection.insert(f.ctx.selection.begin(), '\xff');
    if (next == NextProgram::menu_clear_selection) f.ctx.selection.clear();
    run.exit_context_set = true;
  }
  transfer(f, next == NextProgram::options ? options_program : f.ctx.menu_program);
}

}  // namespace orbix::reservations
