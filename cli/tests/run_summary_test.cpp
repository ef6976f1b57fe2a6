// `orbix run`'s summary as a user reads it after a run: what this run
// printed, and not what earlier runs left; the report file of the station
// the configuration names; the exit status a fatal error, an abandoned print
// or a signal leaves; and the environment the program gets.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/run_command.h"
#include "testkit/support.h"

namespace orbix::cli {
namespace {

namespace fs = std::filesystem;
using testkit::read_file;

// A stand-in program: notes its environment, then prints to the printer or
// the report file FAKE_REPORT names, or says on standard error what
// FAKE_SAYS holds, or ends by a signal, as FAKE_MODE says.
const char* fake_program = R"(#!/bin/sh
env | grep '^ORBIX_' | sort > "$FAKE_NOTES"
case "$FAKE_MODE" in
  printer) printf 'REPORT LINE\r\n' >> "$ORBIX_LPT1" ;;
  report)  printf 'SCREEN LINE\r\n' > "$FAKE_REPORT" ;;
  says)    printf '%s' "$FAKE_SAYS" >&2 ;;
  signal)  kill -TERM $$ ;;
esac
exit 0
)";

class RunSummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "data");
    std::ofstream(dir_ / "bin" / "fakeprog") << fake_program;
    fs::permissions(dir_ / "bin" / "fakeprog", fs::perms::owner_all);
    ::setenv("ORBIX_BIN", (dir_ / "bin").c_str(), 1);
    ::setenv("FAKE_NOTES", (dir_ / "notes").c_str(), 1);
    ::unsetenv("ORBIX_CONFIG");
    ::unsetenv("ORBIX_LPT1");
    options_.program = "fakeprog";
    options_.data_dir = (dir_ / "data").string();
    options_.context_file = (dir_ / "context.json").string();
    options_.printer = printer();
  }
  void TearDown() override {
    for (const char* name : {"ORBIX_BIN", "FAKE_NOTES", "FAKE_MODE", "FAKE_REPORT", "FAKE_SAYS", "ORBIX_KEYS_FILE"})
      ::unsetenv(name);
  }

  RunResult run(const char* mode) {
    ::setenv("FAKE_MODE", mode, 1);
    out_.str("");
    err_.str("");
    return run_program_headless(options_, out_, err_);
  }
  std::string printer() const { return (dir_ / "printer.prn").string(); }
  std::string report_file(const std::string& suffix) const { return (dir_ / "data").string() + "/REPORT." + suffix; }

  testkit::TempDir dir_{"orbix-run-summary"};
  RunOptions options_;
  std::ostringstream out_;
  std::ostringstream err_;
};

// The summary counts what this run added to a printer file that already
// held earlier jobs, and names no report file an earlier run left.
TEST_F(RunSummaryTest, SaysWhatThisRunPrintedNotWhatWasThereBefore) {
  testkit::write_file(printer(), std::string(100, 'x'));
  testkit::write_file(report_file("001"), "AN EARLIER REPORT\r\n");

  RunResult printed = run("printer");
  EXPECT_EQ(printed.report, "printer " + printer() + " (13 bytes added)");
  EXPECT_NE(out_.str().find("report: printer " + printer() + " (13 bytes added)\n"), std::string::npos) << out_.str();

  RunResult nothing = run("none");
  EXPECT_EQ(nothing.report, "nothing printed");

  ::setenv("FAKE_REPORT", report_file("001").c_str(), 1);
  RunResult screen = run("report");
  EXPECT_EQ(screen.report, "report file " + report_file("001") + " (13 bytes)");
  RunResult both_old = run("none");
  EXPECT_EQ(both_old.report, "nothing printed") << "the report file is as the last run left it";
}

// The station's report file carries its suffix padded to three characters,
// as the programs name it: a one- or two-letter station's report is found.
TEST_F(RunSummaryTest, FindsTheReportFileOfAShortStationSuffix) {
  for (const std::string suffix : {"A", "B7", "XYZ"}) {
    SCOPED_TRACE("station " + suffix);
    std::ofstream(dir_ / "data" / "orbix.json") << R"({"station_suffix": ")" << suffix << R"("})";
    std::string padded = suffix;
    padded.resize(3, ' ');
    ::setenv("FAKE_REPORT", report_file(padded).c_str(), 1);
    const RunResult result = run("report");
    EXPECT_EQ(result.report, "report file " + report_file(padded) + " (13 bytes)");
  }
}

// What the program says on standard error: passed through, the frame's
// fatal error line makes exit status 1, as does a print the operator gave
// up; other lines that look like one do not.
TEST_F(RunSummaryTest, AFatalErrorOrAnAbandonedPrintIsExitStatusOne) {
  struct Case {
    std::string name, says;
    bool fatal, abandoned;
  } cases[] = {
      {"a fatal error", "FAKEPROG: error 244: a required record is missing\n", true, false},
      {"the last line without its line end", "note\nFAKEPROG: error 9: gone", true, false},
      {"a fatal error after other output", "working\nFAKEPROG: error 12: x\nmore\n", true, false},
      {"no colon after the number", "FAKEPROG: error 244 missing\n", false, false},
      {"no number", "FAKEPROG: error : x\n", false, false},
      {"not a program name before it", "fake prog: error 1: x\n", false, false},
      {"nothing before it", ": error 1: x\n", false, false},
      {"the number at the end", "FAKEPROG: error 12", false, false},
      {"a print given up", "FAKEPROG: printing abandoned by the operator\n", false, true},
      {"plain words", "all is well\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::setenv("FAKE_SAYS", c.says.c_str(), 1);
    const RunResult result = run("says");
    EXPECT_EQ(result.fatal_error, c.fatal);
    EXPECT_EQ(result.printing_abandoned, c.abandoned);
    EXPECT_EQ(result.exit_status, c.fatal || c.abandoned ? 1 : 0);
    EXPECT_EQ(out_.str().find("exit status: " + std::to_string(result.exit_status) + "\n") != std::string::npos, true)
        << out_.str();
    EXPECT_EQ(result.report, c.abandoned ? "nothing printed (printing abandoned)" : "nothing printed");
    std::string passed = c.says;
    if (passed.back() != '\n') passed += '\n';
    EXPECT_EQ(err_.str(), passed);
  }
}

TEST_F(RunSummaryTest, AProgramEndedByASignalIsOneHundredTwentyEightAndItsNumber) {
  EXPECT_EQ(run("signal").exit_status, 128 + 15);
}

// A run leaves this process no file open: the program's standard error
// pipe is closed once it ends.
TEST_F(RunSummaryTest, ARunLeavesNoFileOpen) {
  auto open_files = [] {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  run("none");
  const int before = open_files();
  ::setenv("FAKE_SAYS", "a line\n", 1);
  for (const char* mode : {"none", "says", "printer", "signal"}) run(mode);
  EXPECT_EQ(open_files(), before);
}

// The key script given replaces a key file of this process's; without one
// the program reads the keys as this process would. The configuration's
// network print command is handed on.
TEST_F(RunSummaryTest, TheKeysAndTheNetworkQueueGoToTheProgram) {
  ::setenv("ORBIX_KEYS_FILE", (dir_ / "keys.txt").c_str(), 1);
  std::ofstream(dir_ / "data" / "orbix.json") << R"({"network_print_command": "lp -d q{printer}"})";
  run("none");
  std::string env = read_file(dir_ / "notes");
  EXPECT_NE(env.find("ORBIX_KEYS_FILE=" + (dir_ / "keys.txt").string() + "\n"), std::string::npos) << env;
  EXPECT_EQ(env.find("ORBIX_KEYS="), std::string::npos) << env;
  EXPECT_NE(env.find("ORBIX_NETPRINT=lp -d q{printer}\n"), std::string::npos) << env;
  EXPECT_EQ(env.find("ORBIX_SCREEN_LOG="), std::string::npos) << env;

  options_.keys_given = true;
  options_.keys = "";
  run("none");
  env = read_file(dir_ / "notes");
  EXPECT_EQ(env.find("ORBIX_KEYS_FILE="), std::string::npos) << env;
  EXPECT_NE(env.find("ORBIX_KEYS=\n"), std::string::npos) << env;
}

}  // namespace
}  // namespace orbix::cli
