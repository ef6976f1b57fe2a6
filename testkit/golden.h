// The golden-test kit every program's test uses: a program run end to end
// on a fixture data set, through `orbix run`, and the comparison of what it
// printed, showed and changed with expected files kept beside the test.
//
// A run (run_program)
//
//   step  what
//   ----  ------------------------------------------------------------------
//    1    a fresh temporary directory: data/ (the data directory), the
//         configuration orbix.json, the printer file, the screen log, the
//         context file, the chain log, standard output and error
//    2    each CSV fixture FILE.csv imported into the record-manager file
//         FILE (cli/data_tool.h); each plain fixture written as it is
//    3    the configuration: test_config() with RunSpec::config merged over it
//    4    `ORBIX_BIN_DIR/orbix run PROGRAM --data ... --selection ...
//         --entry ... --keys ... --printer ... --screen ... --context ...
//         [--follow]`, started without a shell, in an environment without
//         any inherited ORBIX_ variable, with ORBIX_TODAY fixed
//    5    the results read back: exit status, printer bytes, report file,
//         screen log, final context, chain log, standard error
//
// The run is ended (its whole process group) when it takes longer than
// RunSpec::timeout_seconds; the result then says so and the test fails.
//
// Golden files (expect_golden)
//
//   situation                     what happens
//   ----------------------------  ------------------------------------------
//   actual equals the file        passes; a stale NAME.actual is removed
//   actual differs, or no file    fails with a unified diff of the visible
//                                 forms (below); NAME.actual written beside
//   ORBIX_UPDATE_GOLDEN=1         the file is (re)written from actual; passes
//
// Visible form of bytes in a diff: each line ends at LF; CR is shown as
// <CR>, the other control bytes as <ESC>, <FF>, <NUL> ... or <xHH>, a byte
// from 128 up as <xHH> unless it belongs to a well-formed UTF-8 character (the
// screen log is UTF-8); a last line without LF is marked.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/chain.h"

namespace orbix::testkit {

// A record-manager file loaded from readable CSV: `name` (e.g. "MOPUBL",
// a trailing '?' is the station suffix) and its CSV, as a path (relative
// paths are taken from the source tree, e.g. "posting/tests/fixtures/X.csv")
// or as text.
struct CsvFixture {
  std::string name;
  std::string csv_path;
  std::string csv_text;  // used when csv_path is empty
};

// A plain file put into the data directory as it is, e.g. the saved posting
// report: `name` (a trailing '?' before the extension or at the end is the
// station suffix: "MOPST?.DAT") and its bytes, or a source-tree path to copy.
struct PlainFixture {
  std::string name;
  std::string bytes;
  std::string copy_from;  // used when not empty
};

struct RunSpec {
  std::string program;            // e.g. "POSTCOPY"
  std::string selection;          // as `orbix run --selection`: \xHH is the byte HH
  std::string entry_code = "1";
  std::string keys;               // key script (platform/console/console.h notation)
  bool follow = false;            // go on through the suite's programs
  std::vector<CsvFixture> csv;
  std::vector<PlainFixture> files;
  // Merged over test_config() (JSON merge patch: a member set to null is
  // removed). "{run_dir}" in its texts and in `env` values stands for the
  // run's temporary directory, e.g. a network print queue command
  // "tee -a {run_dir}/job-{printer}.prn" that keeps each job in a file there.
  nlohmann::json config = nlohmann::json::object();
  std::vector<std::pair<std::string, std::string>> env;  // e.g. {"ORBIX_LPT1_FAULTS", "3:27"}
  std::string today = "2026-03-16 09:30";                // ORBIX_TODAY
  int timeout_seconds = 60;
};

// The configuration every test starts from: a made-up agency, station "001",
// month-first dates, network mode 0, the printer control strings eject
// \x0C, wide \x1B\x0F, normal \x1B\x12 (so that a golden file shows each),
// menu program ORBMENU.
nlohmann::json test_config();

class TempDir;

struct GoldenRun {
  int exit_status = -1;
  bool timed_out = false;
  std::string next_program;  // from `orbix run`'s summary; "" = none
  std::string printer;       // bytes the printer file received
  std::string report_file;   // data_path + "REPORT." + suffix, "" when none
  std::string screens;       // the screen log
  std::string chain_log;     // "FROM -> TO entry_code=..." lines
  std::string out;           // `orbix run`'s standard output
  std::string err;           // standard error of the run
  platform::SharedContext context;  // the context file as the run left it
  std::string data_path;     // the data directory, ending with '/'
  std::string station_suffix;
  std::string root;          // the run's temporary directory

  // The record-manager file `name` as CSV (cli/data_tool.h export).
  std::string export_csv(const std::string& name) const;
  // A file of the data directory: exists / its bytes ("" when missing).
  bool has_file(const std::string& name) const;
  std::string file(const std::string& name) const;
  // Everything above as one text, for a failure message.
  std::string summary() const;

  std::shared_ptr<TempDir> keep;  // the directory lives as long as the run
};

// Runs the program as the table at the top says. Throws std::runtime_error
// when the run cannot be set up (a fixture that does not import, no orbix).
GoldenRun run_program(const RunSpec& spec);

// Compares `actual` with the golden file `golden` (relative to the source
// tree, e.g. "posting/tests/golden/reprint.prn"), as the table at the top says.
::testing::AssertionResult matches_golden(const std::string& actual, const std::string& golden);
#define EXPECT_GOLDEN(actual, golden) EXPECT_TRUE(::orbix::testkit::matches_golden((actual), (golden)))

// The pieces of matches_golden, for the kit's own tests and for messages.
std::string visible(const std::string& bytes);
// A unified diff (3 lines of context) of the visible forms of two byte texts.
std::string unified_diff(const std::string& expected, const std::string& actual, const std::string& expected_name,
                         const std::string& actual_name);

// The snapshots of a screen log: each the event of its "=== " line and the
// 25 screen lines.
struct Snapshot {
  std::string event;
  std::vector<std::string> lines;
};
std::vector<Snapshot> snapshots(const std::string& screen_log);

// A path under the source tree (ORBIX_SOURCE_DIR).
std::string source_path(const std::string& relative);

}  // namespace orbix::testkit
