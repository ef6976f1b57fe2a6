// A report file read back: the lines a screen shows (printer control strings
// taken out, page ejects as page break lines) and the pages a printer prints
// (breaks where it would turn the page, condensed lines marked).
#include "frame/report_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbix {
namespace {

// Codes as a test configuration has them: the eject is one byte, wide and
// normal two, and the normal string ends with the byte of another code.
const PrinterCodes golden_codes{"\x0C", "\x1B\x0F", "\x1B\x12"};

std::vector<std::string> texts(const std::vector<ReportLine>& lines) {
  std::vector<std::string> out;
  for (const ReportLine& l : lines) out.push_back(l.page_break ? "<break>" : l.text);
  return out;
}

TEST(ReportLines, TakesOutThePrinterStringsAndShowsPageBreaks) {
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
  for (const Case& c : cases) EXPECT_EQ(texts(report_lines(c.bytes, golden_codes)), c.lines) << c.name;

  // A longer string is never split by a shorter one it starts with.
  EXPECT_EQ(texts(report_lines("\x1B\x0F\x0CX", {"\x0C", "\x1B", "\x1B\x0F"})), (std::vector<std::string>{"X"}));
}

TEST(PrintedPages, BreakWhereThePrinterWouldAndMarkCondensedLines) {
  struct Case {
    std::string name, bytes;
    std::vector<size_t> lines_per_page;
  } cases[] = {
      {"form feeds and the eject", "A\r\nB\r\n\x0C" "C\r\n\x0C", {2, 1}},
      {"a line end after the last eject prints no page", "A\r\n\x0C\r\n", {1}},
      {"an eject before any text: its line end is a blank line", "\x0C\r\nA\nB\rC", {4}},
      {"the 67th line starts a page", std::string(), {66, 4}},
  };
  for (int n = 0; n < 70; ++n) cases[3].bytes += "line\r\n";
  for (const Case& c : cases) {
    std::vector<size_t> got;
    for (const PrintedPage& page : printed_pages(c.bytes, golden_codes)) got.push_back(page.size());
    EXPECT_EQ(got, c.lines_per_page) << c.name;
  }
  const auto pages = printed_pages("\x1B\x0FWIDE\r\nSTILL\r\n\x1B\x12NORMAL\tX\r\n", golden_codes);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 3u);
  EXPECT_TRUE(pages[0][0].condensed);
  EXPECT_TRUE(pages[0][1].condensed);
  EXPECT_FALSE(pages[0][2].condensed);
  EXPECT_EQ(pages[0][2].text, "NORMAL  X");  // no control byte, the tab to column 9
}

// Printer strings that hold printable bytes, strings that begin alike, text
// right before an eject, and pages of nothing but blanks.
TEST(ReportLines, StringsAreTakenOutWholeEvenWhenTheyBeginAlikeOrHoldLetters) {
  const PrinterCodes pcl{"\x0C", "\x1B", "\x1B(s0P"};  // a wide string that begins the normal one
  EXPECT_EQ(texts(report_lines("\x1B(s0PX\r\n", pcl)), (std::vector<std::string>{"X"}));
  const PrinterCodes alike{"\x1B", "\x1B\x0F", "\x12"};  // the eject begins the wide string
  EXPECT_EQ(texts(report_lines("A\r\n\x1B\x0F\x1B\x0F" "B\r\n", alike)), (std::vector<std::string>{"A", "B"}));
  // No strings at all: every byte is read as itself.
  EXPECT_EQ(texts(report_lines("A\x0C" "B\r\n", {"", "", ""})), (std::vector<std::string>{"A", "<break>", "B"}));
  EXPECT_EQ(printed_pages("A\r\n", {"", "", ""}).size(), 1u);
  // Text right before an eject ends its line; DEL is no character.
  EXPECT_EQ(texts(report_lines("A\r\nB\x0C" "C\x7F\r\n", golden_codes)),
            (std::vector<std::string>{"A", "B", "<break>", "C"}));
}

TEST(PrintedPages, TextBeforeAnEjectEndsItsLineAndABlankPageIsNoPage) {
  auto page_texts = [](const std::string& bytes) {
    std::vector<std::vector<std::string>> out;
    for (const PrintedPage& page : printed_pages(bytes, golden_codes)) {
      out.emplace_back();
      for (const PrintedLine& line : page) out.back().push_back(line.text);
    }
    return out;
  };
  using Pages = std::vector<std::vector<std::string>>;
  EXPECT_EQ(page_texts("A\x0C" "B\r\n"), (Pages{{"A"}, {"B"}}));
  EXPECT_EQ(page_texts("\t\x0C" "B\r\n"), (Pages{{"B"}}));  // a tab alone prints nothing
  EXPECT_EQ(page_texts("   \r\n\x0C" "B\r\n"), (Pages{{"B"}}));
  EXPECT_EQ(page_texts("A\x7F\r\n"), (Pages{{"A"}}));
  // A line that began in condensed type is a condensed line.
  const auto pages = printed_pages("\x1B\x0FWIDE\x1B\x12\r\nNORMAL\r\n", golden_codes);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 2u);
  EXPECT_TRUE(pages[0][0].condensed);
  EXPECT_FALSE(pages[0][1].condensed);
}

}  // namespace
}  // namespace orbix
