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

const PrinterCodes golden_codes{"\x0C", "\x1B\x0F", "\x1B\x12"};

class PdfText : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  }
  // The text of page `n` (1-based) of the PDF.
  std::string page_text(const fs::path& pdf, int n) const {
    return command_output("pdftotext -layout -f " + std::to_string(n) + " -l " + std::to_string(n) + " '" + pdf.string() +
                     "' -");
  }
  int page_count(const fs::path& pdf) const {
    const std::string info = command_output("pdfinfo '" + pdf.string() + "'");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
  }
  orbix::testkit::TempDir dir_{"orbix-pdf"};
};

TEST_F(PdfText, AGoldenReportHasItsPagesAndItsTextInThePdf) {
  const std::string report = read_file(fs::path(ORBIX_SOURCE_DIR) / "codelists/tests/golden/all_lists.rpt");
  ASSERT_FALSE(report.empty());
  const auto pages = printed_pages(report, golden_codes);
  ASSERT_EQ(pages.size(), 9u);  // nine lists and continuation pages, one per form feed
  const fs::path pdf = dir_ / "all_lists.pdf";
  write_pdf(pages, pdf.string());
  ASSERT_EQ(page_count(pdf), 9);
  for (size_t p = 0; p < pages.size(); ++p) {
    std::string expected;
    for (const PrintedLine& line : pages[p]) expected += line.text + "\n";
    EXPECT_EQ(words(page_text(pdf, static_cast<int>(p) + 1)), words(expected)) << "page " << p + 1;
  }
}

TEST_F(PdfText, LineDrawingOfCodePage437ComesOutAsTheBoxItDraws) {
  const fs::path pdf = dir_ / "box.pdf";
  write_pdf(printed_pages("\xC9\xCD\xCD\xBB\r\n\xBA\x41\x42\xBA\r\n\xC8\xCD\xCD\xBC  \x9C" "5\r\n", golden_codes),
            pdf.string());
  const std::string text = page_text(pdf, 1);
  EXPECT_NE(text.find("╔══╗"), std::string::npos) << text;
  EXPECT_NE(text.find("║AB║"), std::string::npos) << text;
  EXPECT_NE(text.find("╚══╝"), std::string::npos) << text;
  EXPECT_NE(text.find("£5"), std::string::npos) << text;
}

TEST_F(PdfText, TheCommandWritesThePdfBesideTheFileAndRefusesAMissingOne) {
  const fs::path report = dir_ / "REPORT.001";
  std::ofstream(report, std::ios::binary) << "ONE\r\n\x0CTWO\r\n";
  const std::string orbix = std::string(ORBIX_BIN_DIR) + "/orbix";
  EXPECT_EQ(std::system(("env -u ORBIX_CONFIG " + orbix + " pdf '" + report.string() + "' 2>/dev/null").c_str()), 0);
  EXPECT_EQ(page_count(dir_ / "REPORT.001.pdf"), 2);
  const int missing = std::system((orbix + " pdf '" + (dir_ / "nosuch").string() + "' 2>/dev/null").c_str());
  EXPECT_EQ(WEXITSTATUS(missing), 1);
}

}  // namespace
}  // namespace orbix::cli
