// KELDISPL on the printer file: it opens at the first page of the latest
// job, however many pages that job has and whatever else the file holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/tests/host_station.h"
#include "testkit/golden.h"

namespace orbix::host {
namespace {

using test::Station;

// A job of `pages` pages, each headed "NAME JOB ... Page    N" and with a
// body line "NAME page N".
std::string job(const std::string& name, int pages) {
  std::string text;
  for (int page = 1; page <= pages; ++page) {
    std::string number = std::to_string(page);
    text += "\x0C" + name + " JOB" + std::string(50, ' ') + "Page " + std::string(4 - number.size(), ' ') + number +
            "\r\n" + name + " page " + number + "\r\n";
  }
  return text;
}

// The first two lines the viewer shows for printer file `bytes`.
std::vector<std::string> opening_lines(Station& s, const std::string& bytes) {
  test::write_file(s.root + "/printer.prn", bytes);
  s.context.report_program = "LPT1";
  const auto run = s.run("keldispl", "<wait>q");
  const auto shots = testkit::snapshots(run.screens);
  if (shots.empty()) return {};
  return {shots.front().lines[0], shots.front().lines[1]};
}

TEST(KeldisplJobs, ThePrinterFileOpensAtTheFirstPageOfItsLatestJob) {
  struct Case {
    std::string name, bytes, first_body;
  } cases[] = {
      {"the last job reaches page 11", job("FIRST", 2) + job("LAST", 11), "LAST page 1"},
      {"the last job reaches page 21", job("FIRST", 1) + job("LAST", 21), "LAST page 1"},
      {"one job of one page", job("ONLY", 1), "ONLY page 1"},
      {"a job without page numbers after a numbered one",
       job("FIRST", 2) + "\x1B\x12\r\nORDER NINE\r\nTo: Daily Herald\r\n\x0C", "ORDER NINE"},
      {"a numbered job after one without", "\x1B\x12\r\nORDER NINE\r\n\x0C" + job("LAST", 3), "LAST page 1"},
      {"the page number on the second line of its page",
       job("FIRST", 2) + "\x0C" "AGENCY OF LAST\r\nLAST JOB   Page    1\r\nLAST page 1\r\n", "AGENCY OF LAST"},
      {"a heading that says Page 1 of more", "\x0C" "FIRST Page 1\r\nFIRST page 1\r\n\x0CLAST Page 1 of 2\r\nbody\r\n",
       "FIRST page 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Station s;
    const std::vector<std::string> lines = opening_lines(s, c.bytes);
    ASSERT_EQ(lines.size(), 2u);
    std::string shown = lines[0] + "\n" + lines[1];
    EXPECT_NE(shown.find(c.first_body + " "), std::string::npos) << shown;
  }
}

// No printer file: said on the message line, a path too long for it cut
// with "...", and back to the menu after Enter.
TEST(KeldisplJobs, APrinterFileThatIsNotThereIsSaidInTheRoomOfTheMessageLine) {
  struct Case {
    std::string lpt1, said;
  } cases[] = {
      {"/nonexist/abcdefgh.prn", "There is no report to show: /nonexist/abcdefgh.prn is not there.  Press <Enter>."},
      {"/nonexist/abcdefghi.prn", "There is no report to show: /nonexist/abcdefghi.prn is not th...  Press <Enter>."},
      {"|lp -d office", "The printer output goes to a print program; there is no file ...  Press <Enter>."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lpt1);
    Station s;
    s.context.report_program = "LPT1";
    s.context.return_program = "";
    const auto run = s.run("keldispl", "<wait><Enter>", "*", {{"ORBIX_LPT1", c.lpt1}});
    EXPECT_EQ(run.next_program, "ORBMENU") << run.err;
    EXPECT_NE(run.screens.find(c.said), std::string::npos) << run.screens;
  }
}

}  // namespace
}  // namespace orbix::host
