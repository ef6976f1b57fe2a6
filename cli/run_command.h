// `orbix run PROGRAM`: starts one program headless, as the menu side would
// start it, and says afterwards where its report went, which program it
// handed on to and where the shared context it left is.
//
//   orbix run PROGRAM [--data DIR] [--selection TEXT] [--entry CODE]
//                     [--keys SCRIPT] [--printer FILE] [--screen FILE]
//                     [--context FILE] [--follow] [--keep]
//
// The context is built from the installation's configuration
// (config/config.h) and the options: `entry_code` (default "1"), `selection`
// (\xHH stands for the byte HH, \\ for a backslash). The program runs with
// the script console:
//
//   variable          value
//   ----------------  -------------------------------------------------------
//   ORBIX_CONTEXT     --context FILE, default a new temporary directory's
//                     context.json (the directory removed at the end, unless
//                     --keep)
//   ORBIX_CONSOLE     script
//   ORBIX_KEYS        --keys SCRIPT (ORBIX_KEYS_FILE is then unset)
//   ORBIX_SCREEN_LOG  --screen FILE
//   ORBIX_LPT1        --printer FILE, else the configuration's printer, else
//                     as this process has it (where LPT1: then goes is
//                     decided as the printer device decides it,
//                     platform/devices/lpt1.h; the summary watches that file)
//   ORBIX_NETPRINT    the configuration's network_print_command, when set
//   ORBIX_BIN         the program directory
//   ORBIX_CHAIN_STOP  "*": stop at the program's first transfer of control;
//                     with --follow: the programs outside the suite
//                     (outside_programs), so that e.g. SKEDPREP goes on into
//                     SKEDPRNT and the run stops at KELROPTS
//
// Exit status: the program's own; 0 after a normal hand-on; 1 when the
// program reported a fatal error (the frame's line "NAME: error N: ..." on
// standard error) even though its error exit then handed on normally; 2 for
// a wrong command line, a program that is not built, a data directory that
// is not there or cannot be read (cli/data_tool.h, check_data_directory), or
// a station that another live session holds ("station 001 is in use
// (process N)", platform/station_lock.h; the run holds the station while the
// program runs). What in the configuration does not do what it seems to is
// said as a warning before the start (config::config_warnings).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace orbix::cli {

// The suite's own programs, in the order of their subsystems.
const std::vector<std::string>& suite_programs();
// The programs outside the suite that a --follow run stops at (the
// configured menu program is added to these).
const std::vector<std::string>& outside_programs();

struct RunOptions {
  std::string program;
  std::string data_dir;      // "" = the configuration's data directory
  std::string selection;     // as typed, with escapes
  std::string entry_code = "1";
  bool keys_given = false;
  std::string keys;
  std::string printer;       // "" = the configuration's printer
  std::string screen_log;    // "" = none
  std::string context_file;  // "" = a file in a temporary directory
  bool follow = false;
  bool keep = false;         // keep that temporary directory
};

struct RunResult {
  int exit_status = 0;
  std::string next_program;  // "" when the program handed on to none
  std::string context_file;
  bool context_kept = false;  // context_file is still there after the run
  std::string report;        // where the report went, a readable line
  bool fatal_error = false;
  bool printing_abandoned = false;  // the operator gave up at a printer error (exit 1)
};

// Runs the program; its standard error is passed through to `err`, the
// summary goes to `out`. Throws std::runtime_error (ConfigError, ...) for a
// configuration, option or program that cannot be used.
RunResult run_program_headless(const RunOptions& options, std::ostream& out, std::ostream& err);

// Adds the `run` subcommand to `app`; its exit status goes to `*exit_status`.
void add_run_command(CLI::App& app, int* exit_status);

}  // namespace orbix::cli
