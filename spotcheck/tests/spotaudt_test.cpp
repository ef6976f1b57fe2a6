// SPOTAUDT end to end through `orbix run`: the rules in their order on a
// table of spot records, the repaired spot file byte for byte, the bad-record
// report (golden files beside this test) with its page rule and counts, the
// screen summary, Esc on the confirmation and during the run, a printer error
// retried, 32,772 records, a partial last record, a missing spot file, the
// listing after the re-index and the entry from the menu.
//
// The fixture data set
//
//   file      what it holds
//   --------  ---------------------------------------------------------------
//   MOBCTEXT  contracts 10001, 10002 and "1000 " (a blank fifth character)
//   CLIENT    C001, C002
//   MBTYPE    C001 RADIO, C002 PRINT
//   APVENDOR  V001, V002
//   MOSPOT    written as a plain data part by each test (spot() below)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/golden.h"

namespace {

namespace tk = orbix::testkit;

// The spot file has no separators, so a record is found by its offset alone: record n starts at
// byte (n - 1) * 588. Each record built here must be exactly this long, or the ones after it
// shift.
constexpr size_t spot_length = 588;

// The order of the entries matters: tests that run with fewer files pick them by index, [0] for
// MOBCTEXT alone, and [0], [1] and [3] to leave MBTYPE out.
const std::vector<tk::CsvFixture> lookup_files = {
    {"MOBCTEXT", "", "contract_number\n10001\n10002\n1000\n"},
    {"CLIENT", "", "client_code,client_name\nC001,Alpha Foods\nC002,Beta Motors\n"},
    {"MBTYPE", "", "client_code,media_type,media_type_name\nC001,RADIO,Radio\nC002,PRINT,Print\n"},
    {"APVENDOR", "", "vendor_code,vendor_name\nV001,First Vendor\nV002,Second Vendor\n"},
};

// A spot record: the four fields the rules read, then `text` and fill.
std::string spot(const std::string& contract, const std::string& client, const std::string& media,
                 const std::string& vendor, const std::string& text = "") {
  // Pads with blanks or cuts to exactly n characters, so that a short value cannot move the fields
  // after it: "1000" becomes "1000 " and "TV" gets ten blanks.
  auto fit = [](std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
  };
  // Counted from 1, the contract is at 1-5, the twelve fixed digits at 6-17, the client at 18-21,
  // the media type at 22-33, the vendor at 34-37, and `text` starts at 38.
  std::string r = fit(contract, 5) + "010126033126" + fit(client, 4) + fit(media, 12) + fit(vendor, 4) + text;
  // The fill is a printable character on purpose: a zero byte or other unprintable code anywhere
  // in the record would get it removed before its fields matter.
  r.resize(spot_length, '.');
  return r;
}

// `position` counts from 1 and must lie within the record, as there is no range check. The record
// is taken by value, so the caller's copy keeps its byte. Position 300 falls in the fill, far past
// the last field at 37.
std::string with_byte(std::string r, size_t position, char byte) {
  r[position - 1] = byte;
  return r;
}

// The rules table, in file order; `good_all` / `good_contract`: kept when all
// fields / only the contract number are verified.
struct SpotCase {
  std::string why;
  std::string record;
  bool good_all;
  // Verifying the contract alone is the weaker check, so a row with `good_all` true must have this
  // true as well.
  bool good_contract;
};

// The counts expected below come from these twelve rows: three are unprintable (zero bytes, code
// 127, code 200), two have a bad contract, and the other seven pass the contract check, two of
// them passing all fields. A new row changes those numbers and the golden reports. The first three
// rows must also stay one good and two unprintable for the test that stops the run after three
// records.
std::vector<SpotCase> rule_cases() {
  return {
      {"good", spot("10001", "C001", "RADIO", "V001", "first good line"), true, true},
      {"all zero bytes", std::string(spot_length, '\0'), false, false},
      {"code 127 in a field no rule reads", with_byte(spot("10001", "C001", "RADIO", "V001"), 300, '\x7f'), false, false},
      {"code 200 in the last byte", with_byte(spot("10001", "C001", "RADIO", "V001"), 588, '\xc8'), false, false},
      {"blank fifth contract character, on file", spot("1000", "C001", "RADIO", "V001"), false, false},
      {"contract and client both missing", spot("99999", "ZZZZ", "RADIO", "V001"), false, false},
      {"lower-case client", spot("10001", "c001", "RADIO", "V001"), false, true},
      {"client with code 123", spot("10001", "C{01", "RADIO", "V001"), false, true},
      {"client not on file", spot("10002", "ZZZZ", "PRINT", "V002"), false, true},
      {"media type not on file", spot("10001", "C001", "TV", "V001"), false, true},
      {"vendor not on file", spot("10002", "C002", "PRINT", "NONE"), false, true},
      {"good", spot("10002", "C002", "PRINT", "V002", "second good line"), true, true},
  };
}

// Keeps the table's order, so the expected repaired file can be made by appending the good rows in
// that same order.
std::string joined(const std::vector<SpotCase>& cases) {
  std::string s;
  for (const SpotCase& c : cases) s += c.record;
  return s;
}

// The key script of a run: the two choices, Enter on the confirmation, the
// key after "Check your printer", the summary key (without the report), the
// final key.
std::string run_keys(int first, int second, bool summary_key) {
  // `first` is the report choice (1 prints the bad records, 2 does not) and `second` the fields to
  // verify (1 all, 2 the contract only). For example, (2, 1, true) gives
  // "2<Enter>1<Enter><wait><Enter><wait>x<wait>x<wait>x".
  std::string keys = std::to_string(first) + "<Enter>" + std::to_string(second) + "<Enter><wait><Enter><wait>x";
  if (summary_key) keys += "<wait>x";
  return keys + "<wait>x";
}

// The base from which the tests start; they change the returned spec (files, csv, keys, config,
// env, entry code) before running it. The spot file is the first entry of `files`, and further
// files are appended after it.
tk::RunSpec spotaudt(const std::string& spot_file, const std::string& keys) {
  tk::RunSpec spec;
  spec.program = "SPOTAUDT";
  spec.keys = keys;
  spec.csv = lookup_files;
  spec.files = {{"MOSPOT.DAT", spot_file, ""}};
  spec.timeout_seconds = 120;
  return spec;
}

std::string golden(const std::string& name) { return "spotcheck/tests/golden/" + name; }

// With no snapshot logged this gives 25 empty lines, so that a test indexing a fixed row fails on
// the text instead of reading past the end. The index counts from 0: screen[5] is the row that
// screen_shows() calls 6.
std::vector<std::string> last_screen(const tk::GoldenRun& run) {
  std::vector<tk::Snapshot> shots = tk::snapshots(run.screens);
  return shots.empty() ? std::vector<std::string>(25) : shots.back().lines;
}

// With a start position of 0, rfind can match only at the very beginning, which makes it a prefix
// test that does not search the rest of the line.
bool starts(const std::string& line, const std::string& text) { return line.rfind(text, 0) == 0; }

// The screen of the first snapshot whose row `row` (1-based) starts with `text`.
bool screen_shows(const tk::GoldenRun& run, int row, const std::string& text) {
  for (const tk::Snapshot& s : tk::snapshots(run.screens)) {
    // The size is tested first because a snapshot may have fewer rows than asked for. One matching
    // snapshot is enough, so this proves that the text was shown at some time, not when or for how
    // long.
    if (s.lines.size() >= static_cast<size_t>(row) && s.lines[static_cast<size_t>(row - 1)].rfind(text, 0) == 0)
      return true;
  }
  return false;
}

// What each completed run must leave behind, whatever its options: control handed to the re-index,
// the context set so that SPOTAUDT is entered again with AUTO, and no leftovers. The checks are
// EXPECTs, so one failure does not hide the others.
void expect_completed_and_reindex(const tk::GoldenRun& run) {
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, "KELREIDX");
  EXPECT_EQ(run.context.entry_code, "AUTO");
  EXPECT_EQ(run.context.return_program, "SPOTAUDT");
  EXPECT_EQ(run.context.report_program, "SPOTAUDT");
  // The parameter file's extension is the station's suffix; for suffix 001 the name is
  // SPOTAUDT.001.
  EXPECT_EQ(run.context.reindex_parameter_file, "SPOTAUDT." + run.station_suffix);
  EXPECT_EQ(run.file("SPOTAUDT." + run.station_suffix), "MOSPOT\r\n");
  // No index part may stand beside the repaired file, because removing records moves the ones
  // after them. MONSPOT.DAT, where the good records are collected during the run, must be gone
  // too.
  EXPECT_FALSE(run.has_file("MOSPOT.IDX"));
  EXPECT_FALSE(run.has_file("MOSPOT.IDX-lock"));
  EXPECT_FALSE(run.has_file("MONSPOT.DAT"));
  const std::vector<std::string> screen = last_screen(run);
  EXPECT_TRUE(starts(screen[5], "File verification successfully completed.")) << screen[5];
  EXPECT_TRUE(starts(screen[19], "Press any key to reindex the Media Ordering Spot file.")) << screen[19];
}

TEST(Spotaudt, AllFieldsWithReportKeepsTheGoodRecordsAndPrintsEachBadOneWithItsFirstReason) {
  const std::vector<SpotCase> cases = rule_cases();
  // With the report chosen there is no summary screen to answer, hence no summary key. An extra
  // key here would be taken by a later prompt.
  tk::GoldenRun run = tk::run_program(spotaudt(joined(cases), run_keys(1, 1, false)));
  expect_completed_and_reindex(run);
  std::string kept;
  for (const SpotCase& c : cases)
    if (c.good_all) kept += c.record;
  EXPECT_EQ(run.file("MOSPOT.DAT"), kept);
  EXPECT_GOLDEN(run.printer, golden("rules_all_fields.prn"));
  const std::vector<std::string> screen = last_screen(run);
  // Two matches the rows that pass all fields: the first and the last of the table.
  EXPECT_TRUE(starts(screen[11], "    Kept in the spot file               2")) << screen[11];
  EXPECT_TRUE(starts(screen[15], "    The bad records are listed in the printed report.")) << screen[15];
}

TEST(Spotaudt, ContractOnlyWithoutReportShowsTheCountsOnTheScreen) {
  const std::vector<SpotCase> cases = rule_cases();
  // F10 after the first record suspends the run: the screen of the run is
  // seen while it waits.
  tk::GoldenRun run = tk::run_program(
      spotaudt(joined(cases), "2<Enter>2<Enter><wait><Enter><wait>x<F10><wait><F10><wait>x<wait>x"));
  expect_completed_and_reindex(run);
  std::string kept;
  for (const SpotCase& c : cases)
    if (c.good_contract) kept += c.record;
  EXPECT_EQ(run.file("MOSPOT.DAT"), kept);
  // Without the report nothing at all may reach the printer, not even control codes.
  EXPECT_EQ(run.printer, "");
  EXPECT_TRUE(screen_shows(run, 6, "Checking the Media Ordering Spot file for invalid records."));
  EXPECT_TRUE(screen_shows(run, 12, std::string(19, ' ') + " There are  12  records to process. ")) << run.screens;
  EXPECT_TRUE(screen_shows(run, 14, std::string(19, ' ') + " Checking record #   1   ")) << run.screens;
  EXPECT_TRUE(screen_shows(run, 25, "Press <F10> to continue processing."));
  // The three are the zero-byte record, code 127 and code 200. They are counted apart from the two
  // invalid ones below, whose contracts are "1000 " and 99999.
  EXPECT_TRUE(screen_shows(run, 6, " ***  3 Blank or unprintable records were removed. ***")) << run.screens;
  EXPECT_TRUE(screen_shows(run, 8, " *****  2 Invalid records were removed. ***** "));
  EXPECT_TRUE(screen_shows(run, 20, " Press any key to continue. "));
  // The final screen keeps the counts in sight while it asks for the re-index.
  const std::vector<std::string> screen = last_screen(run);
  // The compared length is that of the expected text: a two-digit count ends at column 42, a
  // one-digit count at column 41. The three lower counts add up to the first: 7 + 3 + 2 = 12.
  EXPECT_EQ(screen[10].substr(0, 42), "    Records checked                     12");
  EXPECT_EQ(screen[11].substr(0, 41), "    Kept in the spot file               7");
  EXPECT_EQ(screen[12].substr(0, 41), "    Removed, blank or unprintable       3");
  EXPECT_EQ(screen[13].substr(0, 41), "    Removed, invalid                    2");
  // The row must be blank here; it is the one that tells of the printed report when there is one.
  EXPECT_EQ(screen[15].find_first_not_of(' '), std::string::npos) << "no report was printed: " << screen[15];
}

TEST(Spotaudt, ContractOnlyOpensNoClientMediaTypeOrVendorFile) {
  // Only MOBCTEXT is there: opening any of the other three would fail.
  tk::RunSpec spec = spotaudt(spot("10001", "ZZZZ", "TV", "NONE"), run_keys(2, 2, true));
  spec.csv = {lookup_files[0]};
  tk::GoldenRun run = tk::run_program(spec);
  expect_completed_and_reindex(run);
  // None of the client, media type and vendor codes is in the fixture, yet the record must come
  // through unchanged.
  EXPECT_EQ(run.file("MOSPOT.DAT"), spot("10001", "ZZZZ", "TV", "NONE"));
}

TEST(Spotaudt, WithoutAMediaTypeFileTheMediaTypeRulePasses) {
  // TV is not in MBTYPE for C001, so with the file configured this same record would be removed,
  // as the rules table shows.
  tk::RunSpec spec = spotaudt(spot("10001", "C001", "TV", "V001"), run_keys(2, 1, true));
  spec.config["media_type_file"] = false;
  // Such an installation has no MBTYPE at all: it is neither opened nor read.
  spec.csv = {lookup_files[0], lookup_files[1], lookup_files[3]};
  tk::GoldenRun run = tk::run_program(spec);
  expect_completed_and_reindex(run);
  EXPECT_EQ(run.file("MOSPOT.DAT"), spot("10001", "C001", "TV", "V001"));
}

TEST(Spotaudt, FiftySeventhFieldLineStartsANewPageAndUnprintableLinesTakeNoPageCheck) {
  std::string file;
  for (int i = 1; i <= 130; ++i) {
    // Page 1 is full after record 56 and record 57 opens page 2; page 2 is
    // full after record 112, and the unprintable record 113 is printed there
    // all the same.
    const bool unprintable = i % 20 == 0 || i == 113;
    // A letter and four digits fill the five contract characters exactly, from A1001 to A1130.
    // None of them is on file, so each printable record is reported as invalid.
    std::string contract(1, 'A');  // appended: g++ 12 warns falsely on literal + string at -O3
    contract += std::to_string(1000 + i);
    file += unprintable ? std::string(spot_length, '\0') : spot(contract, "C001", "RADIO", "V001");
  }
  // One good record after the 130 bad ones shows that the copy still works once the report has
  // turned its page.
  file += spot("10001", "C001", "RADIO", "V001");
  tk::GoldenRun run = tk::run_program(spotaudt(file, run_keys(1, 2, false)));
  expect_completed_and_reindex(run);
  EXPECT_EQ(run.file("MOSPOT.DAT"), spot("10001", "C001", "RADIO", "V001"));
  EXPECT_GOLDEN(run.printer, golden("page_break.prn"));
}

TEST(Spotaudt, EmptySpotFileIsCheckedWithoutAReadAndStaysEmpty) {
  tk::GoldenRun run =
      tk::run_program(spotaudt("", "2<Enter>1<Enter><wait><Enter><wait>x<wait>x<wait>x"));
  expect_completed_and_reindex(run);
  // Presence is checked apart from the content: an empty spot file must remain a file, whereas a
  // run without one must not make it.
  EXPECT_TRUE(run.has_file("MOSPOT.DAT"));
  EXPECT_EQ(run.file("MOSPOT.DAT"), "");
  EXPECT_TRUE(screen_shows(run, 6, " ***  0 Blank or unprintable records were removed. ***"));
  EXPECT_TRUE(screen_shows(run, 8, " *****  0 Invalid records were removed. ***** "));
}

// The report is chosen here, so the empty printer output also shows that nothing is printed before
// the confirmation is accepted.
TEST(Spotaudt, EscOnTheConfirmationReturnsToTheMenuAndTouchesNothing) {
  const std::string file = joined(rule_cases());
  tk::GoldenRun run = tk::run_program(spotaudt(file, "1<Enter>1<Enter><wait><Esc>"));
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, "ORBMENU");
  EXPECT_EQ(run.context.return_program, "ORBMENU");
  EXPECT_EQ(run.file("MOSPOT.DAT"), file);
  EXPECT_FALSE(run.has_file("MONSPOT.DAT"));
  EXPECT_EQ(run.printer, "");
}

TEST(Spotaudt, EscOnEitherOptionScreenReturnsToTheMenuAndEachScreenSaysSo) {
  const std::string file = joined(rule_cases());
  // Esc is tried at the first question, after a choice was typed but not yet entered, and at the
  // second question.
  for (const char* keys : {"<wait><Esc>", "1<Esc>", "2<Enter><wait><Esc>"}) {
    tk::GoldenRun run = tk::run_program(spotaudt(file, keys));
    EXPECT_EQ(run.exit_status, 0) << keys << "\n" << run.summary();
    EXPECT_EQ(run.next_program, "ORBMENU") << keys;
    EXPECT_EQ(run.file("MOSPOT.DAT"), file) << keys;
    EXPECT_FALSE(run.has_file("MONSPOT.DAT")) << keys;
    EXPECT_TRUE(screen_shows(run, 20, "           Press <Esc> to return to the menu; nothing is changed."))
        << keys << "\n" << run.screens;
  }
}

// Keys are polled after each record. The script's two idle polls pass after records 1 and 2, and
// Esc is met after record 3, which gives "3 of 12" on the screen. The spot file is replaced only
// at the end of a run, so stopping earlier leaves it alone, while the unfinished MONSPOT.DAT stays
// behind.
TEST(Spotaudt, EscDuringTheRunAbortsItAndLeavesTheSpotFileAndItsIndex) {
  const std::vector<SpotCase> cases = rule_cases();
  // An index part stands beside the data part; neither may change.
  tk::RunSpec spec = spotaudt(joined(cases), "1<Enter>1<Enter><wait><Enter><wait>x<idle*2><Esc><wait>x");
  spec.files.push_back({"MOSPOT.IDX", "index bytes as they were", ""});
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, "ORBMENU");
  EXPECT_EQ(run.file("MOSPOT.DAT"), joined(cases));
  EXPECT_EQ(run.file("MOSPOT.IDX"), "index bytes as they were");
  EXPECT_EQ(run.file("MONSPOT.DAT"), cases[0].record);  // the good records of the three read
  EXPECT_FALSE(run.has_file("SPOTAUDT." + run.station_suffix));
  const std::vector<std::string> screen = last_screen(run);
  EXPECT_TRUE(starts(screen[5], "File verification aborted."));
  EXPECT_TRUE(starts(screen[19], "Press any key to return to the Orbix menu."));
  EXPECT_TRUE(starts(screen[10], "    Records checked before the stop     3 of 12")) << screen[10];
  EXPECT_TRUE(starts(screen[11], "    The spot file was not changed.")) << screen[11];
  // The report stops without its closing lines and eject; normal print last.
  EXPECT_GOLDEN(run.printer, golden("aborted.prn"));
}

TEST(Spotaudt, PrinterErrorRetriedWithEnterPrintsTheReportWhole) {
  const std::vector<SpotCase> cases = rule_cases();
  // The script has one more <wait><Enter> than a plain report run; it answers the printer error.
  tk::RunSpec spec = spotaudt(joined(cases), "1<Enter>1<Enter><wait><Enter><wait>x<wait><Enter><wait>x");
  spec.env = {{"ORBIX_LPT1_FAULTS", "9:27"}};
  tk::GoldenRun run = tk::run_program(spec);
  expect_completed_and_reindex(run);
  // This is the same golden file as in the undisturbed run, so the retry may neither lose nor
  // repeat a byte of the report.
  EXPECT_GOLDEN(run.printer, golden("rules_all_fields.prn"));
}

TEST(Spotaudt, MoreRecordsThanA16BitCounterHoldsAreAllCopied) {
  std::string file;
  const std::string good = spot("10001", "C001", "RADIO", "V001");
  // A signed 16-bit counter ends at 32,767, so these records go five past it. The unprintable
  // record added after them proves that checking goes on beyond the limit: 32,773 checked, 32,772
  // kept.
  for (int i = 0; i < 32772; ++i) file += good;
  file += std::string(spot_length, '\0');
  tk::GoldenRun run =
      tk::run_program(spotaudt(file, "2<Enter>2<Enter><wait><Enter><wait>x<F10><wait><F10><wait>x<wait>x"));
  expect_completed_and_reindex(run);
  EXPECT_TRUE(starts(last_screen(run)[10], "    Records checked                     32773"));
  EXPECT_TRUE(starts(last_screen(run)[11], "    Kept in the spot file               32772"));
  EXPECT_EQ(run.file("MOSPOT.DAT"), file.substr(0, file.size() - spot_length));
  EXPECT_TRUE(screen_shows(run, 12, std::string(19, ' ') + " There are  32773  records to process. "));
  EXPECT_TRUE(screen_shows(run, 6, " ***  1 Blank or unprintable records were removed. ***"));
  EXPECT_TRUE(screen_shows(run, 8, " *****  0 Invalid records were removed. ***** "));
}

TEST(Spotaudt, PartialLastRecordIsKeptInTheTailFileAndSaidOnTheFinalScreen) {
  const std::string good = spot("10001", "C001", "RADIO", "V001");
  // The file is 3 * 588 + 100 = 1,864 bytes long, which makes three whole records and a remainder
  // of 100. The remainder is not counted as a record.
  const std::string tail(100, 'T');
  tk::RunSpec spec =
      spotaudt(good + good + good + tail, "2<Enter>2<Enter><wait><Enter><wait>x<F10><wait><F10><wait>x<wait>x");
  spec.files.push_back({"MOSPOT.TAIL", "earlier tail", ""});
  tk::GoldenRun run = tk::run_program(spec);
  expect_completed_and_reindex(run);
  EXPECT_TRUE(screen_shows(run, 12, std::string(19, ' ') + " There are  3  records to process. "));
  EXPECT_EQ(run.file("MOSPOT.DAT"), good + good + good);
  // The new tail is appended: bytes saved by an earlier run must not be overwritten.
  EXPECT_EQ(run.file("MOSPOT.TAIL"), "earlier tail" + tail);
  EXPECT_TRUE(starts(last_screen(run)[7], "The last 100 bytes of the spot file were not a whole record."));
}

TEST(Spotaudt, MissingSpotFileIsSaidAndNothingIsMade) {
  tk::RunSpec spec = spotaudt("", run_keys(2, 2, false));
  // Takes away MOSPOT.DAT itself, where an empty text would still have made an empty file. The
  // lookup files in `csv` stay.
  spec.files.clear();
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, "ORBMENU");
  EXPECT_FALSE(run.has_file("MOSPOT.DAT"));
  EXPECT_FALSE(run.has_file("MONSPOT.DAT"));
  EXPECT_TRUE(screen_shows(run, 6, "There is no Media Ordering Spot file"));
}

TEST(Spotaudt, WrongChoicesRingTheBellAndWaitAtTheSamePlace) {
  tk::GoldenRun run = tk::run_program(spotaudt(spot("10001", "C001", "RADIO", "V001"),
                                               "3<Enter>a<Enter><Enter>2<Enter>9<Enter>1<Enter><wait><Esc>"));
  EXPECT_EQ(run.next_program, "ORBMENU") << run.summary();
  size_t bells = 0;
  // Each bool adds 0 or 1. Four entries are wrong: "3", "a" and a bare Enter at the first
  // question, and "9" at the second. The valid choice typed next is taken each time, so the
  // question did not move on.
  for (const tk::Snapshot& s : tk::snapshots(run.screens)) bells += s.event.find("bell") != std::string::npos;
  EXPECT_EQ(bells, 4u);
  // The confirmation names the options chosen: 2 (no report) and 1 (all fields).
  EXPECT_TRUE(screen_shows(run, 11, "           Remove bad records but don't print out bad records."));
  EXPECT_TRUE(screen_shows(run, 13, "           Verify all fields."));
}

TEST(Spotaudt, ListingAfterTheReindexPrintsFiftyLinesAPageInKeyOrder) {
  std::string file;
  // 37 and 120 have no common factor, so each contract from 20000 to 20119 appears once but out of
  // order: 20000, 20037, 20074, 20111, 20028 and so on. A listing in file order would therefore
  // not match the golden file, and 120 lines at fifty a page need a third page.
  for (int i = 0; i < 120; ++i) file += spot(std::to_string(20000 + (i * 37) % 120), "C001", "RADIO", "V001");
  tk::RunSpec spec = spotaudt(file, "x<Enter>y<Enter>");
  // AUTO is the entry code that a completed run leaves for the return from the re-index, so the
  // program starts with the listing question and skips the verification.
  spec.entry_code = "AUTO";
  spec.files.push_back({"SPOTAUDT.001", "MOSPOT\r\n", ""});
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, "ORBMENU");
  // The parameter file has served the re-index by now and must be removed on return.
  EXPECT_FALSE(run.has_file("SPOTAUDT.001"));
  EXPECT_GOLDEN(run.printer, golden("listing.prn"));
}

TEST(Spotaudt, EscRightAfterTheFirstListingRecordPrintsOnlyTheHeading) {
  tk::RunSpec spec = spotaudt(spot("10001", "C001", "RADIO", "V001") + spot("10002", "C002", "PRINT", "V002"),
                              "n<Enter>");
  spec.entry_code = "AUTO";
  // "n" is "N": no listing.
  tk::GoldenRun no = tk::run_program(spec);
  EXPECT_EQ(no.next_program, "ORBMENU") << no.summary();
  EXPECT_EQ(no.printer, "");
  // Esc is a "no" too, and the question says so.
  spec.keys = "<wait><Esc>";
  tk::GoldenRun esc = tk::run_program(spec);
  EXPECT_EQ(esc.next_program, "ORBMENU") << esc.summary();
  EXPECT_EQ(esc.printer, "");
  EXPECT_TRUE(screen_shows(esc, 20, "           Press <Esc> for no: back to the menu.")) << esc.screens;

  // Esc is polled after the first record is read but before its line is printed, so contract 10001
  // must not appear.
  spec.keys = "Y<Enter><Esc>";
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.next_program, "ORBMENU") << run.summary();
  EXPECT_EQ(run.printer.find("10001"), std::string::npos);
  const std::string end = "  ------      -------  ------------  --------\r\n\x0c\x1b\x12";
  // This has to be an ASSERT: with a shorter output the subtraction below would wrap round and
  // substr would throw.
  ASSERT_GE(run.printer.size(), end.size());
  EXPECT_EQ(run.printer.substr(run.printer.size() - end.size()), end);
}

TEST(Spotaudt, ListingOfAnEmptySpotFilePollsTheKeysAfterTheFirstRead) {
  // The first read finds nothing; F10 typed then still suspends the listing.
  tk::RunSpec spec = spotaudt("", "Y<Enter><F10><wait><F10>");
  spec.entry_code = "AUTO";
  tk::GoldenRun run = tk::run_program(spec);
  // The first F10 suspends and the second resumes; the listing then ends like the one stopped by
  // Esc, with the heading and the page eject.
  EXPECT_EQ(run.next_program, "ORBMENU") << run.summary();
  EXPECT_TRUE(screen_shows(run, 25, "Press <F10> to continue processing.")) << run.screens;
  const std::string end = "  ------      -------  ------------  --------\r\n\x0c\x1b\x12";
  ASSERT_GE(run.printer.size(), end.size());
  EXPECT_EQ(run.printer.substr(run.printer.size() - end.size()), end);
}

TEST(Spotaudt, ShortSystemOptionsArePaddedBeforePositions300And301AreSet) {
  // The configuration always makes 301 characters; a context from elsewhere
  // may hold only 159.
  tk::RunSpec spec = spotaudt(spot("10001", "C001", "RADIO", "V001"), "1<Enter>1<Enter><wait><Esc>");
  // This run serves only to make a data directory and a valid context; Esc at the confirmation
  // leaves the files as they are.
  tk::GoldenRun setup = tk::run_program(spec);
  orbix::platform::SharedContext ctx = setup.context;
  ctx.entry_code = "MENU";
  ctx.system_options.resize(159);
  const std::string context = setup.root + "/short-context.json";
  orbix::platform::save_context(context, ctx);
  // The program is started directly on the edited context. The key script is empty because entry
  // from the menu asks nothing before it hands on.
  std::string command = "ORBIX_CONTEXT=" + context + " ORBIX_CONSOLE=script ORBIX_KEYS= ORBIX_CHAIN_STOP='*' " +
                        std::string(ORBIX_BIN_DIR) + "/spotaudt 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ctx = orbix::platform::load_context(context);
  EXPECT_EQ(ctx.system_options.size(), 301u);
  // The 159 characters are followed by 140 blanks, which fill positions 160 to 299. The two option
  // bytes then land on 300 and 301, making 301 in all.
  EXPECT_EQ(ctx.system_options.substr(159, 140), std::string(140, ' '));
  EXPECT_EQ(ctx.system_options.substr(299), "\x02\x04");
  EXPECT_EQ(ctx.entry_code, "1");
}

TEST(Spotaudt, EntryFromTheMenuSetsTheOptionsForKelroptsAndHandsOn) {
  tk::RunSpec spec = spotaudt(spot("10001", "C001", "RADIO", "V001"), "");
  spec.entry_code = "MENU";
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, "KELROPTS");
  EXPECT_EQ(run.context.entry_code, "1");
  EXPECT_EQ(run.context.return_program, "SPOTAUDT");
  EXPECT_EQ(run.context.report_program, "SPOTAUDT");
  // Stops the test before the two index reads below, which would otherwise run past a short
  // string. Indexes 299 and 300 are positions 300 and 301.
  ASSERT_GE(run.context.system_options.size(), 301u);
  EXPECT_EQ(run.context.system_options[299], '\x02');
  EXPECT_EQ(run.context.system_options[300], '\x04');
}

}  // namespace
