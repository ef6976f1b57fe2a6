// SKEDPREP and SKEDPRNT end to end, through `orbix run SKEDPREP --follow`:
// the schedule printed from the fixture data set (schedule/tests/fixtures)
// and compared with the golden files beside this test, the work file
// SKEDPREP leaves, the files deleted at the end, and the hand-on.
//
// The fixture data set
//
//   client  what it has                                                   used for
//   ------  ------------------------------------------------------------  ------------------------
//   C001    27 insertions of SR 00001 in Metro Daily (SPRG / CERE,        campaign and product
//           order 10001; two on one day), 3 of SR 00003 in "Home #1 &     schedules, page break
//           Garden_\ Monthly" (SPRG / SNAK), SR 00002 in Metro Sunday     inside a publication,
//           (FALL / SNAK; one on cancelled order 10002), SR 00004 in      forced break at a media
//           Outdoor Life (FALL / CERE), SR 00009 without order text;      type, picture characters
//           MOINSERT holds them in date order, campaigns interleaved      in names
//   C002    two insertions in Metro Daily; its order text of SR 00001     left out; another client's
//           (FALL, 0 %) and its cancelled control record of order 10001   order text and control
//           come first along the SR# and order-number keys                record never taken
//   C003    one insertion per media type of every billing class, 15 %     billing amounts
//           commission but MAGZ 0 %, one without order text, one depth
//           with a blank unit
//   C004    months 10/88-02/89 and 10/99-02/00                            month ranges
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/golden.h"

namespace {

namespace tk = orbix::testkit;

const std::vector<std::string> fixture_files = {"CLIENT", "MBTYPE",   "ADVENDOR", "MOPUBL",   "MOCAMP",
                                                "MOPROD", "MOSPACE",  "MOCOLORS", "MOPARAMS", "MOINSERT",
                                                "MOPRTEXT", "MOIOCTRL", "ADIDX"};

std::string fixture_path(const std::string& name) { return "schedule/tests/fixtures/" + name + ".csv"; }
std::string golden(const std::string& name) { return "schedule/tests/golden/" + name; }

// The schedule selection as KELROPTS lays it out.
struct Sel {
  std::string by = "C";
  std::string client = "C001";
  std::string group;
  std::string media_type;
  std::string vendor;
  std::string publication;
  std::string params = "N";
  std::string basis = "G";
  std::string count;
  std::string month;
  std::string year;
  std::string output = "S";

  std::string text() const {
    auto pad = [](std::string s, size_t n) {
      s.resize(n, ' ');
      return s;
    };
    return pad(by, 1) + pad(client, 4) + pad(group, 4) + pad(media_type, 12) + pad(vendor, 4) +
           pad(publication, 4) + pad(params, 1) + pad(basis, 1) + pad(count, 2) + pad(month, 2) + pad(year, 2) +
           pad(output, 1);
  }
};

// A run of the schedule on the fixtures; `replace` swaps a fixture file for
// one of its variants, e.g. {"ADIDX", "ADIDX_length"}.
tk::RunSpec schedule(const Sel& sel, bool follow = true, std::vector<std::pair<std::string, std::string>> replace = {}) {
  tk::RunSpec spec;
  spec.program = "SKEDPREP";
  spec.selection = sel.text();
  spec.follow = follow;
  for (const std::string& name : fixture_files) {
    std::string from = name;
    for (const auto& [file, variant] : replace) {
      if (file == name) from = variant;
    }
    spec.csv.push_back({name, fixture_path(from), ""});
  }
  return spec;
}

// What every complete run checks: SKEDPRNT handed on as its table says and
// left no work file and no scratch file behind.
void expect_handed_on(const tk::GoldenRun& run, const Sel& sel) {
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, sel.output == "S" ? "KELDISPL" : "KELROPTS") << run.summary();
  EXPECT_EQ(run.context.entry_code, "2");
  EXPECT_EQ(run.context.report_program, "SKEDPREP");
  EXPECT_EQ(run.context.return_program, sel.output == "S" ? "KELROPTS" : "SKEDPREP");
  EXPECT_EQ(run.context.selection, "\xff" + sel.text());
  EXPECT_EQ(run.context.program_title, "Print an Insertion Schedule");
  EXPECT_EQ(run.chain_log, "SKEDPREP -> SKEDPRNT entry_code=1\nSKEDPRNT -> " + run.next_program + " entry_code=2\n");
  for (const char* name : {"MOICA?.DAT", "MOICA?.IDX", "MOICA?.IDX-lock", "INSCH?.DAT"}) {
    EXPECT_FALSE(run.has_file(name)) << name;
  }
}

TEST(Schedule, ByCampaignGroupsEachCampaignWithPageBreaksInsideAPublicationAndAtAMediaType) {
  // The blank campaign of the insertion without order text comes first,
  // without a campaign total; SPRG's Metro Daily runs over to a second page
  // (24 insertions below a publication heading, 25 on a continuation page),
  // its magazine starts on a page of its own; FALL's name holds picture
  // characters; the cancelled order and client C002 are left out.
  Sel sel;
  tk::GoldenRun run = tk::run_program(schedule(sel));
  expect_handed_on(run, sel);
  EXPECT_GOLDEN(run.report_file, golden("by_campaign.rpt"));
  EXPECT_EQ(run.printer, "");
}

TEST(Schedule, ByProductGroupsByTheOrderTextsProductCode) {
  Sel sel;
  sel.by = "P";
  tk::GoldenRun run = tk::run_program(schedule(sel));
  expect_handed_on(run, sel);
  EXPECT_GOLDEN(run.report_file, golden("by_product.rpt"));
}

TEST(Schedule, AnAgencyKeyThatPutsTheClientBeforeThePrefixPrintsTheSameSchedule) {
  Sel sel;
  tk::GoldenRun run = tk::run_program(schedule(sel, true, {{"ADIDX", "ADIDX_alternative"}}));
  expect_handed_on(run, sel);
  EXPECT_GOLDEN(run.report_file, golden("by_campaign.rpt"));
}

TEST(Schedule, CampaignSelectedTakesOnlyItsInsertionsAndNotThoseWithoutOrderText) {
  Sel sel;
  sel.group = "FALL";
  tk::GoldenRun run = tk::run_program(schedule(sel));
  expect_handed_on(run, sel);
  EXPECT_GOLDEN(run.report_file, golden("campaign_fall.rpt"));
}

TEST(Schedule, ByMediaTypeIgnoresTheGroupCodeAndBillsEveryMediaClass) {
  // Gross 1000 with 15 % commission: N 850, G 1000 (0 %: 1100), C 1050,
  // B 950, R 950 (no order text: 1100), O 935, blank class 850.
  Sel sel;
  sel.by = "M";
  sel.client = "C003";
  sel.group = "ZZZZ";
  sel.basis = "B";
  tk::GoldenRun run = tk::run_program(schedule(sel));
  expect_handed_on(run, sel);
  EXPECT_GOLDEN(run.report_file, golden("billing_by_media_type.rpt"));
}

TEST(Schedule, WithoutAMediaTypeFileEveryInsertionBillsItsNetAndNamesAreBlank) {
  Sel sel;
  sel.by = "M";
  sel.client = "C003";
  sel.basis = "B";
  tk::RunSpec spec = schedule(sel);
  spec.config = {{"media_type_file", false}};
  tk::GoldenRun run = tk::run_program(spec);
  expect_handed_on(run, sel);
  EXPECT_GOLDEN(run.report_file, golden("no_media_type_file.rpt"));
}

TEST(Schedule, ThreeMonthsFromNovemberRunIntoTheNextYearInBothCenturies) {
  for (const char* year : {"88", "99"}) {
    Sel sel;
    sel.by = "M";
    sel.client = "C004";
    sel.count = "03";
    sel.month = "11";
    sel.year = year;
    tk::GoldenRun run = tk::run_program(schedule(sel));
    expect_handed_on(run, sel);
    EXPECT_GOLDEN(run.report_file, golden(std::string("months_from_11_") + year + ".rpt"));
  }
}

TEST(Schedule, ToThePrinterWithPrintParametersAndDayFirstDates) {
  // Top margin 3 and the heading block of MOPARAMS "PRO", the wide and
  // normal print codes, the hand-on to KELROPTS.
  Sel sel;
  sel.by = "M";
  sel.client = "C004";
  sel.params = "Y";
  sel.output = "P";
  tk::RunSpec spec = schedule(sel);
  spec.config = {{"date_order", "dd-mm-yy"}};
  tk::GoldenRun run = tk::run_program(spec);
  expect_handed_on(run, sel);
  EXPECT_GOLDEN(run.printer, golden("print_parameters.prn"));
  EXPECT_EQ(run.report_file, "");
}

TEST(Schedule, ATopMarginThatLeavesNoRoomForAnInsertionFallsBackToTheDefaults) {
  Sel sel;
  sel.by = "M";
  sel.client = "C004";
  sel.params = "Y";
  sel.output = "P";
  tk::GoldenRun deep = tk::run_program(schedule(sel, true, {{"MOPARAMS", "MOPARAMS_deep"}}));
  expect_handed_on(deep, sel);
  sel.params = "N";
  tk::GoldenRun plain = tk::run_program(schedule(sel));
  EXPECT_EQ(deep.printer, plain.printer);
  EXPECT_NE(deep.printer.find("Page    1"), std::string::npos);
}

TEST(Schedule, AMediaTypeTotalThatDoesNotFitStartsTheNextPageWithItsEmptyLines) {
  // Top margin 24: the heading ends at line count 33, the publication's ten
  // insertions and its total at 58, so the media type total (4 lines) goes
  // to the next page, its two empty lines with it.
  Sel sel;
  sel.by = "M";
  sel.client = "C004";
  sel.params = "Y";
  sel.output = "P";
  tk::GoldenRun run = tk::run_program(schedule(sel, true, {{"MOPARAMS", "MOPARAMS_margin"}}));
  expect_handed_on(run, sel);
  EXPECT_GOLDEN(run.printer, golden("media_type_total_next_page.prn"));
}

TEST(Schedule, ThePrintParametersAreNotReadForTheScreen) {
  Sel sel;
  sel.by = "M";
  sel.client = "C004";
  sel.params = "Y";
  tk::GoldenRun with = tk::run_program(schedule(sel));
  sel.params = "N";
  tk::GoldenRun without = tk::run_program(schedule(sel));
  EXPECT_EQ(with.report_file.substr(0, 200), without.report_file.substr(0, 200));
}

TEST(Schedule, APrinterErrorRetriedPrintsEveryLineOnce) {
  Sel sel;
  sel.by = "M";
  sel.client = "C004";
  sel.output = "P";
  tk::RunSpec spec = schedule(sel);
  spec.env = {{"ORBIX_LPT1_FAULTS", "5:27"}};
  spec.keys = "<wait><Enter>";
  tk::GoldenRun faulty = tk::run_program(spec);
  expect_handed_on(faulty, sel);
  tk::GoldenRun clean = tk::run_program(schedule(sel));
  EXPECT_EQ(faulty.printer, clean.printer);
}

TEST(Schedule, EscAtAPrinterErrorEndsAtTheMenuWithTheWorkFilesDeleted) {
  Sel sel;
  sel.by = "M";
  sel.client = "C004";
  sel.output = "P";
  tk::RunSpec spec = schedule(sel);
  spec.env = {{"ORBIX_LPT1_FAULTS", "5:27"}};
  spec.keys = "<wait><Esc>";
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.next_program, "ORBMENU") << run.summary();
  EXPECT_EQ(run.context.report_program, "SKEDPRNT");
  EXPECT_EQ(run.exit_status, 1) << run.summary();
  EXPECT_EQ(run.err.find(": error "), std::string::npos) << "no fatal error report: " << run.err;
  for (const char* name : {"MOICA?.DAT", "MOICA?.IDX", "INSCH?.DAT"}) EXPECT_FALSE(run.has_file(name)) << name;
}

TEST(Schedule, EscInTheMiddlePrintsTheTerminatedLineWithoutTotals) {
  Sel sel;
  tk::RunSpec spec = schedule(sel);
  spec.keys = "<idle*6><Esc>";
  tk::GoldenRun run = tk::run_program(spec);
  expect_handed_on(run, sel);
  EXPECT_GOLDEN(run.report_file, golden("terminated.rpt"));
}

TEST(Schedule, NothingSelectedSaysSoAndGoesBackToTheOptions) {
  Sel sel;
  sel.vendor = "NONE";
  tk::RunSpec spec = schedule(sel);
  spec.keys = "<wait>x<Esc>";
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, "KELROPTS");
  EXPECT_EQ(run.context.entry_code, "2");
  EXPECT_EQ(run.context.report_program, "SKEDPREP");
  EXPECT_EQ(run.context.selection, "\xff" + sel.text());
  EXPECT_EQ(run.chain_log, "SKEDPREP -> KELROPTS entry_code=2\n");
  const auto shots = tk::snapshots(run.screens);
  bool shown = false;
  for (const tk::Snapshot& shot : shots) {
    shown = shown || shot.lines[24].rfind(
                         "No records selected.  Press <Esc> to check your selections and try again.", 0) == 0;
  }
  EXPECT_TRUE(shown) << run.screens;
  // The work file was made and stays empty, and the scratch file stays:
  // nothing went to SKEDPRNT, which deletes them.
  EXPECT_TRUE(run.has_file("MOICA?.DAT"));
  EXPECT_TRUE(run.has_file("MOICA?.IDX"));
  EXPECT_EQ(run.file("MOICA?.DAT"), "");
  EXPECT_TRUE(run.has_file("INSCH?.DAT"));
}

TEST(Schedule, AStartMonthThatIsNoMonthSelectsNothing) {
  Sel sel;
  sel.count = "03";
  sel.month = "13";
  sel.year = "26";
  tk::RunSpec spec = schedule(sel);
  spec.keys = "<wait><Enter>";
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, "KELROPTS");
}

TEST(Schedule, TheWorkFileHoldsTheSelectedInsertionsUnderTheirSortPrefix) {
  // Without --follow the run stops at SKEDPRNT: the work file is as SKEDPREP
  // left it, in key order, 158 bytes a record.
  Sel sel;
  sel.by = "C";
  tk::GoldenRun run = tk::run_program(schedule(sel, false));
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, "SKEDPRNT");
  EXPECT_EQ(run.context.entry_code, "1");
  EXPECT_EQ(run.context.selection, sel.text());
  EXPECT_EQ(run.context.report_program, "SKEDPREP");
  EXPECT_EQ(run.context.return_program, "ORBMENU");
  EXPECT_EQ(run.context.program_title, "Prepare to Print an Insertion Schedule");
  EXPECT_TRUE(run.has_file("INSCH?.DAT"));
  EXPECT_EQ(run.file("INSCH?.DAT"), "");
  const std::string data = run.file("MOICA?.DAT");
  EXPECT_EQ(data.size(), 35u * 158u);
  EXPECT_GOLDEN(run.export_csv("MOICA?"), golden("work_file_by_campaign.csv"));
}

// The ADIDX record "MOICA?" must describe the work record and a key 0 that
// SKEDPRNT can group by; otherwise nothing is created or written.
TEST(Schedule, AWorkFileDefinitionThatCannotServeTheScheduleIsRefusedAsError244) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ADIDX_other", "holds no record MOICA?"},
      {"ADIDX_length", "def_number is 150"},
      {"ADIDX_segment", "segment at 150 of length 20"},
      {"ADIDX_zero", "segment at 44 of length 0"},
      {"ADIDX_nokey", "describes no key"},
      {"ADIDX_order", "must hold the sort prefix (positions 1-4) and the client (11-14) first"},
  };
  for (const auto& [variant, why] : cases) {
    Sel sel;
    tk::RunSpec spec = schedule(sel, true, {{"ADIDX", variant}});
    spec.keys = "<wait><Enter>";
    tk::GoldenRun run = tk::run_program(spec);
    EXPECT_EQ(run.exit_status, 1) << variant << run.summary();
    EXPECT_EQ(run.next_program, "ORBMENU") << variant;
    EXPECT_NE(run.err.find("error 244"), std::string::npos) << variant << run.err;
    EXPECT_NE(run.err.find(why), std::string::npos) << variant << run.err;
    EXPECT_FALSE(run.has_file("MOICA?.DAT")) << variant;
    EXPECT_FALSE(run.has_file("INSCH?.DAT")) << variant;
  }
}

TEST(Schedule, AFailedInsertIntoTheWorkFileLeavesNoHalfFilledFileBehind) {
  // Unique keys: the second insertion of one day in Metro Daily cannot go in.
  Sel sel;
  tk::RunSpec spec = schedule(sel, true, {{"ADIDX", "ADIDX_unique"}});
  spec.keys = "<wait><Enter>";
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 1) << run.summary();
  EXPECT_EQ(run.next_program, "ORBMENU");
  EXPECT_NE(run.err.find("error 246"), std::string::npos) << run.err;
  for (const char* name : {"MOICA?.DAT", "MOICA?.IDX", "MOICA?.IDX-lock", "INSCH?.DAT"}) {
    EXPECT_FALSE(run.has_file(name)) << name;
  }
}

TEST(Schedule, ASecondClientInTheWorkFileGetsItsOwnTotalsAndPages) {
  // A work file left over with three clients in it, printed by SKEDPRNT
  // alone. The second client also has an order to a vendor (headed and
  // totalled under the vendor's name), a publication and a vendor that are
  // not on file; the third client is in neither CLIENT nor MBTYPE.
  tk::RunSpec spec;
  spec.program = "SKEDPRNT";
  Sel sel;
  sel.by = "M";
  spec.selection = sel.text();
  for (const std::string& name : fixture_files) spec.csv.push_back({name, fixture_path(name), ""});
  spec.csv.push_back({"MOICA?", fixture_path("MOICA_two_clients"), ""});
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, "KELDISPL");
  EXPECT_GOLDEN(run.report_file, golden("two_clients.rpt"));
  EXPECT_FALSE(run.has_file("MOICA?.DAT"));
}

}  // namespace
