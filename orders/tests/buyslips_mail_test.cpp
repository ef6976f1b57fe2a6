// BUYSLIPS with order mail on, end to end with a real mail system: the
// fixture agency of buyslips_test.cpp with addresses in MOVMAIL for vendor
// V001 (its own row) and its publication P001 (a row of its own), none for
// V002; the outbox written by the run, then `orbix send` through msmtp to
// the test's SMTP server (testkit/mail.h).
//
//   client  orders                                            address
//   ------  ------------------------------------------------  -------------------------------
//   C001    P300 (V001/P001, two pages), P301 (V002)          P001's row; none
//   C002    P50-C (revised), P51-B (cancels P51-A) at P001,   P001's row, P001's row; none
//           P300 (V002)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "frame/order_outbox.h"
#include "frame/pdf_writer.h"
#include "frame/report_reader.h"
#include "orders/buyslips.h"
#include "testkit/golden.h"
#include "testkit/mail.h"
#include "testkit/support.h"

namespace orbix::orders {
namespace {

namespace tk = orbix::testkit;
namespace fs = std::filesystem;

const std::vector<std::string> fixture_files = {"CLIENT", "ADVENDOR", "MOPUBL",   "MOCAMP",   "MOPROD",  "MOSPACE",
                                                "MOCOLORS", "MOPARAMS", "MOPRTEXT", "MOINSERT", "MOIOCTRL"};

const std::string both_rows =
    "vendor_code,publication_code,email,cc,attention\n"
    "V001,,orders@herald-group.example,,\n"
    "V001,P001,ads@springfield-herald.example,jane.roe@springfield-herald.example,\"Ms. Jane Roe\"\n";

std::string selection(const std::string& cutoff, const std::string& client) {
  std::string s(40, ' ');
  s.replace(0, cutoff.size(), cutoff);
  s.replace(19, client.size(), client);
  return s;
}

tk::RunSpec mail_run(const std::string& client, const std::string& movmail, const std::string& send_command) {
  tk::RunSpec spec;
  spec.program = program_name;
  spec.selection = selection(client == "C001" ? "032526" : "123126", client);
  spec.keys = "<wait><Enter>";
  for (const std::string& name : fixture_files)
    spec.csv.push_back({.name = name, .csv_path = "orders/tests/fixtures/" + name + ".csv", .csv_text = ""});
  spec.csv.push_back({.name = "MOVMAIL", .csv_path = "", .csv_text = movmail});
  spec.config = {{"order_mail",
                  {{"outbox", "outbox"}, {"sender", "orders@agency.example"}, {"send_command", send_command}}}};
  return spec;
}

std::vector<std::string> pages_of_text(const std::string& text) {
  std::vector<std::string> pages;
  std::string page;
  for (char c : text) {
    if (c == '\f') {
      pages.push_back(page);
      page.clear();
    } else {
      page += c;
    }
  }
  if (page.find_first_not_of(" \n") != std::string::npos) pages.push_back(page);
  return pages;
}

// The printed order numbers ("P300") and the text of their pages, as the
// whole printer file reads through the same PDF writer and pdftotext.
std::map<std::string, std::string> printed_orders(const tk::GoldenRun& run) {
  const std::string pdf = run.root + "/printer.pdf";
  std::ofstream(pdf, std::ios::binary) << PdfWriter().document(printed_pages(run.printer, {"\x0C", "\x1B\x0F", "\x1B\x12"}));
  std::map<std::string, std::string> orders;
  for (const std::string& page : pages_of_text(tk::pdf_text(pdf))) {
    const size_t at = page.find("Order number:");
    if (at == std::string::npos) continue;
    std::istringstream rest(page.substr(at + 13));
    std::string number;
    rest >> number;
    orders[number] += page + "\f";
  }
  return orders;
}

struct Entry {
  outbox::OrderDescription d;
  std::string pdf_path;
};

std::map<std::string, Entry> outbox_entries(const std::string& dir) {
  std::map<std::string, Entry> entries;
  for (const std::string& id : outbox::entry_ids(dir)) {
    std::string text;
    EXPECT_TRUE(outbox::read_file(dir, outbox::description_name(id), text)) << id;
    Entry e{outbox::description_from_json(text, id), dir + "/" + outbox::pdf_name(id)};
    entries[e.d.number] = e;
  }
  return entries;
}

TEST(BuyslipsMail, EachOrderWithAnAddressIsMailedOnceAsAPdfOfExactlyItsOwnPages) {
  tk::TempDir mail_dir("orbix-mail");
  tk::MailSink sink((mail_dir.path() / "server").string());
  const std::string command = sink.msmtp_command(mail_dir.path().string());

  for (const std::string client : {"C001", "C002"}) {
    SCOPED_TRACE(client);
    const tk::GoldenRun run = tk::run_program(mail_run(client, both_rows, command));
    ASSERT_EQ(run.exit_status, 0) << run.summary();
    // The printer gets what it gets without order mail, byte for byte.
    std::ifstream golden(tk::source_path(client == "C001" ? "orders/tests/golden/new_orders.prn"
                                                          : "orders/tests/golden/reprints.prn"),
                         std::ios::binary);
    EXPECT_EQ(run.printer, std::string(std::istreambuf_iterator<char>(golden), {}));

    const std::string outbox = run.data_path + "outbox";
    const std::map<std::string, std::string> printed = printed_orders(run);
    std::map<std::string, Entry> entries = outbox_entries(outbox);
    const std::vector<std::string> mailed = client == "C001" ? std::vector<std::string>{"P300"}
                                                             : std::vector<std::string>{"P50-C", "P51-B"};
    ASSERT_EQ(entries.size(), mailed.size());
    for (const std::string& number : mailed) {
      SCOPED_TRACE(number);
      ASSERT_TRUE(entries.count(number));
      const Entry& e = entries.at(number);
      EXPECT_EQ(e.d.to, "ads@springfield-herald.example");
      EXPECT_EQ(e.d.cc, "jane.roe@springfield-herald.example");
      EXPECT_EQ(e.d.attachment, number + ".pdf");
      EXPECT_EQ(e.d.publication_name, "Springfield Daily Herald");
      EXPECT_EQ(e.d.cancelled, number == "P51-B");
      EXPECT_EQ(tk::pdf_text(e.pdf_path), printed.at(number));
    }
    const std::string screen = run.screens.substr(run.screens.rfind("=== "));
    EXPECT_NE(screen.find(client == "C001" ? "1  order(s) put in the outbox for e-mail         1  without an address"
                                           : "2  order(s) put in the outbox for e-mail         1  without an address"),
              std::string::npos)
        << screen;

    // Sent: one message per entry to its address, the attachment that PDF.
    const size_t before = sink.received().size();
    const tk::SendRun send = tk::run_send(run.root + "/orbix.json", run.data_path);
    EXPECT_EQ(send.exit_status, 0) << send.out << send.err;
    const std::vector<tk::ReceivedMail> mails = sink.received();
    ASSERT_EQ(mails.size(), before + mailed.size()) << send.out;
    for (size_t i = before; i < mails.size(); ++i) {
      const tk::ReceivedMail& m = mails[i];
      ASSERT_EQ(m.attachments.size(), 1u);
      const std::string number = m.attachments[0].filename.substr(0, m.attachments[0].filename.size() - 4);
      SCOPED_TRACE(number);
      ASSERT_TRUE(printed.count(number));
      EXPECT_EQ(m.envelope_to,
                (std::vector<std::string>{"ads@springfield-herald.example", "jane.roe@springfield-herald.example"}));
      EXPECT_EQ(m.to, "\"Ms. Jane Roe\" <ads@springfield-herald.example>");
      EXPECT_EQ(m.attachments[0].content_type, "application/pdf");
      const std::string subject = " " + number + " for Springfield Daily Herald from GOLDEN TEST AGENCY";
      EXPECT_EQ(m.subject, (number == "P51-B" ? "Cancellation of insertion order" : "Insertion order") + subject);
      fs::copy_file(m.attachments[0].path, m.attachments[0].path + ".pdf", fs::copy_options::overwrite_existing);
      EXPECT_EQ(tk::pdf_text(m.attachments[0].path + ".pdf"), printed.at(number));
    }
    EXPECT_TRUE(outbox::entry_ids(outbox).empty());
    EXPECT_EQ(outbox::entry_ids(outbox + "/sent").size(), mailed.size());

    // A second send finds nothing to send.
    const tk::SendRun again = tk::run_send(run.root + "/orbix.json", run.data_path);
    EXPECT_EQ(again.exit_status, 0) << again.out << again.err;
    EXPECT_EQ(sink.received().size(), mails.size());
  }
}

// Which row of MOVMAIL an order to V001/P001 goes to.
TEST(BuyslipsMail, ThePublicationsOwnRowWinsOverItsVendorsAndABadAddressIsSaid) {
  struct Case {
    const char* name;
    std::string movmail;
    std::string to;  // "" = no entry
    std::string said;
  };
  const std::string head = "vendor_code,publication_code,email,cc,attention\n";
  const std::vector<Case> cases = {
      {"vendor row only", head + "V001,,orders@herald-group.example,,\n", "orders@herald-group.example", ""},
      {"both rows", both_rows, "ads@springfield-herald.example", ""},
      {"publication row without an address", head + "V001,,orders@herald-group.example,,\nV001,P001,,,\n", "", ""},
      {"no row", head + "V002,,signs@outdoor.example,,\n", "", ""},
      {"a bad address", head + "V001,P001,ads at herald,,\n", "",
       "MOVMAIL V001 P001: \"ads at herald\" is no e-mail address; order not e-mailed."},
      {"a bad cc", head + "V001,P001,ads@herald.example,\"a@b.example, c@d.example\",\n", "", "is no e-mail address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tk::GoldenRun run = tk::run_program(mail_run("C001", c.movmail, "/bin/false"));
    ASSERT_EQ(run.exit_status, 0) << run.summary();
    // Printed and on file, whatever the address.
    EXPECT_NE(run.export_csv("MOIOCTRL").find("00300"), std::string::npos);
    std::map<std::string, Entry> entries = outbox_entries(run.data_path + "outbox");
    if (c.to.empty()) {
      EXPECT_EQ(entries.count("P300"), 0u);
    } else {
      ASSERT_EQ(entries.count("P300"), 1u);
      EXPECT_EQ(entries.at("P300").d.to, c.to);
    }
    if (!c.said.empty()) {
      EXPECT_NE(run.screens.find(c.said), std::string::npos) << run.screens;
    }
    // V002's order P301 goes nowhere in every case but "no row".
    EXPECT_EQ(entries.count("P301"), std::string(c.name) == "no row" ? 1u : 0u);
  }
}

TEST(BuyslipsMail, AnOutboxThatCannotBeWrittenStopsTheRunWithTheOrderPrintedAndOnFile) {
  tk::RunSpec spec = mail_run("C001", both_rows, "/bin/false");
  // The outbox's name is taken by a file.
  spec.files.push_back({.name = "outbox", .bytes = "not a folder\n", .copy_from = ""});
  const tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 1) << run.summary();
  EXPECT_NE(run.err.find("order P300 is printed and on file, but not in the outbox for e-mail"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("outbox"), std::string::npos) << run.err;
  EXPECT_NE(run.printer.find("P300"), std::string::npos);
  EXPECT_NE(run.export_csv("MOIOCTRL").find("00300"), std::string::npos);
}

// BUYSLIPS killed between holding the order's entry and writing its control
// record, and between the record and the entry's completion: orbix send
// settles the held entry by the record, so the order is mailed once exactly
// when it is on file.
TEST(BuyslipsMail, AProgramStoppedAroundTheRecordLosesNoMailAndMailsNoOrderThatIsNotOnFile) {
  tk::TempDir mail_dir("orbix-mail");
  tk::MailSink sink((mail_dir.path() / "server").string());
  for (const bool record_written : {false, true}) {
    SCOPED_TRACE(record_written ? "stopped after the record" : "stopped before the record");
    tk::RunSpec spec = mail_run("C001", both_rows, sink.msmtp_command(mail_dir.string()));
    spec.env = {{"ORBIX_MAIL_STOP_AT", record_written ? "recorded" : "held"}};
    const size_t before = sink.received().size();
    const tk::GoldenRun run = tk::run_program(spec);
    EXPECT_NE(run.exit_status, 0) << run.summary();
    EXPECT_EQ(run.export_csv("MOIOCTRL").find("00300") != std::string::npos, record_written);
    const std::string outbox = run.data_path + "outbox";
    EXPECT_EQ(outbox::held_ids(outbox).size(), 1u);

    const tk::SendRun send = tk::run_send(run.root + "/orbix.json", run.data_path);
    EXPECT_EQ(send.exit_status, 0) << send.out << send.err;
    EXPECT_TRUE(outbox::held_ids(outbox).empty());
    const std::vector<tk::ReceivedMail> mails = sink.received();
    if (record_written) {
      EXPECT_NE(send.out.find("found    P300_"), std::string::npos) << send.out;
      ASSERT_EQ(mails.size(), before + 1);
      EXPECT_EQ(mails.back().attachments.at(0).filename, "P300.pdf");
    } else {
      EXPECT_NE(send.out.find("aside    P300_"), std::string::npos) << send.out;
      EXPECT_EQ(mails.size(), before);
      EXPECT_EQ(outbox::held_ids(outbox + "/unfinished").size(), 1u);  // kept, not lost
    }
    EXPECT_EQ(tk::run_send(run.root + "/orbix.json", run.data_path).exit_status, 0);
    EXPECT_EQ(sink.received().size(), mails.size());
  }
}

}  // namespace
}  // namespace orbix::orders
