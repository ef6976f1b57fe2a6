// The CSV reader's bound on a row (cli/csv.h): a row up to
// CsvReader::max_line_bytes is read whole, a longer one is refused with its
// length and its first bytes, whether it ends, runs to the end of the text or
// opens a quote it never closes; the rows before it are read as usual.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/csv.h"
#include "cli/data_tool.h"
#include "testkit/support.h"

namespace orbix::cli {
namespace {

constexpr size_t bound = CsvReader::max_line_bytes;

// What a reader gives for `text`: each row's line and cell sizes, then the
// error; read from a source in pieces of 65,521 bytes (no block edge falls
// where a bound does) and from memory, which must agree.
std::string read_all(const std::string& text) {
  auto rows_of = [](CsvReader& reader) {
    std::string all;
    try {
      CsvRow row;
      while (reader.next(row)) {
        all += "|" + std::to_string(row.line);
        for (const std::string& c : row.cells) all += ":" + std::to_string(c.size());
      }
    } catch (const CsvError& e) {
      all += "|" + std::string(e.what());
    }
    return all;
  };
  CsvReader whole{std::string_view(text)};
  const std::string from_memory = rows_of(whole);
  size_t at = 0;
  CsvReader pieces([&](char* out, size_t n) {
    const size_t k = std::min({n, size_t{65521}, text.size() - at});
    std::memcpy(out, text.data() + at, k);
    at += k;
    return k;
  });
  EXPECT_EQ(rows_of(pieces), from_memory);
  return from_memory;
}

std::string refused(int line, size_t length, const std::string& start, const std::string& how = "") {
  return "|line " + std::to_string(line) + ": the line is " + std::to_string(length) + " bytes long" + how +
         "; a line may have at most 1048576 bytes. It starts \"" + start + "\"...";
}

TEST(CsvBound, RowsUpToTheBoundAreReadAndLongerOnesRefusedWithTheirLengthAndStart) {
  const std::string x80(80, 'x');
  const struct Case {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"a row of the bound", "a,b\n" + std::string(bound - 2, 'x') + ",y\nlast,row\n",
       "|1:1:1|2:" + std::to_string(bound - 2) + ":1|3:4:3"},
      {"a row of the bound ending in CR LF", "a,b\r\n" + std::string(bound - 2, 'x') + ",y\r\n",
       "|1:1:1|2:" + std::to_string(bound - 2) + ":1"},
      {"a last row of the bound without a line end", "a\n" + std::string(bound, 'x'), "|1:1|2:" + std::to_string(bound)},
      {"a quoted cell of the bound, quotes and line ends counted",
       "a\n\"" + std::string(bound / 2 - 1, '\n') + std::string(bound / 2 - 1, 'q') + "\"\nnext\n",
       "|1:1|2:" + std::to_string(bound - 2) + "|" + std::to_string(2 + bound / 2) + ":4"},
      {"one byte over", "a,b\nfine,row\n" + std::string(bound - 1, 'x') + ",y\nlast,row\n",
       "|1:1:1|2:4:3" + refused(3, bound + 1, x80)},
      {"one byte over, in a quoted cell with line ends", "a\n\"" + std::string(10, '\n') + std::string(bound - 11, 'q') + "\"\n",
       "|1:1" + refused(2, bound + 1, "\"\\x0A\\x0A\\x0A\\x0A\\x0A\\x0A\\x0A\\x0A\\x0A\\x0A" + std::string(69, 'q'))},
      {"a header of 3 MiB without an end", std::string(3 * bound, 'h'),
       refused(1, 3 * bound, std::string(80, 'h'), " and has no line end")},
      {"a quote opened and never closed", "a\n\"" + std::string(2 * bound, 'q'),
       "|1:1" + refused(2, 2 * bound + 1, "\"" + std::string(79, 'q'), " and has no line end (a quoted cell in it is not closed)")},
      {"a quote inside a plain cell of a long row opens no quoted cell",
       "a\n" + std::string(3 * bound, 'x') + "\"q\nnext\n", "|1:1" + refused(2, 3 * bound + 2, x80)},
      {"a long row among short ones, its first bytes shown with control characters escaped",
       "a\nb\n\x01" + std::string(3 * bound, 'z') + "\nc\n",
       "|1:1|2:1" + refused(3, 3 * bound + 1, "\\x01" + std::string(79, 'z'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string got = read_all(c.text);
    EXPECT_EQ(got.substr(0, 2000), c.expected.substr(0, 2000));
  }
}

// Through the import: the file's name and the line in the message, which
// stays short, and no file made.
TEST(CsvBound, AnImportOfALongLineIsRefusedBeforeTheFileIsTouched) {
  const testkit::TempDir dir("csv-bound");
  const std::filesystem::path csv = dir / "clients.csv";
  testkit::write_file(csv, "client_code,client_name\nA001,First\nA002," + std::string(2 * bound, 'n') + "\n");
  const DataOptions options{.data_path = (dir / "data").string() + "/", .station_suffix = "001"};
  std::filesystem::create_directories(dir / "data");
  try {
    import_csv(options, "CLIENT", csv.string());
    ADD_FAILURE() << "imported";
  } catch (const DataToolError& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.substr(0, 58), "CLIENT: line 3: the line is 2097157 bytes long; a line may") << what;
    EXPECT_LT(what.size(), 250u) << what;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir / "data"));
}

}  // namespace
}  // namespace orbix::cli
