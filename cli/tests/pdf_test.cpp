// The PDF of a report: code page 437 line drawing, and the text of a golden
// report read back out of the PDF by a text extractor (poppler's pdftotext);
// where its pages break is frame/tests/report_reader_test.cpp's.
#include "cli/pdf_report.h"
#include "frame/pdf_writer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testkit/support.h"

namespace orbix::cli {
namespace {

namespace fs = std::filesystem;

using ::orbix::testkit::command_output;
using ::orbix::testkit::read_file;

// Words of a text, each run of blanks and line ends one blank.
std::string words(const std::string& text) {
  // Blanks at the start are dropped and a run shrinks to one, because a blank is added only after
  // something that is not one: "  A \r\n\r\n B" gives "A B". The form feed counts as a blank since
  // pdftotext ends each page it extracts with one.
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\f') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// In order: the form feed, condensed type on, condensed type off. The report bytes given to
// printed_pages below have to use these same codes, or the pages would not break where the tests
// expect.
const PrinterCodes golden_codes{"\x0C", "\x1B\x0F", "\x1B\x12"};

class PdfText : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so a machine without poppler reports
    // skipped tests and not failures. pdfinfo, which page_count needs, comes from the same
    // package.
    if (std::system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  }
  // The text of page `n` (1-based) of the PDF.
  std::string page_text(const fs::path& pdf, int n) const {
    // The same number after -f and -l limits the output to one page, -layout keeps words in their
    // places across the line, and the last "-" sends the text to standard output.
    return command_output("pdftotext -layout -f " + std::to_string(n) + " -l " + std::to_string(n) + " '" + pdf.string() +
                     "' -");
  }
  int page_count(const fs::path& pdf) const {
    const std::string info = command_output("pdfinfo '" + pdf.string() + "'");
    // Without a "Pages:" line, as when there is no PDF to open, the result is -1, so the
    // comparison in the test fails instead of std::stoi throwing. The 6 is the length of "Pages:";
    // stoi skips the blanks that follow it and stops at the line end.
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
  }
  orbix::testkit::TempDir dir_{"orbix-pdf"};
};

TEST_F(PdfText, AGoldenReportHasItsPagesAndItsTextInThePdf) {
  const std::string report = read_file(fs::path(ORBIX_SOURCE_DIR) / "codelists/tests/golden/all_lists.rpt");
  ASSERT_FALSE(report.empty());
  const auto pages = printed_pages(report, golden_codes);
  // An assertion that stops the test: the loop below compares page by page and means nothing if
  // the report was split differently.
  ASSERT_EQ(pages.size(), 9u);  // nine lists and continuation pages, one per form feed
  const fs::path pdf = dir_ / "all_lists.pdf";
  write_pdf(pages, pdf.string());
  ASSERT_EQ(page_count(pdf), 9);
  for (size_t p = 0; p < pages.size(); ++p) {
    std::string expected;
    for (const PrintedLine& line : pages[p]) expected += line.text + "\n";
    // Both sides go through words() because -layout pads with blanks and empty lines to imitate
    // positions; what is compared is the words and their order. The index p counts from 0,
    // pdftotext from 1.
    EXPECT_EQ(words(page_text(pdf, static_cast<int>(p) + 1)), words(expected)) << "page " << p + 1;
  }
}

TEST_F(PdfText, LineDrawingOfCodePage437ComesOutAsTheBoxItDraws) {
  const fs::path pdf = dir_ / "box.pdf";
  // The literal is split before the 5 because a hex escape takes every hex digit after it: "\x9C5"
  // would be one escape too large for a char. A and B are written \x41 and \x42 for the same
  // reason, as "\xBAAB" would swallow both letters.
  write_pdf(printed_pages("\xC9\xCD\xCD\xBB\r\n\xBA\x41\x42\xBA\r\n\xC8\xCD\xCD\xBC  \x9C" "5\r\n", golden_codes),
            pdf.string());
  const std::string text = page_text(pdf, 1);
  // Each piece is searched for by itself, so the indentation and spacing -layout chooses do not
  // matter.
  EXPECT_NE(text.find("╔══╗"), std::string::npos) << text;
  EXPECT_NE(text.find("║AB║"), std::string::npos) << text;
  EXPECT_NE(text.find("╚══╝"), std::string::npos) << text;
  EXPECT_NE(text.find("£5"), std::string::npos) << text;
}

TEST_F(PdfText, TheCommandWritesThePdfBesideTheFileAndRefusesAMissingOne) {
  const fs::path report = dir_ / "REPORT.001";
  // The stream is a temporary, closed at the end of the statement, so the report is complete on
  // disk before the command reads it.
  std::ofstream(report, std::ios::binary) << "ONE\r\n\x0CTWO\r\n";
  const std::string orbix = std::string(ORBIX_BIN_DIR) + "/orbix";
  // ORBIX_CONFIG is taken out of the environment so that the configuration of whoever runs the
  // tests has no say. With no -o the output name is the report's whole name with .pdf added,
  // REPORT.001.pdf.
  EXPECT_EQ(std::system(("env -u ORBIX_CONFIG " + orbix + " pdf '" + report.string() + "' 2>/dev/null").c_str()), 0);
  EXPECT_EQ(page_count(dir_ / "REPORT.001.pdf"), 2);
  const int missing = std::system((orbix + " pdf '" + (dir_ / "nosuch").string() + "' 2>/dev/null").c_str());
  // std::system returns a wait status, not the exit code itself; WEXITSTATUS takes the code out of
  // it.
  EXPECT_EQ(WEXITSTATUS(missing), 1);
  const int unwritable = std::system((orbix + " pdf '" + report.string() + "' -o /nonexistent/x.pdf 2>/dev/null").c_str());
  EXPECT_EQ(WEXITSTATUS(unwritable), 1);
}

// The PDF is written beside its place and put there whole: one that cannot
// be put there, or whose output fails, leaves no file behind.
TEST_F(PdfText, APdfThatCannotBeWrittenLeavesNothing) {
  const auto pages = printed_pages("ONE\r\n", golden_codes);
  fs::create_directories(dir_ / "taken");
  // A directory with something in it cannot be replaced by renaming a file onto it, so the last
  // step of writing has to fail, even for root.
  std::ofstream(dir_ / "taken" / "inside") << "x";
  EXPECT_THROW(write_pdf(pages, (dir_ / "taken").string()), std::runtime_error);
  EXPECT_FALSE(fs::exists(dir_ / "taken.part"));
  std::ostringstream failing;
  // With badbit set beforehand every insertion is silently ignored, so the writer has to look at
  // the stream's state to throw.
  failing.setstate(std::ios::badbit);
  EXPECT_THROW(write_pdf(pages, failing), std::runtime_error);
}

// The paper: --paper, else the system's setting as its paper library keeps
// it (PAPERSIZE, else the file PAPERCONF names, else /etc/papersize), else
// letter; "-o -" is standard output; the report's name is the title.
TEST_F(PdfText, ThePaperIsTheSystemsUnlessChosenAndDashIsStandardOutput) {
  const fs::path report = dir_ / "REPORT.001";
  std::ofstream(report, std::ios::binary) << "ONE\r\n\x0CTWO\r\n";
  // The comment, the empty line, the indentation and the capital letter all have to be coped with
  // for this file to mean a4.
  std::ofstream(dir_ / "papersize.a4") << "# the system's paper\n\n  A4\n";
  std::ofstream(dir_ / "papersize.letter") << "letter\n";
  std::ofstream(dir_ / "papersize.legal") << "legal\n";
  const std::string a4 = "595.276 x 841.89 pts (A4)", letter = "612 x 792 pts (letter)";
  // The environment words are set for the command alone, and note is what it must say on standard
  // error before its closing line. The rows show the order of precedence: --paper beats the
  // system's file, PAPERSIZE beats PAPERCONF, a PAPERCONF file that does not exist gives letter
  // without a note, and a size the PDF does not know gives letter with one.
  struct Case {
    std::string environment, option, size, note;
  } cases[] = {
      {"PAPERCONF=" + (dir_ / "papersize.a4").string(), "", a4, ""},
      {"PAPERCONF=" + (dir_ / "papersize.letter").string(), "", letter, ""},
      {"PAPERCONF=" + (dir_ / "papersize.a4").string(), "--paper letter", letter, ""},
      {"PAPERCONF=" + (dir_ / "papersize.letter").string() + " PAPERSIZE=a4", "", a4, ""},
      {"PAPERCONF=" + (dir_ / "papersize.letter").string(), "--paper A4", a4, ""},
      {"PAPERCONF=" + (dir_ / "nosuch").string(), "", letter, ""},
      {"PAPERCONF=" + (dir_ / "papersize.legal").string(), "", letter,
       "orbix pdf: the system's paper size is legal (" + (dir_ / "papersize.legal").string() +
           "), which the PDF does not know; letter is used (--paper a4 or --paper letter chooses)\n"},
      {"PAPERSIZE=Z4", "", letter,
       "orbix pdf: the system's paper size is z4 (PAPERSIZE), which the PDF does not know; letter is used "
       "(--paper a4 or --paper letter chooses)\n"},
  };
  const std::string orbix = std::string(ORBIX_BIN_DIR) + "/orbix";
  const fs::path pdf = dir_ / "out.pdf";
  for (const Case& c : cases) {
    fs::remove(pdf);
    // The order of the redirections matters: standard error goes to the captured output first, and
    // only then standard output to the PDF; reversed, the note would land in the PDF. PAPERSIZE is
    // unset before the row's own settings apply, so a row can still set it.
    const std::string note = command_output("cd '" + dir_.string() + "' && env -u ORBIX_CONFIG -u PAPERSIZE " +
                                            c.environment + " " + orbix + " pdf REPORT.001 -o - " + c.option +
                                            " 2>&1 >'" + pdf.string() + "'");
    const std::string info = command_output("pdfinfo '" + pdf.string() + "'");
    EXPECT_NE(info.find("Page size:       " + c.size), std::string::npos) << c.environment << " " << c.option << "\n"
                                                                         << info;
    EXPECT_NE(info.find("Title:           REPORT.001\n"), std::string::npos) << info;
    // The text before the closing line is the note. When the output starts with that line, rfind
    // gives 0 and the note is empty; when the line is absent, the whole output is compared.
    EXPECT_EQ(note.substr(0, note.rfind("orbix pdf: standard output")), c.note) << note;
    // The command ran inside dir_, so a "-" taken as a file name would show up here.
    EXPECT_FALSE(fs::exists(dir_ / "-"));
  }
  const int bad = std::system((orbix + " pdf '" + report.string() + "' --paper a3 >/dev/null 2>&1").c_str());
  // A wrong option value exits with 2, unlike the 1 for a report that is missing or a PDF that
  // cannot be written.
  EXPECT_EQ(WEXITSTATUS(bad), 2);
}

}  // namespace
}  // namespace orbix::cli
