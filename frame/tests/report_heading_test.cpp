// Report heading lines: placement of title, company name and page number.
#include "frame/report_heading.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/errors.h"
#include "frame/picture.h"

namespace orbix {
namespace {

const std::string date_time_fields = "\\     \\  \\   \\";

TEST(ReportHeading, TitleLine) {
  std::string company = "AGENCY";
  ReportHeading wide = build_report_heading("INSERTION CALENDAR", 1, "MO", company, 128);
  ASSERT_EQ(wide.line_1.size(), 128u);
  EXPECT_EQ(wide.line_1.substr(0, 14), date_time_fields);
  EXPECT_EQ(wide.line_1.substr(55, 18), "INSERTION CALENDAR");  // column 56
  EXPECT_EQ(wide.line_1.substr(119), "Page ####");           // columns 120-128
  EXPECT_EQ(wide.line_1.substr(14, 41), std::string(41, ' '));

  ReportHeading narrow = build_report_heading("COLOR CODE LIST...", 1, "MO", company, 77);
  ASSERT_EQ(narrow.line_1.size(), 77u);
  EXPECT_EQ(narrow.line_1.substr(29, 18), "COLOR CODE LIST...");  // column 30
  EXPECT_EQ(narrow.line_1.substr(68), "Page ####");

  // 45 characters start at column 17, clear of the date and time; 46 at 16 do not
  std::string t45(45, 'T');
  EXPECT_EQ(build_report_heading(t45, 1, "MO", company, 77).line_1.substr(16, 45), t45);
  std::string without_title = date_time_fields + std::string(54, ' ') + "Page ####";
  EXPECT_EQ(build_report_heading(std::string(46, 'T'), 1, "MO", company, 77).line_1, without_title);
  EXPECT_EQ(build_report_heading(std::string(200, 'T'), 1, "MO", company, 77).line_1, without_title);

  // a left margin moves the date and time and the clear zone: "TITLE" at
  // column 18 clears a heading from column 1, not one from column 3
  EXPECT_EQ(build_report_heading("TITLE", 1, "MO", company, 40).line_1.substr(17, 5), "TITLE");
  ReportHeading indented = build_report_heading("TITLE", 3, "MO", company, 40);
  EXPECT_EQ(indented.line_1, "  " + date_time_fields + std::string(15, ' ') + "Page ####");

  // the narrowest line: no blanks between the fields and "Page ####"
  EXPECT_EQ(build_report_heading("", 1, "MO", company, 23).line_1, date_time_fields + "Page ####");
  EXPECT_THROW(build_report_heading("", 1, "MO", company, 22), RuntimeError);
  EXPECT_THROW(build_report_heading("", 0, "MO", company, 77), RuntimeError);
}

TEST(ReportHeading, CompanyLine) {
  std::string company = "  ACME AGENCY  ";
  ReportHeading h = build_report_heading("T", 1, "MO", company, 77);
  EXPECT_EQ(company, "ACME AGENCY");  // rewritten in the caller's variable
  EXPECT_EQ(h.line_2, "MO" + std::string(31, ' ') + "ACME AGENCY" + std::string(33, ' '));  // column 34

  // 30 characters with leading blanks are centred on the visible text
  company = "           CENTRAL MEDIA GROUP";
  h = build_report_heading("T", 1, "MO", company, 77);
  EXPECT_EQ(company, "CENTRAL MEDIA GROUP");
  EXPECT_EQ(h.line_2.substr(29, 19), "CENTRAL MEDIA GROUP");  // column 30

  // blanks and characters of code 0 only: empty, only the system identifier
  const std::string only_id = "MO" + std::string(75, ' ');
  company = std::string("  \0\0  \0", 7);
  EXPECT_EQ(build_report_heading("T", 1, "MO", company, 77).line_2, only_id);
  EXPECT_EQ(company, "");
  company = "";
  EXPECT_EQ(build_report_heading("T", 1, "MOXYZ", company, 77).line_2, only_id);

  company = std::string("\0AB\0CD\0", 7);
  h = build_report_heading("T", 1, "MO", company, 77);
  EXPECT_EQ(company, "AB CD");
  EXPECT_EQ(h.line_2.substr(36, 5), "AB CD");  // column 37

  // a name that would reach the last column, or start within 3 columns of
  // the system identifier, is left out
  company = std::string(34, 'C');
  EXPECT_EQ(build_report_heading("T", 1, "MO", company, 40).line_2, "MO" + std::string(38, ' '));
  company = std::string(32, 'C');
  EXPECT_EQ(build_report_heading("T", 1, "MO", company, 40).line_2.substr(4), std::string(32, 'C') + "    ");

  company = "AGENCY";
  h = build_report_heading("T", 5, "MO", company, 77);
  EXPECT_EQ(h.line_2.substr(0, 6), "    MO");
  ASSERT_EQ(h.line_2.size(), 77u);
}

TEST(ReportHeading, FilledOnEveryPage) {
  std::string company = "AGENCY";
  ReportHeading h = build_report_heading("COLOR CODE LIST", 1, "MO", company, 77);
  std::string line = format_picture(h.line_1, {"05MAR90 ", "14:05", 7});
  EXPECT_EQ(line, "05MAR90  14:05" + std::string(17, ' ') + "COLOR CODE LIST" + std::string(22, ' ') + "Page    7");
  EXPECT_EQ(line.size(), 77u);
}

// A title with data in it prints as it stands: no character of it opens a
// field, so the date, time and page number keep their places.
TEST(ReportHeading, TitleWithPictureCharactersPrintsAsLiteralText) {
  const std::string page_line_end = "Page    7";
  for (const std::string cutoff : {"0&-3#-26", "06-3#-26", "06-30-_6", "\\  \\-2-6", "$$.#,#.."}) {
    std::string company = "AGENCY";
    const std::string title = "AD MATERIAL CLOSING LIST THRU " + cutoff;
    ReportHeading h = build_report_heading(title, 1, "MO", company, 77);
    std::string line = format_picture(h.line_1, {"05MAR90 ", "14:05", 7});
    ASSERT_EQ(line.size(), 77u) << cutoff;
    EXPECT_EQ(line.substr(0, 14), "05MAR90  14:05") << cutoff;
    EXPECT_EQ(line.substr(19, 38), title) << cutoff;  // column 20
    EXPECT_EQ(line.substr(68), page_line_end) << cutoff;
  }
  // A title without those characters leaves the picture its exact width.
  std::string company = "AGENCY";
  EXPECT_EQ(build_report_heading("LIST THRU 06.30.26 $1,000", 1, "MO", company, 77).line_1.size(), 77u);
}

}  // namespace
}  // namespace orbix
