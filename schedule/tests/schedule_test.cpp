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
//
// Most runs are one row of the table below: a selection, what the run
// changes of the fixtures and settings, how the run ends and what it prints.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/tests/host_station.h"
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
  std::string group{};
  std::string media_type{};
  std::string vendor{};
  std::string publication{};
  std::string params = "N";
  std::string basis = "G";
  std::string count{};
  std::string month{};
  std::string year{};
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
  bool to_screen() const { return output == "S"; }
};

// What a run changes beyond the selection: fixture files swapped for one of
// their variants (e.g. {"ADIDX", "ADIDX_length"}), settings merged over the
// test configuration, the environment and the key script.
struct Changes {
  std::vector<std::pair<std::string, std::string>> replace{};
  // Fixture files given whole as CSV text, e.g. {"MOINSERT", "client_code,...\n..."}.
  std::vector<std::pair<std::string, std::string>> replace_text{};
  nlohmann::json config = nlohmann::json::object();
  std::vector<std::pair<std::string, std::string>> env{};
  std::string keys{};
};

// A run of the schedule on the fixtures.
tk::RunSpec schedule(const Sel& sel, const Changes& changes = {}, bool follow = true) {
  tk::RunSpec spec;
  spec.program = "SKEDPREP";
  spec.selection = sel.text();
  spec.follow = follow;
  spec.config = changes.config;
  spec.env = changes.env;
  spec.keys = changes.keys;
  for (const std::string& name : fixture_files) {
    std::string from = name;
    for (const auto& [file, variant] : changes.replace) {
      if (file == name) from = variant;
    }
    tk::CsvFixture fixture{name, fixture_path(from), ""};
    for (const auto& [file, text] : changes.replace_text) {
      if (file == name) fixture = {name, "", text};
    }
    spec.csv.push_back(fixture);
  }
  return spec;
}

// The output a selection asks for: the report file for the screen, else the
// printer.
const std::string& output_of(const tk::GoldenRun& run, const Sel& sel) {
  return sel.to_screen() ? run.report_file : run.printer;
}
const std::string& other_output_of(const tk::GoldenRun& run, const Sel& sel) {
  return sel.to_screen() ? run.printer : run.report_file;
}

const std::vector<const char*> work_files = {"MOICA?.DAT", "MOICA?.IDX", "MOICA?.IDX-lock", "INSCH?.DAT"};

// How a run ends, and what each end leaves.
//
//   end               exit  next program           what else
//   ----------------  ----  ---------------------  ------------------------------------------------
//   handed_on           0   KELDISPL (screen),     SKEDPREP -> SKEDPRNT -> next in the chain log; the
//                           KELROPTS (printer)     context of the hand-on; no work or scratch file
//   nothing_selected    0   KELROPTS               "No records selected" shown; the work file made
//                                                  and empty, the scratch file kept (SKEDPRNT never ran)
//   printing_given_up   1   ORBMENU                no fatal error report; no work or scratch file
//   refused             1   ORBMENU                standard error holds the row's texts (error N and
//                                                  why); no work or scratch file
enum class End { handed_on, nothing_selected, printing_given_up, refused };

void expect_handed_on(const tk::GoldenRun& run, const Sel& sel) {
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, sel.to_screen() ? "KELDISPL" : "KELROPTS") << run.summary();
  EXPECT_EQ(run.context.entry_code, "2");
  EXPECT_EQ(run.context.report_program, "SKEDPREP");
  EXPECT_EQ(run.context.return_program, sel.to_screen() ? "KELROPTS" : "SKEDPREP");
  EXPECT_EQ(run.context.selection, "\xff" + sel.text());
  EXPECT_EQ(run.context.program_title, "Print an Insertion Schedule");
  EXPECT_EQ(run.chain_log, "SKEDPREP -> SKEDPRNT entry_code=1\nSKEDPRNT -> " + run.next_program + " entry_code=2\n");
  for (const char* name : work_files) EXPECT_FALSE(run.has_file(name)) << name;
}

void expect_nothing_selected(const tk::GoldenRun& run, const Sel& sel) {
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, "KELROPTS");
  EXPECT_EQ(run.context.entry_code, "2");
  EXPECT_EQ(run.context.report_program, "SKEDPREP");
  EXPECT_EQ(run.context.selection, "\xff" + sel.text());
  EXPECT_EQ(run.chain_log, "SKEDPREP -> KELROPTS entry_code=2\n");
  bool shown = false;
  for (const tk::Snapshot& shot : tk::snapshots(run.screens)) {
    shown = shown || shot.lines[24].rfind(
                         "No records selected.  Press <Esc> to check your selections and try again.", 0) == 0;
  }
  EXPECT_TRUE(shown) << run.screens;
  EXPECT_TRUE(run.has_file("MOICA?.DAT"));
  EXPECT_TRUE(run.has_file("MOICA?.IDX"));
  EXPECT_EQ(run.file("MOICA?.DAT"), "");
  EXPECT_TRUE(run.has_file("INSCH?.DAT"));
}

void expect_printing_given_up(const tk::GoldenRun& run) {
  EXPECT_EQ(run.next_program, "ORBMENU") << run.summary();
  EXPECT_EQ(run.context.report_program, "SKEDPRNT");
  EXPECT_EQ(run.exit_status, 1) << run.summary();
  EXPECT_EQ(run.err.find(": error "), std::string::npos) << "no fatal error report: " << run.err;
  for (const char* name : work_files) EXPECT_FALSE(run.has_file(name)) << name;
}

void expect_refused(const tk::GoldenRun& run, const std::vector<std::string>& texts) {
  EXPECT_EQ(run.exit_status, 1) << run.summary();
  EXPECT_EQ(run.next_program, "ORBMENU");
  for (const std::string& text : texts) EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
  for (const char* name : work_files) EXPECT_FALSE(run.has_file(name)) << name;
}

// A second run whose output the row's must equal.
struct SameAs {
  Sel sel{};
  Changes changes{};
};

struct Case {
  std::string name;  // the row's test name
  Sel sel{};
  Changes changes{};
  End end = End::handed_on;
  std::string golden{};          // the output, compared with this golden file; the other output stays empty
  std::optional<SameAs> same_as{};  // or the output equals that of another run
  std::string holds{};           // a text the output holds
  std::vector<std::string> err{};  // texts standard error holds (refused)
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The ADIDX record "MOICA?" must describe the work record and a key 0 that
// SKEDPRNT can group by; otherwise nothing is created or written.
Case refused_definition(const std::string& name, const std::string& variant, const std::string& why) {
  return {.name = name,
          .sel = {},
          .changes = {.replace = {{"ADIDX", variant}}, .keys = "<wait><Enter>"},
          .end = End::refused,
          .err = {"error 244", why}};
}

const std::vector<Case> cases = {
    // The blank campaign of the insertion without order text comes first,
    // without a campaign total; SPRG's Metro Daily runs over to a second page
    // (24 insertions below a publication heading, 25 on a continuation page),
    // its magazine starts on a page of its own; FALL's name holds picture
    // characters; the cancelled order and client C002 are left out.
    {.name = "ByCampaignGroupsEachCampaignWithPageBreaksInsideAPublicationAndAtAMediaType",
     .sel = {},
     .golden = "by_campaign.rpt"},
    {.name = "ByProductGroupsByTheOrderTextsProductCode", .sel = {.by = "P"}, .golden = "by_product.rpt"},
    {.name = "AnAgencyKeyThatPutsTheClientBeforeThePrefixPrintsTheSameSchedule",
     .sel = {},
     .changes = {.replace = {{"ADIDX", "ADIDX_alternative"}}},
     .golden = "by_campaign.rpt"},
    {.name = "CampaignSelectedTakesOnlyItsInsertionsAndNotThoseWithoutOrderText",
     .sel = {.group = "FALL"},
     .golden = "campaign_fall.rpt"},
    // Each part of the selection on its own: a publication (Metro Sunday,
    // without its cancelled order), a vendor (Glossy's two magazines), a
    // media type (the same two magazines, all of Glossy's insertions).
    {.name = "APublicationSelectedTakesOnlyThatPublicationsInsertions",
     .sel = {.by = "P", .publication = "P002"},
     .golden = "publication_selected.rpt"},
    {.name = "AVendorSelectedTakesOnlyItsPublications", .sel = {.by = "P", .vendor = "V002"}, .golden = "vendor_selected.rpt"},
    {.name = "AMediaTypeSelectedTakesOnlyItsInsertions",
     .sel = {.by = "P", .media_type = "MAGAZINE"},
     .same_as = SameAs{.sel = {.by = "P", .vendor = "V002"}},
     .holds = "Consumer magazines"},
    // By media type every campaign and product of a media type prints under
    // it: the newspapers of CERE and SNAK together, then the magazines.
    {.name = "ByMediaTypeTakesEveryCampaignAndProductOfAMediaTypeTogether",
     .sel = {.by = "M"},
     .golden = "by_media_type.rpt"},
    // Gross 1000 with 15 % commission: N 850, G 1000 (0 %: 1100), C 1050,
    // B 950, R 950 (no order text: 1100), O 935, blank class 850.
    {.name = "ByMediaTypeIgnoresTheGroupCodeAndBillsEveryMediaClass",
     .sel = {.by = "M", .client = "C003", .group = "ZZZZ", .basis = "B"},
     .golden = "billing_by_media_type.rpt"},
    {.name = "WithoutAMediaTypeFileEveryInsertionBillsItsNetAndNamesAreBlank",
     .sel = {.by = "M", .client = "C003", .basis = "B"},
     .changes = {.config = {{"media_type_file", false}}},
     .golden = "no_media_type_file.rpt"},
    {.name = "ThreeMonthsFromNovember88RunIntoTheNextYear",
     .sel = {.by = "M", .client = "C004", .count = "03", .month = "11", .year = "88"},
     .golden = "months_from_11_88.rpt"},
    {.name = "ThreeMonthsFromNovember99RunIntoTheNextCentury",
     .sel = {.by = "M", .client = "C004", .count = "03", .month = "11", .year = "99"},
     .golden = "months_from_11_99.rpt"},
    // Top margin 3 and the heading block of MOPARAMS "PRO", the wide and
    // normal print codes, the hand-on to KELROPTS.
    {.name = "ToThePrinterWithPrintParametersAndDayFirstDates",
     .sel = {.by = "M", .client = "C004", .params = "Y", .output = "P"},
     .changes = {.config = {{"date_order", "dd-mm-yy"}}},
     .golden = "print_parameters.prn"},
    {.name = "ATopMarginThatLeavesNoRoomForAnInsertionFallsBackToTheDefaults",
     .sel = {.by = "M", .client = "C004", .params = "Y", .output = "P"},
     .changes = {.replace = {{"MOPARAMS", "MOPARAMS_deep"}}},
     .same_as = SameAs{.sel = {.by = "M", .client = "C004", .params = "N", .output = "P"}},
     .holds = "Page    1"},
    // Top margin 24: the heading ends at line count 33, the publication's ten
    // insertions and its total at 58, so the media type total (4 lines) goes
    // to the next page, its two empty lines with it.
    {.name = "AMediaTypeTotalThatDoesNotFitStartsTheNextPageWithItsEmptyLines",
     .sel = {.by = "M", .client = "C004", .params = "Y", .output = "P"},
     .changes = {.replace = {{"MOPARAMS", "MOPARAMS_margin"}}},
     .golden = "media_type_total_next_page.prn"},
    {.name = "ThePrintParametersAreNotReadForTheScreen",
     .sel = {.by = "M", .client = "C004", .params = "Y"},
     .same_as = SameAs{.sel = {.by = "M", .client = "C004", .params = "N"}}},
    {.name = "APrinterErrorRetriedPrintsEveryLineOnce",
     .sel = {.by = "M", .client = "C004", .output = "P"},
     .changes = {.env = {{"ORBIX_LPT1_FAULTS", "5:27"}}, .keys = "<wait><Enter>"},
     .same_as = SameAs{.sel = {.by = "M", .client = "C004", .output = "P"}}},
    {.name = "EscAtAPrinterErrorEndsAtTheMenuWithTheWorkFilesDeleted",
     .sel = {.by = "M", .client = "C004", .output = "P"},
     .changes = {.env = {{"ORBIX_LPT1_FAULTS", "5:27"}}, .keys = "<wait><Esc>"},
     .end = End::printing_given_up},
    {.name = "EscInTheMiddlePrintsTheTerminatedLineWithoutTotals",
     .sel = {},
     .changes = {.keys = "<idle*6><Esc>"},
     .golden = "terminated.rpt"},
    {.name = "NothingSelectedSaysSoAndGoesBackToTheOptions",
     .sel = {.vendor = "NONE"},
     .changes = {.keys = "<wait>x<Esc>"},
     .end = End::nothing_selected},
    // No insertion of the client nor any after it along the file's key.
    {.name = "AClientPastTheLastInsertionSelectsNothing",
     .sel = {.client = "ZZZZ"},
     .changes = {.keys = "<wait><Enter>"},
     .end = End::nothing_selected},
    {.name = "AStartMonthThatIsNoMonthSelectsNothing",
     .sel = {.count = "03", .month = "13", .year = "26"},
     .changes = {.keys = "<wait><Enter>"},
     .end = End::nothing_selected},
    refused_definition("AWorkFileDefinitionWithoutTheRecordIsRefusedAsError244", "ADIDX_other",
                       "holds no record MOICA?"),
    refused_definition("AWorkFileDefinitionOfAnotherLengthIsRefusedAsError244", "ADIDX_length", "def_number is 150"),
    refused_definition("AWorkFileKeySegmentPastTheRecordIsRefusedAsError244", "ADIDX_segment",
                       "segment at 150 of length 20"),
    refused_definition("AWorkFileKeySegmentOfLengthZeroIsRefusedAsError244", "ADIDX_zero", "segment at 44 of length 0"),
    refused_definition("AWorkFileDefinitionWithoutAKeyIsRefusedAsError244", "ADIDX_nokey", "describes no key"),
    refused_definition("AWorkFileKeyWithoutThePrefixAndClientFirstIsRefusedAsError244", "ADIDX_order",
                       "must hold the sort prefix (positions 1-4) and the client (11-14) first"),
    // Unique keys: the second insertion of one day in Metro Daily cannot go in.
    {.name = "AFailedInsertIntoTheWorkFileLeavesNoHalfFilledFileBehind",
     .sel = {},
     .changes = {.replace = {{"ADIDX", "ADIDX_unique"}}, .keys = "<wait><Enter>"},
     .end = End::refused,
     .err = {"error 246"}},
};

class Schedule : public ::testing::TestWithParam<Case> {};

TEST_P(Schedule, Run) {
  const Case& c = GetParam();
  const tk::GoldenRun run = tk::run_program(schedule(c.sel, c.changes));
  switch (c.end) {
    case End::handed_on: expect_handed_on(run, c.sel); break;
    case End::nothing_selected: expect_nothing_selected(run, c.sel); break;
    case End::printing_given_up: expect_printing_given_up(run); break;
    case End::refused: expect_refused(run, c.err); break;
  }
  const std::string& output = output_of(run, c.sel);
  if (!c.golden.empty()) {
    EXPECT_GOLDEN(output, golden(c.golden));
    EXPECT_EQ(other_output_of(run, c.sel), "");
  }
  if (c.same_as) {
    const tk::GoldenRun other = tk::run_program(schedule(c.same_as->sel, c.same_as->changes));
    EXPECT_EQ(output, output_of(other, c.same_as->sel));
  }
  if (!c.holds.empty()) {
    EXPECT_NE(output.find(c.holds), std::string::npos) << c.holds;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Schedule, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The lines of each page of a report (the page eject code ends a page; the
// last piece is what follows the final eject).
std::vector<size_t> lines_per_page(const std::string& report) {
  std::vector<size_t> pages{0};
  for (char c : report) {
    if (c == '\x0c') pages.push_back(0);
    if (c == '\n') ++pages.back();
  }
  return pages;
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// One publication of C004 with `january` insertions in 01/26 and one in
// 02/26, by media type: the page heading counts 10 lines (9 printed), the
// publication heading 2, each insertion 2; at the end the publication total
// 3, the media type total 4, an empty line 1 and the client total 5, each
// after its page test. The cases put the page boundary where an item just
// does not fit: a page that counted one line short, or a test that let an
// item end one line past line 60, would keep it on the page.
struct PageCase {
  std::string name;
  int january = 0;
  std::string count;  // the month count of the selection, from 01/26
  std::vector<size_t> pages;
  std::string months;  // the months text every page heading ends with
  int sunday = 0;      // insertions in a second publication, after the first's
  std::string params{};  // MOPARAMS "PRO" as CSV: printed with the print parameters
};

void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

const std::vector<PageCase> page_cases = {
    // 48 + 12 + the publication and media type totals: 55, then the empty
    // line 56; the client total (5) goes over.
    {"AClientTotalThatWouldEndOnLine61StartsAPage", 18, "01", {55, 14, 1}, "01 Months Beginning 01\\26"},
    // 54 + 3 = 57: the media type total (4) goes over.
    {"AMediaTypeTotalThatWouldEndOnLine61StartsAPage", 21, "01", {56, 19, 1}, "01 Months Beginning 01\\26"},
    // 58: the publication total (3) goes over.
    {"APublicationTotalThatWouldEndOnLine61StartsAPage", 23, "01", {57, 22, 1}, "01 Months Beginning 01\\26"},
    // 24 insertions fill the page to line 60; the 25th goes over.
    {"AnInsertionThatWouldEndOnLine62StartsAPage", 25, "01", {59, 24, 1}, "01 Months Beginning 01\\26"},
    // All months: February's insertion is the 21st.
    {"AllMonthsTakesTheNextMonthToo", 20, "", {56, 19, 1}, "All Months"},
    // 54 + 3 + the empty line = 58: the second publication's heading (4)
    // goes over, its first insertion with it.
    {"APublicationHeadingThatLeavesNoRoomForAnInsertionStartsAPage", 21, "01", {57, 26, 1},
     "01 Months Beginning 01\\26", 1},
    // Top margin 3 and two heading texts: the page heading counts 16 lines
    // (15 printed); 16 + 2 + 30 + 3 + 4 + 1 = 56, the client total goes over.
    {"WithThePrintParametersTheHeadingBlockCountsToo", 15, "01", {55, 20, 1}, "01 Months Beginning 01\\26", 0,
     "param_id,first_print_line,heading1_line,heading1_text_1,heading1_text_2\nPRO, 3, 1,ALPHA MEDIA AGENCY,Media "
     "Department\n"},
};

class SchedulePages : public ::testing::TestWithParam<PageCase> {};

TEST_P(SchedulePages, BreakWhereTheNextItemNoLongerFits) {
  const PageCase& c = GetParam();
  std::string insertions =
      "client_code,media_type,vendor_code,publication_code,reservation_number,insertion_month,insertion_day,"
      "insertion_year,ad_number,caption,space_code,color_code,times,rate\n";
  auto add = [&](const std::string& month, int day) {
    const std::string dd = (day < 10 ? "0" : "") + std::to_string(day);
    insertions += "C004,NEWSPAPER,V001,P001,00040," + month + "," + dd + ",26,Z" + month + dd + ",Day " + dd +
                  ",FP,BW,  1,10.00\n";
  };
  for (int day = 1; day <= c.january; ++day) add("01", day);
  add("02", 1);
  for (int day = 1; day <= c.sunday; ++day) {
    insertions += "C004,NEWSPAPER,V001,P002,00041,01,0" + std::to_string(day) + ",26,S" + std::to_string(day) +
                  ",Weekend,FP,BW,  1,10.00\n";
  }
  Sel sel{.by = "M", .client = "C004", .count = c.count, .month = "01", .year = "26"};
  Changes changes{.replace_text = {{"MOINSERT", insertions}}};
  if (!c.params.empty()) {
    sel.params = "Y";
    sel.output = "P";
    changes.replace_text.push_back({"MOPARAMS", c.params});
  }
  const tk::GoldenRun run = tk::run_program(schedule(sel, changes));
  expect_handed_on(run, sel);
  const std::string& report = output_of(run, sel);
  EXPECT_EQ(lines_per_page(report), c.pages) << report;
  EXPECT_EQ(occurrences(report, c.months + "\r\n"), c.pages.size() - 1) << report;
  EXPECT_EQ(occurrences(report, " Day "), static_cast<size_t>(c.january + (c.count.empty() ? 1 : 0)));
  EXPECT_EQ(occurrences(report, " Weekend "), static_cast<size_t>(c.sunday));
}

INSTANTIATE_TEST_SUITE_P(Table, SchedulePages, ::testing::ValuesIn(page_cases),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return info.param.name; });

// The status rows are drawn only when the screen can be seen, yet each
// screen shows its moment: SKEDPREP's last screen has the counts of the
// whole client; a suspend in SKEDPRNT at the poll after the first, third or
// fourth work record (blank campaign first, then FALL's magazine and its
// newspaper) shows that record, and SKEDPRNT's last screen the last record.
TEST(ScheduleStatus, EveryScreenShownHasTheRecordOfThatMoment) {
  constexpr int row = 21;
  const std::string last = "               C001   NEWSPAPER       SPRG      CERE   V001                    ";
  struct Case {
    int idle;
    std::string at_suspend;
  } cases[] = {
      {2, "               C001   NEWSPAPER                        V001                    "},
      {4, "               C001   MAGAZINE        FALL      CERE   V002                    "},
      {5, "               C001   NEWSPAPER       FALL      SNAK   V001                    "},
  };
  for (const Case& c : cases) {
    const std::string keys = "<idle*" + std::to_string(c.idle) + "><F10><wait><F10>";
    const tk::GoldenRun run = tk::run_program(schedule(Sel{}, {.keys = keys}));
    expect_handed_on(run, Sel{});
    EXPECT_GOLDEN(run.report_file, golden("by_campaign.rpt"));
    const std::vector<tk::Snapshot> shots = tk::snapshots(run.screens);
    ASSERT_EQ(shots.size(), 3u) << run.screens;
    EXPECT_EQ(shots[0].event, "exit");
    EXPECT_EQ(shots[0].lines.at(row - 1).substr(0, 79),
              "                       C001          36                35                      ");
    // Rows 17-20 of both programs: a blank row, the banner, a blank row and
    // the program's column heads.
    for (const tk::Snapshot* shot : {&shots[0], &shots[2]}) {
      EXPECT_EQ(shot->lines.at(16), std::string(80, ' ')) << run.screens;
      EXPECT_EQ(shot->lines.at(17), "*** PROCESSING STATUS ***" + std::string(55, ' ')) << run.screens;
      EXPECT_EQ(shot->lines.at(18), std::string(80, ' ')) << run.screens;
    }
    EXPECT_EQ(shots[0].lines.at(19).substr(0, 79),
              "                      CLIENT  RECORDS PROCESSED RECORDS SELECTED               ");
    EXPECT_EQ(shots[2].lines.at(19).substr(0, 79),
              "              CLIENT  MEDIA TYPE    CAMPAIGN  PRODUCT  VEND                    ");
    EXPECT_EQ(shots[1].event, "wait 1");
    EXPECT_EQ(shots[1].lines.at(row - 1).substr(0, 79), c.at_suspend) << keys;
    EXPECT_EQ(shots[2].event, "exit");
    EXPECT_EQ(shots[2].lines.at(row - 1).substr(0, 79), last) << keys;
  }
}

// Each insertion is taken or left by its own order's control record: the
// record is read again when only the order number changes within one SR#,
// and an insertion without order number has none.
TEST(ScheduleSelection, EachInsertionIsTakenOrLeftByItsOwnOrder) {
  const std::string insertions =
      "client_code,media_type,vendor_code,publication_code,reservation_number,insertion_month,insertion_day,"
      "insertion_year,ad_number,caption,space_code,color_code,times,rate,order_number\n"
      "C004,NEWSPAPER,V001,P001,00040,01,05,26,L1,Live first,FP,BW,  1,10.00,40001\n"
      "C004,NEWSPAPER,V001,P001,00040,01,06,26,X1,Cancelled next,FP,BW,  1,10.00,40002\n"
      "C004,NEWSPAPER,V001,P001,00040,01,07,26,L2,Live again,FP,BW,  1,10.00,40001\n"
      "C004,NEWSPAPER,V001,P001,00040,01,08,26,X2,Cancelled again,FP,BW,  1,10.00,40002\n"
      "C004,NEWSPAPER,V001,P001,00040,01,09,26,L3,Without order,FP,BW,  1,10.00,\n";
  const std::string controls =
      "client_code,media_type,vendor_code,publication_code,reservation_number,order_number,printed,cancel_flag\n"
      "C004,NEWSPAPER,V001,P001,00040,40001,Y,N\n"
      "C004,NEWSPAPER,V001,P001,00040,40002,Y,Y\n";
  const Sel sel{.by = "M", .client = "C004"};
  const tk::GoldenRun run =
      tk::run_program(schedule(sel, {.replace_text = {{"MOINSERT", insertions}, {"MOIOCTRL", controls}}}));
  expect_handed_on(run, sel);
  for (const char* taken : {"Live first", "Live again", "Without order"})
    EXPECT_NE(run.report_file.find(taken), std::string::npos) << taken << "\n" << run.report_file;
  for (const char* left : {"Cancelled next", "Cancelled again"})
    EXPECT_EQ(run.report_file.find(left), std::string::npos) << left << "\n" << run.report_file;
}

TEST(ScheduleWorkFile, HoldsTheSelectedInsertionsUnderTheirSortPrefix) {
  // Without --follow the run stops at SKEDPRNT: the work file is as SKEDPREP
  // left it, in key order, 158 bytes a record.
  Sel sel;
  sel.by = "C";
  tk::GoldenRun run = tk::run_program(schedule(sel, {}, false));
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

// The scratch file is opened as a plain file only: a directory in its place
// stops either program with an error that names the file, and what the
// directory holds stays.
TEST(ScheduleScratchFile, ADirectoryInItsPlaceIsAnErrorNamingTheFile) {
  for (const char* program : {"skedprep", "skedprnt"}) {
    orbix::host::test::Station s;
    for (const std::string& name : fixture_files) s.load(name, tk::read_file(tk::source_path(fixture_path(name))));
    std::filesystem::create_directory(s.data_path + "INSCH001.DAT");
    tk::write_file(s.data_path + "INSCH001.DAT/kept", "kept");
    s.context.selection = Sel{}.text();
    const auto run = s.run(program, "<wait><Enter>");
    EXPECT_EQ(run.next_program, "ORBMENU") << program << "\n" << run.err;
    EXPECT_NE(run.err.find("the schedule scratch file " + s.data_path + "INSCH001.DAT cannot be opened: it "),
              std::string::npos)
        << program << "\n" << run.err;
    EXPECT_EQ(tk::read_file(s.data_path + "INSCH001.DAT/kept"), "kept") << program;
  }
}

TEST(ScheduleWorkFile, AnEmptyWorkFilePrintsOnlyTheClosingPrinterCodes) {
  tk::RunSpec spec;
  spec.program = "SKEDPRNT";
  Sel sel;
  sel.output = "P";
  spec.selection = sel.text();
  for (const std::string& name : fixture_files) spec.csv.push_back({name, fixture_path(name), ""});
  spec.csv.push_back({"MOICA?", "", "client_code,media_type\n"});
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, "KELROPTS");
  EXPECT_EQ(tk::visible(run.printer), tk::visible("\x1b\x12\x0c\r\n"));
  EXPECT_FALSE(run.has_file("MOICA?.DAT"));
}

TEST(ScheduleWorkFile, ASecondClientInTheWorkFileGetsItsOwnTotalsAndPages) {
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
