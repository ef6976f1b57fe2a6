// The whole road of a posting, headless, one program after the other with
// the context each hands on: menu -> posting run -> POSTCOPY -> menu -> leave.
// Also what the menu hands KELROPTS for a report and where it says printer
// output lands.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/tests/host_station.h"
#include "testkit/golden.h"

namespace orbix::host {
namespace {

using test::Station;
namespace fs = std::filesystem;

// Two orders for ACME, the first marked printed and the second not. The totals expected further
// down rest on these rows: order 10001 comes to 2 x 100.25 + 1 x 99.50 = 300.00 and order 10002 to
// 50.00. Posting takes the first alone, while the calendar and the schedule show 350 for both. All
// the insertions fall in March 2026.
void load_orders(Station& s) {
  s.load("MOIOCTRL",
         "client_code,media_type,vendor_code,publication_code,reservation_number,order_number,print_month,"
         "print_day,print_year,printed\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,10001,03,02,26,Y\n"
         "ACME,NEWSPAPER,TRIB,SUND,30002,10002,03,03,26,N\n");
  s.load("MOINSERT",
         "client_code,media_type,vendor_code,publication_code,reservation_number,insertion_month,insertion_day,"
         "insertion_year,times,rate,order_number\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,03,05,26,2,100.25,10001\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,03,12,26,1,99.50,10001\n"
         "ACME,NEWSPAPER,TRIB,SUND,30002,03,10,26,1,50.00,10002\n");
}

TEST(MenuRoad, MenuPostingRunPostcopyMenuAndLeave) {
  if (!fs::exists(std::string(ORBIX_BIN_DIR) + "/postcopy")) GTEST_SKIP() << "POSTCOPY is not built";
  Station s;
  load_orders(s);
  test::write_file(s.data_path + "orbix.json", R"({"posting": {"printer": "3", "copies": 2, "banner": true, "form": 5}})");

  auto menu = s.run("orbmenu", "8");
  ASSERT_EQ(menu.exit_status, 0) << menu.err;
  ASSERT_EQ(menu.next_program, "POSTRUN");
  EXPECT_EQ(menu.context.return_program, "ORBMENU");

  s.context = menu.context;
  auto posting = s.run("postrun", "");
  ASSERT_EQ(posting.exit_status, 0) << posting.err;
  ASSERT_EQ(posting.next_program, "POSTCOPY");
  // Printer digit, copies, banner and form for POSTCOPY's network set-up.
  EXPECT_EQ(posting.context.selection, "  3002               Y005");
  const std::string saved = test::read_file(s.data_path + "MOPST001.DAT");
  EXPECT_NE(saved.find("ACME  NEWSPAPER     TRIB  DAIL  30001  10001  03-02-26          300.00"), std::string::npos)
      << saved;
  EXPECT_EQ(saved.find("10002"), std::string::npos) << "an order not printed is not posted";
  EXPECT_NE(saved.find("ORDERS POSTED:     1"), std::string::npos) << saved;
  // The printer got the same lines, with CR LF and the printer strings.
  const std::string printed = test::read_file(s.root + "/printer.prn");
  EXPECT_NE(printed.find("ORDERS POSTED:     1"), std::string::npos);
  EXPECT_EQ(printed.back(), '\x0C');

  // Not printed well: reprinted once, then done.
  s.context = posting.context;
  auto reprint = s.run("postcopy", "<wait>N<Enter><wait>Y<Enter>");
  ASSERT_EQ(reprint.exit_status, 0) << reprint.err;
  ASSERT_EQ(reprint.next_program, "POSTCOPY");
  s.context = reprint.context;
  auto postcopy = s.run("postcopy", "<wait>Y<Enter>");
  ASSERT_EQ(postcopy.exit_status, 0) << postcopy.err;
  ASSERT_EQ(postcopy.next_program, "ORBMENU");
  EXPECT_FALSE(fs::exists(s.data_path + "MOPST001.DAT"));

  // The menu says where the reprint went.
  s.context = postcopy.context;
  auto leave = s.run("orbmenu", "<Esc>");
  EXPECT_EQ(leave.exit_status, 0) << leave.err;
  EXPECT_NE(leave.screens.find("1 page to " + s.root + "/printer.prn."), std::string::npos) << leave.screens;
  EXPECT_EQ(leave.next_program, "");
}

// In network mode 1 with a network print queue, a posting run without a
// network printer would have POSTCOPY reprint on the local printer: it says
// so before it posts, Enter goes on, Esc goes back to the menu and posts
// nothing. With a printer digit, or no queue, or another mode, it does not
// stop.
TEST(MenuRoad, APostingRunThatWouldReprintLocallyInNetworkModeSaysSoFirst) {
  Station s;
  load_orders(s);
  config::Config network;
  network.data_directory = s.root + "/data";
  network.network_mode = 1;
  struct Case {
    std::string name, config, queue, keys;
    bool warned;
    std::string next;
  } cases[] = {
      {"no printer digit, Enter", "{}", "lp -d orbix{printer}", "<wait><Enter>", true, "POSTCOPY"},
      {"no printer digit, Esc", "{}", "lp -d orbix{printer}", "<wait><Esc>", true, "ORBMENU"},
      {"the queue in the configuration", R"({"network_print_command": "lp"})", "", "<wait><Enter>", true, "POSTCOPY"},
      {"a printer digit", R"({"posting": {"printer": "3"}})", "lp", "", false, "POSTCOPY"},
      {"no queue", "{}", "", "", false, "POSTCOPY"},
  };
  for (const Case& c : cases) {
    fs::remove(s.data_path + "MOPST001.DAT");
    test::write_file(s.data_path + "orbix.json", c.config);
    s.context = config::build_context(network, "1", "");
    const auto run = s.run("postrun", c.keys, "*", {{"ORBIX_NETPRINT", c.queue}});
    ASSERT_EQ(run.exit_status, 0) << c.name << "\n" << run.err;
    EXPECT_EQ(run.next_program, c.next) << c.name;
    const bool warned =
        run.screens.find("reprinted on LPT1:, the local printer, not through the network queue.") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << c.name << "\n" << run.screens;
    if (c.warned) {
      EXPECT_NE(run.screens.find("<Enter> posts all the same; <Esc> goes back to the menu."), std::string::npos);
    }
    EXPECT_EQ(fs::exists(s.data_path + "MOPST001.DAT"), c.next == "POSTCOPY") << c.name;
  }
}

// The calendar's road: menu job 4 -> GRIDPRT1's form -> GRIDPRT2 -> KELDISPL
// with the report file, and the work file gone.
TEST(MenuRoad, MenuCalendarSelectionCalendarAndViewer) {
  // Only the second calendar program is looked for, so the test is skipped when that one is not
  // built.
  if (!fs::exists(std::string(ORBIX_BIN_DIR) + "/gridprt2")) GTEST_SKIP() << "GRIDPRT2 is not built";
  Station s;
  load_orders(s);
  s.load("CLIENT", "client_code,client_name\nACME,Acme Tools\n");
  // The master files without records: the names show as not on file.
  for (const char* file : {"MBTYPE", "MOCAMP", "MOPROD"}) s.load(file, "client_code\n");
  for (const char* file : {"ADVENDOR", "MOPUBL"}) s.load(file, "vendor_code\n");
  s.load("MOPRTEXT", "client_code,media_type,vendor_code,publication_code,reservation_number\n");

  auto menu = s.run("orbmenu", "4");
  ASSERT_EQ(menu.exit_status, 0) << menu.err;
  ASSERT_EQ(menu.next_program, "GRIDPRT1");
  s.context = menu.context;
  // ACME, 3 months from 03-26, to the screen.
  auto selection = s.run("gridprt1", "ACME<Tab><Backspace><Backspace>3<Tab><Backspace><Backspace>03<Tab><Backspace><Backspace>26"
                                     "<Tab><Tab><Tab><Tab>S<F10>");
  ASSERT_EQ(selection.exit_status, 0) << selection.err;
  ASSERT_EQ(selection.next_program, "GRIDPRT2");
  s.context = selection.context;
  auto calendar = s.run("gridprt2", "");
  ASSERT_EQ(calendar.exit_status, 0) << calendar.err;
  EXPECT_EQ(calendar.next_program, "KELDISPL");
  EXPECT_EQ(calendar.context.report_program, "GRIDPRT1");
  // The viewer will go back to KELROPTS, and with GRIDPRT1 as the report program KELROPTS passes
  // straight on to the calendar's own form. The two fields therefore have to be right together.
  EXPECT_EQ(calendar.context.return_program, "KELROPTS");
  EXPECT_FALSE(fs::exists(s.data_path + "MOICA001.DAT"));
  const std::string report = test::read_file(s.data_path + "REPORT.001");
  EXPECT_NE(report.find("INSERTION CALENDAR"), std::string::npos);
  // The total takes in the order not yet printed: 300 + 50 = 350. Of the three months asked for,
  // only the first, March, has insertions, so the other two columns stay blank.
  EXPECT_NE(report.find("Tot: Client                    $350|    350|       |       |"), std::string::npos) << report;
}

// SPOTAUDT runs three times on this road: first it sends the operator to KELROPTS, then it checks
// the file and asks for a reindex, and last it prints the listing. What it does each time depends
// on the context handed back by the program in between, so no step can be left out or run with an
// older context.
TEST(MenuRoad, SpotFileJobChecksTheFileReindexesItAndListsIt) {
  if (!fs::exists(std::string(ORBIX_BIN_DIR) + "/spotaudt")) GTEST_SKIP() << "SPOTAUDT is not built";
  Station s;
  s.load("MOBCTEXT", "contract_number\n10001\n");
  // A record here is 588 bytes with the contract number in front and dots as filling. MOBCTEXT
  // knows 10001 only, so the record with 99999 is the one to be refused.
  std::string good = "10001";
  good.resize(588, '.');
  std::string bad = "99999";
  bad.resize(588, '.');
  test::write_file(s.data_path + "MOSPOT.DAT", good + bad + good);

  auto menu = s.run("orbmenu", "7");
  ASSERT_EQ(menu.exit_status, 0) << menu.err;
  ASSERT_EQ(menu.next_program, "SPOTAUDT");
  s.context = menu.context;
  auto first = s.run("spotaudt", "");
  ASSERT_EQ(first.next_program, "KELROPTS") << first.err;
  s.context = first.context;
  auto options = s.run("kelropts", "");
  ASSERT_EQ(options.next_program, "SPOTAUDT") << options.err;
  s.context = options.context;
  auto check = s.run("spotaudt", "2<Enter>2<Enter><wait><Enter><wait>x<wait>x<wait>x");
  ASSERT_EQ(check.next_program, "KELREIDX") << check.err << check.screens;
  // The bad record is taken out from between the two good ones, and the good ones stay as they
  // were, though they are equal to each other.
  EXPECT_EQ(test::read_file(s.data_path + "MOSPOT.DAT"), good + good);
  s.context = check.context;
  auto reindex = s.run("kelreidx", "");
  ASSERT_EQ(reindex.next_program, "SPOTAUDT") << reindex.err;
  EXPECT_TRUE(fs::exists(s.data_path + "MOSPOT.IDX"));
  s.context = reindex.context;
  auto listing = s.run("spotaudt", "Y<Enter>");
  ASSERT_EQ(listing.next_program, "ORBMENU") << listing.err;
  // The parameter file written for KELREIDX must not outlive the job.
  EXPECT_FALSE(fs::exists(s.data_path + "SPOTAUDT.001"));
  const std::string printed = test::read_file(s.root + "/printer.prn");
  EXPECT_NE(printed.find("MEDIA ORDERING SPOT FILE LISTING"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("99999"), std::string::npos);
}

// The context starts with the leavings of another report, a selection marked with the byte 255 and
// a foreign report program. KELROPTS would open its form with such a selection, so the menu has to
// clear it when a job is newly chosen.
TEST(Menu, StartsKelroptsForAReportWithANewFormAndTellsWhereThePrinterWrites) {
  Station s;
  s.context.selection = "\xffOLD";
  s.context.report_program = "GRIDPRT1";
  auto run = s.run("orbmenu", "<Down><Down><Down><Down><Down><Enter>");  // job 6, the code lists
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.next_program, "KELROPTS");
  EXPECT_EQ(run.context.report_program, "CODEBOOK");
  EXPECT_EQ(run.context.selection, "");
  EXPECT_EQ(run.context.return_program, "ORBMENU");
  EXPECT_EQ(run.context.entry_code, "MENU");
  EXPECT_EQ(run.context.program_title, "Print Code Lists");
  EXPECT_NE(run.screens.find("Printer output goes to the file"), std::string::npos) << run.screens;
  // The sentence and the path are looked for separately, because only a short path shares a row
  // with the sentence.
  EXPECT_NE(run.screens.find(s.root + "/printer.prn"), std::string::npos) << run.screens;

  // Job 9 shows the printer file through KELDISPL once there is one.
  run = s.run("orbmenu", "9<Esc>");
  // With no printer file the menu shows the message and stays, which is why the keys need an Esc
  // to end the run.
  EXPECT_NE(run.screens.find("Nothing has been printed yet"), std::string::npos) << run.screens;
  test::write_file(s.root + "/printer.prn", "PRINTED\r\n");
  run = s.run("orbmenu", "9");
  EXPECT_EQ(run.next_program, "KELDISPL");
  // LPT1 as the report program makes KELDISPL open the printer file in place of the station's
  // report file.
  EXPECT_EQ(run.context.report_program, "LPT1");
}

// The job starts with KELROPTS, which is there, so looking at the first program alone would let
// the operator fill in a form for a report that cannot run. The refusal must name CODEBOOK, and
// the menu stays until Esc, hence the empty next program.
TEST(Menu, AJobWhoseProgramIsNotInstalledIsRefusedBeforeItsForm) {
  Station s;
  // A program directory that holds the report options but not CODEBOOK.
  const std::string bin = s.root + "/bin";
  fs::create_directories(bin);
  fs::create_symlink(std::string(ORBIX_BIN_DIR) + "/kelropts", bin + "/kelropts");
  auto run = s.run("orbmenu", "6<Esc>", "KELROPTS", {{"ORBIX_BIN", bin}});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.next_program, "");
  EXPECT_NE(run.screens.find("Print Code Lists: the program CODEBOOK is not installed."), std::string::npos)
      << run.screens;
  // The menu shows it so before anyone chooses it.
  auto shots = testkit::snapshots(run.screens);
  ASSERT_FALSE(shots.empty());
  // The list of lines counts from zero, so 15 - 1 is the fifteenth row of the screen.
  EXPECT_NE(shots.front().lines[15 - 1].find("6  Print Code Lists                 (not installed)"),
            std::string::npos)
      << run.screens;
}

TEST(Menu, F1TellsWhatTheJobDoesAndEEmptiesThePrinterFileAfterAYes) {
  Station s;
  test::write_file(s.root + "/printer.prn", "PRINTED\r\n");
  auto run = s.run("orbmenu", "<Down><Down><Down><Down><Down><F1><wait>qEnEY<Esc>");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.screens.find("CODEBOOK - code lists"), std::string::npos) << run.screens;
  // The prompt names the printer file when the path fits the row, and
  // leaves it out when it does not: which, depends on where the test runs.
  const size_t prompt = run.screens.find("Empty the printer file");
  ASSERT_NE(prompt, std::string::npos) << run.screens;
  std::string line = run.screens.substr(prompt, run.screens.find('\n', prompt) - prompt);
  line.erase(line.find_last_not_of(' ') + 1);
  const std::string named = "Empty the printer file " + s.root + "/printer.prn? (Y/N)";
  EXPECT_TRUE(line == (named.size() <= 79 ? named : "Empty the printer file? (Y/N)")) << line;
  EXPECT_NE(run.screens.find("The printer file is empty."), std::string::npos) << run.screens;
  EXPECT_EQ(test::read_file(s.root + "/printer.prn"), "");
}

// The spot file check's help is longer than a screen: it scrolls, and says
// what the job does, what each screen asks and the keys, in the clerk's words.
TEST(Menu, F1HelpScrollsAndTellsTheClerkWhatEachScreenAsks) {
  Station s;
  auto run = s.run("orbmenu", "<Down><Down><Down><Down><Down><Down><F1><wait>G<wait>q<wait><Esc>");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  auto shots = testkit::snapshots(run.screens);
  ASSERT_GE(shots.size(), 4u);
  const auto& first = shots[shots.size() - 4].lines;  // the help as it opens
  EXPECT_EQ(first[0], " SPOTAUDT - broadcast spot file check" + std::string(43, ' ')) << run.screens;
  EXPECT_NE(first[24].find("Help on SPOTAUDT  line 1 of "), std::string::npos) << first[24];
  std::string all;
  for (const auto& shot : shots)
    for (const std::string& line : shot.lines) all += line + "\n";
  for (const char* said : {"What to fill in:", " First options: 1 takes the bad records out", " Keys:",
                           "Esc goes back to the menu and"})
    EXPECT_NE(all.find(said), std::string::npos) << said << "\n" << run.screens;
  for (const char* technical : {"588", "renamed", "codes 32 to 126"})
    EXPECT_EQ(all.find(technical), std::string::npos) << technical;
  // G showed its end, where the last line (Writes:) stands.
  const auto& end = shots[shots.size() - 3].lines;
  std::string end_text;
  for (const std::string& line : end) end_text += line;
  EXPECT_NE(end_text.find("listing on the printer."), std::string::npos) << run.screens;
  // q went back to the menu.
  EXPECT_NE(shots[shots.size() - 2].lines[18].find("8  Posting Run"), std::string::npos) << run.screens;
}

// Esc is the only key, so the warning has to appear without any job being chosen. For a file the
// message names the directory that is missing, not the file; for a print command it names the
// program without its arguments.
TEST(Menu, WarnsAtTheStartWhenThePrinterSettingCannotWork) {
  struct Case {
    std::string lpt1, warning;
  } cases[] = {
      {"/nonexistent/dir/x.prn", "No such directory for the printer file: /nonexistent/dir"},
      {"|orbix-no-such-print-program -d office", "The print program orbix-no-such-print-program is not installed."},
  };
  for (const Case& c : cases) {
    Station s;
    auto run = s.run("orbmenu", "<Esc>", "*", {{"ORBIX_LPT1", c.lpt1}});
    EXPECT_NE(run.screens.find(c.warning), std::string::npos) << c.lpt1 << "\n" << run.screens;
  }
}

// Follows the schedule from the menu's job 3 through the selection form to a report file ready for
// the viewer. The station needs every master file, even those without records, as well as the
// index definition in ADIDX.
TEST(MenuRoad, ScheduleFromTheMenuThroughTheFormBothStagesAndIntoTheViewer) {
  const std::string bin = ORBIX_BIN_DIR;
  if (!fs::exists(bin + "/skedprep") || !fs::exists(bin + "/skedprnt")) GTEST_SKIP() << "the schedule is not built";
  Station s;
  load_orders(s);
  s.load("ADIDX", "index_file_name,def_number,def_flag,key_list\n"
                  "MOICA?, 158,Y,   4   1  39  44   2  40   2  42   2   0\n");
  s.load("CLIENT", "client_code,client_name\nACME,Acme Hardware\n");
  // The other master files are there, empty.
  for (const auto& [file, field] : std::vector<std::pair<std::string, std::string>>{
           {"MBTYPE", "client_code"}, {"ADVENDOR", "vendor_code"}, {"MOPUBL", "vendor_code"},
           {"MOCAMP", "client_code"}, {"MOPROD", "client_code"}, {"MOSPACE", "space_code"},
           {"MOCOLORS", "color_code"}, {"MOPARAMS", "param_id"}, {"MOPRTEXT", "client_code"}}) {
    s.load(file, field + "\n");
  }

  auto menu = s.run("orbmenu", "3");
  ASSERT_EQ(menu.next_program, "KELROPTS") << menu.err;
  EXPECT_EQ(menu.context.report_program, "SKEDPREP");

  // By media type, client ACME, everything else as the form offers it, to the screen.
  s.context = menu.context;
  // M replaces the form's first field and ACME fills the second. Ten Tabs then pass over the
  // fields left as offered, from the second to the twelfth and last, where S sends the output to
  // the screen. A field added to the form would make these Tabs stop short.
  auto form = s.run("kelropts", "<Backspace>M<Tab>ACME<Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab>"
                                "<Backspace>S<F10>");
  ASSERT_EQ(form.next_program, "SKEDPREP") << form.err << form.screens;
  EXPECT_EQ(form.context.selection.substr(0, 5), "MACME");

  s.context = form.context;
  // SKEDPRNT gets no run of its own here: this one run begins with SKEDPREP and ends at KELDISPL
  // with the report written.
  auto schedule = s.run("skedprep", "", "KELDISPL,KELROPTS,ORBMENU");
  ASSERT_EQ(schedule.exit_status, 0) << schedule.err;
  EXPECT_EQ(schedule.next_program, "KELDISPL");
  EXPECT_EQ(schedule.context.return_program, "KELROPTS");
  const std::string report = test::read_file(s.data_path + "REPORT.001");
  EXPECT_NE(report.find("*** TOTAL FOR Acme Hardware ***"), std::string::npos) << report;
  // As in the calendar, both orders count, printed or not: 300.00 + 50.00.
  EXPECT_NE(report.find("$350.00"), std::string::npos) << report;
  EXPECT_FALSE(fs::exists(s.data_path + "MOICA001.DAT"));
}

// KELROPTS and SKEDPREP are both there and only the second stage is missing. The job must still be
// refused at the menu, since otherwise the lack would show only after the form and the first
// stage.
TEST(Menu, TheScheduleJobNeedsBothItsStages) {
  Station s;
  const std::string bin = s.root + "/bin";
  fs::create_directories(bin);
  for (const char* program : {"kelropts", "skedprep"}) {
    fs::create_symlink(std::string(ORBIX_BIN_DIR) + "/" + program, bin + "/" + program);
  }
  auto run = s.run("orbmenu", "3<Esc>", "KELROPTS", {{"ORBIX_BIN", bin}});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.next_program, "");
  EXPECT_NE(run.screens.find("Print an Insertion Schedule: the program SKEDPRNT is not installed."),
            std::string::npos)
      << run.screens;
}

}  // namespace
// The colon is the character right after 9 in ASCII, so a digit turned into a job number by
// subtraction would give one past the ninth job. It must do nothing. The 6 then fails in its
// transfer, and the 8 shows that the menu still works and carries nothing over from the failed
// job.
TEST(Menu, AKeyPastTheLastJobAndAFailedTransferLeaveEverythingAsItWas) {
  Station s;
  s.context.report_program = "GRIDPRT1";
  s.context.selection = "KEPT";
  // CODEBOOK is installed, so job 6 gets as far as its transfer, but its
  // first program, KELROPTS, is not.
  const std::string bin = s.root + "/bin";
  fs::create_directories(bin);
  for (const char* program : {"codebook", "postrun", "postcopy"})
    fs::create_symlink(std::string(ORBIX_BIN_DIR) + "/" + program, bin + "/" + program);
  auto run = s.run("orbmenu", ":6<wait>8", "POSTRUN", {{"ORBIX_BIN", bin}});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  ASSERT_EQ(run.next_program, "POSTRUN") << run.screens;
  EXPECT_EQ(run.context.report_program, "GRIDPRT1") << "job 8 leaves it; the failed job 6 must not have set it";
  EXPECT_EQ(run.context.program_title, "Posting Run");
}

TEST(Menu, UpFromTheFirstJobGoesToTheLastAndAShortPrinterPathSharesTheNoteRow) {
  Station s;
  s.context.menu_program = "";  // the menu knows its own name then
  const std::string lpt1 = "/tmp/orbix-lpt-22c.prn";  // the note row then has 77 characters
  // This path lies outside the station's own directory, so a file left by an earlier run could
  // still be there and the note would no longer say that nothing is printed yet.
  fs::remove(lpt1);
  // The bar goes from job 1 to 2, back to 1, round to 9 and up to 8, where Enter starts the
  // posting run.
  auto run = s.run("orbmenu", "<Down><Up><Up><Up><Enter>", "*", {{"ORBIX_LPT1", lpt1}});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.next_program, "POSTRUN") << "up from job 1 to job 9, then job 8";
  EXPECT_EQ(run.context.program_title, "Posting Run");
  EXPECT_EQ(run.context.return_program, "ORBMENU");
  EXPECT_NE(run.screens.find("Printer output goes to the file " + lpt1 + "  (nothing printed yet)"), std::string::npos)
      << run.screens;
}

}  // namespace orbix::host
