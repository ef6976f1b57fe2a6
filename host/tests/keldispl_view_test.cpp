// KELDISPL on a report wider than the screen: the keys that move across
// and down it, and the status line that says where the screen stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/tests/host_station.h"
#include "testkit/golden.h"

namespace orbix::host {
namespace {

using test::Station;

// 60 lines of 200 characters, marked every ten columns: "LINE n" at the
// start, "c10" at column 11 and so on, "FAR n" at column 181.
std::string wide_report() {
  std::string text;
  for (int n = 1; n <= 60; ++n) {
    std::string line;
    for (int col = 0; col < 200; col += 10) {
      std::string mark = col == 0 ? "LINE " + std::to_string(n) : col == 180 ? "FAR " + std::to_string(n) : "c" + std::to_string(col);
      mark.resize(10, '.');
      line += mark;
    }
    text += line + "\r\n";
  }
  return text;
}

TEST(KeldisplView, MovesAcrossAndDownAWideReportAndSaysWhere) {
  Station s;
  test::write_file(s.data_path + "REPORT.001", wide_report());
  s.context.return_program = "KELROPTS";
  struct Case {
    std::string keys, top_line, status;
  } cases[] = {
      {"<wait><Right><wait>q", "c10.......c20", "line 1 of 60, column 11  "},
      {"<wait><Right><Right><Left><wait>q", "c10.......c20", "line 1 of 60, column 11  "},
      {"<wait><Right><Left><wait>q", "LINE 1....c10", "line 1 of 60  "},
      {"<wait><Left><wait>q", "LINE 1....c10", "line 1 of 60  "},
      // No further than the end of the widest line.
      {"<wait><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><wait>q",
       "c120......c130", "line 1 of 60, column 121  "},
      // A search found beyond the screen's edge scrolls to it, as far as there is text.
      {"<wait>/far 7<Enter><wait>q", "c120......c130", "line 7 of 60, column 121  "},
      {"<wait>/fa<Backspace><Backspace><Backspace>fax<Backspace>r 7<Enter><wait>q", "c120......c130",
       "line 7 of 60, column 121  "},  // Backspace takes back what was typed, and no more
      {"<wait>/far 7<Esc><wait>q", "LINE 1....c10", "line 1 of 60  "},  // Esc gives the search up
      {"<wait><Right><wait>g<wait>q", "LINE 1....c10", "line 1 of 60  "},  // g: the top, the left edge
      {"<wait><Right><wait>12g<wait>q", "LINE 12...c10", "line 12 of 60  "},
      {"<wait>f<wait>q", "LINE 24...c10", "line 24 of 60"},
      {"<wait><PgDn><PgDn><PgUp><wait>q", "LINE 14...c10", "line 14 of 60"},  // the last screen, then back
      {"<wait><End><wait>q", "LINE 37...c10", "line 37 of 60"},
      {"<wait><End><Home><wait>q", "LINE 1....c10", "line 1 of 60"},
      {"<wait>jjk<wait>q", "LINE 2....c10", "line 2 of 60"},
      {"<wait><Enter><Enter><Up><wait>Q", "LINE 2....c10", "line 2 of 60"},
      {"<wait>k<wait>q", "LINE 1....c10", "line 1 of 60"},  // not above the top
      {"<wait>n<wait>q", "LINE 1....c10", "No search yet: / and a text searches."},
      {"<wait>0<wait>q", "LINE 1....c10", "line 1 of 60  (q: back"},  // no line 0 to go to
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto run = s.run("keldispl", c.keys);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.next_program, "KELROPTS");
    auto shots = testkit::snapshots(run.screens);
    ASSERT_GE(shots.size(), 2u);
    const auto& last = shots[shots.size() - 2].lines;  // the last wait before leaving
    EXPECT_EQ(last[0].substr(0, c.top_line.size()), c.top_line) << run.screens;
    // Where the screen stands, after the report's name; or what the key said.
    const std::string status = c.status.rfind("line ", 0) == 0 ? " REPORT.001  " + c.status : " " + c.status;
    EXPECT_EQ(last[24].substr(0, status.size()), status) << last[24];
  }
}

// ? lists every key the viewer takes here, printing and its help too.
TEST(KeldisplView, TheKeysListNamesEveryKey) {
  Station s;
  test::write_file(s.data_path + "REPORT.001", wide_report());
  auto run = s.run("keldispl", "<wait>?<wait>x<wait>q");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const auto shots = testkit::snapshots(run.screens);
  ASSERT_GE(shots.size(), 3u);
  const std::vector<std::string> rows = {
      "Keys of the viewer",
      "",
      "  q, Esc             back",
      "  Space, PgDn, f     the next screen           b, PgUp    the screen before",
      "  Down, Enter, j     a line on                 Up, k      a line back",
      "  g, Home            the top                   G, End     the last screen",
      "  12g                line 12 at the top (any number, then g or G)",
      "  Right, Left        ten columns sideways, for wide reports",
      "  /                  search for a text (case not told apart), Enter",
      "  n, N               the same search again, on or back; past the end",
      "                     it goes on from the other end and says so",
      "  p                  print the report",
      "  F1                 help on the viewer",
      "  ?                  these keys",
      "",
  };
  const auto& shown = shots[1].lines;
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string line = shown[r];
    line.erase(line.find_last_not_of(' ') + 1);
    EXPECT_EQ(line, rows[r]) << "row " << r + 1;
  }
}

}  // namespace
}  // namespace orbix::host
