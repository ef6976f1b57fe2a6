// CODEBOOK end to end: the code lists printed from the fixture data set
// (codelists/tests/fixtures, one CSV per file) and compared with the golden
// files beside this test, and the program it hands on to with the context.
//
// The fixture data set
//
//   file      what it holds
//   --------  -------------------------------------------------------------
//   MOPUBL    ACME 3, BETA 91, CITY 2, MISS 1 (no ADVENDOR record), YORK 1:
//             BETA runs over page 1 and fills page 2 to line 58, so that
//             CITY cannot start with a blank and its vendor line there and
//             opens page 3
//   MOCAMP    C001 2, C002 50 (its last one on page 2), C009 1 (no CLIENT)
//   MOPROD    C001 2, C002 1
//   MOCOLORS, MOSPACE, MODAYPRT   3 records each; MODAYPRT_empty.csv none
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "codelists/code_list_printer.h"
#include "codelists/code_lists.h"
#include "frame/error_exits.h"
#include "frame/program.h"
#include "frame/report_output.h"
#include "config/config.h"
#include "cli/data_tool.h"
#include "testkit/golden.h"
#include "testkit/process.h"
#include "testkit/support.h"

namespace {

namespace fs = std::filesystem;
namespace tk = orbix::testkit;
using orbix::codelists::no_records_line;

const std::vector<std::string> fixture_files = {"ADVENDOR", "MOPUBL", "MOSPACE", "MOCOLORS",
                                                "MOCAMP",   "MOPROD", "CLIENT",  "MODAYPRT"};

std::string fixture_path(const std::string& name) { return "codelists/tests/fixtures/" + name + ".csv"; }

// All eight files; `empty_dayparts` loads MODAYPRT without records.
std::vector<tk::CsvFixture> fixtures(bool empty_dayparts = false) {
  std::vector<tk::CsvFixture> csv;
  for (const std::string& name : fixture_files) {
    std::string from = name == "MODAYPRT" && empty_dayparts ? "MODAYPRT_empty" : name;
    csv.push_back({name, fixture_path(from), ""});
  }
  return csv;
}

// A selection as KELROPTS lays it out: `choices` the six list choices in
// order (e.g. "YNYNNN"), the three codes, and the output character.
std::string selection(const std::string& choices, const std::string& vendor = "", const std::string& campaign_client = "",
                      const std::string& product_client = "", char output = 'S') {
  auto code = [](std::string c) {
    c.resize(4, ' ');
    return c;
  };
  std::string s;
  s += choices.substr(0, 3) + code(vendor);
  s += choices.substr(3, 1) + code(campaign_client);
  s += choices.substr(4, 1) + code(product_client);
  s += choices.substr(5, 1);
  s += output;
  return s;
}

tk::RunSpec codebook(const std::string& sel, bool empty_dayparts = false) {
  tk::RunSpec spec;
  spec.program = "CODEBOOK";
  spec.selection = sel;
  spec.csv = fixtures(empty_dayparts);
  return spec;
}

std::string golden(const std::string& name) { return "codelists/tests/golden/" + name; }

// What every test checks of the run itself.
void expect_clean_run(const tk::GoldenRun& run) {
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.context.entry_code, "2");
  EXPECT_EQ(run.context.program_title, "Print Lists");
}

TEST(Codebook, AllSixListsGoToTheReportFileInOneRunAndOnToTheViewer) {
  const std::string sel = selection("YYYYYY");
  tk::GoldenRun run = tk::run_program(codebook(sel));
  expect_clean_run(run);
  // Page 2 of the publication list opens with the BETA vendor line again;
  // CITY opens page 3; MISS prints "*** Not in file ***"; C002 shows again at
  // the top of page 2 of the campaign list, C009 as "*** Not in file ***".
  EXPECT_GOLDEN(run.report_file, golden("all_lists.rpt"));
  EXPECT_EQ(run.printer, "");
  EXPECT_EQ(run.next_program, "KELDISPL");
  EXPECT_EQ(run.context.return_program, "KELROPTS");
  EXPECT_EQ(run.context.selection, sel);
}

TEST(Codebook, VendorCodeLimitsThePublicationListToThatVendor) {
  tk::GoldenRun run = tk::run_program(codebook(selection("NNYNNN", "CITY")));
  expect_clean_run(run);
  EXPECT_GOLDEN(run.report_file, golden("vendor_filter.rpt"));
}

TEST(Codebook, CodeFilterThatMatchesNothingPrintsTheNoRecordsLine) {
  // BBBB sorts between ACME and BETA; ZZZZ after every vendor.
  for (const std::string vendor : {"BBBB", "ZZZZ"}) {
    tk::GoldenRun run = tk::run_program(codebook(selection("NNYNNN", vendor)));
    expect_clean_run(run);
    EXPECT_NE(run.report_file.find("PULICATION CODE LIST"), std::string::npos) << vendor;
    EXPECT_NE(run.report_file.find("\r\n" + no_records_line + "\r\n"), std::string::npos) << vendor;
    EXPECT_EQ(run.report_file.find("Publishing"), std::string::npos) << vendor;
  }
}

TEST(Codebook, ClientCodeLimitsTheCampaignList) {
  tk::GoldenRun run = tk::run_program(codebook(selection("NNNYNN", "", "C001")));
  expect_clean_run(run);
  EXPECT_GOLDEN(run.report_file, golden("client_filter.rpt"));
}

TEST(Codebook, CampaignOfAClientMissingFromClientShowsNotInFile) {
  tk::GoldenRun run = tk::run_program(codebook(selection("NNNYNN", "", "C009")));
  expect_clean_run(run);
  EXPECT_GOLDEN(run.report_file, golden("missing_client.rpt"));
}

TEST(Codebook, EmptyDaypartFilePrintsItsHeadingAndTheNoRecordsLine) {
  tk::GoldenRun run = tk::run_program(codebook(selection("NNNNNY"), true));
  expect_clean_run(run);
  EXPECT_GOLDEN(run.report_file, golden("empty_dayparts.rpt"));
}

TEST(Codebook, AYInPositionFourIsTheFirstCharacterOfTheVendorCode) {
  struct Case {
    std::string selection;
    bool publications;  // the publication list printed
    bool colors;
  };
  const Case cases[] = {
      {"YNNYORKN    N    NS", false, true},  // publication list not chosen
      {"NNYYORKN    N    NS", true, false},  // only the vendor YORK
  };
  for (const Case& c : cases) {
    tk::GoldenRun run = tk::run_program(codebook(c.selection));
    expect_clean_run(run);
    const std::string& r = run.report_file;
    EXPECT_EQ(r.find("PULICATION CODE LIST") != std::string::npos, c.publications) << c.selection;
    EXPECT_EQ(r.find("COLOR CODE LIST") != std::string::npos, c.colors) << c.selection;
    EXPECT_EQ(r.find("Acme") != std::string::npos, false) << c.selection;
    EXPECT_EQ(r.find("  Y001 York Courier") != std::string::npos, c.publications) << c.selection;
  }
}

TEST(Codebook, EscDuringTheCampaignListEndsTheRunAndGoesBackToTheOptions) {
  const std::string sel = selection("NNNYYY", "", "", "", ' ');
  tk::RunSpec spec = codebook(sel);
  // The print prompt's flush takes one idle read, each record's poll one:
  // Esc comes at the poll of the third campaign.
  spec.keys = "<idle*3><Esc>";
  tk::GoldenRun run = tk::run_program(spec);
  expect_clean_run(run);
  // Two campaigns, the termination line; no product or daypart list.
  EXPECT_GOLDEN(run.printer, golden("esc_campaigns.prn"));
  EXPECT_EQ(run.next_program, "KELROPTS");
  EXPECT_EQ(run.context.selection, sel);
  EXPECT_EQ(run.context.return_program, "ORBMENU");
}

TEST(Codebook, EscAtTheFirstRecordPrintsOnlyTheTerminationLine) {
  tk::RunSpec spec = codebook(selection("NNNNNY", "", "", "", ' '));
  spec.keys = "<idle><Esc>";
  tk::GoldenRun run = tk::run_program(spec);
  expect_clean_run(run);
  // The file has records, so the list must not claim there are none.
  EXPECT_EQ(run.printer.find(no_records_line), std::string::npos);
  const std::string end = orbix::printing_terminated_line + "\x1B\x12\x0C\r\n";
  ASSERT_GE(run.printer.size(), end.size());
  EXPECT_EQ(run.printer.substr(run.printer.size() - end.size()), end);
  EXPECT_EQ(run.printer.find("DAY "), std::string::npos);
  EXPECT_EQ(run.next_program, "KELROPTS");
}

TEST(Codebook, PrinterOutputGoesOnToTheMenuWithTheSelectionEmptied) {
  tk::RunSpec spec = codebook(selection("YNNNNN", "", "", "", 'P'));
  spec.config = {{"selection_extra", "KEEP ME"}};
  tk::GoldenRun run = tk::run_program(spec);
  expect_clean_run(run);
  EXPECT_GOLDEN(run.printer, golden("colors.prn"));
  EXPECT_EQ(run.report_file, "");
  EXPECT_EQ(run.next_program, "ORBMENU");
  EXPECT_EQ(run.context.selection, "");
  EXPECT_EQ(run.context.selection_extra, "");
  EXPECT_EQ(run.context.return_program, "ORBMENU");
}

TEST(Codebook, EscAtAPrinterErrorEndsThroughTheErrorExitAtTheMenu) {
  tk::RunSpec spec = codebook(selection("YNNNNN", "", "", "", 'P'));
  spec.env = {{"ORBIX_LPT1_FAULTS", "4:27"}};
  spec.keys = "<wait><Esc>";
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 1) << run.summary();  // a headless run that gave up printing
  EXPECT_NE(run.out.find("(printing abandoned)"), std::string::npos) << run.out;
  EXPECT_EQ(run.next_program, "ORBMENU");
  EXPECT_EQ(run.err.find(": error "), std::string::npos) << "no fatal error report: " << run.err;
  EXPECT_EQ(run.context.return_program, "ORBMENU");
  // The three lines before the failed one are out; nothing after it.
  EXPECT_NE(run.printer.find("COLOR CODE LIST"), std::string::npos);
  EXPECT_EQ(run.printer.find("Code    Description"), std::string::npos);
}

// --- The error exit's attempts -----------------------------------------------
//
// `orbix run` stops every transfer of control before it happens, so no
// transfer can fail there; this test starts the program itself, with a
// program directory that holds neither the menu program nor ORBMENU.

struct DirectRun {
  int exit_status = -1;
  std::string err;
  std::string screens;
};

using orbix::testkit::read_file;

DirectRun run_codebook_directly(const fs::path& root, const orbix::platform::SharedContext& context,
                                const std::string& keys) {
  const std::string context_file = (root / "context.json").string();
  orbix::platform::save_context(context_file, context);
  fs::create_directories(root / "bin");  // no program to hand on to
  const std::string err_file = (root / "stderr.txt").string();
  const std::string screen_log = (root / "screens.txt").string();

  DirectRun run;
  const int status = tk::wait_process(tk::start_process(
      {.argv = {std::string(ORBIX_BIN_DIR) + "/codebook"},
       .env = tk::environment_without_orbix({"ORBIX_CONTEXT=" + context_file, "ORBIX_CONSOLE=script",
                                             "ORBIX_KEYS=" + keys, "ORBIX_SCREEN_LOG=" + screen_log,
                                             "ORBIX_BIN=" + (root / "bin").string(),
                                             "ORBIX_LPT1=" + (root / "lpt1.prn").string(),
                                             "ORBIX_TODAY=2026-03-16 09:30"}),
       .stdin_path = "/dev/null",
       .stdout_path = "",
       .stderr_path = err_file,
       .own_group = false}));
  run.exit_status = tk::exit_status(status);
  run.err = read_file(err_file);
  run.screens = read_file(screen_log);
  return run;
}

TEST(CodebookErrorExit, ThreeFailuresInARowEndWithTheCannotRecoverMessage) {
  const tk::TempDir dir("codebook-test");
  const fs::path& root = dir.path();
  const fs::path data = root / "data";
  fs::create_directories(data);
  // Every file but MODAYPRT: its open fails, a fatal error.
  orbix::cli::DataOptions options{data.string() + "/", "001"};
  for (const std::string& name : fixture_files) {
    if (name != "MODAYPRT") orbix::cli::import_csv(options, name, tk::source_path(fixture_path(name)));
  }
  orbix::config::Config config;
  config.data_directory = data.string();
  config.menu_program = "NOMENU";
  orbix::platform::SharedContext context = orbix::config::build_context(config, "1", selection("YNNNNN"));

  // A key for the fatal-error report, then one after each failed attempt.
  DirectRun run = run_codebook_directly(root, context, "abc");

  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_NE(run.err.find("CODEBOOK: error 301"), std::string::npos) << run.err;
  // Attempt 1 tried the menu program, attempt 2 ORBMENU, attempt 3 gave up.
  const size_t first = run.err.find("NOMENU");
  const size_t second = run.err.find("ORBMENU");
  const size_t last = run.err.find(orbix::cannot_recover_text);
  ASSERT_NE(first, std::string::npos) << run.err;
  ASSERT_NE(second, std::string::npos) << run.err;
  ASSERT_NE(last, std::string::npos) << run.err;
  EXPECT_LT(first, second);
  EXPECT_LT(second, last);
  EXPECT_EQ(run.err.find("key script exhausted"), std::string::npos) << run.err;
  // The message stands on the screen when the program ends.
  std::vector<tk::Snapshot> shots = tk::snapshots(run.screens);
  ASSERT_FALSE(shots.empty());
  EXPECT_EQ(shots.back().event, "exit");
  EXPECT_EQ(shots.back().lines.at(24).rfind(orbix::cannot_recover_text, 0), 0u) << shots.back().lines.at(24);
}

// --- The selection ------------------------------------------------------------

TEST(CodebookSelection, ReadsChoicesCodesAndOutputByPosition) {
  using orbix::codelists::read_selection;
  auto all = read_selection("YYYACMEYC001YC002YS");
  EXPECT_EQ(all.chosen, (std::array<bool, 6>{true, true, true, true, true, true}));
  EXPECT_EQ(all.vendors.from, "ACME");
  EXPECT_EQ(all.vendors.to, "ACME");
  EXPECT_EQ(all.campaign_clients.from, "C001");
  EXPECT_EQ(all.product_clients.to, "C002");
  EXPECT_TRUE(all.to_screen);

  // Only a capital Y chooses; a short text is blanks past its end: every
  // code, and the printer.
  auto few = read_selection("yNY");
  EXPECT_EQ(few.chosen, (std::array<bool, 6>{false, false, true, false, false, false}));
  EXPECT_EQ(few.vendors.from, "");
  EXPECT_EQ(few.vendors.to, "\xff");
  EXPECT_FALSE(few.to_screen);
  EXPECT_FALSE(few.vendors.below("    "));
  EXPECT_FALSE(few.vendors.above("\xfe\xfe\xfe\xfe"));
  EXPECT_FALSE(read_selection("NNNNNNNNNNNNNNNNNNs").to_screen);
}

}  // namespace
