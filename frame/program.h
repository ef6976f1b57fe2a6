// How a program of the suite runs and ends: the main routine under the
// program's one error handler, the fatal-error report, the error exit with its
// exit error handler, the open-file limit, file numbers, the clean-up and the
// transfer of control to the next program.
//
// A program is a ProgramSpec handed to run_program:
//
//   int main() {
//     return orbix::run_program({.name = "SKEDPRNT", .main = skedprnt_main,
//                                .close_files = skedprnt_close_files});
//   }
//
// Error handling (run_program)
//
//   raised in start-up or main        what happens
//   --------------------------------  ---------------------------------------------
//   RuntimeError                      report_fatal_error, then the error exit
//   platform::TransferError           the same, as error 250
//   platform::ContextError            the same, as error 251
//   any other std::exception          the same, as error 252
//   PrintingAbandoned                 the error exit, without a fatal report
//   ProgramStop                       the program ends with its status
//
// A failure inside the error exit goes to the exit error handler: the message
// lines are cleared and a key is read; Esc ends the program (exit status 1),
// any other key runs the error exit again from its start.
//
// Error exits ready for use (ProgramSpec::error_exit)
//
//   error_exit_to_menu          close_all; transfer to menu_program
//                               (GRIDPRT2, SKEDPRNT, SKEDPREP; the default)
//   error_exit_direct_to_menu   close every file directly; transfer to
//                               menu_program (DUEDATES)
//   error_exit_with_attempts    CODEBOOK: attempt 1 as error_exit_to_menu with
//                               return_program := menu_program; attempt 2 close
//                               directly, transfer to ORBMENU; attempt 3 and
//                               later stop_cannot_recover
//   (a lambda of the program)   e.g. POSTCOPY: close_files_directly,
//                               delete_quietly(work file), transfer_or_stop(kept
//                               menu program); BUYSLIPS: close_all, set the
//                               context as at a normal end, transfer
#pragma once

#include <functional>
#include <string>

#include "frame/errors.h"
#include "frame/frame.h"

namespace orbix {

// Programs outside this system that the suite transfers control to.
inline const std::string options_program = "KELROPTS";
inline const std::string viewer_program = "KELDISPL";
inline const std::string fallback_menu_program = "ORBMENU";

inline const std::string cannot_recover_text = "*** CANNOT RECOVER FROM ERRORS.  RETURNING TO DOS. ***";

// File numbers handed out by free_file_number: 1 .. file_number_count.
constexpr int file_number_count = 255;
// The open-file limit every program that opens master files raises to.
constexpr int program_file_limit = 40;

using ProgramStep = std::function<void(Frame&)>;

void error_exit_to_menu(Frame& f);

struct ProgramSpec {
  // Every member has a default, so that a program names only what it has.
  std::string name = {};     // upper case, e.g. "CODEBOOK"
  ProgramStep main = {};     // the program's main routine, after the start-up
  // The program's own closes in its order: each file through its access
  // routine (pb.rm_operation is op_close), the files it opened itself with
  // their file numbers released, its scratch and work files deleted. Run by
  // close_all; must do no harm when run again or when nothing is open.
  ProgramStep close_files = {};
  ProgramStep error_exit = error_exit_to_menu;
};

// Ends the program at once with `status` (returned by run_program) after the
// console is handed back; `message`, when not empty, goes to standard error.
struct ProgramStop {
  int status = 1;
  std::string message;
};

// Runs the program: builds the Frame (console from platform::make_console(),
// context from platform::load_own_context()), then start-up and main under the
// error handling above. Returns the exit status for main(); a transfer of
// control does not return.
int run_program(const ProgramSpec& spec);
// The same on a frame already built (its console set, its context loaded).
int run_program(Frame& f, const ProgramSpec& spec);

// The fatal-error report: number, meaning and detail, the program, the
// station, and the operation and file of the last record-manager call, in a
// box in the middle of the screen with "Press any key" on the message line;
// waits for a key. Also written to standard error when the console is the
// script console or standard error is not a terminal.
void report_fatal_error(Frame& f, const RuntimeError& error);

// The exit error handler: clears the message lines and reads a key. Returns
// true to run the error exit again, false (Esc) to end the program.
bool exit_error_handler(Frame& f, const std::string& failure);

// n = 20..255: raise the open-file limit to at least n; n = 0: restore the
// limit saved by the last raise. Status as platform/file_limit.h (0 done, 2 n
// outside 20..255, 3 nothing to restore, 4 the system refused).
int set_file_limit(Frame& f, int n);
// set_file_limit(40), raising error 111 when it fails. Before the first open.
void raise_file_limit(Frame& f);

// The close_all of the running program: its close_files, then the open-file
// limit restored when it was raised (error 111 when that fails).
void close_all(Frame& f);
// Closes every open file without the access routines: the report output, every
// record-manager file; every file number is free again.
void close_files_directly(Frame& f);
// Deletes a file; every error of the deletion is ignored.
void delete_quietly(const std::string& path);
// Deletes the station's work file MOICA? under the names the record manager
// gives it (data_path + "MOICA" + suffix in upper case + ".IDX" and ".DAT",
// and the index part's lock file), quietly.
void delete_station_work_file(Frame& f);

// The lowest free number of ctx.file_number_table from 1 up, marked used.
// Error 246 when all file_number_count numbers are in use.
int free_file_number(Frame& f);
// Frees a number taken by free_file_number (its table entry := 0).
void release_file_number(Frame& f, int number);

// Transfers control to `to` with the shared context: pb.rm_file_name := to,
// the record manager's files closed, the console handed back, the context
// file written, the program started.
// Throws platform::TransferError (before the console is handed back when the
// name is empty or not a program).
[[noreturn]] void transfer(Frame& f, const std::string& to);

// Normal end of a report program.
enum class NextProgram {
  options,               // KELROPTS, with the byte 255 put in front of selection
  viewer,                // KELDISPL, with return_program := KELROPTS
  menu,                  // menu_program
  menu_clear_selection,  // menu_program, with selection := empty
};
// close_all; entry_code := "2"; when `first_stage` is given (a two-stage
// report): report_program := first_stage, and return_program := first_stage
// when going to KELROPTS; then the next program as `next` says, and transfer.
[[noreturn]] void end_run(Frame& f, NextProgram next, const std::string& first_stage = "");

// The error exits of the table above.
void error_exit_direct_to_menu(Frame& f);
void error_exit_with_attempts(Frame& f);
// Writes cannot_recover_text on the screen and ends the program (status 1).
[[noreturn]] void stop_cannot_recover(Frame& f);
// transfer(f, to), or stop_cannot_recover when `to` is empty.
[[noreturn]] void transfer_or_stop(Frame& f, const std::string& to);

}  // namespace orbix
