// POSTRUN on its own: what each posted order adds up to, and where the run
// goes when the printer fails with the posting copy saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/tests/host_station.h"
#include "testkit/golden.h"

namespace orbix::host {
namespace {

using test::Station;
namespace fs = std::filesystem;

// An order is the insertions that carry its number under its own client,
// media type, vendor, publication and SR#: two clients' orders may share a
// number, and neither takes the other's insertions.
TEST(Postrun, AnOrderAddsUpOnlyItsOwnInsertions) {
  Station s;
  s.load("MOIOCTRL",
         "client_code,media_type,vendor_code,publication_code,reservation_number,order_number,print_month,"
         "print_day,print_year,printed\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,10001,03,02,26,Y\n"
         "BETA,NEWSPAPER,TRIB,DAIL,30001,10001,03,04,26,Y\n"
         "BETA,RADIO,WKRP,MORN,30009,10002,03,05,26,Y\n");
  s.load("MOINSERT",
         "client_code,media_type,vendor_code,publication_code,reservation_number,insertion_month,insertion_day,"
         "insertion_year,times,rate,order_number\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,03,05,26,2,100.25,10001\n"
         "ACME,NEWSPAPER,TRIB,SUND,30001,03,06,26,1,7.00,10001\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,03,12,26,1,99.50,10001\n"
         "BETA,NEWSPAPER,TRIB,DAIL,30001,03,07,26,3,10.00,10001\n"
         "BETA,NEWSPAPER,TRIB,DAIL,30002,03,08,26,1,5.00,10001\n"
         "BETA,RADIO,WKRP,MORN,30009,03,09,26,4,25.00,10002\n");
  const auto run = s.run("postrun", "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.next_program, "POSTCOPY");
  const std::string report =
      "ORBIX DEMO AGENCY\n"
      "MEDIA ORDERING POSTING REPORT            16MAR26 09:30\n"
      "\n"
      "CLNT  MEDIA TYPE    VEND  PUBL  SR#    ORD#   PRINTED            GROSS\n"
      "----  ------------  ----  ----  -----  -----  --------  ---------------\n"
      "ACME  NEWSPAPER     TRIB  DAIL  30001  10001  03-02-26          300.00\n"
      "BETA  NEWSPAPER     TRIB  DAIL  30001  10001  03-04-26           30.00\n"
      "BETA  RADIO         WKRP  MORN  30009  10002  03-05-26          100.00\n"
      "\n"
      "ORDERS POSTED:     3                          TOTAL GROSS          430.00\n"
      "*** END OF POSTING REPORT ***\n";
  EXPECT_EQ(test::read_file(s.data_path + "MOPST001.DAT"), report);
  EXPECT_FALSE(fs::exists(s.data_path + "MOPST001.DAT.new"));
  // The printer got the same report, each line ended by CR LF, between the
  // normal print string and the page eject.
  std::string printed = "\x1B\x12";
  for (size_t from = 0; from < report.size();) {
    const size_t end = report.find('\n', from);
    printed += report.substr(from, end - from) + "\r\n";
    from = end + 1;
  }
  EXPECT_EQ(test::read_file(s.root + "/printer.prn"), printed + "\x0C");
}

// A printer that fails and is given up: the posting copy is saved, so the
// run still goes on to POSTCOPY, which can print it again.
TEST(Postrun, APrinterGivenUpStillOffersTheSavedCopy) {
  Station s;
  s.load("MOIOCTRL",
         "client_code,media_type,vendor_code,publication_code,reservation_number,order_number,print_month,"
         "print_day,print_year,printed\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,10001,03,02,26,Y\n");
  s.load("MOINSERT",
         "client_code,media_type,vendor_code,publication_code,reservation_number,insertion_month,insertion_day,"
         "insertion_year,times,rate,order_number\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,03,05,26,2,100.25,10001\n");
  const auto run = s.run("postrun", "<wait><Esc><wait><Enter><wait><Enter>", "*", {{"ORBIX_LPT1", "/dev/full"}});
  EXPECT_EQ(run.next_program, "POSTCOPY") << run.err << run.screens;
  EXPECT_NE(test::read_file(s.data_path + "MOPST001.DAT").find("ORDERS POSTED:     1"), std::string::npos);
  EXPECT_EQ(run.context.report_program, "POSTRUN");
}

// A posting copy that cannot be put in its place: the run says so, leaves
// no half-made copy, and goes back to the menu with nothing to reprint.
TEST(Postrun, ACopyThatCannotBeSavedLeavesNothingAndEndsAtTheMenu) {
  Station s;
  s.load("MOIOCTRL",
         "client_code,media_type,vendor_code,publication_code,reservation_number,order_number,print_month,"
         "print_day,print_year,printed\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,10001,03,02,26,Y\n");
  s.load("MOINSERT", "client_code,order_number\n");
  fs::create_directories(s.data_path + "MOPST001.DAT/in-the-way");
  const auto run = s.run("postrun", "<wait><Enter><wait><Enter>");
  EXPECT_EQ(run.next_program, "ORBMENU") << run.err;
  EXPECT_NE(run.err.find("the posting report copy " + s.data_path + "MOPST001.DAT cannot be written"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(s.data_path + "MOPST001.DAT.new"));
  EXPECT_FALSE(fs::exists(s.root + "/printer.prn")) << "nothing is printed that cannot be reprinted";
}

// The warning of a local reprint, once the operator goes on, gives way to
// the posting screen.
TEST(Postrun, TheWarningGoesOnceTheOperatorGoesOn) {
  Station s;
  s.load("MOIOCTRL", "client_code,order_number,printed\n");
  s.load("MOINSERT", "client_code,order_number\n");
  config::Config network;
  network.data_directory = s.root + "/data";
  network.network_mode = 1;
  s.context = config::build_context(network, "1", "");
  const auto run = s.run("postrun", "<wait><Enter>", "*", {{"ORBIX_NETPRINT", "lp -d orbix{printer}"}});
  ASSERT_EQ(run.next_program, "POSTCOPY") << run.err;
  const auto shots = testkit::snapshots(run.screens);
  ASSERT_GE(shots.size(), 2u);
  std::string warned, last;
  for (const std::string& line : shots.front().lines) warned += line + "\n";
  for (const std::string& line : shots.back().lines) last += line + "\n";
  EXPECT_NE(warned.find("No network printer is set for the posting run"), std::string::npos) << run.screens;
  EXPECT_EQ(last.find("No network printer is set"), std::string::npos) << run.screens;
  EXPECT_NE(last.find("*** POSTING ***"), std::string::npos) << run.screens;
}

}  // namespace
}  // namespace orbix::host
