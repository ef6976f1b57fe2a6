// The outbox's held entries (frame/order_outbox.h): an order put into the
// outbox before its record is on file is held, locked by its program, until
// it is committed (it becomes an entry) or dropped (it goes); one whose
// program stopped is seen as left. And the files of the outbox written whole,
// the description read back with its record, and what a description that
// cannot be read says.
#include "frame/order_outbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "testkit/support.h"

namespace orbix::outbox {
namespace {

namespace fs = std::filesystem;

OrderDescription order(const std::string& number) {
  OrderDescription d;
  d.document = std::string(insertion_order_document);
  d.number = number;
  d.order_number = "01234";
  d.to = "ads@herald.example";
  d.pages = 1;
  d.on_file_name = "MOIOCTRL";
  d.on_file_fields = {{"client_code", "C001"}, {"order_number", "01234"}, {"printed", "Y"}, {"note", "caf\x82"}};
  return d;
}

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class HeldEntryTest : public ::testing::Test {
 protected:
  testkit::TempDir dir_{"orbix-outbox-held"};
  std::string box_ = (dir_.path() / "outbox").string();
};

TEST_F(HeldEntryTest, AHeldEntryIsLockedUntilCommittedAndThenAnEntry) {
  HeldEntry held = hold_entry(box_, "P1234", "20260316-093000", order("P1234"), "%PDF held");
  ASSERT_TRUE(held.held());
  EXPECT_EQ(held.id(), "P1234_20260316-093000");
  EXPECT_EQ(files_in(box_), (std::vector<std::string>{"P1234_20260316-093000.held", "P1234_20260316-093000.pdf"}));
  EXPECT_EQ(held_ids(box_), (std::vector<std::string>{"P1234_20260316-093000"}));
  EXPECT_FALSE(held_entry_left(box_, held.id()));  // its program still holds it
  EXPECT_TRUE(entry_ids(box_).empty());            // not an entry yet

  // Moved, the lock goes with it.
  HeldEntry moved = std::move(held);
  EXPECT_FALSE(held.held());
  EXPECT_TRUE(moved.held());
  EXPECT_FALSE(held_entry_left(box_, moved.id()));

  moved.commit();
  EXPECT_FALSE(moved.held());
  EXPECT_EQ(files_in(box_), (std::vector<std::string>{"P1234_20260316-093000.json", "P1234_20260316-093000.pdf"}));
  EXPECT_EQ(entry_ids(box_), (std::vector<std::string>{"P1234_20260316-093000"}));
  EXPECT_TRUE(held_ids(box_).empty());
  EXPECT_FALSE(held_entry_left(box_, moved.id()));  // committed: no held entry left
  std::string bytes;
  ASSERT_TRUE(read_file(box_, "P1234_20260316-093000.json", bytes));
  const OrderDescription back = description_from_json(bytes, "x");
  EXPECT_EQ(description_to_json(back), description_to_json(order("P1234")));
  EXPECT_EQ(back.on_file_name, "MOIOCTRL");
  EXPECT_EQ(back.on_file_fields, order("P1234").on_file_fields);
  moved.commit();  // once only: nothing more happens
  moved.drop();
  EXPECT_EQ(entry_ids(box_).size(), 1u);
}

TEST_F(HeldEntryTest, ADroppedEntryGoesAndOneItsProgramLeftIsSeenAsLeft) {
  {
    HeldEntry dropped = hold_entry(box_, "P1", "20260316-093000", order("P1"), "%PDF");
    // The same moment again takes the next free ID.
    HeldEntry second = hold_entry(box_, "P1", "20260316-093000", order("P1"), "%PDF");
    EXPECT_EQ(second.id(), "P1_20260316-093000_2");
    dropped.drop();
    EXPECT_FALSE(dropped.held());
    EXPECT_EQ(held_ids(box_), (std::vector<std::string>{"P1_20260316-093000_2"}));
    // `second` is neither committed nor dropped: its program stopped.
  }
  EXPECT_EQ(files_in(box_), (std::vector<std::string>{"P1_20260316-093000_2.held", "P1_20260316-093000_2.pdf"}));
  EXPECT_TRUE(held_entry_left(box_, "P1_20260316-093000_2"));
  EXPECT_FALSE(held_entry_left(box_, "P1_20260316-093000"));  // gone
  EXPECT_TRUE(held_ids(box_ + "/nosuch").empty());
}

TEST_F(HeldEntryTest, AnOutboxThatIsNoFolderHoldsNothing) {
  fs::create_directories(dir_.path());
  std::ofstream(box_) << "x";
  EXPECT_THROW_MSG(hold_entry(box_, "P1", "20260316-093000", order("P1"), "%PDF"), OutboxError,
                   "the outbox " + box_ + " is not a folder");
}

TEST_F(HeldEntryTest, FilesAreWrittenWholeReplacedOrCreatedOnlyOnce) {
  make_folder(box_ + "/a/b");
  EXPECT_TRUE(fs::is_directory(box_ + "/a/b"));
  replace_file(box_, "x.result", "one");
  replace_file(box_, "x.result", "two");
  std::string bytes;
  ASSERT_TRUE(read_file(box_, "x.result", bytes));
  EXPECT_EQ(bytes, "two");
  EXPECT_TRUE(create_file(box_, "y.sending", "first"));
  EXPECT_FALSE(create_file(box_, "y.sending", "second"));
  ASSERT_TRUE(read_file(box_, "y.sending", bytes));
  EXPECT_EQ(bytes, "first");
  EXPECT_EQ(files_in(box_), (std::vector<std::string>{"a", "x.result", "y.sending"}));  // no temporary left
  // The IDs of entries: only those with a description, in name order.
  std::ofstream(box_ + "/B.json") << "{}";
  std::ofstream(box_ + "/A.json") << "{}";
  std::ofstream(box_ + "/.C.json.tmp-1") << "{}";
  std::ofstream(box_ + "/D.pdf") << "x";
  EXPECT_EQ(entry_ids(box_), (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(read_file(box_, "nosuch", bytes));
  std::ofstream(box_ + "/.hidden.json") << "{}";
  EXPECT_EQ(entry_ids(box_), (std::vector<std::string>{"A", "B"}));
  // A link is never followed: it is a file that cannot be read.
  fs::create_symlink(box_ + "/A.json", box_ + "/L.json");
  EXPECT_THROW_HAS(read_file(box_, "L.json", bytes), OutboxError, "the outbox file " + box_ + "/L.json cannot be read");
  fs::remove(box_ + "/L.json");
  // A temporary file left by a killed process of the same number is no obstacle.
  std::ofstream(box_ + "/.x.result.tmp-" + std::to_string(::getpid())) << "stale";
  replace_file(box_, "x.result", "three");
  ASSERT_TRUE(read_file(box_, "x.result", bytes));
  EXPECT_EQ(bytes, "three");
  EXPECT_THROW_HAS(read_file(box_, "a", bytes), OutboxError, "the outbox file " + box_ + "/a cannot be read");
  const std::string big(200000, 'z');  // more than one read
  replace_file(box_, "big.pdf", big);
  ASSERT_TRUE(read_file(box_, "big.pdf", bytes));
  EXPECT_EQ(bytes, big);
}

TEST(OrderDescriptionText, FieldsAreTrimmedAndInUtf8) {
  EXPECT_EQ(description_text("  caf\x82  "), "caf\xC3\xA9");
  EXPECT_EQ(description_text("ACME"), "ACME");
  EXPECT_EQ(description_text("    "), "");
  EXPECT_EQ(description_text(""), "");
  EXPECT_EQ(description_text(" A B "), "A B");
}

TEST(OrderDescriptionText, WhatCannotBeReadIsNamed) {
  struct Case {
    std::string json, message;
  } cases[] = {
      {R"([1])", "d.json: not a description of an order: not a JSON object"},
      {R"({"number": 5, "to": "a@b.example"})", "d.json: member number is not a text"},
      {R"({"to": "a@b.example"})", "d.json: the description names no order (member number)"},
      {R"({"number": "P1", "to": "a@b.example", "cancelled": "yes"})", "d.json: member cancelled is not true or false"},
      {R"({"number": "P1", "to": "a@b.example", "on_file": []})", "d.json: member on_file is not a file and its fields"},
      {R"({"number": "P1", "to": "a@b.example", "on_file": {"file": "MOIOCTRL"}})",
       "d.json: member on_file is not a file and its fields"},
      {R"({"number": "P1", "to": "a@b.example", "on_file": {"file": "MOIOCTRL", "fields": {"x": 1}}})",
       "d.json: on_file field x is not a stored text"},
  };
  for (const Case& c : cases) EXPECT_THROW_MSG(description_from_json(c.json, "d.json"), OutboxError, c.message);
  const OrderDescription d =
      description_from_json(R"({"number": "P1", "to": "a@b.example", "cancelled": true, "pages": 3})", "d.json");
  EXPECT_TRUE(d.cancelled);
  EXPECT_EQ(d.pages, 3);
  EXPECT_TRUE(d.on_file_name.empty());
}

}  // namespace
}  // namespace orbix::outbox
