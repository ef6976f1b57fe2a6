// `orbix send` against a real mail system (testkit/mail.h: the test's SMTP
// server on 127.0.0.1 and msmtp): the mail system going down half-way, the
// sender killed at every step of a send, and the failures an operator must
// be told of. The outbox entries are made as the order programs make them
// (frame/order_outbox.h), each with a one-page PDF naming its order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "frame/order_outbox.h"
#include "frame/pdf_writer.h"
#include "testkit/mail.h"
#include "testkit/support.h"

namespace orbix::cli {
namespace {

namespace tk = orbix::testkit;
namespace fs = std::filesystem;

// Runs the real send command against a throwaway outbox and judges each run by its exit status,
// its output, the mail that reached the test's server and the entries left waiting or moved to the
// sent folder. SetUp starts the server and writes a configuration whose send command points at it;
// a test then puts entries, calls send and compares what arrived. The state between runs lies on
// disk, in the outbox and the configuration file, so each run is a fresh process that knows only
// what the last one left there. A test that replaces the server must call configure again, since
// the send command comes from the server object.
class SendTest : public ::testing::Test {
 protected:
  // The order of these members matters: data and config are built from root, outbox from data.
  // Destroyed in reverse, the server goes before the directory its files lie in.
  tk::TempDir root{"orbix-send"};
  std::string data = (root / "data").string();
  // The member shares its name with the namespace. `outbox::` still finds the namespace, because
  // the lookup of a name before `::` passes over variables.
  std::string outbox = data + "/outbox";
  std::string config = (root / "orbix.json").string();
  std::unique_ptr<tk::MailSink> sink;

  void SetUp() override {
    fs::create_directories(data);
    sink = std::make_unique<tk::MailSink>((root / "server").string());
    configure(sink->msmtp_command(root.string()));
  }

  // An empty subject leaves the member out altogether, so the run falls back on its built-in
  // wording; an empty pattern is never written.
  void configure(const std::string& send_command, const std::string& subject = "") {
    // The outbox is named by a relative path while the tests look into data/outbox, so a run has
    // to resolve it against its data directory.
    nlohmann::json j = {{"company_name", "SEND TEST AGENCY"},
                        {"order_mail",
                         {{"outbox", "outbox"}, {"sender", "orders@agency.example"}, {"send_command", send_command}}}};
    if (!subject.empty()) j["order_mail"]["subject"] = subject;
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next run reads it. An earlier configuration is overwritten.
    std::ofstream(config) << j.dump(2);
  }

  // An entry as BUYSLIPS puts it; returns its ID.
  std::string put(const std::string& number, const std::string& to = "ads@paper.example",
                  void (*change)(outbox::OrderDescription&) = nullptr) {
    outbox::OrderDescription d;
    d.document = std::string(outbox::insertion_order_document);
    d.number = number;
    // Drops the leading letter: P11-B gives 11-B. An empty number would throw here.
    d.order_number = number.substr(1);
    d.vendor = "V001";
    // Both names start out equal; a test that must tell {vendor} from {publication} changes one of
    // them.
    d.vendor_name = d.publication_name = "MORNING HERALD";
    d.to = to;
    d.attachment = number + ".pdf";
    d.pages = 1;
    d.company = "SEND TEST AGENCY";
    // Runs after the defaults are set and before the entry is written, so a test states only what
    // differs. Being a plain function pointer, it takes lambdas without captures only.
    if (change) change(d);
    PdfWriter writer;
    const std::string pdf = writer.document({{{"INSERTION ORDER " + number, false}}});
    // The fixed time stamp makes the IDs predictable: P3 becomes P3_20260316-093000, which the
    // tests spell out in full.
    return outbox::put_entry(outbox, number, "20260316-093000", d, pdf);
  }

  tk::SendRun send(const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {}) {
    return tk::run_send(config, data, args, env);
  }

  // The order numbers of the messages that arrived, each as often as it came.
  std::multiset<std::string> arrived() const {
    // A multiset, so that an order sent twice shows as two equal names and fails the comparison; a
    // set would hide it.
    std::multiset<std::string> numbers;
    for (const tk::ReceivedMail& m : sink->received()) {
      // EXPECT and not ASSERT, which cannot be used in a function that returns a value; hence the
      // check for an empty list before the first attachment is read.
      EXPECT_EQ(m.attachments.size(), 1u);
      if (!m.attachments.empty()) numbers.insert(m.attachments[0].filename);
    }
    return numbers;
  }

  // Waits until no process holds the outbox (a watcher of a killed run ends).
  void wait_until_free() {
    // Tries the lock without blocking every 25 ms, 400 times, so about 10 seconds before it
    // reports a failure. A lock file that cannot be opened counts as free.
    const std::string lock = outbox + "/" + std::string(outbox::lock_name);
    for (int i = 0; i < 400; ++i) {
      const int fd = ::open(lock.c_str(), O_RDWR);
      if (fd < 0) return;
      // The probe takes the lock itself when it succeeds. The close that follows gives it back, or
      // the next run would find the outbox held by the test.
      const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      ::close(fd);
      if (free) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ADD_FAILURE() << "the outbox stays held";
  }
};

TEST_F(SendTest, TheMailSystemGoingDownHalfWayLeavesTheRestWaitingWithTheReasonAndTheNextRunSendsThem) {
  for (const char* n : {"P1", "P2", "P3", "P4", "P5"}) put(n);
  sink->restart(2);  // takes two messages, then answers 451
  const tk::SendRun first = send();
  EXPECT_EQ(first.exit_status, 1) << first.out << first.err;
  EXPECT_EQ(arrived(), (std::multiset<std::string>{"P1.pdf", "P2.pdf"}));
  // The text stops before the number, so the test does not depend on which exit status msmtp
  // chooses.
  EXPECT_NE(first.out.find("failed   P3_20260316-093000  to ads@paper.example: the send command /usr/bin/msmtp "
                           "ended with exit status"),
            std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("451"), std::string::npos) << first.out;  // the mail system's own words

  // Down altogether: still waiting, with the new reason.
  sink->stop();
  const tk::SendRun down = send();
  EXPECT_EQ(down.exit_status, 1);
  const tk::SendRun list = send({"--list"});
  // Listing succeeds even while orders wait; only a send reports them through its exit status.
  EXPECT_EQ(list.exit_status, 0);
  EXPECT_NE(list.out.find("failed   P4_20260316-093000  to ads@paper.example  \"Insertion order P4 for MORNING "
                          "HERALD from SEND TEST AGENCY\""),
            std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("last try"), std::string::npos) << list.out;
  // Five were put and two went before the server refused, so P3, P4 and P5 are left. The failed
  // run in between neither lost nor added any.
  EXPECT_NE(list.out.find("3 orders wait"), std::string::npos) << list.out;

  sink->restart();
  const tk::SendRun next = send();
  EXPECT_EQ(next.exit_status, 0) << next.out << next.err;
  // The restarted server still counts P1 and P2 from before, so this also shows that the last run
  // did not send them again.
  EXPECT_EQ(arrived(), (std::multiset<std::string>{"P1.pdf", "P2.pdf", "P3.pdf", "P4.pdf", "P5.pdf"}));
  // The outbox's own list does not count what lies in its sent folder: it is empty while sent
  // holds five.
  EXPECT_TRUE(outbox::entry_ids(outbox).empty());
  EXPECT_EQ(outbox::entry_ids(outbox + "/sent").size(), 5u);
  // What the sent folder keeps: the description with the result.
  std::string recorded;
  ASSERT_TRUE(outbox::read_file(outbox + "/sent", "P3_20260316-093000.json", recorded));
  const nlohmann::json j = nlohmann::json::parse(recorded);
  EXPECT_EQ(j.at("sent").at("exit_status"), 0);
  // The message ID is made of the entry's ID and the domain of the sender's address, so it can be
  // foretold from the entry.
  EXPECT_EQ(j.at("sent").at("message_id"), "P3_20260316-093000.orbix@agency.example");
  EXPECT_TRUE(fs::exists(outbox + "/sent/P3_20260316-093000.pdf"));
}

// orbix send killed at each step of its first send (cli/send_command.h), then
// run again, the operator answering where it is asked: every order arrives
// exactly once and none is lost.
TEST_F(SendTest, KilledAtEveryStepNothingIsSentTwiceAndNothingIsLost) {
  struct Case {
    const char* step;
    bool asked;  // the next run cannot know whether the cut send went
  };
  // Only after "marked" and "watcher" does the next run leave the decision to the operator and end
  // with 1. After the other four it settles the cut send by itself and ends with 0.
  const std::vector<Case> cases = {{"marked", true},    {"command", false}, {"watcher", true},
                                   {"result", false},   {"recorded", false}, {"moved", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // Each step starts with an empty outbox and a new server, because the counts below cover
    // everything the server has received.
    fs::remove_all(outbox);
    fs::remove_all(root / "server");
    sink = std::make_unique<tk::MailSink>((root / "server").string());
    configure(sink->msmtp_command(root.string()));
    const std::string first = put("P1");
    put("P2");

    const tk::SendRun killed = send({}, {std::string("ORBIX_SEND_STOP_AT=") + c.step});
    // The shell's way of stating death by a signal: 128 + 9 = 137.
    EXPECT_EQ(killed.exit_status, 128 + SIGKILL) << killed.out << killed.err;
    // A process that outlives the killed run may still hold the lock; the next run would then be
    // refused with status 1, which would pass for a question to the operator.
    wait_until_free();

    const tk::SendRun again = send();
    EXPECT_EQ(again.exit_status, c.asked ? 1 : 0) << again.out << again.err;
    if (c.asked) {
      EXPECT_NE(again.out.find("asked    " + first), std::string::npos) << again.out;
      EXPECT_NE(again.out.find("<" + first + ".orbix@agency.example>"), std::string::npos) << again.out;
      // Asked again until answered; the operator looks at the mail system.
      const tk::SendRun still = send();
      EXPECT_EQ(still.exit_status, 1);
      // Plays the operator: looks for the entry's ID among the message IDs that arrived. The
      // answer must follow from that, since --resend for a message that went would double it and
      // --mark-sent for one that did not would lose it.
      bool went = false;
      for (const tk::ReceivedMail& m : sink->received()) went = went || m.message_id.find(first) != std::string::npos;
      const tk::SendRun answered = send({went ? "--mark-sent" : "--resend", first});
      EXPECT_EQ(answered.exit_status, 0) << answered.out << answered.err;
    }
    EXPECT_EQ(arrived(), (std::multiset<std::string>{"P1.pdf", "P2.pdf"}));
    EXPECT_TRUE(outbox::entry_ids(outbox).empty());
    EXPECT_EQ(outbox::entry_ids(outbox + "/sent").size(), 2u);
    // A further run finds nothing to do and succeeds, and the count stays at two.
    EXPECT_EQ(send().exit_status, 0);
    EXPECT_EQ(arrived().size(), 2u);
  }
}

TEST_F(SendTest, AFailureIsSaidWithItsReasonAndTheOrderWaitsForTheNextRun) {
  struct Case {
    const char* name;
    // Empty stands for the working msmtp command, so that the failure can come from the address
    // alone.
    std::string command;
    std::string to;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"no such send command", "/usr/sbin/no-such-sendmail -t -oi", "ads@paper.example",
       "the send command /usr/sbin/no-such-sendmail cannot be started: No such file or directory"},
      {"the command fails", "/bin/sh -c 'echo queue is full >&2; exit 75'", "ads@paper.example",
       "the send command /bin/sh ended with exit status 75: queue is full"},
      {"the command is killed", "/bin/sh -c 'kill -9 $$'", "ads@paper.example",
       "the send command /bin/sh was ended by signal 9"},
      {"a bad address", "", "ads at paper", "the address \"ads at paper\" is no e-mail address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(outbox);
    configure(c.command.empty() ? sink->msmtp_command(root.string()) : c.command);
    const std::string id = put("P7", c.to);
    // The server is kept across the cases and each mended case adds a message, so the counts are
    // taken relative to this one: it is 0, 1, 2 and 3 in turn.
    const size_t before = sink->received().size();
    const tk::SendRun run = send();
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    EXPECT_EQ(sink->received().size(), before);
    EXPECT_EQ(outbox::entry_ids(outbox), std::vector<std::string>{id});
    // The list comes from another process, so the reason must have been stored with the entry and
    // not just printed.
    EXPECT_NE(send({"--list"}).out.find(c.said), std::string::npos);
    // The bad address already had the working command; another run would fail on it again.
    if (c.command.empty()) continue;
    // Mended, the next run sends it.
    configure(sink->msmtp_command(root.string()));
    EXPECT_EQ(send().exit_status, 0);
    EXPECT_EQ(sink->received().size(), before + 1);
  }
}

// The subject as the publication reads it: the configured pattern filled in,
// characters beyond ASCII intact, a cancellation said so, the cc a recipient.
TEST_F(SendTest, SubjectsTellWhatTheOrderIsInTheirOwnCharacters) {
  configure(sink->msmtp_command(root.string()), "Ordre n\u00b0 {number} pour {publication} ({vendor}), {company}");
  put("P10", "ads@paper.example", [](outbox::OrderDescription& d) {
    d.publication_name = "Le R\u00e9publicain";
    d.cc = "desk@paper.example";
  });
  put("P11-B", "ads@paper.example", [](outbox::OrderDescription& d) { d.cancelled = true; });
  put("P12", "ads@paper.example", [](outbox::OrderDescription& d) {
    d.document = std::string(outbox::space_reservation_document);
  });
  ASSERT_EQ(send().exit_status, 0);
  std::map<std::string, tk::ReceivedMail> by_file;
  // Keyed by attachment name, since the checks below are by order. A message without an attachment
  // throws here and fails the test.
  for (const tk::ReceivedMail& m : sink->received()) by_file[m.attachments.at(0).filename] = m;
  // {vendor} is filled with the vendor's name, not its code V001, and only {publication} shows the
  // changed name.
  EXPECT_EQ(by_file.at("P10.pdf").subject, "Ordre n\u00b0 P10 pour Le R\u00e9publicain (MORNING HERALD), SEND TEST AGENCY");
  EXPECT_EQ(by_file.at("P10.pdf").envelope_to, (std::vector<std::string>{"ads@paper.example", "desk@paper.example"}));
  EXPECT_EQ(by_file.at("P10.pdf").cc, "desk@paper.example");
  EXPECT_EQ(by_file.at("P11-B.pdf").subject,
            "CANCELLATION: Ordre n\u00b0 P11-B pour MORNING HERALD (MORNING HERALD), SEND TEST AGENCY");
  EXPECT_NE(by_file.at("P11-B.pdf").text.find("This order cancels an earlier order"), std::string::npos);

  // Without a pattern the built-in wording speaks of the cancellation itself, where a configured
  // pattern gets "CANCELLATION: " put in front.
  configure(sink->msmtp_command(root.string()));
  put("P13", "ads@paper.example", [](outbox::OrderDescription& d) { d.cancelled = true; });
  ASSERT_EQ(send().exit_status, 0);
  EXPECT_EQ(sink->received().back().subject, "Cancellation of insertion order P13 for MORNING HERALD from SEND TEST AGENCY");
  // A space reservation takes the configured pattern too; rfind from position 0 tests only the
  // start of the subject. The map was filled before P13 was sent.
  EXPECT_EQ(by_file.at("P12.pdf").subject.rfind("Ordre n", 0), 0u);
}

TEST_F(SendTest, ARunThatFindsTheOutboxHeldOrNoOrderMailSendsNothing) {
  put("P9");
  fs::create_directories(outbox);
  // Created if need be, as no run has made the lock file yet. The lock belongs to this open
  // descriptor and must last until send returns.
  const int fd = ::open((outbox + "/" + std::string(outbox::lock_name)).c_str(), O_RDWR | O_CREAT, 0664);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const tk::SendRun held = send();
  ::close(fd);
  EXPECT_EQ(held.exit_status, 1);
  EXPECT_NE(held.err.find("another orbix send is at work on"), std::string::npos) << held.err;
  EXPECT_TRUE(sink->received().empty());

  // P9 still waits from the first half, so an empty server shows that the run left it alone. A
  // missing order_mail gives 2, a held outbox 1.
  std::ofstream(config) << R"({"company_name": "SEND TEST AGENCY"})";
  const tk::SendRun off = send();
  EXPECT_EQ(off.exit_status, 2);
  EXPECT_NE(off.err.find("has no order_mail"), std::string::npos) << off.err;
  EXPECT_TRUE(sink->received().empty());
}

}  // namespace
}  // namespace orbix::cli
