// The program-wide state of one program of the suite. Every routine of the
// frame takes the Frame it works on. Its members are grouped by who may
// change them; everyone may read them all.
//
//   group                    members                          changed by
//   -----------------------  -------------------------------  ------------------------------------------
//   who the program is       program_name                     run_program (frame/program.h), once
//   the start-up's settings  options, station_lock            start_up (frame/startup.h), once; read-only
//                                                             for the program after it
//   the shared context       ctx                              loaded by run_program; the program sets the
//                                                             fields it hands on (entry_code, selection,
//                                                             return_program, ...); start_up writes the
//                                                             colour pairs; the exits write it to the file
//   the platform             console, rm, pb, rm_generation   console: run_program; rm and rm_generation:
//                                                             record_manager() only; pb: every record
//                                                             call (FileAccess, file_numbers, program_end)
//                                                             sets it and reads its status
//   screen and keyboard      message_text, last_key           message_text: the program, before
//                                                             message(); last_key: the keyboard routines
//                                                             (frame/screen.h, report_output, the menu)
//   report output            report, termination_code,        frame/report_output.h only (stop_requested
//                            stop_requested                   also by the viewer's own loop)
//   errors and the exit      program, retry_pending,          run_program and the error exits
//                            exit_attempts, saved_file_limit  (frame/program.h, frame/error_exits.h),
//                                                             the report output's retry, set_file_limit
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/chain.h"
#include "platform/console/console.h"
#include "platform/records/record_manager.h"
#include "platform/station_lock.h"

namespace orbix {

using platform::ColorPair;
using platform::ParamBlock;
using platform::SharedContext;

class ReportOutput;  // frame/report_output.h
class Program;       // frame/program.h


// The program-wide settings the start-up derives from `system_options`
// (frame/startup.h; the fields' positions: platform/system_options.h).
struct SystemOptions {
  int network_mode = 0;
  std::string station_suffix = "   ";
  ColorPair frame_colors;
  int frame_border = 0;
  ColorPair message_colors;
  ColorPair highlight_colors;
  int date_order = 1;  // 1 month first, 0 day first
};

struct Frame {
  // Who the program is.
  std::string program_name;  // upper case, e.g. "POSTCOPY"

  // The start-up's settings.
  SystemOptions options;
  platform::StationLock station_lock;  // this session's hold of its station

  // The shared context.
  SharedContext ctx;

  // The platform.
  std::unique_ptr<platform::Console> console;
  std::unique_ptr<platform::RecordManager> rm;  // made when the first file is opened
  ParamBlock pb;                                // the program's one parameter block
  uint64_t rm_generation = 0;                   // counts the record managers made

  // Screen and keyboard (frame/screen.h).
  std::string message_text;
  std::string last_key;

  // Report output and print control (frame/report_output.h).
  std::unique_ptr<ReportOutput> report;
  int termination_code = 0;
  bool stop_requested = false;
  // What the run's output did, for the next screen (frame/job_note.h); an
  // error exit sets no_job_note, since its box has said what happened.
  std::string job_note;
  bool no_job_note = false;

  // Errors and the exit (frame/program.h).
  Program* program = nullptr;  // the program object of the run, while it runs
  bool retry_pending = false;
  int exit_attempts = 0;
  std::string saved_file_limit;  // saved by set_file_limit(n), empty when none

  Frame();
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
};

// The record manager of this program, made on first use with
// record_manager_options.
platform::RecordManager& record_manager(Frame& frame);
// Where this program's record-manager files live: ctx.data_path, with
// options.station_suffix for a trailing '?'.
platform::RecordManagerOptions record_manager_options(const Frame& frame);

}  // namespace orbix
