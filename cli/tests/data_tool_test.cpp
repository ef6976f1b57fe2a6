// The data tool (cli/data_tool.h): CSV import and export, dump, check and
// rebuild, on real files in a fresh data directory.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "frame/layouts.h"
#include "cli/csv.h"
#include "cli/data_tool.h"
#include "platform/console/console.h"
#include "testkit/support.h"
#include "platform/records/record_manager.h"
#include "platform/records/internal/rm_io.h"

namespace orbix::cli {
namespace {

namespace fs = std::filesystem;

using ::orbix::testkit::read_file;
using ::orbix::testkit::write_file;

// Client codes "B000", "B001", ... in base 36, for imports of many rows.
std::string client_code(int i) {
  // The digits run in ASCII order, so a larger i gives a larger code when compared byte by byte.
  // The last three characters are i in base 36: 35 gives "B00Z", 36 gives "B010" and 29,999 gives
  // "BN5B". Codes repeat from i = 46,656 (36 cubed) on.
  const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return std::string("B") + digits[i / 1296 % 36] + digits[i / 36 % 36] + digits[i % 36];
}

// A CLIENT CSV of `rows` rows: at 30,000 some batches of the import (4,096
// records each).
std::string many_clients(int rows) {
  std::string csv = "client_code\n";
  for (int i = 0; i < rows; ++i) csv += client_code(i) + "\n";
  return csv;
}

// Gives each test two empty data directories, so that an export from one can be imported into the
// other and the files compared. The directories start without data files; a test makes those it
// needs.
class DataToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "a");
    fs::create_directories(root_ / "b");
    a_.data_path = (root_ / "a").string() + "/";
    b_.data_path = (root_ / "b").string();  // without the '/': the tool adds it
  }
  void TearDown() override { fs::remove_all(root_); }

  ::orbix::testkit::TempDir root_{"orbix-data-tool"};
  // The two options differ in the trailing '/', so a test that uses both covers both spellings of
  // a directory.
  DataOptions a_;
  DataOptions b_;
};

TEST(Csv, QuotedCellsKeepCommasQuotesLineEndsAndBlanks) {
  auto rows = parse_csv("a,b,c\r\n\"x, y\",\"say \"\"hi\"\"\",\"  7.5  \"\n\n\"two\nlines\",,\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].cells, (std::vector<std::string>{"x, y", "say \"hi\"", "  7.5  "}));
  EXPECT_EQ(rows[2].line, 4);  // the empty line 3 is no row
  EXPECT_EQ(rows[2].cells, (std::vector<std::string>{"two\nlines", "", ""}));
  // Cells are quoted only where needed: the comma, the leading blank and the quote call for it,
  // while the empty cell stays bare. The line ends in a single '\n'.
  EXPECT_EQ(csv_line({"plain", "a,b", " lead", "q\"", ""}), "plain,\"a,b\",\" lead\",\"q\"\"\",\n");
  // Errors name the line where they are, counting the lines inside quotes.
  struct Case {
    const char* text;
    int line;
  } cases[] = {{"a\n\"two\nlines\"\n\"open\n", 4}, {"a\n\"x\ny\"z\n", 3}, {"\"x\"y,z\n", 1}};
  for (const Case& c : cases) {
    try {
      parse_csv(c.text);
      ADD_FAILURE() << c.text;
    } catch (const CsvError& e) {
      EXPECT_EQ(e.line(), c.line) << e.what();
      // Seven characters are just "line N:" while N has one digit, which holds for these cases.
      EXPECT_EQ(std::string(e.what()).substr(0, 7), "line " + std::to_string(c.line) + ":") << e.what();
    }
  }
  auto after = parse_csv("a,b\n\"x\ny\",1\nlast,2\n");
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[2].line, 4);
}

// A CSV read from a source a few bytes at a time gives the rows (and the
// errors) of the same text in memory, wherever a read ends: inside a quoted
// cell, between '\r' and '\n', inside the byte-order mark.
TEST(Csv, ReadInPiecesGivesTheRowsOfTheWholeText) {
  // The byte-order mark is a literal of its own because the 'a' after it would otherwise be read
  // as another digit of the \xBF escape. The texts also hold a lone '\r' inside a cell, a '\r'
  // before a CR LF, an empty quoted cell and two texts that end in an error.
  const std::string texts[] = {
      "\xEF\xBB\xBF" "a,b,c\r\n\"x, y\",\"say \"\"hi\"\"\",\"  7.5  \"\n\n\"two\r\nlines\",,\r\n\r\nlast\rone,\"\"\n",
      "a\n\"two\nlines\"\n\"open\n", "a\n\"x\ny\"z\n", "x,\r\r\n,\n"};
  // Turns a whole read into one string, so that one comparison covers the error, the line numbers
  // and the cells. Rows read before an error are kept, which also checks that both readers fail at
  // the same point.
  auto rows_of = [](CsvReader& reader) {
    std::vector<CsvRow> rows;
    std::string error;
    try {
      CsvRow row;
      while (reader.next(row)) rows.push_back(row);
    } catch (const CsvError& e) {
      error = e.what();
    }
    std::string all = error;
    for (const CsvRow& r : rows) {
      all += "|" + std::to_string(r.line);
      for (const std::string& c : r.cells) all += "[" + c + "]";
    }
    return all;
  };
  for (const std::string& text : texts) {
    CsvReader whole(text);
    const std::string expected = rows_of(whole);
    // One byte at a time puts a read boundary between each pair of bytes; two and three move the
    // boundaries, and three takes the byte-order mark in one read.
    for (size_t piece = 1; piece <= 3; ++piece) {
      size_t at = 0;
      // The source copies at most `piece` bytes, even when the reader asks for more, and returns 0
      // once the text is used up, which marks its end.
      CsvReader pieces([&](char* out, size_t n) {
        const size_t k = std::min({n, piece, text.size() - at});
        std::memcpy(out, text.data() + at, k);
        at += k;
        return k;
      });
      EXPECT_EQ(rows_of(pieces), expected) << "read " << piece << " bytes at a time";
    }
  }
}

TEST_F(DataToolTest, ExportThenImportGivesBackTheSameBytesIncludingCodePage437) {
  std::string high1, high2;
  // The upper half of the code page, bytes 128 to 255, is split into two runs of 64, each filling
  // one remarks field to its last byte. In UTF-8 these characters take more than one byte, so the
  // import must measure a value in characters for them to fit.
  for (int b = 128; b < 192; ++b) high1.push_back(static_cast<char>(b));
  for (int b = 192; b < 256; ++b) high2.push_back(static_cast<char>(b));
  std::string csv = "client_code,reservation_number,remarks_1,remarks_2,market,commission_percent\n"
                    "A001,00042," + csv_cell(platform::cp437_to_utf8(high1)) + "," +
                    csv_cell(platform::cp437_to_utf8(high2)) + ",\"Smith, \"\"Jr\"\"\",\"  7.5\"\n"
                    "A001,00043,second,,,\n";
  EXPECT_EQ(import_csv_text(a_, "MOPRTEXT", csv), 2);

  std::string data = read_file(root_ / "a" / "MOPRTEXT.DAT");
  // The data part is bare records of 549 bytes with nothing before or between them, so record n
  // starts at n * 549.
  ASSERT_EQ(data.size(), 2u * 549);
  // Layout positions count from 1 and string offsets from 0, hence the - 1 here and below.
  EXPECT_EQ(data.substr(moprtext::remarks_1.position - 1, 64), high1);
  EXPECT_EQ(data.substr(moprtext::remarks_2.position - 1, 64), high2);
  // The value has 11 characters once its CSV quotes are undone; the twelfth byte is the blank that
  // pads the field.
  EXPECT_EQ(data.substr(moprtext::market.position - 1, 12), "Smith, \"Jr\" ");
  // The leading blanks are part of the value and must reach the record.
  EXPECT_EQ(data.substr(moprtext::commission_percent.position - 1, 5), "  7.5");
  EXPECT_EQ(data.substr(549, 4), "A001");

  std::ostringstream exported;
  EXPECT_EQ(export_csv(a_, "MOPRTEXT", exported), 2);
  // The export names the columns in layout order, including those the import left out, not in the
  // order of the imported header.
  EXPECT_EQ(exported.str().substr(0, 46), "client_code,media_type,vendor_code,publication");
  create_file(b_, "MOPRTEXT");
  // The name is given in lower case here, yet the records land in MOPRTEXT.DAT, so file names are
  // matched without regard to case.
  EXPECT_EQ(import_csv_text(b_, "moprtext", exported.str()), 2);
  EXPECT_EQ(read_file(root_ / "b" / "MOPRTEXT.DAT"), data);

  std::ostringstream check;
  EXPECT_TRUE(check_data_file(b_, "MOPRTEXT", check)) << check.str();
}

TEST_F(DataToolTest, ExportFollowsAKeyOrTheDataPart) {
  // The rows are stored against their key order, so the two exports below can only both be right
  // if each follows its own order.
  ASSERT_EQ(import_csv_text(a_, "MOCOLORS", "color_code,color_description\nZZ,last\nAA,first\n"), 2);
  std::ostringstream by_key, by_file;
  EXPECT_EQ(export_csv(a_, "MOCOLORS", by_key), 2);
  // Key number -1 asks for the order of the data part; without the argument the export runs along
  // a key.
  EXPECT_EQ(export_csv(a_, "MOCOLORS", by_file, -1), 2);
  const std::string header = by_key.str().substr(0, by_key.str().find('\n') + 1);
  EXPECT_EQ(by_key.str(), header + "AA,first\nZZ,last\n");
  EXPECT_EQ(by_file.str(), header + "ZZ,last\nAA,first\n");
  std::ostringstream none;
  // MOCOLORS has no key 5, and asking for it is an error rather than a fall back to file order.
  EXPECT_THROW(export_csv(a_, "MOCOLORS", none, 5), DataToolError);
}

// Every cell of an export is the field with its blanks on the right left
// off, as csv_cell writes it in UTF-8, whatever bytes the record holds: in
// the order of the data part and along a key, and the dump shows the same
// bytes between its brackets.
TEST_F(DataToolTest, ExportAndDumpWriteEveryFieldAsItsBytesSayWhateverTheyAre) {
  const Layout& layout = moinsert::layout;
  // The order matters: a record draws from the first `limit` characters only. The first 1 is a
  // blank, the first 5 are blanks, letters and a digit, the first 7 add the comma and the quote,
  // and all 10 add a control character, a byte above 127 and a full stop.
  const std::string alphabet = "  aZ9,\"\x01\xe9.";
  // The seed is fixed and the generator's sequence is set by the C++ standard, so a failure comes
  // back with the same records on each run.
  std::mt19937 random(20261224);
  std::string data;
  std::string expected;
  std::vector<std::string> dumped;  // the dump's value of each field of each record
  for (int r = 0; r < 3000; ++r) {
    std::string record(196, ' ');
    // 0: blanks mostly, 1: printable, 2: with commas and quotes, 3: any
    // byte, 4 and 5: printable but for one comma or quote, or one byte of
    // code page 437, anywhere.
    const int kind = r % 6;
    for (size_t i = 0; i < record.size(); ++i) {
      const int pick = static_cast<int>(random() % 100);
      // Four in ten positions keep their blank, and the two blanks in the alphabet add more: with
      // a limit of 5, about 40% + 60% * 2/5 = 64% of the drawn positions are blank. Fields that
      // end in blanks or are wholly blank therefore come up often.
      if (pick < 40) continue;
      const size_t limit = kind == 0 ? 1 : kind == 2 ? 7 : kind == 3 ? alphabet.size() : 5;
      record[i] = alphabet[random() % limit];
    }
    // Codes rise with r, so the records are already sorted by client code. This is what lets the
    // export along key 0 be compared with the one in file order.
    record.replace(0, 4, client_code(r));  // never a deleted slot
    // The special byte moves one position per group of six records and starts over after 192,
    // staying clear of the code in bytes 0 to 3. For r = 10 the kind is 4 and r / 6 is 1, so a
    // quote goes to offset 5; r = 11 puts the byte 0xE9 there.
    if (kind >= 4) record[4 + static_cast<size_t>(r) / 6 % 192] = kind == 4 ? ",\""[r / 6 % 2] : '\xe9';
    data += record;
    std::vector<std::string> cells;
    for (const Field& f : layout.fields) {
      std::string field = record.substr(static_cast<size_t>(f.position - 1), static_cast<size_t>(f.width));
      bool printable = true;
      // Where char is signed, bytes from 0x80 up are negative and fail the first comparison; where
      // it is unsigned they fail the second. The test works on both.
      for (char c : field) printable = printable && c >= 0x20 && c <= 0x7e;
      std::string shown = "[";
      shown += printable ? field : platform::cp437_to_utf8(field);
      shown += ']';
      // Taken before the blanks are cut off, because the dump shows a field at its full width
      // while the export trims it.
      dumped.push_back(shown);
      // For a field of blanks only, the search returns npos, and npos + 1 wraps to 0, so the whole
      // field is erased and the cell is empty.
      field.erase(field.find_last_not_of(' ') + 1);
      cells.push_back(platform::cp437_to_utf8(field));
    }
    expected += csv_line(cells);
  }
  write_file(root_ / "a" / "MOINSERT.DAT", data);
  // The records were written straight into the data part, so there is no index yet; the export
  // along key 0 needs the one built here.
  rebuild_file(a_, "MOINSERT");
  std::ostringstream by_file, by_key, dump;
  EXPECT_EQ(export_csv(a_, "MOINSERT", by_file, -1), 3000);
  const std::string& file_text = by_file.str();
  const size_t header_end = file_text.find('\n') + 1;
  // Compared inside EXPECT_TRUE, so that a mismatch does not print both texts, which come from
  // 588,000 bytes of records.
  EXPECT_TRUE(file_text.substr(header_end) == expected) << "the export in file order differs";
  // Along key 0 (the client code first) the records come in the same order.
  EXPECT_EQ(export_csv(a_, "MOINSERT", by_key, 0), 3000);
  EXPECT_TRUE(by_key.str() == file_text) << "the export in key order differs";
  dump_file(a_, "MOINSERT", 0, dump);
  std::istringstream lines(dump.str());
  std::string line;
  size_t at = 0;
  bool same = true;
  // Lines without a bracket carry no field value and are skipped. No record holds '[' or a line
  // feed, so the first '[' on a line opens its value and a value never spans two lines. Checking
  // `at` after the loop catches a dump that stops early.
  while (std::getline(lines, line) && at < dumped.size()) {
    const size_t open = line.find('[');
    if (open == std::string::npos) continue;
    same = same && line.substr(open) == dumped[at];
    ++at;
  }
  EXPECT_TRUE(same && at == dumped.size()) << at << " of " << dumped.size() << " values as they are";
}

TEST_F(DataToolTest, ImportAppendsAndLeftOutColumnsAreBlank) {
  EXPECT_EQ(import_csv_text(a_, "CLIENT", "client_code\nA001\n"), 1);
  // The columns are swapped against the layout: the header decides which field a cell goes to.
  EXPECT_EQ(import_csv_text(a_, "CLIENT", "client_name,client_code\nSecond client,B002\n"), 1);
  std::string data = read_file(root_ / "a" / "CLIENT.DAT");
  ASSERT_EQ(data.size(), 2u * 302);
  EXPECT_EQ(data.substr(0, 302), "A001" + std::string(298, ' '));
  // The second record starts at 302; its code takes 4 bytes and the name, 13 characters long,
  // follows at once.
  EXPECT_EQ(data.substr(302, 4 + 13), "B002Second client");
  {
    // A deleted record leaves a slot of zero bytes, which export leaves out.
    platform::RecordManagerOptions o;
    o.data_path = a_.data_path;
    o.durable = false;
    platform::RecordManager rm(o);
    platform::ParamBlock pb;
    pb.rm_file_name = "CLIENT";
    // This first call leaves the operation at its default and supplies the file number by which
    // the buffer is reached.
    rm.call(pb);
    // The buffer holds a whole record, and the key is its first four bytes. The record must be
    // found by that key before the delete, which acts on the record last read.
    rm.buffer(pb.rm_file_number).replace(0, 4, "A001");
    pb.rm_operation = platform::op_get_equal;
    rm.call(pb);
    pb.rm_operation = platform::op_delete;
    rm.call(pb);
    ASSERT_EQ(pb.status, platform::status_ok);
  }
  std::ostringstream exported;
  EXPECT_EQ(export_csv(a_, "CLIENT", exported), 1);
  EXPECT_EQ(exported.str().find("A001"), std::string::npos) << exported.str();
  EXPECT_NE(exported.str().find("B002,Second client"), std::string::npos) << exported.str();
  // Read again because the delete changed the data part; the refused create below is compared with
  // this state.
  data = read_file(root_ / "a" / "CLIENT.DAT");

  try {
    // The message counts two records although the export above found one: the slot of the deleted
    // record still counts as held.
    create_file(a_, "CLIENT");
    ADD_FAILURE() << "a file that holds records is emptied only with --replace";
  } catch (const DataToolError& e) {
    EXPECT_NE(std::string(e.what()).find("CLIENT.DAT holds 2 records; give --replace to empty it"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(read_file(root_ / "a" / "CLIENT.DAT"), data);
  create_file(a_, "CLIENT", true);  // create then import = a fresh file
  // An emptied data part has no header, so its size is exactly 0 and one import brings it to one
  // record of 302 bytes.
  EXPECT_EQ(fs::file_size(root_ / "a" / "CLIENT.DAT"), 0u);
  EXPECT_EQ(import_csv_text(a_, "CLIENT", "client_code\nC003\n"), 1);
  EXPECT_EQ(fs::file_size(root_ / "a" / "CLIENT.DAT"), 302u);
  // A spreadsheet's "CSV UTF-8": the byte-order mark is no part of the column name.
  EXPECT_EQ(import_csv_text(a_, "CLIENT", "\xEF\xBB\xBF" "client_code\r\nD004\r\n"), 1);
  EXPECT_EQ(read_file(root_ / "a" / "CLIENT.DAT").substr(302, 4), "D004");
}

TEST_F(DataToolTest, ABadRowIsNamedByLineAndFieldAndTheFileIsLeftAsItWas) {
  // Puts A001 in the file, for the case whose key clashes with a stored record rather than with
  // another row of the CSV.
  import_csv_text(a_, "CLIENT", "client_code,client_name\nA001,Acme\n");
  std::string before = read_file(root_ / "a" / "CLIENT.DAT");
  // Several cases put a good row B001 before the bad one, so an unchanged file shows that earlier
  // good rows are not kept either. A key repeated within the CSV is reported with both lines, and
  // one already stored is reported as being in the file.
  struct Case {
    const char* csv;
    const char* message;
  } cases[] = {
      {"client_code,colour\nB001,red\n", "line 1, column 2: 'colour' is no field of CLIENT"},
      {"client_code\nB001\nB0022\n", "line 3, field client_code: the value has 5 characters, the field holds 4"},
      {"client_code,client_name\nB001,ok\nB002,\xe6\x97\xa5\n",
       "line 3, field client_name: the character U+65E5 is not in code page 437"},
      {"client_code,client_name\nB001,\xff\n", "line 2, field client_name: the text is not valid UTF-8"},
      {"client_code,client_name\nB001,ok\xc3\n", "line 2, field client_name: the text is not valid UTF-8"},
      {"client_code,client_name\nB001,\xc3(\n", "line 2, field client_name: the text is not valid UTF-8"},
      {"client_code,client_name\nB001\n", "line 2: 1 cells, but the header names 2 fields"},
      {"client_code\nB001\nB001\n", "line 3: key 0 (positions 1-4) 'B001' is on line 2 already"},
      {"client_code\nB001\nA001\n", "line 3: key 0 (positions 1-4) 'A001' is in the file already"},
      {"client_code\n\"B001\n", "line 2: a quoted cell is not closed"},
      {"client_code,client_code\nB001,B001\n", "the field 'client_code' is named twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    try {
      import_csv_text(a_, "CLIENT", c.csv);
      ADD_FAILURE() << "imported";
    } catch (const DataToolError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).substr(0, 7), "CLIENT:");
    }
    EXPECT_EQ(read_file(root_ / "a" / "CLIENT.DAT"), before);
  }
  // The data part was compared byte by byte; this shows that the refused imports left its index in
  // agreement too.
  std::ostringstream check;
  EXPECT_TRUE(check_data_file(a_, "CLIENT", check)) << check.str();
  EXPECT_THROW(import_csv_text(a_, "NOSUCH", "x\n"), DataToolError);
  // A name with a path in it is refused, so a file outside the data directory cannot be reached
  // through the name.
  EXPECT_THROW(import_csv_text(a_, "../CLIENT", "x\n"), DataToolError);
}

TEST_F(DataToolTest, AnImportOfManyBatchesIsStoredWholeOrNotAtAll) {
  import_csv_text(a_, "CLIENT", "client_code,client_name\nA001,Acme\n");
  const std::string before = read_file(root_ / "a" / "CLIENT.DAT");
  const std::string csv = many_clients(30000);
  struct Case {
    std::string last_row;
    std::string message;
  } cases[] = {
      {client_code(5), "CLIENT: line 30002: key 0 (positions 1-4) '" + client_code(5) + "' is on line 7 already"},
      {"A001", "CLIENT: line 30002: key 0 (positions 1-4) 'A001' is in the file already"},
      {"B0000", "CLIENT: line 30002, field client_code: the value has 5 characters, the field holds 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_row);
    try {
      import_csv_text(a_, "CLIENT", csv + c.last_row + "\n");
      ADD_FAILURE() << "imported";
    } catch (const DataToolError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(read_file(root_ / "a" / "CLIENT.DAT"), before);
    std::ostringstream check;
    EXPECT_TRUE(check_data_file(a_, "CLIENT", check)) << check.str();
  }
  // Standard input is read once (a copy kept for the second pass).
  std::istringstream in(csv);
  EXPECT_EQ(import_csv_stream(a_, "CLIENT", in), 30000);
  std::ostringstream check, out;
  EXPECT_TRUE(check_data_file(a_, "CLIENT", check)) << check.str();
  // The total is the one record from before plus the 30,000 imported.
  EXPECT_NE(check.str().find("agree (30001 records)"), std::string::npos) << check.str();
  EXPECT_EQ(export_csv(a_, "CLIENT", out), 30001);
  // Imported records are appended, so the old bytes remain the start of the file.
  EXPECT_EQ(read_file(root_ / "a" / "CLIENT.DAT").substr(0, before.size()), before);
}

TEST_F(DataToolTest, AnImportKilledAtAnyOfItsSystemCallsLeavesNoPartOfIt) {
  import_csv_text(a_, "CLIENT", "client_code,client_name\nA001,Acme\n");
  const std::string data = read_file(root_ / "a" / "CLIENT.DAT");
  const std::string index = read_file(root_ / "a" / "CLIENT.IDX");
  const std::string csv = many_clients(30000);
  // Collects the record counts seen after the kills, to show at the end that both outcomes did
  // occur.
  std::set<long> counts;
  // Each round kills the import one call later. The loop ends at the first n beyond the import's
  // last call, when the child finishes unharmed, so no call has to be counted in advance.
  for (long n = 1;; ++n) {
    // Each round starts from the same one-record file: both parts are put back and the lock file
    // left by the previous child is removed.
    write_file(root_ / "a" / "CLIENT.DAT", data);
    write_file(root_ / "a" / "CLIENT.IDX", index);
    fs::remove(root_ / "a" / "CLIENT.IDX-lock");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Set in the child only, so the parent's own reads and writes below are not cut off.
      platform::rm::io::kill_at(n, true);  // a pwrite killed half way
      int code = 0;
      try {
        import_csv_text(a_, "CLIENT", csv);
      } catch (const std::exception&) {
        // An exception ends the child with status 1, which the parent does not accept. The child
        // leaves through _exit, so it runs neither the fixture's clean-up, which would delete the
        // directory the parent still uses, nor the rest of the tests.
        code = 1;
      }
      ::_exit(code);
    }
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    const bool killed = WIFSIGNALED(wstatus);
    // Only two ends are allowed: killed by the signal, or finished with status 0.
    ASSERT_TRUE(killed || (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)) << "killed at call " << n;
    // The next open: the file as it was, or with every row.
    std::ostringstream out, check;
    const long records = export_csv(a_, "CLIENT", out);
    EXPECT_TRUE(records == 1 || records == 30001) << records << " records after a kill at call " << n;
    EXPECT_TRUE(check_data_file(a_, "CLIENT", check)) << check.str() << "after a kill at call " << n;
    // One record is not enough: the data part must be the old one to the byte, with no appended
    // remains behind it.
    if (records == 1) {
      EXPECT_EQ(read_file(root_ / "a" / "CLIENT.DAT"), data) << "killed at call " << n;
    }
    counts.insert(records);
    if (!killed) {
      EXPECT_EQ(records, 30001);
      break;
    }
  }
  // The last round accounts for 30,001; the 1 proves that at least one kill struck before the
  // import took effect and was undone.
  EXPECT_EQ(counts, (std::set<long>{1, 30001}));
}

TEST_F(DataToolTest, CheckTellsAGoodFileFromADamagedOneAndRebuildMendsTheIndex) {
  import_csv_text(a_, "MOCOLORS", "color_code,color_description\nBK,Black\nRD,Red\n");
  std::ostringstream good;
  EXPECT_TRUE(check_data_file(a_, "MOCOLORS", good));
  EXPECT_NE(good.str().find("agree (2 records)"), std::string::npos) << good.str();

  {  // another program changes a key in the data part behind the index
    std::fstream dat((root_ / "a" / "MOCOLORS.DAT").string(), std::ios::in | std::ios::out | std::ios::binary);
    // Offset 27 is the first byte of the second record, so RD becomes GR in the data while the
    // index still holds RD. The stream is closed at the end of the block, which writes the change
    // out before the check reads the file.
    dat.seekp(27);
    dat.write("GR", 2);
  }
  std::ostringstream bad;
  EXPECT_FALSE(check_data_file(a_, "MOCOLORS", bad));
  EXPECT_NE(bad.str().find("differ"), std::string::npos) << bad.str();

  // The rebuild takes the data part as the truth, so the changed key GR stays and the index is
  // made to follow it.
  rebuild_file(a_, "MOCOLORS");
  std::ostringstream mended;
  EXPECT_TRUE(check_data_file(a_, "MOCOLORS", mended)) << mended.str();

  std::ostringstream dump;
  dump_file(a_, "MOCOLORS", 0, dump);
  // The line shows the field's name, its position counted from 1, its width and its value in
  // brackets.
  EXPECT_NE(dump.str().find("  color_code           1   2  [BK]\n"), std::string::npos) << dump.str();
  EXPECT_LT(dump.str().find("[BK]"), dump.str().find("[GR]"));
  EXPECT_NE(dump.str().find("MOCOLORS: 2 records"), std::string::npos);
}

// The maintenance verbs' failures keep the record manager's error number.
TEST_F(DataToolTest, AFailedRebuildOrRepairKeepsTheRecordManagersNumber) {
  // One whole record of 27 bytes and 2 bytes over.
  std::ofstream(root_ / "a" / "MOSPACE.DAT", std::ios::binary) << std::string(29, 'A');  // a partial record
  // The verbs are kept as functions so that one loop can run them and look at the exception.
  // MOCOLORS has no files in this test, which gives 301; the partial record in MOSPACE gives 304.
  const struct Case {
    const char* what;
    std::function<void()> verb;
    int number;
    std::string message;
  } cases[] = {
      {"rebuild, no data part", [&] { rebuild_file(a_, "MOCOLORS"); }, 301,
       "MOCOLORS rebuild: error 301: the data part " + a_.data_path + "MOCOLORS.DAT does not exist"},
      {"rebuild, a partial record", [&] { rebuild_file(a_, "MOSPACE"); }, 304, "MOSPACE rebuild: error 304: the data part"},
      {"repair, no data part", [&] { repair_file(a_, "MOCOLORS"); }, 301, "MOCOLORS repair: error 301: the data part"},
  };
  for (const Case& c : cases) {
    try {
      c.verb();
      ADD_FAILURE() << c.what << ": nothing thrown";
    } catch (const DataToolError& e) {
      EXPECT_EQ(e.number(), c.number) << c.what;
      // Only the start is compared, as some of the expected messages stop before the path.
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message) << c.what;
    }
  }
}

TEST_F(DataToolTest, AnImportIntoADataPartEndingInAPartialRecordWritesNothing) {
  import_csv_text(a_, "MOSPACE", "space_code,space_description\nFP,Full page\n");
  // Two bytes after the 27 of the first record, as an append that was cut off would leave them.
  std::ofstream(root_ / "a" / "MOSPACE.DAT", std::ios::app | std::ios::binary) << "HP";
  std::string before = read_file(root_ / "a" / "MOSPACE.DAT");
  // The row itself is good; it is the state of the data part that stops the import. Appending now
  // would start the new record at offset 29, off the 27-byte grid.
  EXPECT_THROW(import_csv_text(a_, "MOSPACE", "space_code\nHP\n"), DataToolError);
  EXPECT_EQ(read_file(root_ / "a" / "MOSPACE.DAT"), before);
  std::ostringstream out;
  try {
    export_csv(a_, "MOSPACE", out);
    ADD_FAILURE() << "exported";
  } catch (const DataToolError& e) {
    EXPECT_NE(std::string(e.what()).find("is 29 bytes long, not whole records of 27 bytes (2 bytes over)"),
              std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("`orbix data repair MOSPACE`"), std::string::npos) << e.what();
  }
  // A rebuild does not drop the tail on its own; only the repair below removes it.
  EXPECT_THROW(rebuild_file(a_, "MOSPACE"), DataToolError);

  // Repair moves the tail to MOSPACE.TAIL, appending, so a second tail is kept too.
  std::ofstream(root_ / "a" / "MOSPACE.TAIL", std::ios::binary) << "older";
  EXPECT_EQ(repair_file(a_, "MOSPACE"), "MOSPACE: moved the 2 bytes after the last whole record to " +
                                            (root_ / "a" / "MOSPACE.TAIL").string() +
                                            "; the data part holds 1 record, its index part is rebuilt");
  EXPECT_EQ(read_file(root_ / "a" / "MOSPACE.DAT"), before.substr(0, 27));
  EXPECT_EQ(read_file(root_ / "a" / "MOSPACE.TAIL"), "olderHP");
  EXPECT_EQ(repair_file(a_, "MOSPACE"), "MOSPACE: the data part is whole records (1 record); nothing to repair");
  // HP is free to import: the two bytes of the tail were never a record and left no key in the
  // index.
  EXPECT_EQ(import_csv_text(a_, "MOSPACE", "space_code\nHP\n"), 1);
  std::ostringstream check;
  EXPECT_TRUE(check_data_file(a_, "MOSPACE", check)) << check.str();

  // The zero bytes are built by length because a string literal would be cut at the first of them.
  // The two cells fill 2 + 25 = 27 bytes, a whole record, which could not be told from the slot of
  // a deleted one.
  std::string zeros = "space_code,space_description\n" + std::string(2, '\0') + "," + std::string(25, '\0') + "\n";
  try {
    import_csv_text(b_, "MOSPACE", zeros);
    ADD_FAILURE() << "imported";
  } catch (const DataToolError& e) {
    EXPECT_NE(std::string(e.what()).find("line 2: a record of zero bytes only"), std::string::npos) << e.what();
  }
}

TEST_F(DataToolTest, TheCommandLineRunsTheVerbsAndReportsByExitStatus) {
  fs::path csv = root_ / "spaces.csv";
  std::ofstream(csv) << "space_code,space_description\nFP,Full page\n";
  // The arguments are taken by value, so argv points into strings that can be written to and that
  // live until the command returns.
  auto run = [](std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return run_data_command(static_cast<int>(argv.size()), argv.data());
  };
  std::string dir = root_ / "a";
  EXPECT_EQ(run({"data", "create", "MOSPACE", "--data", dir}), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run({"data", "import", "MOSPACE", "--data", dir, "--csv", csv.string()}), 0);
  // The report goes to standard error, leaving standard output free for data. The directory was
  // given without a '/', and the message shows it with one.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "MOSPACE: 1 record imported into " + dir + "/\n");
  EXPECT_EQ(run({"data", "check", "MOSPACE", "--data", dir}), 0);
  fs::path out = root_ / "out.csv";
  EXPECT_EQ(run({"data", "export", "MOSPACE", "--data", dir, "--csv", out.string()}), 0);
  EXPECT_EQ(read_file(out), "space_code,space_description\nFP,Full page\n");
  // Status 1 means the command ran and the data was refused; status 2, below, means it could not
  // do its work or did not know the verb.
  EXPECT_EQ(run({"data", "import", "MOSPACE", "--data", dir, "--csv", csv.string()}), 1);  // duplicate key
  EXPECT_EQ(run({"data", "check", "ADVENDOR", "--data", dir}), 2);  // no such file: could not check
  EXPECT_EQ(run({"data", "check", "MOSPACE", "--data", (root_ / "nonexistent").string()}), 2);
  EXPECT_EQ(run({"data", "frobnicate", "MOSPACE"}), 2);
  // The '?' in a file name stands for the station suffix, so MOICA? with station 007 is
  // MOICA007.DAT.
  EXPECT_EQ(run({"data", "create", "MOICA?", "--data", dir, "--station", "007"}), 0);
  EXPECT_TRUE(fs::exists(root_ / "a" / "MOICA007.DAT"));

  // Without --data the configuration's data directory and station are taken,
  // wherever the command runs.
  const fs::path config = root_ / "orbix.json";
  // Names the same directory and the station 007, so the checks below find the MOSPACE and
  // MOICA007 files made above. The environment variable that points here holds for the whole
  // process and is cleared afterwards, so that later tests do not pick it up.
  std::ofstream(config) << R"({"data_directory": ")" << dir << R"(", "station_suffix": "007"})";
  ::setenv("ORBIX_CONFIG", config.c_str(), 1);
  EXPECT_EQ(run({"data", "check", "MOSPACE"}), 0);
  EXPECT_EQ(run({"data", "check", "MOICA?"}), 0);
  ::unsetenv("ORBIX_CONFIG");
}

}  // namespace
}  // namespace orbix::cli
