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
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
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

// The order text of SR# `sr` read along key 1 on `file`.
void read_sr(FileAccess& file, const std::string& sr) {
  file.rec.set(moprtext::reservation_number, sr);
  ASSERT_EQ(file.get_equal(1), 0);
}

// The printed mark against another station's change of the same order text
// (a second handle on the file plays the other station).
class MarkPrintedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orbix::cli::DataOptions options;
    options.data_path = dir_.slash();
    orbix::cli::import_csv(options, "MOPRTEXT", tk::source_path("reservations/tests/fixtures/MOPRTEXT.csv"));
    f_.ctx.data_path = options.data_path;
  }
  void TearDown() override {
    if (f_.rm) f_.rm->close_all_files();
    f_.rm.reset();
  }

  static void read(FileAccess& file, const std::string& sr) { read_sr(file, sr); }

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

// The fixture's order texts in a data directory of their own, for one case.
struct TextsOnFile {
  TextsOnFile() {
    orbix::cli::DataOptions options;
    options.data_path = dir.slash();
    orbix::cli::import_csv(options, "MOPRTEXT", tk::source_path("reservations/tests/fixtures/MOPRTEXT.csv"));
    f.ctx.data_path = options.data_path;
  }
  ~TextsOnFile() {
    if (f.rm) f.rm->close_all_files();
    f.rm.reset();
  }
  tk::TempDir dir{"orbix-holdslip"};
  orbix::Frame f;
};

// Claiming SR# 00021 (not printed, no letter) before it prints, against what another station (a
// second handle and claims of its own) did since it was read.
TEST(ClaimReservation, AClaimFindsWhatAnotherStationDidSinceTheOrderTextWasRead) {
  using orbix::RecordClaims;
  using Meanwhile = std::function<void(FileAccess& other, RecordClaims& theirs)>;
  using Outcome = r::ClaimOutcome;
  const auto change = [](orbix::Field field, std::string value) -> Meanwhile {
    return [field, value](FileAccess& other, RecordClaims&) {
      other.rec.set(field, value);
      ASSERT_EQ(other.update(), 0);
    };
  };
  struct Case {
    std::string what;
    Meanwhile meanwhile;
    Outcome outcome;
    std::string remarks;   // remarks_1 in the buffer after the claim
    std::string next_sr;   // the next along key 1, "" = end of file
  };
  const Case cases[] = {
      {"nothing", [](FileAccess&, RecordClaims&) {}, Outcome::claimed, "As read.", "00022"},
      {"claimed it",
       [](FileAccess& other, RecordClaims& theirs) {
         orbix::RecordPlace place;
         ASSERT_EQ(other.get_position(place), 0);
         ASSERT_TRUE(theirs.claim(place));
       },
       Outcome::held_elsewhere, "As read.", "00022"},
      {"marked it printed", change(moprtext::reservation_printed, "Y"), Outcome::changed, "As read.", "00022"},
      {"printed a revision", change(moprtext::revision_letter, "A"), Outcome::changed, "As read.", "00022"},
      // The scan follows the order text to its new SR#.
      {"gave it another SR#", change(moprtext::reservation_number, "00030"), Outcome::changed, "As read.", ""},
      // Any other change prints as it is on file now.
      {"edited its remarks", change(moprtext::remarks_1, "Edited."), Outcome::claimed, "Edited.", "00022"},
      {"deleted it", [](FileAccess& other, RecordClaims&) { ASSERT_EQ(other.remove(), 0); }, Outcome::gone,
       "As read.", "00022"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextsOnFile on_file;
    FileAccess mine(on_file.f, moprtext::layout);
    FileAccess other(on_file.f, moprtext::layout);
    ASSERT_EQ(mine.open(), 0);
    ASSERT_EQ(other.open(), 0);
    RecordClaims my_claims(on_file.f, "MOPRTEXT"), their_claims(on_file.f, "MOPRTEXT");
    read_sr(other, "00021");
    other.rec.set(moprtext::remarks_1, "As read.");
    other.rec.set(moprtext::reservation_printed, "N");
    ASSERT_EQ(other.update(), 0);
    read_sr(mine, "00021");
    orbix::RecordPlace place;
    ASSERT_EQ(mine.get_position(place), 0);
    c.meanwhile(other, their_claims);

    EXPECT_EQ(r::claim_reservation(mine, my_claims), c.outcome);
    EXPECT_EQ(mine.rec.get(moprtext::remarks_1).substr(0, c.remarks.size()), c.remarks);
    // Held by this station only when claimed.
    EXPECT_EQ(their_claims.claimed_elsewhere(place), c.outcome == Outcome::claimed);
    const int status = mine.get_next(1);
    EXPECT_EQ(status == 0 ? mine.rec.get(moprtext::reservation_number) : "", c.next_sr) << status;
    my_claims.release_all();
    EXPECT_FALSE(their_claims.claimed_elsewhere(place));
  }
}

// Which reservations another station took are told (message line and count).
TEST(ClaimReservation, ASkipIsToldWhenTheSrWasAskedForOrTheReservationIsStillNotPrinted) {
  using Outcome = r::ClaimOutcome;
  struct Case {
    std::string selection;
    Outcome outcome;
    std::string printed_now;
    bool told;
  };
  const Case cases[] = {
      {"      ", Outcome::held_elsewhere, "N", false},  // printing elsewhere now
      {"      ", Outcome::changed, "Y", false},         // printed elsewhere meanwhile
      {"      ", Outcome::changed, "N", true},          // still to print: not by this run
      {"      ", Outcome::gone, "N", false},
      {"00021Y", Outcome::held_elsewhere, "Y", true},
      {"00021N", Outcome::changed, "Y", true},
      {"00021N", Outcome::gone, "Y", true},
      {"00021N", Outcome::claimed, "Y", false},
  };
  for (const Case& c : cases) {
    Record text(moprtext::layout);
    text.set(moprtext::reservation_printed, c.printed_now);
    EXPECT_EQ(r::skip_told(c.outcome, r::read_criteria(c.selection), text), c.told)
        << "'" << c.selection << "' " << static_cast<int>(c.outcome) << " " << c.printed_now;
  }
  EXPECT_LE(r::changed_message("99999").size(), 79u);
  EXPECT_LE(r::held_message("99999").size(), 79u);
}

// Stations as real processes on one data directory of generated order texts
// (the fixture's masters, C001 V100 P001), each with a few insertions.
class HoldslipStations : public ::testing::Test {
 protected:
  void SetUp() override { make_data(data_, std::vector<int>(200, 3), 10); }

  // Order texts SR# 1, 2, ... with insertions[n - 1] insertions each; every
  // `printed_every`-th one printed already (0: none); the revision letters
  // blank, A and B in turn (SR# 1 has A).
  void make_data(const fs::path& dir, const std::vector<int>& insertions, int printed_every) const {
    fs::create_directories(dir);
    const orbix::cli::DataOptions options = options_of(dir);
    for (const std::string& name : fixture_files) {
      if (name == "MOPRTEXT" || name == "MOINSERT") continue;
      orbix::cli::import_csv(options, name, tk::source_path("reservations/tests/fixtures/" + name + ".csv"));
    }
    std::string order_texts =
        "client_code,media_type,vendor_code,publication_code,reservation_number,reservation_printed,"
        "revision_letter,commission_percent\n";
    std::string lines =
        "client_code,media_type,vendor_code,publication_code,reservation_number,insertion_month,insertion_day,"
        "insertion_year,caption,times,rate\n";
    for (int t = 1; t <= static_cast<int>(insertions.size()); ++t) {
      const std::string sr = sr_of(t);
      const std::string printed = printed_every > 0 && t % printed_every == 0 ? "Y" : "N";
      order_texts += "C001,NEWSPAPER,V100,P001," + sr + "," + printed + "," + std::string(1, " AB"[t % 3]) + ",15.00\n";
      for (int i = 0; i < insertions[static_cast<size_t>(t - 1)]; ++i) {
        lines += "C001,NEWSPAPER,V100,P001," + sr + ",04," + std::to_string(10 + i % 18) + ",26,Insertion " +
                 std::to_string(i) + ",1,100.00\n";
      }
    }
    orbix::cli::import_csv_text(options, "MOPRTEXT", order_texts);
    orbix::cli::import_csv_text(options, "MOINSERT", lines);
  }

  static std::string sr_of(int n) {
    std::string sr = std::to_string(n);
    return std::string(5 - sr.size(), '0') + sr;
  }
  static orbix::cli::DataOptions options_of(const fs::path& dir) {
    return {.data_path = dir.string() + "/", .station_suffix = "001"};
  }

  pid_t start(const std::string& station, const std::string& selection, const std::string& printer,
              const fs::path& data, const std::string& screen = "") const {
    return tk::start_station({.program = "HOLDSLIP",
                              .station = station,
                              .data_dir = data.string(),
                              .work_dir = root_.string(),
                              .selection = selection,
                              .keys = "<wait><Enter>",
                              .printer = printer,
                              .screen = screen});
  }
  pid_t start(const std::string& station, const std::string& selection, const std::string& printer) const {
    return start(station, selection, printer, data_);
  }
  static void expect_normal_end(pid_t pid) {
    const int status = tk::wait_station(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  // How often each SR# starts a reservation order on `printout` (its first
  // "To:" line, the one without a page number).
  static void count_printed(const std::string& printout, std::map<int, int>& printed) {
    std::istringstream lines(printout);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("To: ") || line.find(" Page ") != std::string::npos) continue;
      const size_t number = line.find("Number:");
      if (number != std::string::npos) printed[std::stoi(line.substr(number + 7))] += 1;
    }
  }

  // The order texts as exported; and those still to print (not marked).
  static std::string texts_on_file(const fs::path& dir) {
    std::ostringstream texts;
    orbix::cli::export_csv(options_of(dir), "MOPRTEXT", texts);
    return texts.str();
  }
  // One field of every order text on file, by SR#.
  static std::map<int, std::string> field_on_file(const fs::path& dir, const std::string& field) {
    const auto rows = orbix::cli::parse_csv(texts_on_file(dir));
    const auto& head = rows.at(0).cells;
    const auto column = [&head](const std::string& name) {
      return static_cast<size_t>(std::find(head.begin(), head.end(), name) - head.begin());
    };
    std::map<int, std::string> out;
    for (size_t i = 1; i < rows.size(); ++i) {
      out[std::stoi(rows[i].cells.at(column("reservation_number")))] = rows[i].cells.at(column(field));
    }
    return out;
  }
  static std::set<int> unprinted(const fs::path& dir) {
    std::set<int> out;
    for (const auto& [sr, printed] : field_on_file(dir, "reservation_printed")) {
      if (printed != "Y") out.insert(sr);
    }
    return out;
  }

  tk::TempDir root_{"holdslip-stations"};
  const fs::path data_ = root_ / "data";
};

// Four stations print every reservation not printed yet, as new revisions,
// at once. Station 001 is held on its printer in the middle of a
// reservation while the other three, started together, run to their end;
// then 001 goes on. Every reservation is printed exactly once in all, and
// the order texts are left as one station alone leaves them.
TEST_F(HoldslipStations, FourStationsAtOncePrintEveryReservationExactlyOnce) {
  const std::set<int> to_print = unprinted(data_);
  ASSERT_EQ(to_print.size(), 180u);
  const std::string selection = "     Y";

  tk::HeldPrinter held((root_ / "lpt001.fifo").string());
  const pid_t first = start("001", selection, held.path());
  ASSERT_GT(first, 0);
  ASSERT_TRUE(held.read_at_least(8192));
  std::vector<pid_t> others;
  for (const std::string station : {"002", "003", "004"}) {
    others.push_back(start(station, selection, (root_ / ("lpt" + station + ".prn")).string()));
    ASSERT_GT(others.back(), 0);
  }
  for (pid_t pid : others) expect_normal_end(pid);
  held.drain();
  expect_normal_end(first);

  std::map<int, int> printed;
  count_printed(held.text(), printed);
  EXPECT_GT(printed.size(), 0u) << "station 001 printed nothing";
  for (const std::string station : {"002", "003", "004"}) {
    count_printed(tk::read_file(root_ / ("lpt" + station + ".prn")), printed);
  }
  std::set<int> printed_once;
  for (const auto& [sr, times] : printed) {
    EXPECT_EQ(times, 1) << "SR# " << sr;
    printed_once.insert(sr);
  }
  EXPECT_EQ(printed_once, to_print);

  // One station alone on the same order texts.
  const fs::path alone = root_ / "alone";
  make_data(alone, std::vector<int>(200, 3), 10);
  expect_normal_end(start("005", selection, (root_ / "lpt005.prn").string(), alone));
  EXPECT_TRUE(unprinted(data_).empty());
  EXPECT_EQ(texts_on_file(data_), texts_on_file(alone));
}

// A station killed while it prints a reservation leaves it not marked and
// no claim behind: the next run prints it, with the rest not printed yet.
TEST_F(HoldslipStations, AReservationOfAKilledStationPrintsAtTheNextRun) {
  {
    tk::HeldPrinter held((root_ / "lpt001.fifo").string());
    const pid_t first = start("001", "      ", held.path());
    ASSERT_GT(first, 0);
    ASSERT_TRUE(held.read_at_least(8192));
    // The station goes on until the pipe is full, and waits there in a write.
    usleep(200000);
    tk::kill_station(first);
  }
  const std::set<int> left = unprinted(data_);
  ASSERT_FALSE(left.empty());
  ASSERT_LT(left.size(), 180u) << "the killed station marked nothing";

  const std::string printer = (root_ / "lpt002.prn").string();
  expect_normal_end(start("002", "      ", printer));
  std::map<int, int> printed;
  count_printed(tk::read_file(printer), printed);
  std::set<int> printed_once;
  for (const auto& [sr, times] : printed) {
    EXPECT_EQ(times, 1) << "SR# " << sr;
    printed_once.insert(sr);
  }
  // The first of them is the one the killed station was printing.
  EXPECT_EQ(printed_once, left);
  EXPECT_TRUE(unprinted(data_).empty());
}

// Station 001 prints every reservation not printed yet: SR# 1, then SR# 2,
// long enough that 001 is held on its printer in the middle of it. Asked
// for meanwhile, SR# 1 reprints at station 002 (001 let it go once it was
// marked), and SR# 2 is left to 001: station 003 prints nothing, says so
// and counts it.
TEST_F(HoldslipStations, AnSrAskedForWhileAnotherStationPrintsItIsLeftToThatStation) {
  const fs::path data = root_ / "two";
  make_data(data, {1, 600}, 0);  // letters A and B; SR# 2 outgrows the printer buffer and the pipe
  tk::HeldPrinter held((root_ / "lpt001.fifo").string());
  const pid_t first = start("001", "      ", held.path(), data);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(held.read_at_least(2048));

  const std::string reprint = (root_ / "lpt002.prn").string();
  expect_normal_end(start("002", "00001N", reprint, data));
  const fs::path screens = root_ / "screens003.log";
  const std::string revision = (root_ / "lpt003.prn").string();
  expect_normal_end(start("003", "00002Y", revision, data, screens.string()));
  held.drain();
  expect_normal_end(first);

  std::map<int, int> printed;
  count_printed(held.text(), printed);
  EXPECT_EQ(printed, (std::map<int, int>{{1, 1}, {2, 1}}));
  EXPECT_NE(held.text().find("Number:       2-B"), std::string::npos);
  printed.clear();
  count_printed(tk::read_file(reprint), printed);
  EXPECT_EQ(printed, (std::map<int, int>{{1, 1}}));
  EXPECT_EQ(tk::read_file(revision), "");

  const std::string log = tk::read_file(screens);
  EXPECT_NE(log.find(r::held_message("00002")), std::string::npos);
  const std::vector<tk::Snapshot> shots = tk::snapshots(log);
  ASSERT_FALSE(shots.empty());
  const std::vector<std::string>& screen = shots.back().lines;
  EXPECT_EQ(screen.at(20).substr(0, 20), "       1        0   ");
  EXPECT_EQ(screen.at(21).substr(0, r::taken_picture.size()),
            "       1  reservation(s) taken by another station meanwhile: not printed here");
  EXPECT_EQ(screen.at(24).substr(0, r::complete_message.size()), r::complete_message);
  // 003's revision C never happened: the letters are as 001 printed them.
  EXPECT_EQ(field_on_file(data, "revision_letter"), (std::map<int, std::string>{{1, "A"}, {2, "B"}}));
  EXPECT_TRUE(unprinted(data).empty());
}

}  // namespace
