// KELDISPL: the report file on the screen without printer control strings,
// page ejects as page break lines, wide lines reached with Right, and the
// way back to return_program.
#include <gtest/gtest.h>

#include "host/report_view.h"
#include "testkit/golden.h"
#include "host/tests/host_station.h"

namespace orbix::host {
namespace {

using test::Station;

std::vector<std::string> texts(const std::vector<ViewLine>& lines) {
  std::vector<std::string> out;
  for (const ViewLine& l : lines) out.push_back(l.page_break ? "<break>" : l.text);
  return out;
}

TEST(ReportLines, TakesOutThePrinterStringsAndShowsPageBreaks) {
  // Codes as a test configuration has them: the eject is one byte, wide and
  // normal two, and the normal string ends with the byte of another code.
  const PrinterCodes codes{"\x0C", "\x1B\x0F", "\x1B\x12"};
  struct Case {
    std::string name, bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"control strings go, text stays", "\x1B\x0FHEAD\r\nBODY\x1B\x12\r\n", {"HEAD", "BODY"}},
      {"a line of codes alone is no line", "\x1B\x0F\r\nA\r\n\r\nB\r\n", {"A", "", "B"}},
      {"eject between pages", "P1\r\n\x0C\x1B\x12P2\r\n", {"P1", "<break>", "P2"}},
      {"eject at the start and twice in a row", "\x0C\x1B\x0FP1\r\n\x0C\r\n\x0CP2", {"P1", "<break>", "P2"}},
      {"eject ending the report shows", "P1\r\n\x1B\x12\x0C\r\n", {"P1", "<break>"}},
      {"LF, lone CR and tabs", "A\nB\rC\tD\x07", {"A", "B", "C       D"}},
      {"code page 437 bytes kept", "\xC9\xCD\xBB caf\x82\r\n", {"\xC9\xCD\xBB caf\x82"}},
  };
  for (const Case& c : cases) EXPECT_EQ(texts(report_lines(c.bytes, codes)), c.lines) << c.name;

  // A longer string is never split by a shorter one it starts with.
  EXPECT_EQ(texts(report_lines("\x1B\x0F\x0CX", {"\x0C", "\x1B", "\x1B\x0F"})), (std::vector<std::string>{"X"}));
}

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
  EXPECT_EQ(first[1].substr(0, 10), "FIRST PAGE");
  EXPECT_EQ(first[3].rfind("──── page break ", 0), 0u) << first[3];
  EXPECT_EQ(first[4].substr(0, 11), "SECOND PAGE");
  // No control byte reaches the screen (the script screen shows them as
  // their code page 437 pictures: ← for Esc, ☼ for 15, ↕ for 18, ♀ for 12).
  for (const char* picture : {"←", "☼", "↕", "♀"}) EXPECT_EQ(run.screens.find(picture), std::string::npos) << picture;

  // Right scrolls ten columns at a time, up to the end of the widest line.
  const auto& scrolled = shots[shots.size() - 1].lines;
  EXPECT_NE(scrolled[2].find("END!"), std::string::npos) << run.screens;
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
