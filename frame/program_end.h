// How a program ends its run: its files closed (through its own closes, or
// directly), its work files deleted, and control transferred to the next
// program with the shared context.
#pragma once

#include <string>

#include "frame/frame.h"

namespace orbix {

// Programs outside this system that the suite transfers control to.
inline const std::string options_program = "KELROPTS";
inline const std::string viewer_program = "KELDISPL";
inline const std::string fallback_menu_program = "ORBMENU";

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
// The path the record manager gives the data part of the station file `name`
// (a trailing '?' is the station suffix): data_path + "INSCH" + suffix +
// ".DAT" for "INSCH?", found whatever its case on disk. For the plain
// scratch files a program opens and deletes itself.
std::string station_data_file(const Frame& f, const std::string& name);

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

}  // namespace orbix
