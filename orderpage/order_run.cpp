// The run of an order program (orderpage/order_run.h).
#include "orderpage/order_run.h"

#include "frame/amounts.h"
#include "frame/file_numbers.h"
#include "frame/picture.h"
#include "frame/record_update.h"
#include "frame/report_output.h"
#include "frame/screen.h"

namespace orbix::orderpage {

// Drives an order program from reading its selection to handing on to the next program, leaving
// the record loop and other varying steps to virtual methods. The loop shares the counts, totals
// and two flags with this code: stop ends it, while terminated also steers end_of_run and
// next_program. The page and mail objects are null until main makes them, so code that an early
// error exit can reach tests for them. Normal and error exits both choose their destination
// through next_program.
void OrderRun::main() {
  read_selection();
  f.ctx.return_program = f.ctx.menu_program;
  f.ctx.program_title = texts_.title;
  draw_program_screen(f);
  f.ctx.entry_code = "2";
  show_selection();

  raise_file_limit(f);
  for (FileAccess* file : open_files()) file->open();
  if (!f.ctx.order_outbox.empty()) {
    // Without an outbox mail stays null, and hold_mail, mail_recorded and mail_not_recorded then
    // do nothing.
    mail = std::make_unique<OrderMail>(f);
    mail->open();
  }
  open_report_output(f, false);
  page = make_page();
  // Must come before the record loop: an order's document stays empty unless recording was on from
  // its first page.
  if (mail) page->record_orders(true);

  set_highlight(f);
  show_message(f, status_banner_row, status_banner);
  put_text(f, status_heading_row, 1, texts_.status_heading);
  set_normal(f);
  show_status();
  show_print_prompt(f);

  record_loop();
  end_of_run();
  end_run(f, next_program());
}

void OrderRun::close_files() {
  close_open_files(files_made());
  if (mail) mail->close();
  close_report_output(f);
}

void OrderRun::error_exit() {
  close_all(f);
  f.ctx.entry_code = "2";
  const NextProgram next = next_program();
  // Set before the selection is changed, so a repeated exit cannot put a second byte 255 in front.
  if (!exit_context_set_) {
    exit_context_set_ = true;
    if (next == NextProgram::options) f.ctx.selection.insert(f.ctx.selection.begin(), '\xff');
    if (next == NextProgram::menu_clear_selection) f.ctx.selection.clear();
  }
  transfer(f, error_exit_target(next));
}

void OrderRun::show_status() {
  const StatusCounts now{records, orders, page ? page->pages_started() : 0, insertions};
  if (!status_extra_shown()) {
    // The usual case, after every record: the row alone, drawn only when it
    // can be seen, with the counts of now.
    status_row_.show([&now](StatusCounts& shown) { shown = now; });
    return;
  }
  // The extra rows below it in the same highlight colours.
  set_highlight(f);
  put_text(f, status_row, 1, status_row_text(now));
  status_extra();
  set_normal(f);
}

void OrderRun::report_given_up(const std::string& text) {
  show_status();
  show_given_up(f, text);
}

std::string OrderRun::status_row_text(const StatusCounts& counts) const {
  return status_picture_.format_for_screen(
      {counts.records, counts.orders, counts.pages, counts.insertions, total_net_value_, total_gross_value_});
}

void OrderRun::add_totals(const OrderTotals& totals) {
  // A status row left to be drawn shows the totals before this order's.
  draw_deferred(f);
  total_net = amount_arith(total_net, totals.net, amount_add, 2);
  total_gross = amount_arith(total_gross, totals.gross, amount_add, 2);
  // status_row_text formats these cached values, not the strings, so both must be refreshed after
  // each addition.
  total_net_value_ = PictureValue::amount(total_net);
  total_gross_value_ = PictureValue::amount(total_gross);
}

bool OrderRun::operator_terminated() {
  poll_print_keys(f);
  if (!f.stop_requested) return false;
  terminated = true;
  stop = true;
  return true;
}

PendingMail OrderRun::hold_mail(const MailedOrder& order, FileAccess& advendor, FileAccess& mopubl) {
  if (!mail) return {};
  std::string said;
  PendingMail pending = mail->hold(order, *page, advendor, mopubl, said);
  // A text here is only reported; the pending mail still goes back to the caller.
  if (!said.empty()) report_given_up(said);
  return pending;
}

void OrderRun::mail_recorded(PendingMail& pending) {
  if (mail) mail->recorded(pending);
}

void OrderRun::mail_not_recorded(PendingMail& pending) {
  if (mail) mail->not_recorded(pending);
}

NextProgram OrderRun::next_program() {
  // Tested first, so termination wins over a blank selection; return_program is left unchanged on
  // this path.
  if (terminated) return NextProgram::options;
  if (selection_blank()) return NextProgram::menu_clear_selection;
  f.ctx.return_program = options_program;
  return NextProgram::options;
}

void OrderRun::end_of_run() {
  if (terminated) {
    page->print_text(terminated_line);
  } else {
    // Runs before the page's end_run, so whatever it prints lands above the last footer.
    close_last_order();
  }
  // A run that started no page prints no footer or eject, unless the terminated line was just
  // printed.
  if (page->pages_started() > 0 || terminated) page->end_run();
  // The end of the run: what it wrote survives a power cut.
  make_writes_durable(f);
  if (terminated) return;
  show_status();
  if (mail) mail->show_counts();
  bool bell_first = false;
  // Fills bell_first by reference, so it has to run before the test below.
  f.message_text = final_message(bell_first);
  if (bell_first) bell(f);
  message(f);
  wait_key(f);
}

}  // namespace orbix::orderpage
