// The run of an order program (BUYSLIPS, HOLDSLIP): the one skeleton both
// follow, from the selection to the hand-on, with the steps that differ left
// to the program.
//
//   step                      what the skeleton does                   the program's part
//   ------------------------  ---------------------------------------  -----------------------------
//   1 selection               -                                        read_selection(): only reads,
//                                                                      so every later error exit
//                                                                      chooses by the real selection
//   2 screen                  return_program := menu_program, the      show_selection() (BUYSLIPS'
//                             title, the program screen,               criteria display)
//                             entry_code := "2"
//   3 files and printer       file limit raised, open_files() made     open_files(), make_page()
//                             and opened in their order (then MOVMAIL  (reads its parameter record)
//                             when orders are e-mailed), report
//                             output to the printer, the order page
//   4 status screen           banner, heading, status row, print       status_extra()
//                             prompt
//   5 the records             -                                        record_loop()
//   6 end of the run          terminated line, last footer, final      close_last_order(),
//                             screen "Processing complete..." (with    final_message()
//                             the e-mail counts when orders are
//                             e-mailed)
//   7 hand-on                 end_run(next_program())                  -
//
// Next program (a normal end and the error exit alike)
//
//   situation                  next program                selection
//   -------------------------  --------------------------  ---------------------------
//   the operator terminated    KELROPTS                    the byte 255 put in front
//   selection_blank()          menu_program                emptied
//   otherwise                  KELROPTS (return_program    the byte 255 put in front
//                              := KELROPTS)
//
// The error exit closes everything, sets the context as the table says once
// (however often the exit is tried) and transfers to error_exit_target().
#pragma once

#include <memory>
#include <span>
#include <string>

#include "frame/file_access.h"
#include "frame/picture.h"
#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/screen.h"
#include "frame/status_row.h"
#include "orderpage/order_mail.h"
#include "orderpage/order_page.h"

namespace orbix::orderpage {

// The texts of one order program's screens.
struct OrderRunTexts {
  std::string title;           // program_title
  std::string status_heading;  // the status display's column heading
  std::string status_picture;  // its row: records, orders, pages, insertions, net, gross
};

inline const std::string status_banner = "*** PROCESSING STATUS ***";
inline const std::string terminated_line = "********** PRINTING TERMINATED BY OPERATOR **********";
inline const std::string complete_message = "Processing complete.  Press any key to continue....";

// Screen rows of the status display.
constexpr int status_banner_row = 18;
constexpr int status_heading_row = 20;
constexpr int status_row = 21;

class OrderRun : public Program {
 public:
  OrderRun(Frame& frame, OrderRunTexts texts)
      : Program(frame), texts_(std::move(texts)), status_picture_(texts_.status_picture) {}

  void main() final;
  void close_files() override;
  void error_exit() override;

 protected:
  // The counts of the status row.
  int records = 0;
  int orders = 0;
  int insertions = 0;
  std::string total_net = "0.00";
  std::string total_gross = "0.00";

  bool stop = false;        // the record loop ends
  bool terminated = false;  // ... because the operator terminated printing

  std::unique_ptr<OrderPage> page;
  // The e-mailing of the orders printed (orderpage/order_mail.h); null
  // when the context names no outbox.
  std::unique_ptr<OrderMail> mail;

  virtual void read_selection() = 0;
  virtual bool selection_blank() const = 0;
  virtual void show_selection() {}
  // Makes the program's files; returns them in their order of opening.
  virtual std::span<FileAccess* const> open_files() = 0;
  // The program's files once made (empty before), for the closes.
  virtual std::span<FileAccess* const> files_made() = 0;
  virtual std::unique_ptr<OrderPage> make_page() = 0;
  virtual void record_loop() = 0;
  // Before the last footer of a run that was not terminated.
  virtual void close_last_order() {}
  // The final screen's message (after the status row); the bell first when true.
  virtual std::string final_message(bool& bell_first) {
    bell_first = false;
    return complete_message;
  }
  // Rows below the status row (counts shown only when not zero), and
  // whether it writes any: a status row with none is drawn only when the
  // screen can be seen (show_status).
  virtual void status_extra() {}
  virtual bool status_extra_shown() const { return false; }
  // Where the error exit goes with the context set for `next`.
  virtual std::string error_exit_target(NextProgram next) = 0;

  // The status row with the counts as they are now. Shown after every
  // record, it is formatted only when the screen can be seen (frame/screen.h,
  // draw_when_seen), with the counts of this call.
  void show_status();
  // A write the run gave up or an order it could not finish: the status
  // row with the counts below it, and `text` on the message line with a bell
  // (the print prompt comes back with the next suspend or printer error).
  void report_given_up(const std::string& text);
  // Adds an order's totals to the run's.
  void add_totals(const OrderTotals& totals);
  // Polls Esc/F10; true (and the run stopped) when the operator terminated.
  bool operator_terminated();
  NextProgram next_program();
  // The e-mailing of an order (orderpage/order_mail.h), when orders are
  // e-mailed: held just before its record is written (a bad address is said
  // on the message line), then made an entry once the record is on file, or
  // taken out when it was not written.
  PendingMail hold_mail(const MailedOrder& order, FileAccess& advendor, FileAccess& mopubl);
  void mail_recorded(PendingMail& mail);
  void mail_not_recorded(PendingMail& mail);

 private:
  // The counts of a status row shown, kept until it is drawn.
  struct StatusCounts {
    int records = 0, orders = 0, pages = 0, insertions = 0;
  };

  OrderRunTexts texts_;
  const Picture status_picture_;  // shown after every record
  // The totals as the status row takes them, read again only when they change.
  PictureValue total_net_value_ = PictureValue::amount("0.00");
  PictureValue total_gross_value_ = PictureValue::amount("0.00");
  // After the picture and the totals it formats with: it draws what it has
  // left when it goes.
  StatusRow<StatusCounts> status_row_{
      f, {.row = status_row}, [this](const StatusCounts& counts) { return status_row_text(counts); }};
  bool exit_context_set_ = false;
  void end_of_run();
  // The status row's text with the counts given.
  std::string status_row_text(const StatusCounts& counts) const;
};

}  // namespace orbix::orderpage
