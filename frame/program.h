// How a program of the suite runs: the program object, its main routine under
// the program's one error handler, the fatal-error report and the exit error
// handler. The error exits are in frame/error_exits.h, file numbers and the
// open-file limit in frame/file_numbers.h, the closes, the transfer of control
// and the normal end in frame/program_end.h.
//
// A program is a class derived from Program whose members are its state:
//
//   class Skedprnt : public orbix::Program {
//    public:
//     using Program::Program;
//     void main() override;          // after the start-up
//     void close_files() override;   // its own closes, in its order
//     void error_exit() override { orbix::error_exit_to_menu(f); }
//   };
//   int main(int argc, char** argv) {
//     return orbix::run_program<Skedprnt>("SKEDPRNT", argc, argv);
//   }
//
// run_program builds the Frame, makes the program object (its constructor
// only initialises members: it opens nothing and cannot fail), runs the
// start-up and main() under the error handling below, and destroys the object
// when the run ends. A transfer of control does not return.
//
// Error handling
//
//   raised in start-up or main        what happens
//   --------------------------------  ---------------------------------------------
//   RuntimeError                      report_fatal_error, then the error exit
//   platform::TransferError           the same, as error 250 (its call: transfer
//                                     control, the program as its file)
//   platform::ContextError            the same, as error 251 (at the start: the
//                                     read of the context file)
//   any other std::exception          the same, as error 252
//   PrintingAbandoned                 the error exit, without a fatal report
//   ProgramStop                       the program ends with its status
//
// A failure inside the error exit goes to the exit error handler: the message
// lines are cleared and a key is read; Esc ends the program (exit status 1),
// any other key runs the error exit again from its start. An error exit that
// returns without a transfer of control ends the program with status 1.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "frame/error_exits.h"
#include "frame/errors.h"
#include "frame/frame.h"

namespace orbix {

class Program {
 public:
  explicit Program(Frame& frame) : f(frame) {}
  virtual ~Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The program's main routine, after the start-up.
  virtual void main() = 0;
  // The program's own closes in its order: each file through its access
  // routine, the files it opened itself with their file numbers released,
  // its scratch and work files deleted. Run by close_all; must do no harm
  // when run again or when nothing is open.
  virtual void close_files() {}
  // The program's error exit (frame/error_exits.h has the usual ones).
  virtual void error_exit() { error_exit_to_menu(f); }

 protected:
  Frame& f;
};

// Makes the program object of a run on its frame.
using ProgramFactory = std::function<std::unique_ptr<Program>(Frame&)>;

// Ends the program at once with `status` (returned by run_program) after the
// console is handed back; `message`, when not empty, goes to standard error.
struct ProgramStop {
  int status = 1;
  std::string message;
};

// Runs the program named `name` (upper case, e.g. "CODEBOOK"): builds the
// Frame (console from platform::make_console(), context from
// platform::load_own_context()), makes the program with `make`, then the
// start-up and main under the error handling above. Returns the exit status
// for main(); a transfer of control does not return. `argc`/`argv` are the
// command line of the executable (a program of the suite takes no arguments
// of its own; the frame answers the ones every executable knows: --help and
// --version print to standard output and end with status 0 before the
// console opens, frame/program_help.h).
int run_program(const std::string& name, const ProgramFactory& make, int argc = 0, char** argv = nullptr);
// The same on a frame already built (its console set, its context loaded).
int run_program(Frame& f, const std::string& name, const ProgramFactory& make);

template <class P>
int run_program(const std::string& name, int argc = 0, char** argv = nullptr) {
  return run_program(name, [](Frame& f) { return std::make_unique<P>(f); }, argc, argv);
}

// A program given as plain routines (for small programs and tests): each
// member has a default, so that a program names only what it has.
using ProgramStep = std::function<void(Frame&)>;
struct ProgramSpec {
  std::string name = {};
  ProgramStep main = {};
  ProgramStep close_files = {};
  ProgramStep error_exit = error_exit_to_menu;
};
int run_program(const ProgramSpec& spec, int argc = 0, char** argv = nullptr);
int run_program(Frame& f, const ProgramSpec& spec);

// The fatal-error report: number, meaning and detail, the program, the
// station, and the call that failed, in a box in the middle of the screen
// with "Press any key" on the message line; waits for a key. Also written to
// standard error when the console is the script console or standard error is
// not a terminal.
//
// The call that failed, as "Operation N name  File F", is taken from
//
//   the error                                  the call named
//   -----------------------------------------  ------------------------------------
//   carries a call (a direct file operation,   that call: its operation (a code of
//   the report file, the context file, a       frame/errors.h) and file
//   transfer of control)
//   a record-manager error (301+) that the     the parameter block's operation and
//   last record-manager call returned          file, with its status and code
//   244, 246 or 252 after a record-manager     the same (the program's error is
//   call that did not succeed                  about that call's record)
//   any other                                  none: the parameter block's last
//                                              call did not fail, and naming it
//                                              would send the operator to the
//                                              wrong file
void report_fatal_error(Frame& f, const RuntimeError& error);

// The exit error handler: clears the message lines and reads a key. Returns
// true to run the error exit again, false (Esc) to end the program.
bool exit_error_handler(Frame& f, const std::string& failure);

}  // namespace orbix

