// HOLDSLIP end to end: space reservation orders printed from the fixture
// data set (reservations/tests/fixtures, one CSV per file) through `orbix
// run`, the printer bytes and MOPRTEXT afterwards compared with the golden
// files beside this test; and the numbering, banner and write-back rules on
// their own.
//
// The fixture data set (PRS: page length P = 50, "To:" on line 9, column
// headings from line 22, footer on line 52)
//
//   MOPRTEXT (key 1 order)  printed  letter  what it shows
//   ----------------------  -------  ------  ------------------------------------------
//   C001 V200 ----  00005   N        -       no publication: the vendor's address,
//                                            address 1 blank; budget without end;
//                                            remarks 1 and 3; two insertions
//   C001 V100 P002  00007   -        -       no insertions of its own (totals of zero),
//                                            though an insertion of P003 (no order
//                                            text) with SR# 00007 follows in MOINSERT;
//                                            no address but an attention; no budget
//   C002 V100 P001  00007   N        -       five insertions: a page break
//   C001 V100 P001  00021   Y        -       for SR# given, revise Y: -A
//   C001 V100 P001  00022   Y        B       six remark lines; revise N: -B, banner -A
//   C001 V100 P001  00023   Y        A       revise N: banner with the plain SR#
//   C001 V100 P001  00024   Y        Z       revise Y: refused
//
// Both publications are sold in standard units, which a space reservation
// never prints.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "frame/file_access.h"
#include "frame/layouts.h"
#include "cli/csv.h"
#include "cli/data_tool.h"
#include "testkit/golden.h"
#include "testkit/stations.h"
#include "testkit/support.h"
#include "reservations/holdslip.h"
#include "reservations/holdslip_document.h"

namespace {

namespace fs = std::filesystem;
namespace tk = orbix::testkit;
namespace r = orbix::reservations;
using orbix::FileAccess;
using orbix::Record;
namespace moprtext = orbix::moprtext;

const std::vector<std::string> fixture_files = {"MOPARAMS", "ADVENDOR", "MOPUBL",  "CLIENT",  "MOCAMP",
                                                "MOPROD",   "MOSPACE",  "MOCOLORS", "MOINSERT", "MOPRTEXT"};

// The fixture data set; `moprtext_csv`, when given, replaces MOPRTEXT (the
// order texts as an earlier run left them).
tk::RunSpec holdslip(const std::string& selection, const std::string& moprtext_csv = "") {
  tk::RunSpec spec;
  spec.program = "HOLDSLIP";
  spec.selection = selection;
  spec.keys = "<wait><Enter>";  // the final "press any key"
  for (const std::string& name : fixture_files) {
    if (name == "MOPRTEXT" && !moprtext_csv.empty()) {
      spec.csv.push_back({name, "", moprtext_csv});
    } else {
      spec.csv.push_back({name, "reservations/tests/fixtures/" + name + ".csv", ""});
    }
  }
  return spec;
}

std::string golden(const std::string& name) { return "reservations/tests/golden/" + name; }

void expect_clean_run(const tk::GoldenRun& run) {
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.context.entry_code, "2");
  EXPECT_EQ(run.context.program_title, "Print Space Reservation Orders");
}

// The last screen of the run (the one waiting for the final key).
std::vector<std::string> last_screen(const tk::GoldenRun& run) {
  const std::vector<tk::Snapshot> shots = tk::snapshots(run.screens);
  return shots.empty() ? std::vector<std::string>{} : shots.back().lines;
}

TEST(Holdslip, BlankSrPrintsEveryUnprintedReservationInSrOrderAndMarksThem) {
  tk::RunSpec spec = holdslip("      ");
  tk::GoldenRun run = tk::run_program(spec);
  expect_clean_run(run);
  // 00005 (vendor's address, budget without end), 00007 of C001 (no
  // insertions: zero totals, not C002's insertions), 00007 of C002 (page
  // break); none of the printed ones.
  EXPECT_GOLDEN(run.printer, golden("unprinted.prn"));
  EXPECT_GOLDEN(run.export_csv("MOPRTEXT"), golden("unprinted_MOPRTEXT.csv"));
  EXPECT_EQ(run.next_program, "ORBMENU");
  EXPECT_EQ(run.context.selection, "");
  EXPECT_EQ(run.context.return_program, "ORBMENU");
  const std::vector<std::string> screen = last_screen(run);
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_EQ(screen[20], "       7        3       4            7         14,910.34           16,670.99    ");
  EXPECT_EQ(screen[24].substr(0, r::complete_message.size()), r::complete_message);

  // A second run finds nothing left to print.
  tk::GoldenRun again = tk::run_program(holdslip("      ", run.export_csv("MOPRTEXT")));
  expect_clean_run(again);
  EXPECT_EQ(again.printer, "");
  EXPECT_EQ(again.export_csv("MOPRTEXT"), run.export_csv("MOPRTEXT"));
}

// SR# given: that reservation printed again whatever its flag, then the stop;
// back to the options with the byte 255 in front of the selection.
TEST(Holdslip, GivenSrPrintsThatReservationWithItsRevisionLetterAndBanner) {
  struct Case {
    std::string selection;
    std::string golden;  // printer and MOPRTEXT golden files
  };
  const Case cases[] = {
      {"00021Y", "sr21_revise"},  // letter blank: -A, banner #21, letter A stored
      {"00022N", "sr22_reprint"},  // letter B: -B, banner #22-A, stays B; six remarks
      {"00023 ", "sr23_reprint"},  // letter A: -A, banner #23
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    tk::GoldenRun run = tk::run_program(holdslip(c.selection));
    expect_clean_run(run);
    EXPECT_GOLDEN(run.printer, golden(c.golden + ".prn"));
    EXPECT_GOLDEN(run.export_csv("MOPRTEXT"), golden(c.golden + "_MOPRTEXT.csv"));
    EXPECT_EQ(run.next_program, "KELROPTS");
    EXPECT_EQ(run.context.selection, "\xff" + c.selection);
    EXPECT_EQ(run.context.return_program, "KELROPTS");
  }
}

TEST(Holdslip, SrThatMatchesNoOrderTextPrintsNothingAndEndsNormally) {
  for (const std::string sr : {"00006", "00099"}) {  // before 00007; past the last
    tk::GoldenRun run = tk::run_program(holdslip(sr + "N"));
    expect_clean_run(run);
    EXPECT_EQ(run.printer, "") << sr;
    EXPECT_EQ(last_screen(run)[24].substr(0, r::complete_message.size()), r::complete_message) << sr;
    EXPECT_EQ(run.next_program, "KELROPTS") << sr;
  }
}

TEST(Holdslip, RevisionOfAReservationAtLetterZIsRefusedAndLeavesItsOrderText) {
  tk::GoldenRun run = tk::run_program(holdslip("00024Y"));
  expect_clean_run(run);
  EXPECT_EQ(run.printer, "");
  // The order text as it was: as a run that prints nothing leaves it.
  tk::GoldenRun untouched = tk::run_program(holdslip("00099N"));
  EXPECT_EQ(run.export_csv("MOPRTEXT"), untouched.export_csv("MOPRTEXT"));
  // Told when it happened and counted on the final screen.
  EXPECT_NE(run.screens.find("SR# 24 is at revision Z: no later revision letter can be printed."), std::string::npos);
  const std::vector<std::string> screen = last_screen(run);
  EXPECT_EQ(screen[21].substr(0, 73), "       1  revision(s) refused: no revision letter follows the one on file");
  EXPECT_EQ(screen[22].find_first_not_of(' '), std::string::npos) << "no reservation left unmarked: " << screen[22];
  EXPECT_EQ(screen[20].substr(0, 20), "       1        0   ");
}

TEST(Holdslip, EscDuringTheSecondReservationFinishesItThenPrintsTheTerminationLine) {
  tk::RunSpec spec = holdslip("      ");
  // The print prompt's flush takes one idle read, each order text's poll
  // one: Esc pressed while the second reservation prints is seen at the
  // poll of the third order text.
  spec.keys = "<idle*3><Esc>";
  tk::GoldenRun run = tk::run_program(spec);
  expect_clean_run(run);
  EXPECT_GOLDEN(run.printer, golden("esc_second.prn"));
  // The two printed reservations are marked, the third is not.
  EXPECT_GOLDEN(run.export_csv("MOPRTEXT"), golden("esc_second_MOPRTEXT.csv"));
  EXPECT_EQ(run.next_program, "KELROPTS");
  EXPECT_EQ(run.context.selection, "\xff      ");
  EXPECT_EQ(run.context.return_program, "ORBMENU");
}

// Without its parameter record the run stops with error 244 and goes where
// a normal end would have gone.
TEST(Holdslip, MissingPrsRecordIsError244AndTheExitChoosesTheNextProgramAsANormalEnd) {
  struct Case {
    std::string selection;
    std::string next;
    std::string selection_after;
  };
  const Case cases[] = {
      {"      ", "ORBMENU", ""},
      {"00021Y", "KELROPTS", "\xff" "00021Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    tk::RunSpec spec = holdslip(c.selection);
    for (tk::CsvFixture& fixture : spec.csv) {
      if (fixture.name == "MOPARAMS") fixture = {"MOPARAMS", "", "param_id,page_length\nPRO,40\n"};
    }
    tk::GoldenRun run = tk::run_program(spec);  // Enter answers the error report
    EXPECT_EQ(run.exit_status, 1) << run.summary();  // a fatal error, then the hand-on
    EXPECT_NE(run.err.find("error 244"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("PRS"), std::string::npos) << run.err;
    EXPECT_EQ(run.printer, "");
    EXPECT_EQ(run.next_program, c.next);
    EXPECT_EQ(run.context.selection, c.selection_after);
    EXPECT_EQ(run.context.entry_code, "2");
  }
}

// The letter a print uses and the banner it carries (the table of
// reservations/holdslip_document.h).
TEST(HoldslipDocument, RevisionLetterAndBannerFollowTheReviseFlagAndTheLetterOnFile) {
  struct Case {
    bool revise;
    std::string current;
    std::string letter;  // "?" = refused
    std::string banner_value;  // "" = no banner
  };
  const Case cases[] = {
      {true, " ", "A", "42"},     {true, "A", "B", "42-A"}, {true, "Y", "Z", "42-Y"},
      {true, "Z", "?", "42-Z"},   {false, " ", "", ""},     {false, "A", "A", "42"},
      {false, "B", "B", "42-A"},  {false, "Z", "Z", "42-Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.revise ? "Y" : "N") + " '" + c.current + "'");
    const std::optional<std::string> letter = r::letter_used(c.revise, c.current);
    EXPECT_EQ(letter.value_or("?"), c.letter);
    const std::string expected =
        c.banner_value.empty()
            ? ""
            : "     ******** THIS ORDER REVISES AND SUPERSEDES ORDER #" + c.banner_value + " ********";
    EXPECT_EQ(r::banner_line(c.revise, c.current, "00042"), expected);
  }
}

TEST(HoldslipDocument, BudgetPeriodLineFollowsTheDateOrderAndTheEndDate) {
  struct Case {
    std::string start;  // month, day, year: six characters
    std::string end;
    int date_order;
    std::string line;
  };
  const Case cases[] = {
      {"030126", "063026", 1, " Budget Period:      03-01-26  to 06-30-26"},
      {"030126", "063026", 0, " Budget Period:      01-03-26  to 30-06-26"},
      {"030126", "      ", 1, " Budget Period:      03-01-26  "},
      // The first end part in printing order decides: the day when day first.
      {"030126", "06  26", 0, " Budget Period:      01-03-26  "},
      {"030126", "  3026", 0, " Budget Period:      01-03-26  to 30-  -26"},
      {"      ", "063026", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + "/" + c.end + "/" + std::to_string(c.date_order));
    Record text(moprtext::layout);
    text.set(moprtext::budget_start_month, c.start.substr(0, 2));
    text.set(moprtext::budget_start_day, c.start.substr(2, 2));
    text.set(moprtext::budget_start_year, c.start.substr(4, 2));
    text.set(moprtext::budget_end_month, c.end.substr(0, 2));
    text.set(moprtext::budget_end_day, c.end.substr(2, 2));
    text.set(moprtext::budget_end_year, c.end.substr(4, 2));
    EXPECT_EQ(r::budget_period_line(text, c.date_order), c.line);
  }
}

// The printed mark against another station's change of the same order text
// (a second handle on the file plays the other station).
class MarkPrintedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orbix::host::DataOptions options;
    options.data_path = dir_.slash();
    orbix::host::import_csv(options, "MOPRTEXT", tk::source_path("reservations/tests/fixtures/MOPRTEXT.csv"));
    f_.ctx.data_path = options.data_path;
  }
  void TearDown() override {
    if (f_.rm) f_.rm->close_all_files();
    f_.rm.reset();
  }

  // The order text of SR# `sr` read along key 1 on `file`.
  static void read(FileAccess& file, const std::string& sr) {
    file.rec.set(moprtext::reservation_number, sr);
    ASSERT_EQ(file.get_equal(1), 0);
  }

  tk::TempDir dir_{"orbix-holdslip"};
  orbix::Frame f_;
};

TEST_F(MarkPrintedTest, AConflictIsReadAgainAndTheMarkWrittenIntoTheOtherStationsRecord) {
  FileAccess mine(f_, moprtext::layout);
  FileAccess other(f_, moprtext::layout);
  ASSERT_EQ(mine.open(), 0);
  ASSERT_EQ(other.open(), 0);
  read(mine, "00021");
  read(other, "00021");
  other.rec.set(moprtext::remarks_1, "Changed at station 002.");
  ASSERT_EQ(other.update(), 0);

  EXPECT_EQ(r::mark_printed(mine, "A"), orbix::UpdateOutcome::updated);
  read(other, "00021");
  EXPECT_EQ(other.rec.get(moprtext::remarks_1).substr(0, 23), "Changed at station 002.");
  EXPECT_EQ(other.rec.get(moprtext::revision_letter), "A");
  EXPECT_EQ(other.rec.get(moprtext::reservation_printed), "Y");
  // The scan along key 1 goes on from the record marked.
  ASSERT_EQ(mine.get_next(1), 0);
  EXPECT_EQ(mine.rec.get(moprtext::reservation_number), "00022");
}

TEST_F(MarkPrintedTest, AfterAConflictTheScanGoesOnAlongKey1NotAlongKey0) {
  // SR# 00005 (C001 V200): along key 1 the next is 00007 of C001 V100 P002;
  // along key 0 it would be 00007 of C002.
  FileAccess mine(f_, moprtext::layout);
  FileAccess other(f_, moprtext::layout);
  ASSERT_EQ(mine.open(), 0);
  ASSERT_EQ(other.open(), 0);
  read(mine, "00005");
  read(other, "00005");
  other.rec.set(moprtext::remarks_1, "Changed at station 002.");
  ASSERT_EQ(other.update(), 0);
  EXPECT_EQ(r::mark_printed(mine, "A"), orbix::UpdateOutcome::updated);
  ASSERT_EQ(mine.get_next(1), 0);
  EXPECT_EQ(mine.rec.get(moprtext::reservation_number), "00007");
  EXPECT_EQ(mine.rec.get(moprtext::client_code), "C001");
  EXPECT_EQ(mine.rec.get(moprtext::publication_code), "P002");
}

TEST_F(MarkPrintedTest, AMarkThatCannotBeWrittenIsReportedNotPretended) {
  FileAccess mine(f_, moprtext::layout);
  FileAccess other(f_, moprtext::layout);
  ASSERT_EQ(mine.open(), 0);
  ASSERT_EQ(other.open(), 0);
  read(mine, "00022");
  read(other, "00022");
  // The other station deletes it meanwhile: nothing is left to mark.
  ASSERT_EQ(other.remove(), 0);
  EXPECT_EQ(r::mark_printed(mine, "B"), orbix::UpdateOutcome::failed);
  other.rec.set(moprtext::reservation_number, "00022");
  EXPECT_NE(other.get_equal(1), 0);
}

TEST_F(MarkPrintedTest, ALaterLetterPrintedMeanwhileAtAnotherStationStays) {
  FileAccess mine(f_, moprtext::layout);
  FileAccess other(f_, moprtext::layout);
  ASSERT_EQ(mine.open(), 0);
  ASSERT_EQ(other.open(), 0);
  read(mine, "00021");
  read(other, "00021");
  other.rec.set(moprtext::revision_letter, "B");
  other.rec.set(moprtext::reservation_printed, "Y");
  ASSERT_EQ(other.update(), 0);

  EXPECT_EQ(r::mark_printed(mine, "A"), orbix::UpdateOutcome::declined);
  read(other, "00021");
  EXPECT_EQ(other.rec.get(moprtext::revision_letter), "B");
  // The same letter (both stations printed one revision) is no step back.
  read(mine, "00021");
  EXPECT_EQ(r::mark_printed(mine, "B"), orbix::UpdateOutcome::updated);
  EXPECT_EQ(r::letter_rank(" "), 0);
  EXPECT_EQ(r::letter_rank("Z"), 26);
  EXPECT_EQ(r::letter_rank("?"), 27);
  EXPECT_LE(r::later_letter_message("99999", "Z").size(), 79u);
}

// Two stations print SR# 00001 at once, as real processes on one data
// directory: station 001 reprints it under its letter A and is held on its
// printer in the middle of the reservation, while station 002 prints
// revision B to the end. When 001 goes on, the letter on file stays B (it
// never goes back to A), and 001's screen says so.
TEST(HoldslipStations, ALaterLetterPrintedAtAnotherStationMeanwhileStaysOnFile) {
  tk::TempDir root("holdslip-stations");
  const fs::path data = root / "data";
  fs::create_directories(data);
  const orbix::host::DataOptions options{.data_path = data.string() + "/", .station_suffix = "001"};
  for (const std::string& name : fixture_files) {
    if (name == "MOPRTEXT" || name == "MOINSERT") continue;
    orbix::host::import_csv(options, name, tk::source_path("reservations/tests/fixtures/" + name + ".csv"));
  }
  orbix::host::import_csv_text(options, "MOPRTEXT",
                               "client_code,media_type,vendor_code,publication_code,reservation_number,"
                               "reservation_printed,revision_letter,commission_percent\n"
                               "C001,NEWSPAPER,V100,P001,00001,Y,A,15.00\n");
  std::string insertions =
      "client_code,media_type,vendor_code,publication_code,reservation_number,insertion_month,insertion_day,"
      "insertion_year,caption,times,rate\n";
  // Enough insertions that the job outgrows the printer buffer and the pipe,
  // so that the first station is held mid-print.
  for (int i = 0; i < 600; ++i) {
    insertions += "C001,NEWSPAPER,V100,P001,00001,04," + std::string(i % 28 < 9 ? "0" : "") +
                  std::to_string(1 + i % 28) + ",26,Insertion " + std::to_string(i) + ",1,100.00\n";
  }
  orbix::host::import_csv_text(options, "MOINSERT", insertions);

  tk::StationRun run{.program = "HOLDSLIP",
                     .station = "001",
                     .data_dir = data.string(),
                     .work_dir = root.string(),
                     .selection = "00001N",
                     .keys = "<wait><Enter>",
                     .printer = "",
                     .screen = (root / "screens001.log").string()};
  tk::HeldPrinter held((root / "lpt001.fifo").string());
  run.printer = held.path();
  const pid_t first = tk::start_station(run);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(held.read_at_least(2048));

  run.station = "002";
  run.selection = "00001Y";
  run.printer = (root / "lpt002.prn").string();
  run.screen = "";
  const pid_t second = tk::start_station(run);
  ASSERT_GT(second, 0);
  const int second_status = tk::wait_station(second);
  EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0) << second_status;
  held.drain();
  const int first_status = tk::wait_station(first);
  EXPECT_TRUE(WIFEXITED(first_status) && WEXITSTATUS(first_status) == 0) << first_status;

  EXPECT_NE(tk::read_file(root / "lpt002.prn").find("Number:       1-B"), std::string::npos);
  std::ostringstream texts;
  orbix::host::export_csv(options, "MOPRTEXT", texts);
  const auto rows = orbix::host::parse_csv(texts.str());
  const auto& head = rows.at(0).cells;
  const size_t letter = static_cast<size_t>(std::find(head.begin(), head.end(), "revision_letter") - head.begin());
  EXPECT_EQ(rows.at(1).cells.at(letter), "B");
  EXPECT_NE(tk::read_file(root / "screens001.log").find(r::later_letter_message("00001", "B")), std::string::npos);
}

}  // namespace
