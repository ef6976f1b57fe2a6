// KELDISPL: the report file on the screen without printer control strings,
// page ejects as page break lines, wide lines reached with Right, and the
// way back to return_program.
#include <gtest/gtest.h>

#include "testkit/golden.h"
#include "host/tests/host_station.h"

namespace orbix::host {
namespace {

using test::Station;

TEST(Keldispl, ShowsTheReportFileCleanAndReturns) {
  Station s;
  std::string wide(150, '.');
  wide += "END!";
  test::write_file(s.data_path + "REPORT.001", "\x1B\x0F" "FIRST PAGE\r\n" + wide + "\r\n\x0C\x1B\x12SECOND PAGE\r\n");
  s.context.return_program = "KELROPTS";
  auto run = s.run("keldispl", "<Right><Right><Right><Right><Right><Right><Right><Right><Esc>");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.next_program, "KELROPTS");

  auto shots = testkit::snapshots(run.screens);
  ASSERT_GE(shots.size(), 2u);
  const auto& first = shots.front().lines;
  EXPECT_EQ(first[0].substr(0, 10), "FIRST PAGE");
  EXPECT_EQ(first[2].rfind("──── page break ", 0), 0u) << first[2];
  EXPECT_EQ(first[3].substr(0, 11), "SECOND PAGE");
  EXPECT_EQ(first[24], " REPORT.001  line 1 of 4  (q: back, /: search, p: print)" + std::string(23, ' ') + " ");
  // No control byte reaches the screen (the script screen shows them as
  // their code page 437 pictures: ← for Esc, ☼ for 15, ↕ for 18, ♀ for 12).
  for (const char* picture : {"←", "☼", "↕", "♀"}) EXPECT_EQ(run.screens.find(picture), std::string::npos) << picture;

  // Right scrolls ten columns at a time, up to the end of the widest line.
  const auto& scrolled = shots[shots.size() - 1].lines;
  EXPECT_NE(scrolled[1].find("END!"), std::string::npos) << run.screens;
}

// A report of 100 numbered lines: the pager's keys, the search and the
// status line.
std::string numbered_report() {
  std::string text;
  for (int n = 1; n <= 100; ++n) text += "LINE " + std::to_string(n) + (n == 77 ? " Acme total" : "") + "\r\n";
  return text;
}

TEST(Keldispl, PagesSearchesAndTellsWhereItIs) {
  Station s;
  test::write_file(s.data_path + "REPORT.001", numbered_report());
  s.context.return_program = "KELROPTS";
  struct Case {
    std::string keys, top_line, status;
  } cases[] = {
      {"<wait> q", "LINE 24", "line 24 of 100"},                // Space: a screen on, one line kept
      {"<wait> b<wait>q", "LINE 1", "line 1 of 100"},          // b: back again
      {"<wait>G<wait>q", "LINE 77", "line 77 of 100"},         // G: the last screen
      {"<wait>G<wait>g<wait>q", "LINE 1", "line 1 of 100"},    // g: the top
      {"<wait>/acme<Enter><wait>q", "LINE 77 Acme total", "line 77 of 100"},
      {"<wait>/line 5<Enter><wait>n<wait>q", "LINE 50", "line 50 of 100"},  // n: the next one
      {"<wait><Down><Down><wait><Esc>", "LINE 3", "line 3 of 100"},
  };
  for (const Case& c : cases) {
    auto run = s.run("keldispl", c.keys);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.next_program, "KELROPTS");
    auto shots = testkit::snapshots(run.screens);
    ASSERT_GE(shots.size(), 2u);
    const auto& last = shots[shots.size() - 2].lines;  // the last wait before leaving
    EXPECT_EQ(last[0].substr(0, c.top_line.size()), c.top_line) << c.keys << "\n" << run.screens;
    EXPECT_NE(last[24].find(c.status), std::string::npos) << c.keys << "\n" << last[24];
  }
  auto run = s.run("keldispl", "<wait>/nowhere<Enter><wait>q");
  EXPECT_NE(run.screens.find("Not found: nowhere"), std::string::npos) << run.screens;
}

TEST(Keldispl, PPrintsTheReportAndAPrinterFailureShowsItsReason) {
  Station s;
  const std::string report = "\x1B\x0F" "FIRST PAGE\r\n\x0CSECOND\r\n";
  test::write_file(s.data_path + "REPORT.001", report);
  s.context.return_program = "KELROPTS";
  auto run = s.run("keldispl", "<wait>p<wait>q");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(test::read_file(s.root + "/printer.prn"), report);  // the bytes as they are
  EXPECT_NE(run.screens.find(" Printed REPORT.001 to " + s.root + "/printer.prn.   "), std::string::npos) << run.screens;

  // Where it went, whatever LPT1: is: a print program with its arguments, a
  // path too long for the status line by its end.
  const std::string deep = s.root + "/" + std::string(60, 'd') + "/printer.prn";
  std::filesystem::create_directories(s.root + "/" + std::string(60, 'd'));
  struct Where {
    std::string lpt1, said;
  } wheres[] = {{"|cat -u", " Printed REPORT.001 to the print program cat -u.   "},
                {deep, " Printed REPORT.001 to ..." + deep.substr(deep.size() - 51) + ". "}};
  for (const Where& w : wheres) {
    run = s.run("keldispl", "<wait>p<wait>q", "*", {{"ORBIX_LPT1", w.lpt1}});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.screens.find(w.said), std::string::npos) << w.lpt1 << "\n" << run.screens;
  }

  // A full disk and a print program that fails: the reason above the prompt;
  // Esc gives up printing and the viewer goes on.
  const std::string fails = s.root + "/fails.sh";
  test::write_file(fails, "#!/bin/sh\ncat >/dev/null\necho 'lp: The printer or class does not exist.' >&2\nexit 1\n");
  std::filesystem::permissions(fails, std::filesystem::perms::owner_all);
  struct Case {
    std::string lpt1, reason;
  } cases[] = {{"/dev/full", "No space left on device"},
               {"|" + fails, "lp: The printer or class does not exist."}};
  for (const Case& c : cases) {
    run = s.run("keldispl", "<wait>p<wait><Esc><wait>q", "*", {{"ORBIX_LPT1", c.lpt1}});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    auto shots = testkit::snapshots(run.screens);
    bool shown = false;
    for (const auto& shot : shots) {
      if (shot.lines[24].find("Printer not ready.") != std::string::npos &&
          shot.lines[23].find(c.reason) != std::string::npos)
        shown = true;
    }
    EXPECT_TRUE(shown) << c.lpt1 << "\n" << run.screens;
    EXPECT_NE(run.screens.find("Printing was given up."), std::string::npos) << run.screens;
  }
}

TEST(Keldispl, ThePrinterFileOpensAtItsLatestJob) {
  Station s;
  std::string jobs;
  for (const char* job : {"FIRST", "SECOND", "THIRD"}) {
    jobs += std::string("\x0C") + job + " JOB" + std::string(50, ' ') + "Page    1\r\nbody\r\n";
    jobs += "\x0C" + std::string(job) + " JOB" + std::string(50, ' ') + "Page    2\r\nmore\r\n";
  }
  test::write_file(s.root + "/printer.prn", jobs);
  s.context.report_program = "LPT1";
  auto run = s.run("keldispl", "<wait>q");
  auto shots = testkit::snapshots(run.screens);
  ASSERT_FALSE(shots.empty());
  EXPECT_EQ(shots.front().lines[0].substr(0, 9), "THIRD JOB") << run.screens;

  // Orders have no page numbers: a job starts with the normal print string alone on its line.
  std::string orders;
  for (const char* job : {"ORDER ONE", "ORDER TWO"})
    orders += std::string("\x1B\x12\r\n\r\n") + job + "\r\nTo: Daily Herald\r\n\x0C";
  test::write_file(s.root + "/printer.prn", orders);
  run = s.run("keldispl", "<wait>q");
  shots = testkit::snapshots(run.screens);
  ASSERT_FALSE(shots.empty());
  EXPECT_EQ(shots.front().lines[1].substr(0, 9), "ORDER TWO") << run.screens;
}

TEST(Keldispl, SaysWhenThereIsNoReportAndGoesBack) {
  Station s;
  s.context.return_program = "";
  auto run = s.run("keldispl", "<wait><Enter>");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.screens.find("There is no report to show"), std::string::npos) << run.screens;
  EXPECT_EQ(run.next_program, "ORBMENU");
}

}  // namespace
}  // namespace orbix::host
