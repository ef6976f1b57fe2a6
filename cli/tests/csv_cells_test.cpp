// A value written as a CSV cell reads back as itself, and is quoted where
// another program reading the file would otherwise cut it or lose its
// blanks; a record's byte 0x7F is exported as the character it shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/csv.h"
#include "cli/data_tool.h"
#include "platform/console/console.h"
#include "testkit/support.h"

namespace orbix::cli {
namespace {

TEST(CsvCells, EveryValueReadsBackAsItselfAndIsQuotedWhereItMustBe) {
  const struct Case {
    std::string value, cell;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"trailing ", "\"trailing \""},
      {" leading", "\" leading\""},
      {"in side", "in side"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"ends in CR\r", "\"ends in CR\r\""},
      {"CR\rinside", "\"CR\rinside\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(csv_cell(c.value), c.cell);
    // Last in its row too, where a CR before the line end would be taken as
    // part of the line end.
    const std::vector<CsvRow> rows = parse_csv(csv_line({c.value, c.value}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells, (std::vector<std::string>{c.value, c.value}));
  }
}

// A spreadsheet writes its lines with CR LF, after a quoted cell too.
TEST(CsvCells, AQuotedCellEndsItsLineAtACrLf) {
  const std::vector<CsvRow> rows = parse_csv("\"a\",\"b\"\r\n\"c\"\r\nd,\"e, f\"\r\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(rows[1].cells, (std::vector<std::string>{"c"}));
  EXPECT_EQ(rows[2].cells, (std::vector<std::string>{"d", "e, f"}));
  EXPECT_EQ(rows[2].line, 3);
}

TEST(CsvCells, AByte7FOfARecordIsExportedAsItsCharacter) {
  const testkit::TempDir dir("orbix-csv-cells");
  std::filesystem::create_directories(dir / "data");
  const DataOptions data{.data_path = (dir / "data").string() + "/", .station_suffix = "001"};
  std::string record(27, ' ');
  record.replace(0, 2, "HP");
  record.replace(2, 5, "Half\x7f");
  testkit::write_file(dir / "data" / "MOSPACE.DAT", record);
  rebuild_file(data, "MOSPACE");
  std::ostringstream out;
  ASSERT_EQ(export_csv(data, "MOSPACE", out, -1), 1);
  EXPECT_EQ(out.str(), "space_code,space_description\nHP,Half" + platform::cp437_to_utf8("\x7f") + "\n");
  EXPECT_NE(platform::cp437_to_utf8("\x7f"), "\x7f");
}

}  // namespace
}  // namespace orbix::cli
