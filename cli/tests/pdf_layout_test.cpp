// Where the PDF writer sets the text of a printed page: each word's box as
// a text extractor (poppler's pdftotext -bbox) finds it, against the paper,
// the quarter-inch margin, 66 lines a page, 10 characters an inch in normal
// type and 17 in condensed type, and a page whose widest line would not fit
// narrowed to the paper.
#include "frame/pdf_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "testkit/support.h"

namespace orbix {
namespace {

PdfSettings a4_paper() {
  PdfSettings settings;
  settings.paper = Paper::a4;
  return settings;
}

struct Box {
  double x_min, y_min, x_max, y_max;
};

const PrinterCodes codes{"\x0C", "\x1B\x0F", "\x1B\x12"};

class PdfLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  }
  // The boxes of the words of page `page` (1-based), by word.
  std::map<std::string, Box> words(const std::string& bytes, const PdfSettings& settings, int page) {
    const std::string pdf = (dir_ / "layout.pdf").string();
    {
      std::ofstream out(pdf, std::ios::binary);
      write_pdf(printed_pages(bytes, codes), out, settings);
    }
    const std::string html = testkit::command_output("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                                     std::to_string(page) + " " + testkit::shell_quoted(pdf) + " -");
    std::map<std::string, Box> found;
    const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      found[m[5]] = Box{std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
    }
    return found;
  }
  std::string info(const std::string& bytes, const PdfSettings& settings) {
    const std::string pdf = (dir_ / "info.pdf").string();
    {
      std::ofstream out(pdf, std::ios::binary);
      write_pdf(printed_pages(bytes, codes), out, settings);
    }
    return testkit::command_output("pdfinfo " + testkit::shell_quoted(pdf));
  }

  testkit::TempDir dir_{"orbix-pdf-layout"};
};

TEST_F(PdfLayout, LinesAndCharactersSitWhereThePrinterWouldPutThem) {
  const double line = (792.0 - 36) / 66;  // letter
  const std::map<std::string, Box> w =
      words("ABCD EFGH\r\n\r\n\x1B\x0FWIDE WORD\x1B\x12\r\n" + std::string(60, '\n') + "LAST\r\n", {}, 1);
  ASSERT_EQ(w.count("ABCD"), 1u);
  ASSERT_EQ(w.count("WIDE"), 1u);
  ASSERT_EQ(w.count("LAST"), 1u);
  EXPECT_NEAR(w.at("ABCD").x_min, 18, 1.5);
  EXPECT_NEAR(w.at("ABCD").x_max - w.at("ABCD").x_min, 4 * 7.2, 1.5);  // 10 an inch
  EXPECT_NEAR(w.at("EFGH").x_min - w.at("ABCD").x_min, 5 * 7.2, 1);
  EXPECT_NEAR(w.at("WIDE").x_min, 18, 1.5);
  EXPECT_NEAR(w.at("WORD").x_min - w.at("WIDE").x_min, 5 * 72.0 / 17, 1);  // 17 an inch
  EXPECT_NEAR(w.at("WIDE").y_min - w.at("ABCD").y_min, 2 * line, 0.5);     // a blank line between
  EXPECT_NEAR(w.at("LAST").y_min - w.at("ABCD").y_min, 63 * line, 1);
  // The first line's baseline lies within its first line's height.
  EXPECT_GT(w.at("ABCD").y_max, 18 + 0.8 * line);
  EXPECT_LT(w.at("ABCD").y_max, 18 + 1.5 * line);

  // On A4 the lines are further apart.
  const double a4_line = (841.89 - 36) / 66;
  const std::map<std::string, Box> a4 = words("ABCD\r\n\r\nWIDE\r\n", a4_paper(), 1);
  EXPECT_NEAR(a4.at("WIDE").y_min - a4.at("ABCD").y_min, 2 * a4_line, 0.5);
}

TEST_F(PdfLayout, APageWithALineTooWideIsNarrowedToThePaperAndTheNextPageIsNot) {
  const std::string wide = std::string(40, 'X') + " " + std::string(79, 'Y');  // 120 characters: 864 points
  const std::map<std::string, Box> narrowed = words(wide + "\r\n\x0C" "NEXT PAGE\r\n", {}, 1);
  ASSERT_EQ(narrowed.count(std::string(79, 'Y')), 1u);
  EXPECT_NEAR(narrowed.at(std::string(40, 'X')).x_min, 18, 1.5);
  EXPECT_NEAR(narrowed.at(std::string(79, 'Y')).x_max, 612 - 18, 3);
  const std::map<std::string, Box> next = words(wide + "\r\n\x0C" "NEXT PAGE\r\n", {}, 2);
  EXPECT_NEAR(next.at("PAGE").x_min - next.at("NEXT").x_min, 5 * 7.2, 1);
  // 120 characters in condensed type fit (508 points): not narrowed.
  const std::map<std::string, Box> condensed =
      words("\x1B\x0F" + std::string(120, 'C') + " END\x1B\x12\r\n", {}, 1);
  ASSERT_EQ(condensed.count("END"), 1u);
  EXPECT_NEAR(condensed.at("END").x_min, 18 + 121 * 72.0 / 17, 1.5);
}

TEST_F(PdfLayout, TheDocumentSaysWhoMadeItAndItsTitle) {
  const std::string given = info("ONE\r\n", {.paper = Paper::letter, .title = "REPORT.001", .creator = "BUYSLIPS"});
  EXPECT_NE(given.find("Title:           REPORT.001\n"), std::string::npos) << given;
  EXPECT_NE(given.find("Creator:         BUYSLIPS\n"), std::string::npos) << given;
  const std::string plain = info("ONE\r\n\x0CTWO\r\n", {});
  EXPECT_EQ(plain.find("Title:"), std::string::npos) << plain;
  EXPECT_NE(plain.find("Creator:         ORBIX media ordering\n"), std::string::npos) << plain;
  EXPECT_NE(plain.find("Pages:           2\n"), std::string::npos) << plain;
}

}  // namespace
}  // namespace orbix
