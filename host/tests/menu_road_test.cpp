// The whole road of a posting, headless, one program after the other with
// the context each hands on: menu -> posting run -> POSTCOPY -> menu -> leave.
// Also what the menu hands KELROPTS for a report and where it says printer
// output lands.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/tests/host_station.h"

namespace orbix::host {
namespace {

using test::Station;
namespace fs = std::filesystem;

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

  s.context = posting.context;
  auto postcopy = s.run("postcopy", "<wait>Y<Enter>");
  ASSERT_EQ(postcopy.exit_status, 0) << postcopy.err;
  ASSERT_EQ(postcopy.next_program, "ORBMENU");
  EXPECT_FALSE(fs::exists(s.data_path + "MOPST001.DAT"));

  s.context = postcopy.context;
  auto leave = s.run("orbmenu", "<Esc>");
  EXPECT_EQ(leave.exit_status, 0) << leave.err;
  EXPECT_EQ(leave.next_program, "");
}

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
  EXPECT_NE(run.screens.find(s.root + "/printer.prn"), std::string::npos) << run.screens;

  // Job 9 shows the printer file through KELDISPL once there is one.
  run = s.run("orbmenu", "9<Esc>");
  EXPECT_NE(run.screens.find("Nothing has been printed yet"), std::string::npos) << run.screens;
  test::write_file(s.root + "/printer.prn", "PRINTED\r\n");
  run = s.run("orbmenu", "9");
  EXPECT_EQ(run.next_program, "KELDISPL");
  EXPECT_EQ(run.context.report_program, "LPT1");
}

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
}

}  // namespace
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
  fs::remove(lpt1);
  auto run = s.run("orbmenu", "<Down><Up><Up><Up><Enter>", "*", {{"ORBIX_LPT1", lpt1}});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.next_program, "POSTRUN") << "up from job 1 to job 9, then job 8";
  EXPECT_EQ(run.context.program_title, "Posting Run");
  EXPECT_EQ(run.context.return_program, "ORBMENU");
  EXPECT_NE(run.screens.find("Printer output goes to the file " + lpt1 + "  (nothing printed yet)"), std::string::npos)
      << run.screens;
}

}  // namespace orbix::host
