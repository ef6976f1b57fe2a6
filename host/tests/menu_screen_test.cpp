// The menu's screen: its title, where printer output goes on the rows below
// the jobs for every length of setting, with nine jobs and with ten, and
// what it says when a job cannot be started.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/tests/host_station.h"
#include "testkit/golden.h"

namespace orbix::host {
namespace {

using test::Station;
namespace fs = std::filesystem;

// The screen as the menu first waits for a key.
std::vector<std::string> first_screen(const test::Run& run) {
  for (const auto& shot : testkit::snapshots(run.screens))
    if (shot.event.rfind("wait", 0) == 0) return shot.lines;
  return {};
}

std::string trimmed(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

TEST(MenuScreen, SaysWherePrinterOutputGoesInTheRoomBelowTheJobs) {
  Station s;
  const std::string deep_dir = s.root + "/" + std::string(50, 'd');
  fs::create_directories(deep_dir);
  const std::string deep = deep_dir + "/printer.prn";
  const std::string command = "lp -d " + std::string(80, 'q');
  struct Case {
    std::string name, lpt1;
    bool mail;
    std::string row22, row23;
  } cases[] = {
      {"a print program", "|lp -d office", false, "", "  Printer output goes to the print program lp -d office."},
      {"a long print program", "|" + command, false, "  Printer output goes to the print program:",
       "  " + command.substr(0, 74) + "..."},
      {"a long print program, ten jobs", "|" + command, true, " 0  Send orders by e-mail",
       "  " + ("Printer output goes to the print program " + command).substr(0, 74) + "..."},
      {"a short file", "/dev/null", false, "", "  Printer output goes to the file /dev/null  (nothing printed yet)"},
      {"a long file", deep, false, "  Printer output goes to the file  (nothing printed yet)",
       "  ..." + deep.substr(deep.size() - 74)},
      {"a long file, ten jobs", deep, true, " 0  Send orders by e-mail",
       "  Printer output goes to ..." + deep.substr(deep.size() - 51)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.context.order_outbox = c.mail ? s.data_path + "outbox" : "";
    const auto run = s.run("orbmenu", "<Esc>", "*", {{"ORBIX_LPT1", c.lpt1}});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::vector<std::string> screen = first_screen(run);
    ASSERT_EQ(screen.size(), 25u) << run.screens;
    EXPECT_NE(screen[1].find("  ORBIX Media Ordering  "), std::string::npos) << screen[1];
    if (c.mail) {
      EXPECT_EQ(trimmed(screen[21]).substr(23), c.row22);
    } else {
      EXPECT_EQ(trimmed(screen[21]), c.row22);
    }
    EXPECT_EQ(trimmed(screen[22]), c.row23);
  }
}

// A printer setting that cannot work is said at the start, in whole words
// on the message line.
TEST(MenuScreen, APrinterSettingThatCannotWorkIsSaidOnTheMessageLine) {
  Station s;
  fs::create_directories(s.root + "/read-only");
  fs::permissions(s.root + "/read-only", fs::perms::owner_read | fs::perms::owner_exec);
  test::write_file(s.root + "/kept.prn", "");
  fs::permissions(s.root + "/kept.prn", fs::perms::owner_read);
  const bool root_user = ::geteuid() == 0;
  struct Case {
    std::string lpt1, said;
  } cases[] = {
      {"|orbix-no-such-print-program -d office", "The print program orbix-no-such-print-program is not installed."},
      {"|/nonexistent/lp", "The print program /nonexistent/lp is not there."},
      {"|", "The printer setting names no print program."},
      {"/nonexistent/dir/x.prn", "No such directory for the printer file: /nonexistent/dir"},
      {s.root + "/kept.prn", root_user ? "" : "The printer file " + s.root + "/kept.prn cannot be written."},
      {s.root + "/read-only/x.prn", root_user ? "" : "The printer file cannot be made in " + s.root + "/read-only."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lpt1);
    if (c.said.empty()) continue;  // the superuser may write anywhere
    const auto run = s.run("orbmenu", "<Esc>", "*", {{"ORBIX_LPT1", c.lpt1}});
    const std::vector<std::string> screen = first_screen(run);
    ASSERT_EQ(screen.size(), 25u) << run.screens;
    EXPECT_EQ(trimmed(screen[24]), c.said);
  }
  fs::permissions(s.root + "/read-only", fs::perms::owner_all);
}

// A job whose first program cannot be started: said on the message line,
// and the menu stays.
TEST(MenuScreen, AJobThatCannotBeStartedIsSaid) {
  Station s;
  const std::string bin = s.root + "/bin";
  fs::create_directories(bin);
  fs::create_symlink(std::string(ORBIX_BIN_DIR) + "/codebook", bin + "/codebook");
  const auto run = s.run("orbmenu", "6<wait><Esc>", "POSTRUN", {{"ORBIX_BIN", bin}});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.next_program, "");
  const auto shots = testkit::snapshots(run.screens);
  ASSERT_GE(shots.size(), 2u);
  EXPECT_EQ(shots[shots.size() - 2].lines[24].substr(0, 37), "cannot transfer control to KELROPTS: ") << run.screens;
}

}  // namespace
}  // namespace orbix::host
