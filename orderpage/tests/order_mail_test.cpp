// The e-mailing of printed orders as BUYSLIPS does it for client C001 of
// orders/tests/fixtures (cut-off 03-25-26: P300 to V001's publication P001,
// P301 to V002, which has no publication), with the outbox in the
// configuration and no mail sent: which orders get an entry, what their
// descriptions say, and the counts and messages of the run.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "frame/order_outbox.h"
#include "orderpage/order_mail.h"
#include "testkit/golden.h"

namespace {

namespace tk = orbix::testkit;
namespace outbox = orbix::outbox;
using orbix::orderpage::bad_address_message;

const std::string movmail_head = "vendor_code,publication_code,email,cc,attention\n";

tk::GoldenRun mail_run(const std::string& movmail) {
  tk::RunSpec spec;
  spec.program = "BUYSLIPS";
  std::string sel(40, ' ');
  sel.replace(0, 6, "032526");
  sel.replace(19, 4, "C001");
  spec.selection = sel;
  spec.keys = "<wait><Enter>";
  for (const char* name : {"CLIENT", "ADVENDOR", "MOPUBL", "MOCAMP", "MOPROD", "MOSPACE", "MOCOLORS", "MOPARAMS",
                           "MOPRTEXT", "MOINSERT", "MOIOCTRL"})
    spec.csv.push_back({name, std::string("orders/tests/fixtures/") + name + ".csv", ""});
  spec.csv.push_back({"MOVMAIL", "", movmail});
  spec.config = {{"order_mail", {{"outbox", "outbox"}, {"sender", "orders@agency.example"}, {"send_command", "/bin/false"}}}};
  return tk::run_program(spec);
}

// The descriptions in the outbox by order number.
std::map<std::string, outbox::OrderDescription> descriptions(const tk::GoldenRun& run) {
  const std::string dir = run.data_path + "outbox";
  std::map<std::string, outbox::OrderDescription> out;
  for (const std::string& id : outbox::entry_ids(dir)) {
    std::string text;
    EXPECT_TRUE(outbox::read_file(dir, outbox::description_name(id), text)) << id;
    const outbox::OrderDescription d = outbox::description_from_json(text, id);
    out.emplace(d.number, d);
  }
  return out;
}

// The final screen's counts row.
std::string counts_row(const tk::GoldenRun& run) {
  const auto shots = tk::snapshots(run.screens);
  return shots.empty() ? "" : shots.back().lines.at(orbix::orderpage::mail_counts_row - 1);
}

TEST(OrderMail, AVendorsOwnRowGivesTheDescriptionTheVendorsNameForThePublication) {
  const tk::GoldenRun run = mail_run(movmail_head +
                                     "V001,P001,ads@springfield-herald.example,,\n"
                                     "V002,,signs@outdoor.example,,\n");
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  const auto entries = descriptions(run);
  ASSERT_EQ(entries.size(), 2u);
  const outbox::OrderDescription& publication = entries.at("P300");
  EXPECT_EQ(publication.to, "ads@springfield-herald.example");
  EXPECT_EQ(publication.vendor, "V001");
  EXPECT_EQ(publication.vendor_name, "Daily Herald Group");
  EXPECT_EQ(publication.publication, "P001");
  EXPECT_EQ(publication.publication_name, "Springfield Daily Herald");
  EXPECT_EQ(publication.station, "001");
  const outbox::OrderDescription& vendor = entries.at("P301");
  EXPECT_EQ(vendor.to, "signs@outdoor.example");
  EXPECT_EQ(vendor.vendor, "V002");
  EXPECT_EQ(vendor.vendor_name, "Outdoor Signs Co");
  EXPECT_EQ(vendor.publication, "");
  EXPECT_EQ(vendor.publication_name, "Outdoor Signs Co");
  EXPECT_EQ(vendor.station, "001");
  EXPECT_EQ(counts_row(run).substr(0, 77), "       2  order(s) put in the outbox for e-mail         0  without an address");
}

TEST(OrderMail, AnEmptyRowIsNoAddressSaidOfNothingAndABadCcIsSaidAndCounted) {
  // P001's row has no address (its vendor's row is not taken instead), and
  // nothing is said of it; V002's cc is no address, which is said.
  const tk::GoldenRun run = mail_run(movmail_head +
                                     "V001,,orders@herald-group.example,,\n"
                                     "V001,P001,,,\n"
                                     "V002,,signs@outdoor.example,signs at outdoor,\n");
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_TRUE(descriptions(run).empty());
  EXPECT_EQ(run.screens.find("MOVMAIL V001"), std::string::npos) << run.screens;
  EXPECT_NE(run.screens.find(bad_address_message("V002", "", "signs at outdoor")), std::string::npos) << run.screens;
  EXPECT_EQ(counts_row(run).substr(0, 77), "       0  order(s) put in the outbox for e-mail         2  without an address");
}

TEST(OrderMail, ABadAddressMessageFitsTheMessageLine) {
  // "MOVMAIL V001 P001: \"" and "\" is no e-mail address; order not
  // e-mailed." leave 16 characters of the 79 for the text.
  const std::string fits(16, 'x');
  EXPECT_EQ(bad_address_message("V001", "P001", fits),
            "MOVMAIL V001 P001: \"" + fits + "\" is no e-mail address; order not e-mailed.");
  const std::string longer = std::string(13, 'y') + "zzzz";
  const std::string said = bad_address_message("V001", "P001", longer);
  EXPECT_EQ(said, "MOVMAIL V001 P001: \"" + std::string(13, 'y') + "...\" is no e-mail address; order not e-mailed.");
  EXPECT_EQ(said.size(), 79u);
  EXPECT_EQ(bad_address_message(" V02", "    ", " a "), "MOVMAIL V02: \"a\" is no e-mail address; order not e-mailed.");
}

}  // namespace
