// The program-wide state of one program of the suite: the shared context, the
// settings the start-up unpacks from `system_options`, the console, the record
// manager with the program's one parameter block, and the state the shared
// routines keep between calls (message text, last key, report output, error
// handling). Every routine of the frame takes the Frame it works on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/chain.h"
#include "platform/console.h"
#include "platform/record_manager.h"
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
  std::string program_name;  // upper case, e.g. "POSTCOPY"
  SharedContext ctx;
  SystemOptions options;
  platform::StationLock station_lock;  // this session's hold of its station, taken by the start-up
  std::unique_ptr<platform::Console> console;
  std::unique_ptr<platform::RecordManager> rm;  // made when the first file is opened
  ParamBlock pb;                                // the program's one parameter block
  uint64_t rm_generation = 0;                   // counts the record managers made (record_manager)

  // Screen and keyboard (frame/screen.h).
  std::string message_text;
  std::string last_key;

  // Report output and print control (frame/report_output.h).
  std::unique_ptr<ReportOutput> report;
  int termination_code = 0;
  bool stop_requested = false;

  // Error handling and exit (frame/program.h).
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
