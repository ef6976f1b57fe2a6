// `orbix run`: the context and environment a program is started with, what
// the command reads back from the run, and (once built) POSTCOPY end to end.
#include "cli/run_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/chain.h"
#include "testkit/support.h"

namespace orbix::cli {
namespace {

namespace fs = std::filesystem;

// A stand-in program: a script that notes the environment it was started
// with and then does what FAKE_MODE says.
const char* fake_program = R"(#!/bin/sh
env | grep '^ORBIX_' | sort > "$FAKE_NOTES"
case "$FAKE_MODE" in
  printer) printf 'REPORT LINE\r\n' >> "${ORBIX_LPT1:-${FAKE_DATA}LPT1.PRN}"; echo "next program: KELROPTS" >&2 ;;
  screen)  printf 'REPORT LINE\r\n' > "${FAKE_DATA}REPORT.001"; echo "next program: KELDISPL" >&2 ;;
  fatal)   echo "FAKEPROG: error 244: a required parameter or definition record is missing" >&2
           echo "next program: ORBMENU" >&2 ;;
  keys)    echo "key script exhausted" >&2; exit 3 ;;
esac
exit 0
)";

using orbix::testkit::read_file;

// Runs the real launcher against a shell script installed as bin/fakeprog in a fresh temporary
// directory. What a run did is read back three ways: from the RunResult, from the summary and
// messages captured in out_ and err_, and from the ORBIX_ variables the script writes to the notes
// file.
class RunCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "data");
    {
      // The temporary stream closes at the semicolon, so the script is complete and no longer open
      // for writing when it is started; Linux refuses to execute a file that is still open for
      // writing.
      std::ofstream(dir_ / "bin" / "fakeprog") << fake_program;
    }
    // A file made by ofstream has no execute permission, so it has to be granted here.
    fs::permissions(dir_ / "bin" / "fakeprog", fs::perms::owner_all);
    ::setenv("ORBIX_BIN", (dir_ / "bin").c_str(), 1);
    ::setenv("FAKE_NOTES", (dir_ / "notes").c_str(), 1);
    ::setenv("FAKE_DATA", (dir_ / "data/").c_str(), 1);
    ::unsetenv("ORBIX_CONFIG");
    ::unsetenv("ORBIX_LPT1");
    // The file on disk is bin/fakeprog, so every run under this name also relies on the upper-case
    // program name being looked up in lower case.
    options_.program = "FAKEPROG";
    options_.data_dir = (dir_ / "data").string();
    // Naming a context file keeps runs from making a temporary directory; the test of that
    // directory clears this field first.
    options_.context_file = (dir_ / "context.json").string();
  }
  void TearDown() override { ::unsetenv("ORBIX_BIN"); }

  // The mode reaches the script through the inherited environment, and a mode the script has no
  // branch for, such as "none", only writes the notes and exits 0. The streams are emptied first,
  // so they hold the latest run alone, while options_ carries over from one run to the next within
  // a test.
  RunResult run(const char* mode) {
    ::setenv("FAKE_MODE", mode, 1);
    out_.str("");
    err_.str("");
    return run_program_headless(options_, out_, err_);
  }
  // The script creates this file as its first act, so its absence proves that no program was
  // started.
  std::string notes() { return read_file(dir_ / "notes"); }

  orbix::testkit::TempDir dir_{"orbix-run-test"};
  RunOptions options_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(RunCommandTest, StartsTheProgramWithTheContextAndTheScriptConsole) {
  // After C++ unescaping the option is the text \xFFM0001\\, which the run must decode to the byte
  // FF, then M0001, then a single backslash.
  options_.selection = "\\xFFM0001\\\\";
  options_.keys = "<wait>Y<Enter>";
  options_.keys_given = true;
  options_.printer = (dir_ / "printer.prn").string();
  options_.screen_log = (dir_ / "screens.txt").string();
  RunResult result = run("printer");

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.next_program, "KELROPTS");
  EXPECT_EQ(result.context_file, options_.context_file);
  EXPECT_NE(result.report.find("printer " + options_.printer), std::string::npos) << result.report;

  const std::string env = notes();
  // Each entry is searched for with its line end, so a longer value cannot pass for the expected
  // one: ORBIX_CHAIN_STOP must be exactly the star, not a list that begins with one.
  for (const std::string& line : std::vector<std::string>
       {std::string("ORBIX_CONSOLE=script"), std::string("ORBIX_KEYS=<wait>Y<Enter>"), std::string("ORBIX_CHAIN_STOP=*"),
        "ORBIX_CONTEXT=" + options_.context_file, "ORBIX_LPT1=" + options_.printer,
        "ORBIX_SCREEN_LOG=" + options_.screen_log, "ORBIX_BIN=" + (dir_ / "bin").string()}) {
    EXPECT_NE(env.find(line + "\n"), std::string::npos) << line << " not in\n" << env;
  }

  // The script never touches the context file, so what is loaded here is what the run wrote before
  // the start.
  const platform::SharedContext ctx = platform::load_context(options_.context_file);
  EXPECT_EQ(ctx.entry_code, "1");
  EXPECT_EQ(ctx.selection, "\xFFM0001\\");
  // The directory was given without a trailing slash; the context must carry one.
  EXPECT_EQ(ctx.data_path, (dir_ / "data").string() + "/");
  // Positions 1 to 3, counted from zero, hold 001, the same suffix as the REPORT.001 file the
  // summary finds when no configuration names a station.
  EXPECT_EQ(ctx.system_options.substr(1, 3), "001");
  EXPECT_EQ(ctx.menu_program, "ORBMENU");

  const std::string summary = out_.str();
  EXPECT_NE(summary.find("next program: KELROPTS\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("context: " + options_.context_file + "\n"), std::string::npos) << summary;
  // The hand-on line is taken out of the program's standard error, since the summary already
  // reports it.
  EXPECT_EQ(err_.str().find("next program:"), std::string::npos) << "said twice:\n" << err_.str();
}

// The printer the program is handed and the file the summary watches are
// one decision: --printer, else the configuration's, else ORBIX_LPT1, else
// LPT1.PRN in the data directory.
TEST_F(RunCommandTest, TheProgramPrintsWhereTheSummarySaysItPrinted) {
  struct Case {
    std::string name, option, configured, environment, printed_to;
  } cases[] = {
      {"the default file", "", "", "", "data/LPT1.PRN"},
      {"ORBIX_LPT1 of this process", "", "", "env.prn", "env.prn"},
      {"the configuration's before ORBIX_LPT1", "", "config.prn", "env.prn", "config.prn"},
      {"--printer before both", "option.prn", "config.prn", "env.prn", "option.prn"},
  };
  for (const Case& c : cases) {
    // An empty name stays empty, meaning "not given"; joined to the directory it would become a
    // path.
    auto in_dir = [&](const std::string& name) { return name.empty() ? name : (dir_ / name).string(); };
    options_.printer = in_dir(c.option);
    // The file is rewritten for each case. Where nothing is configured it still holds "printer":
    // "", so an empty setting has to count as none.
    std::ofstream(dir_ / "data" / "orbix.json") << R"({"printer": ")" << in_dir(c.configured) << R"("})";
    if (c.environment.empty()) {
      ::unsetenv("ORBIX_LPT1");
    } else {
      ::setenv("ORBIX_LPT1", in_dir(c.environment).c_str(), 1);
    }
    const RunResult result = run("printer");
    // REPORT LINE is 11 characters and the CR LF adds 2, hence 13 bytes.
    EXPECT_EQ(result.report, "printer " + in_dir(c.printed_to) + " (13 bytes added)") << c.name;
    EXPECT_EQ(read_file(in_dir(c.printed_to)), "REPORT LINE\r\n") << c.name;
    fs::remove(in_dir(c.printed_to));
  }
  ::unsetenv("ORBIX_LPT1");
}

TEST_F(RunCommandTest, APrinterPipeWithoutAProgramIsRefusedBeforeTheStart) {
  // Only a blank follows the bar, and the expected message shows the bar alone, so blanks do not
  // count as a program.
  options_.printer = "| ";
  try {
    run("printer");
    ADD_FAILURE() << "started";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "--printer is \"|\" without a program to pipe into");
  }
  EXPECT_FALSE(fs::exists(dir_ / "notes"));
}

TEST_F(RunCommandTest, FollowStopsOnlyAtProgramsOutsideTheSuite) {
  // A configured menu joins the stop list without displacing ORBMENU; both are looked for below.
  std::ofstream(dir_ / "data" / "orbix.json") << R"({"menu_program": "AGYMENU"})";
  options_.follow = true;
  run("printer");
  const std::string env = notes();
  auto start = env.find("ORBIX_CHAIN_STOP=");
  ASSERT_NE(start, std::string::npos);
  // ORBIX_CHAIN_STOP= is 17 characters long, so this cuts out the value up to its line end. The
  // added comma lets the last name be found the same way as the others, as a name followed by a
  // comma.
  const std::string list = env.substr(start + 17, env.find('\n', start) - start - 17) + ",";
  for (const char* outside : {"AGYMENU", "ORBMENU", "ORBIX", "KELROPTS", "KELDISPL", "GRIDPRT1", "KELREIDX"}) {
    EXPECT_NE(list.find(std::string(outside) + ","), std::string::npos) << outside << " not in " << list;
  }
  // Here the bare name is searched for, without a comma, so even a stop entry that merely contains
  // a suite program's name fails the test.
  for (const std::string& suite : suite_programs()) EXPECT_EQ(list.find(suite), std::string::npos) << suite;
  EXPECT_EQ(list.find('*'), std::string::npos);
}

TEST_F(RunCommandTest, ReportsTheReportFileAndTheExitStatus) {
  RunResult screen = run("screen");
  EXPECT_EQ(screen.next_program, "KELDISPL");
  EXPECT_NE(screen.report.find("report file " + (dir_ / "data").string() + "/REPORT.001"), std::string::npos)
      << screen.report;

  // A fatal error that the error exit then hands on to the menu is no
  // normal hand-on.
  RunResult fatal = run("fatal");
  // The script itself exits 0 in this mode; the status of 1 comes from its "error 244:" line
  // alone, and the next program is still reported.
  EXPECT_TRUE(fatal.fatal_error);
  EXPECT_EQ(fatal.exit_status, 1);
  EXPECT_EQ(fatal.next_program, "ORBMENU");

  RunResult keys = run("keys");
  // A non-zero exit status of the program is passed on as it is. No hand-on line was written, so
  // the next program is empty and the summary shows (none).
  EXPECT_EQ(keys.exit_status, 3);
  EXPECT_EQ(keys.next_program, "");
  EXPECT_NE(out_.str().find("next program: (none)"), std::string::npos);
}

TEST_F(RunCommandTest, RefusesWhatCannotBeRun) {
  // BUYSLIPS belongs to the suite but has no file in bin, which gives a different message from a
  // name the suite does not know.
  options_.program = "BUYSLIPS";
  try {
    run("printer");
    ADD_FAILURE() << "a program that is not built was started";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("BUYSLIPS is not installed"), std::string::npos) << e.what();
  }
  // Joined to the bin directory this path would lead to the script, so the refusal must come from
  // the form of the name and not from a missing file.
  options_.program = "../bin/fakeprog";
  EXPECT_THROW(run("printer"), std::invalid_argument);
  options_.program = "FOOBAR";
  try {
    run("printer");
    ADD_FAILURE() << "an unknown program was started";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("unknown program FOOBAR; the programs of the suite are: BUYSLIPS"),
              std::string::npos)
        << e.what();
  }
  options_.program = "FAKEPROG";
  // The escape has one hex digit where \xFF has two. The expected type matters: invalid_argument
  // is not a runtime_error, so the refusals above would not satisfy this check.
  options_.selection = "\\x4";
  EXPECT_THROW(run("printer"), std::runtime_error);
  // Nothing removes the notes between the attempts, so this one check covers all the refusals
  // above.
  EXPECT_FALSE(fs::exists(dir_ / "notes"));
}

// Without --context the run makes a temporary directory for the context
// file and removes it when the run ends, unless --keep; with --context it
// makes none.
TEST_F(RunCommandTest, TheTemporaryDirectoryGoesWhenTheRunEndsUnlessKept) {
  // A private, empty TMPDIR means that whatever made() lists was left by the runs of this test.
  const fs::path tmp = dir_ / "tmp";
  fs::create_directories(tmp);
  ::setenv("TMPDIR", tmp.c_str(), 1);
  auto made = [&]() {
    std::vector<fs::path> dirs;
    for (const auto& entry : fs::directory_iterator(tmp)) dirs.push_back(entry.path());
    return dirs;
  };
  options_.context_file.clear();
  RunResult gone = run("printer");
  EXPECT_EQ(gone.exit_status, 0);
  EXPECT_FALSE(gone.context_kept);
  EXPECT_TRUE(made().empty());
  EXPECT_NE(out_.str().find("context: not kept (--keep keeps it, --context FILE writes it there)\n"),
            std::string::npos)
      << out_.str();
  // The program was handed the file in the directory while it ran.
  EXPECT_NE(notes().find("ORBIX_CONTEXT=" + tmp.string() + "/orbix-run-"), std::string::npos) << notes();

  options_.keep = true;
  RunResult kept = run("printer");
  // Asserted rather than expected, because the lines below index the first entry.
  ASSERT_EQ(made().size(), 1u);
  EXPECT_TRUE(kept.context_kept);
  EXPECT_EQ(kept.context_file, (made()[0] / "context.json").string());
  EXPECT_EQ(platform::load_context(kept.context_file).entry_code, "1");
  EXPECT_NE(out_.str().find("context: " + kept.context_file + "\n"), std::string::npos) << out_.str();
  // Cleared by hand so that the later checks for an empty directory speak only of the runs that
  // follow.
  fs::remove_all(made()[0]);

  options_.keep = false;
  options_.context_file = (dir_ / "named.json").string();
  // A context file named by the caller counts as kept even with keep off.
  EXPECT_TRUE(run("printer").context_kept);
  EXPECT_TRUE(fs::exists(dir_ / "named.json"));
  EXPECT_TRUE(made().empty());
  // A run refused before the start leaves nothing either.
  options_.context_file.clear();
  options_.program = "FOOBAR";
  EXPECT_THROW(run("printer"), std::invalid_argument);
  EXPECT_TRUE(made().empty());
  ::unsetenv("TMPDIR");
}

TEST_F(RunCommandTest, AConfigurationThatDoesOtherwiseThanItSeemsIsWarnedOfBeforeTheStart) {
  const std::string config = (dir_ / "data" / "orbix.json").string();
  std::ofstream(config) << R"({"network_mode": 1, "network_print_command": "lp -d orbix{printer}"})";
  EXPECT_EQ(run("printer").exit_status, 0);
  // With start position 0, rfind matches only at the beginning, so the warning must precede
  // anything the program wrote. It does not stop the run, which still ends with status 0.
  EXPECT_EQ(err_.str().rfind("orbix run: warning: configuration " + config + ": network_mode is 1", 0), 0u)
      << err_.str();
}

// POSTCOPY, the first whole program, through `orbix run` as a test drives it.
TEST_F(RunCommandTest, PostcopyEndToEnd) {
  const std::string bin = ORBIX_BIN_DIR;
  // Skipping leaves the test body at once, so nothing below runs without the real program.
  if (!fs::exists(fs::path(bin) / "postcopy")) GTEST_SKIP() << "POSTCOPY is not built yet";
  ::setenv("ORBIX_BIN", bin.c_str(), 1);
  std::ofstream(dir_ / "data" / "MOPST001.DAT") << "POSTING REPORT\r\nLINE 1\r\n";
  options_.program = "POSTCOPY";
  // Answering N and then Y makes POSTCOPY name itself as the next program. Follow is off, so the
  // run ends at that hand-on and the test starts the second round itself.
  options_.keys = "<wait>N<Enter><wait>Y<Enter>";
  options_.keys_given = true;
  options_.printer = (dir_ / "printer.prn").string();
  options_.follow = false;
  // The mode means nothing to the real program; run() is used for its cleared streams.
  RunResult result = run("none");
  EXPECT_EQ(result.exit_status, 0) << err_.str();
  EXPECT_EQ(result.next_program, "POSTCOPY");
  EXPECT_NE(read_file(options_.printer).find("LINE 1"), std::string::npos);
  EXPECT_NE(result.report.find("printer"), std::string::npos) << result.report;

  options_.keys = "<wait>Y<Enter>";
  RunResult done = run("none");
  EXPECT_EQ(done.exit_status, 0) << err_.str();
  EXPECT_EQ(done.next_program, "ORBMENU");
  EXPECT_EQ(platform::load_context(options_.context_file).entry_code, "1");
  // The posting file is expected to be gone only after the second round, which answers Y and hands
  // on to the menu.
  EXPECT_FALSE(fs::exists(dir_ / "data" / "MOPST001.DAT"));
}

}  // namespace
}  // namespace orbix::cli
