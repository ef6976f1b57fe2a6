// `orbix send` and the orders an order program holds in the outbox while it
// records them: one still being recorded waits, one whose program stopped
// after its record was on file is sent, one whose record never got there is
// set aside; --list says which is which.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/data_tool.h"
#include "frame/order_outbox.h"
#include "testkit/mail.h"
#include "testkit/support.h"

namespace orbix::cli {
namespace {

namespace tk = orbix::testkit;
namespace fs = std::filesystem;

// Plays the order program's part by holding entries in a real outbox, then runs the send command
// on the same data directory. The lifetime of a HeldEntry stands for the program's: while the
// object exists the order is being recorded, and once it is destroyed without a commit the program
// counts as stopped. The one MOIOCTRL record imported in SetUp, order 10001, decides which stopped
// orders count as on file.
class SendHeld : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data_);
    // The send command swallows the message and succeeds, so an order can be reported as sent
    // without any mail leaving. The relative outbox name resolves to the data directory, where
    // outbox_ points.
    std::ofstream(config_) << R"({"order_mail": {"outbox": "outbox", "sender": "orders@agency.example",
                                  "send_command": "/bin/sh -c 'cat > /dev/null'"}})";
    import_csv_text({.data_path = data_ + "/", .station_suffix = "001"}, "MOIOCTRL",
                    "client_code,media_type,vendor_code,publication_code,reservation_number,order_number,printed\n"
                    "ACME,NEWSPAPER,TRIB,DAIL,30001,10001,Y\n");
  }
  // An order held as an order program holds it, its record as `order` says.
  outbox::HeldEntry hold(const std::string& number, const std::string& order) {
    // All fields but the order number equal the imported row, so that number alone decides the
    // lookup: 10001 is found, 10002 is not. The media type carries trailing blanks that the CSV
    // row lacks and must match all the same.
    outbox::OrderDescription d;
    d.document = std::string(outbox::insertion_order_document);
    d.number = number;
    d.to = "ads@herald.example";
    d.attachment = number + ".pdf";
    d.pages = 1;
    d.on_file_name = "MOIOCTRL";
    d.on_file_fields = {{"client_code", "ACME"}, {"media_type", "NEWSPAPER   "}, {"vendor_code", "TRIB"},
                        {"publication_code", "DAIL"}, {"reservation_number", "30001"}, {"order_number", order},
                        {"printed", "Y"}};
    return outbox::hold_entry(outbox_, number, "20260316-093000", d, "%PDF-1.5\n");
  }
  tk::SendRun send(const std::vector<std::string>& args = {}) { return tk::run_send(config_, data_, args); }

  // Members are initialised in the order declared, and each path below is built from earlier ones,
  // so root_ has to stay first and data_ ahead of outbox_.
  tk::TempDir root_{"orbix-send-held"};
  const std::string data_ = (root_ / "data").string();
  const std::string outbox_ = data_ + "/outbox";
  const std::string config_ = (root_ / "orbix.json").string();
};

TEST_F(SendHeld, AnOrderStillBeingRecordedWaitsForTheNextRun) {
  outbox::HeldEntry live = hold("P10001-A", "10001");
  const std::string id = live.id();
  const tk::SendRun listed = send({"--list"});
  EXPECT_NE(listed.out.find("printing " + id + ": its program is recording the order now"), std::string::npos)
      << listed.out << listed.err;
  const tk::SendRun run = send();
  EXPECT_NE(run.out.find("printing " + id + ": its program is recording the order now; it waits for the next run\n"),
            std::string::npos)
      << run.out << run.err;
  // Neither the listing nor the send may move an entry that is still held.
  EXPECT_TRUE(fs::exists(outbox_ + "/" + outbox::held_name(id)));
  // The commit comes last because the entry has to be in the recording state during both sends.
  live.commit();
}

TEST_F(SendHeld, AStoppedProgramsOrderIsSentWhenOnFileAndSetAsideWhenNot) {
  // The ids are copied out because the entries themselves end with the block below.
  std::string on_file, never;
  {
    outbox::HeldEntry a = hold("P10001-A", "10001");
    outbox::HeldEntry b = hold("P10002-A", "10002");
    on_file = a.id();
    never = b.id();
  }  // both programs gone, neither entry committed nor dropped
  // Listing only reports: the send after it still finds both entries unsettled.
  const tk::SendRun listed = send({"--list"});
  EXPECT_NE(listed.out.find("printing " + on_file + ": its program stopped while recording the order; the next orbix "
                            "send settles it by the record on file"),
            std::string::npos)
      << listed.out;
  const tk::SendRun run = send();
  EXPECT_NE(run.out.find("found    " + on_file + ": its program stopped after order P10001-A was on file; it is sent "
                         "now\n"),
            std::string::npos)
      << run.out << run.err;
  EXPECT_NE(run.out.find("aside    " + never + ": order P10002-A never got on file (its program stopped first) and "
                         "prints again at its next run; kept in " + outbox_ + "/unfinished\n"),
            std::string::npos)
      << run.out;
  // The held description and its PDF are moved together, so the order set aside stays complete.
  EXPECT_TRUE(fs::exists(outbox_ + "/unfinished/" + outbox::held_name(never)));
  EXPECT_TRUE(fs::exists(outbox_ + "/unfinished/" + outbox::pdf_name(never)));
  EXPECT_FALSE(fs::exists(outbox_ + "/" + outbox::held_name(on_file)));
  // The order found on file is settled and sent within the same run, not left for another.
  EXPECT_NE(run.out.find("sent     " + on_file), std::string::npos) << run.out;
}

}  // namespace
}  // namespace orbix::cli
