// `orbix send [--list] [--data DIR] [--mark-sent ID] [--resend ID]`: mails
// the orders waiting in the outbox (frame/order_outbox.h), each as one
// message with its PDF (cli/order_message.h), through order_mail.send_command
// (a sendmail-like command that reads the message and its recipients from
// its standard input; started without a shell).
//
// One send, step by step (the outbox's files: frame/order_outbox.h)
//
//   step  what                                              killed after it: the next run
//   ----  ------------------------------------------------  ---------------------------------------
//   1     the message made                                  sends it (nothing was started)
//   2     ID.sending written and synced                     asks the operator (below)
//   3     a watcher process starts the command, feeds it    the watcher lives on (it is not this
//         the message and waits for it                      process), writes ID.result and ends
//   4     the watcher writes ID.result: the command's exit  takes the result as if it had waited
//   5     exit 0: sent/ID.json (the description and the     finishes the move
//         result), the PDF to sent/, the entry's other
//         files removed, ID.json last
//         otherwise: ID.failed with the reason, the entry
//         waits for the next run
//
// So an entry is sent once: its message goes to the command only when no
// earlier try of it may have reached the mail system. One whose try was cut
// with the command started and no result left (the watcher killed too, the
// machine stopped) may or may not have gone: it is not sent again by
// itself but shown as waiting for the operator, who checks with the mail
// system (the Message-ID is shown) and answers with --mark-sent ID (it went)
// or --resend ID (it did not; sent again in this run).
//
// Before sending, a run settles the held entries whose program stopped
// (frame/order_outbox.h): it looks for the order's record (MOIOCTRL's
// control record, MOPRTEXT's printed mark) as the entry says it is once the
// order is on file; found, the entry is completed and sent; not found, the
// order prints again at its program's next run, and the entry is set aside
// in unfinished/. One whose program still runs waits for the next run.
//
// A send command that exits 0 has taken the message; any other exit, a
// signal, or a command that cannot be started is a failure, shown with the
// command's last words, and the entry waits. The outbox's .send.lock is held
// by the run and by each watcher, so two runs never send at once and a run
// never starts while a watcher of a killed run still waits for its command.
//
// Exit status: 0 when everything that waited was sent (or nothing waited);
// 1 when something failed, waits for the operator, or another run holds the
// outbox; 2 when the configuration is not usable or names no order_mail.
//
// ORBIX_SEND_STOP_AT=STEP (tests): this process kills itself with SIGKILL at
// the step named: "marked" (after step 2), "command" (the watcher, once the
// command runs, kills this process), "watcher" (the watcher kills itself
// and this process once the command runs), "result" (after step 4),
// "recorded" (after sent/ID.json), "moved" (after the PDF went to sent/).
#pragma once

#include <iosfwd>
#include <string>

#include "config/config.h"

namespace CLI {
class App;
}

namespace orbix::cli {

struct SendRequest {
  bool list = false;          // show what waits, send nothing
  std::string mark_sent;      // an entry the operator says went
  std::string resend;         // an entry the operator says did not go
};

// Runs `orbix send` on the configuration's outbox; returns the exit status.
int send_orders(const config::Config& config, const SendRequest& request, std::ostream& out, std::ostream& err);

// Adds `send` to `app`; its exit status goes to `*exit_status`.
void add_send_command(CLI::App& app, int* exit_status);

}  // namespace orbix::cli
