// The menu's e-mail job: shown only when the context names an order
// outbox, it runs `orbix send` on the station's data directory and shows
// what it said, then the menu comes back.
#include <gtest/gtest.h>

#include "frame/order_outbox.h"
#include "host/tests/host_station.h"

namespace orbix::host {
namespace {

using test::Station;

TEST(MenuMail, TheSendJobRunsOrbixSendAndShowsItsResultOnlyWhenOrdersAreEmailed) {
  Station s;
  test::write_file(s.data_path + "orbix.json",
                   R"({"order_mail": {"outbox": "outbox", "sender": "orders@agency.example",
                       "send_command": "/bin/sh -c 'cat > /dev/null'"}})");
  outbox::OrderDescription d;
  d.document = std::string(outbox::insertion_order_document);
  d.number = "P1234-B";
  d.to = "ads@herald.example";
  d.publication_name = "MORNING HERALD";
  d.company = "ORBIX DEMO AGENCY";
  d.attachment = "P1234-B.pdf";
  const std::string id = outbox::put_entry(s.data_path + "outbox", "P1234-B", "20260316-093000", d, "%PDF-1.5\n");

  // Without an outbox in the context: the nine jobs, and 0 is no key.
  auto plain = s.run("orbmenu", "0<Esc>");
  EXPECT_EQ(plain.exit_status, 0) << plain.err;
  EXPECT_EQ(plain.screens.find("Send orders by e-mail"), std::string::npos);
  EXPECT_NE(plain.screens.find("=== bell"), std::string::npos);
  EXPECT_EQ(outbox::entry_ids(s.data_path + "outbox").size(), 1u);

  s.context.order_outbox = s.data_path + "outbox";
  auto run = s.run("orbmenu", "0<wait><Enter><Esc>");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.screens.find(" 0  Send orders by e-mail"), std::string::npos) << run.screens;
  EXPECT_NE(run.screens.find("sent     " + id + "  to ads@herald.example"), std::string::npos) << run.screens;
  EXPECT_NE(run.screens.find("Every order waiting was sent."), std::string::npos) << run.screens;
  EXPECT_TRUE(outbox::entry_ids(s.data_path + "outbox").empty());
  // Back at the menu after the key.
  EXPECT_NE(run.screens.rfind("Number or Up/Down"), std::string::npos);
}

}  // namespace
}  // namespace orbix::host
