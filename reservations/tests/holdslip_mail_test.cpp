// HOLDSLIP with order mail on, end to end with a real mail system
// (testkit/mail.h): one reservation asked for by its SR# (the fixture of
// holdslip_test.cpp, SR# 00022 at V100/P001, reprinted at letter B) goes into
// the outbox once it is marked printed, and `orbix send` mails it once to
// the publication's address as a PDF of the pages the printer got.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frame/order_outbox.h"
#include "frame/pdf_writer.h"
#include "frame/report_reader.h"
#include "reservations/holdslip.h"
#include "testkit/golden.h"
#include "testkit/mail.h"
#include "testkit/support.h"

namespace orbix::reservations {
namespace {

namespace tk = orbix::testkit;
namespace fs = std::filesystem;

const std::vector<std::string> fixture_files = {"MOPARAMS", "ADVENDOR", "MOPUBL",  "CLIENT",  "MOCAMP",
                                                "MOPROD",   "MOSPACE",  "MOCOLORS", "MOINSERT", "MOPRTEXT"};

TEST(HoldslipMail, AReservationMarkedPrintedIsMailedOnceToItsPublicationAsItsPrintedPages) {
  tk::TempDir mail_dir("orbix-mail");
  tk::MailSink sink((mail_dir.path() / "server").string());

  tk::RunSpec spec;
  spec.program = program_name;
  spec.selection = "00022N";
  spec.keys = "<wait><Enter>";
  for (const std::string& name : fixture_files)
    spec.csv.push_back({.name = name, .csv_path = "reservations/tests/fixtures/" + name + ".csv", .csv_text = ""});
  spec.csv.push_back({.name = "MOVMAIL",
                      .csv_path = "",
                      .csv_text = "vendor_code,publication_code,email,cc,attention\n"
                                  "V100,P001,space@morning-star.example,,Ad Services\n"});
  spec.config = {{"order_mail",
                  {{"outbox", "mail/outbox"},
                   {"sender", "orders@agency.example"},
                   {"send_command", sink.msmtp_command(mail_dir.string())}}}};
  const tk::GoldenRun run = tk::run_program(spec);
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  std::ifstream golden(tk::source_path("reservations/tests/golden/sr22_reprint.prn"), std::ios::binary);
  EXPECT_EQ(run.printer, std::string(std::istreambuf_iterator<char>(golden), {}));

  // The printer file holds this reservation alone: its pages are the PDF's.
  const std::string printed_pdf = run.root + "/printer.pdf";
  std::ofstream(printed_pdf, std::ios::binary) << PdfWriter().document(printed_pages(run.printer, {"\x0C", "\x1B\x0F", "\x1B\x12"}));
  const std::string printed = tk::pdf_text(printed_pdf);

  const std::string outbox = run.data_path + "mail/outbox";
  const std::vector<std::string> ids = outbox::entry_ids(outbox);
  ASSERT_EQ(ids.size(), 1u);
  std::string text;
  ASSERT_TRUE(outbox::read_file(outbox, outbox::description_name(ids[0]), text));
  const outbox::OrderDescription d = outbox::description_from_json(text, ids[0]);
  EXPECT_EQ(d.document, outbox::space_reservation_document);
  EXPECT_EQ(d.number, "22-B");
  EXPECT_EQ(d.order_number, "00022");
  EXPECT_EQ(d.revision, "B");
  EXPECT_EQ(d.attachment, "SR22-B.pdf");
  EXPECT_EQ(d.to, "space@morning-star.example");
  EXPECT_EQ(d.program, "HOLDSLIP");
  EXPECT_EQ(tk::pdf_text(outbox + "/" + outbox::pdf_name(ids[0])), printed);

  const tk::SendRun send = tk::run_send(run.root + "/orbix.json", run.data_path);
  EXPECT_EQ(send.exit_status, 0) << send.out << send.err;
  const tk::SendRun again = tk::run_send(run.root + "/orbix.json", run.data_path);
  EXPECT_EQ(again.exit_status, 0) << again.out << again.err;
  const std::vector<tk::ReceivedMail> mails = sink.received();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].envelope_to, std::vector<std::string>{"space@morning-star.example"});
  EXPECT_EQ(mails[0].subject, "Space reservation 22-B for Springfield Morning Star from GOLDEN TEST AGENCY");
  ASSERT_EQ(mails[0].attachments.size(), 1u);
  EXPECT_EQ(mails[0].attachments[0].filename, "SR22-B.pdf");
  fs::copy_file(mails[0].attachments[0].path, mails[0].attachments[0].path + ".pdf");
  EXPECT_EQ(tk::pdf_text(mails[0].attachments[0].path + ".pdf"), printed);
}

}  // namespace
}  // namespace orbix::reservations
