// The golden-test kit itself: the visible form and the diff a failing test
// shows, golden files written and compared, and a whole run with fixtures.
#include "testkit/golden.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testkit/support.h"

namespace orbix::testkit {
namespace {

namespace fs = std::filesystem;


TEST(Visible, ControlBytesAndCodePage437AreShownAndUtf8IsKept) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  // The NUL case passes its length, 4, because a string built from the bare literal would stop at
  // the first NUL and test only "a". Text that does not end in a line feed gets the <no line end>
  // mark and a line feed of its own; empty text gets neither.
  const Case cases[] = {
      {"plain\r\n", "plain<CR>\n"},
      {"\x1B\x12\x0C\r\n", "<ESC><DC2><FF><CR>\n"},
      {std::string("a\0b\x01", 4), "a<NUL>b<x01><no line end>\n"},
      {"\xC4\xC4 total", "<xC4><xC4> total<no line end>\n"},
      {"\xE2\x95\x94\xE2\x95\x90 frame\n", "\xE2\x95\x94\xE2\x95\x90 frame\n"},  // UTF-8 of the screen log
      {"\xE2\x95 cut\n", "<xE2><x95> cut\n"},                                     // a broken UTF-8 character
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(visible(c.bytes), c.shown) << c.shown;
}

TEST(UnifiedDiff, ShowsOnlyTheChangedLinesWithThreeLinesOfContext) {
  std::string expected, actual;
  for (int i = 1; i <= 20; ++i) {
    expected += "line " + std::to_string(i) + "\r\n";
    actual += (i == 10 ? std::string("LINE 10") : "line " + std::to_string(i)) + "\r\n";
  }
  actual += "\x0C";
  EXPECT_EQ(unified_diff(expected, actual, "a.prn", "a.prn.actual"),
            "--- a.prn\n+++ a.prn.actual\n"
            "@@ -7,7 +7,7 @@\n"
            " line 7<CR>\n line 8<CR>\n line 9<CR>\n-line 10<CR>\n+LINE 10<CR>\n line 11<CR>\n line 12<CR>\n"
            " line 13<CR>\n"
            "@@ -18,3 +18,4 @@\n"
            " line 18<CR>\n line 19<CR>\n line 20<CR>\n+<FF><no line end>\n");
  // Equal texts still give the two header lines, with no hunk after them.
  EXPECT_EQ(unified_diff("same\n", "same\n", "x", "y"), "--- x\n+++ y\n");
}

class GoldenFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("orbix-golden-test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A value inherited from the shell would turn the comparisons into updates, and the mismatches
    // expected below would pass.
    unsetenv("ORBIX_UPDATE_GOLDEN");
  }
  void TearDown() override {
    // Repeated here in case a test ends between its own setenv and unsetenv.
    unsetenv("ORBIX_UPDATE_GOLDEN");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(GoldenFileTest, AMissingOrDifferentFileFailsWritesActualAndUpdateAcceptsIt) {
  // SetUp does not create "sub", so the golden file can be written only if the kit makes the
  // parent directory.
  const std::string golden = (dir_ / "sub" / "out.prn").string();
  const std::string actual_file = golden + ".actual";

  auto missing = matches_golden("new\r\n", golden);
  EXPECT_FALSE(missing);
  EXPECT_NE(std::string(missing.message()).find("does not exist"), std::string::npos);

  // In update mode the given bytes become the golden file and the match succeeds; the later steps
  // compare against this "old" text.
  setenv("ORBIX_UPDATE_GOLDEN", "1", 1);
  EXPECT_TRUE(matches_golden("old\r\n", golden));
  unsetenv("ORBIX_UPDATE_GOLDEN");
  EXPECT_EQ(read_file(golden), "old\r\n");

  auto differs = matches_golden("new\r\n", golden);
  EXPECT_FALSE(differs);
  EXPECT_NE(std::string(differs.message()).find("-old<CR>\n+new<CR>\n"), std::string::npos) << differs.message();
  EXPECT_EQ(read_file(actual_file), "new\r\n");

  EXPECT_TRUE(matches_golden("old\r\n", golden));
  EXPECT_FALSE(fs::exists(actual_file));  // a stale .actual goes once the output matches
}

TEST(Snapshots, TheScreenLogSplitsIntoEventsAndLines) {
  std::string log = "=== wait 1\n";
  // Row 9, counting from 0, is filled with Q, so a header line counted as a screen row would shift
  // it and fail the check.
  for (int i = 0; i < 25; ++i) log += std::string(80, i == 9 ? 'Q' : ' ') + "\n";
  log += "=== exit\n";
  for (int i = 0; i < 25; ++i) log += std::string(80, ' ') + "\n";
  auto shots = snapshots(log);
  // Fatal, because the indexing below would run past the end of a shorter vector.
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].event, "wait 1");
  ASSERT_EQ(shots[0].lines.size(), 25u);
  EXPECT_EQ(shots[0].lines[9], std::string(80, 'Q'));
  EXPECT_EQ(shots[1].event, "exit");
}

// A whole run: a CSV fixture imported into a record-manager file and
// exported again, a plain fixture with the station suffix in its name, the
// configuration merged, the environment kept clean, the results read back.
TEST(RunProgram, FixturesGoInAndTheResultsComeBack) {
  setenv("ORBIX_LPT1_FAULTS", "1:27", 1);  // a developer's setting must not reach the run
  RunSpec spec;
  spec.program = "POSTCOPY";
  spec.keys = "<wait>N<Enter><wait>Y<Enter>";
  spec.config = {{"station_suffix", "W7"}, {"company_name", "KIT AGENCY"}};
  const std::string colors = "color_code,color_description\nBK,Black\nR1,Process red\n";
  spec.csv = {{.name = "MOCOLORS", .csv_path = "", .csv_text = colors}};
  // The ? in the name is replaced by the station suffix, padded to three characters: "W7" becomes
  // "W7 ", so the file on disk is "MOPSTW7 .DAT". Lookups through the result keep using the ?
  // form.
  spec.files = {{.name = "MOPST?.DAT", .bytes = "saved line\r\n", .copy_from = ""}};
  GoldenRun run = run_program(spec);
  // Cleared before the checks, so a fatal failure below cannot leave it set for later tests.
  unsetenv("ORBIX_LPT1_FAULTS");

  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.next_program, "POSTCOPY");
  EXPECT_EQ(run.station_suffix, "W7 ");
  EXPECT_TRUE(run.has_file("MOPST?.DAT"));
  EXPECT_TRUE(fs::exists(run.data_path + "MOPSTW7 .DAT"));
  EXPECT_EQ(run.printer, "saved line\r\n");
  // The export must equal the imported text byte for byte, including the header, row order and
  // line ends.
  EXPECT_EQ(run.export_csv("MOCOLORS"), colors);
  EXPECT_EQ(run.context.program_title, "Posting Report Reprint");
  // The merged company name is read at offset 129, counting from 0; 10 is the length of "KIT
  // AGENCY".
  EXPECT_EQ(run.context.system_options.substr(129, 10), "KIT AGENCY");
  EXPECT_EQ(run.chain_log, "POSTCOPY -> POSTCOPY entry_code=1\n");
  // Fatal, because back() on an empty vector is undefined.
  ASSERT_FALSE(snapshots(run.screens).empty());
  EXPECT_EQ(snapshots(run.screens).back().event, "exit");

  // The path is copied first, since the assignment below replaces the result that holds it.
  const std::string root = run.root;
  run = GoldenRun{};
  EXPECT_FALSE(fs::exists(root));  // the run's directory goes with the last result holding it
}

TEST(RunProgram, ABadFixtureIsReportedAndARunThatHangsIsEnded) {
  RunSpec bad;
  bad.program = "POSTCOPY";
  bad.csv = {{.name = "MOCOLORS", .csv_path = "", .csv_text = "color_code,no_such_field\nBK,x\n"}};
  try {
    run_program(bad);
    // Reached only when nothing was thrown; an exception of another type leaves the test body and
    // fails it too.
    ADD_FAILURE() << "a fixture that does not import was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("MOCOLORS"), std::string::npos) << e.what();
  }

  RunSpec hangs;
  hangs.program = "POSTCOPY";
  hangs.keys = "<wait>N<Enter><wait>Y<Enter>";
  hangs.files = {{.name = "MOPST?.DAT", .bytes = "a\r\n", .copy_from = ""}};
  // The print queue never finishes, so the reprint never closes its printer.
  hangs.selection = "  1";
  // The 600-second command far outlasts the one-second limit below, so the run can end only by
  // timing out.
  hangs.config = {{"network_mode", 1}, {"network_print_command", "sleep 600"}};
  hangs.timeout_seconds = 1;
  GoldenRun run = run_program(hangs);
  // A timeout comes back as a flag in the result and in its summary, unlike the bad fixture above,
  // which throws.
  EXPECT_TRUE(run.timed_out) << run.summary();
  EXPECT_NE(run.summary().find("timed out"), std::string::npos);
}

}  // namespace
}  // namespace orbix::testkit
