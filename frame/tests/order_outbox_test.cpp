// The outbox of e-mailed orders (frame/order_outbox.h): an entry is written
// whole under the first free ID, its description read back as written, and
// a folder that cannot take it is an error naming it.
#include "frame/order_outbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "testkit/support.h"

namespace orbix::outbox {
namespace {

namespace fs = std::filesystem;

// Puts entries into outbox folders under a temporary directory and reads them back, then tries
// what must be refused: a folder that cannot take an entry, descriptions that cannot be parsed,
// and implausible addresses. The description built here is the input wherever an entry is put, and
// the expected value when one is read back. Each test makes its own folder or needs none, so their
// order does not matter.
OrderDescription sample() {
  OrderDescription d;
  d.document = std::string(insertion_order_document);
  d.number = "P1234-B";
  d.order_number = "01234";
  d.revision = "B";
  d.cancelled = true;
  d.client = "ACME";
  d.vendor = "TRIB";
  d.publication = "DAIL";
  d.vendor_name = "Tri-County Newspapers";
  d.publication_name = "Springfield Daily Herald \xC3\xA9";  // UTF-8 text stays as it is
  d.to = "ads@herald.example";
  d.cc = "desk@herald.example";
  d.attention = "Ms. Roe";
  d.attachment = "P1234-B.pdf";
  d.pages = 2;
  d.printed_at = "2026-03-16 09:30:00";
  d.program = "BUYSLIPS";
  d.station = "001";
  d.company = "ORBIX DEMO AGENCY";
  return d;
}

TEST(OrderOutbox, AnEntryIsWrittenWholeUnderTheFirstFreeId) {
  testkit::TempDir dir("orbix-outbox");
  const std::string box = (dir.path() / "a" / "outbox").string();  // made with the folders above it
  EXPECT_EQ(put_entry(box, "P1234-B", "20260316-093000", sample(), "%PDF one"), "P1234-B_20260316-093000");
  // Same number and same moment, so the plain ID is taken and the suffix starts at _2; the first
  // entry is not overwritten.
  EXPECT_EQ(put_entry(box, "P1234-B", "20260316-093000", sample(), "%PDF two"), "P1234-B_20260316-093000_2");
  EXPECT_EQ(entry_ids(box), (std::vector<std::string>{"P1234-B_20260316-093000", "P1234-B_20260316-093000_2"}));
  std::string bytes;
  ASSERT_TRUE(read_file(box, "P1234-B_20260316-093000_2.pdf", bytes));
  EXPECT_EQ(bytes, "%PDF two");
  // Nothing else is left in the folder: no temporary file, no lock.
  int files = 0;
  for (const auto& e : fs::directory_iterator(box)) files += e.is_regular_file() ? 1 : 0;
  // Two entries of two files each, the description and the PDF.
  EXPECT_EQ(files, 4);

  ASSERT_TRUE(read_file(box, description_name("P1234-B_20260316-093000"), bytes));
  const OrderDescription back = description_from_json(bytes, "x");
  // Comparing the JSON of both compares every member that is written, without needing an equality
  // operator on the struct.
  EXPECT_EQ(description_to_json(back), description_to_json(sample()));
  // A file that is not there is an ordinary false, not an OutboxError.
  EXPECT_FALSE(read_file(box, "missing.json", bytes));
}

TEST(OrderOutbox, AnOutboxThatCannotTakeAnEntryIsAnErrorNamingItAndLeavesNoHalfEntry) {
  testkit::TempDir dir("orbix-outbox");
  const std::string file = (dir.path() / "plain").string();
  std::ofstream(file) << "x";
  EXPECT_THROW_MSG(put_entry(file, "P1", "20260316-093000", sample(), "%PDF"), OutboxError,
                   "the outbox " + file + " is not a folder");
  if (::geteuid() != 0) {  // root writes into any folder
    const std::string locked = (dir.path() / "locked").string();
    fs::create_directory(locked);
    // Read and execute without write: nothing can be created, yet the folder can still be listed,
    // which the entry_ids check below depends on.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(put_entry(locked, "P1", "20260316-093000", sample(), "%PDF"), OutboxError);
    EXPECT_TRUE(entry_ids(locked).empty());
  }
}

TEST(OrderOutbox, ADescriptionThatCannotBeReadSaysWhy) {
  // Only the beginning is compared, since the detail after the colon depends on the parser. The
  // second argument is used just to name the source in the message.
  EXPECT_THROW_HAS(description_from_json("{", "box/P1.json"), OutboxError, "box/P1.json: not a description of an order: ");
  EXPECT_THROW_MSG(description_from_json(R"({"number": "P1"})", "box/P1.json"), OutboxError,
                   "box/P1.json: the description names no address (member to)");
  // A number written as text is refused, not converted.
  EXPECT_THROW_MSG(description_from_json(R"({"number": "P1", "to": "a@b.example", "pages": "two"})", "box/P1.json"),
                   OutboxError, "box/P1.json: member pages is not a whole number");
}

TEST(OrderOutbox, PlausibleAddresses) {
  for (const char* good : {"ads@herald.example", "a.b+c@x.y.example", "o'brien@paper.example"}) {
    EXPECT_TRUE(plausible_address(good)) << good;
  }
  // One bare address is accepted and nothing around it: a comma would make a list, angle brackets
  // add a display name, and a line break could start another mail header. The domain needs a dot
  // with text on both sides, so "ads@herald", "ads@herald." and "a@.example" all fail. Control
  // characters, DEL and bytes above ASCII are refused as well.
  for (const char* bad : {"", "ads", "@herald.example", "ads@", "ads@herald", "ads@herald.", "a@b@c.example",
                          "ads at herald.example", "a@b.example, c@d.example", "Ann <a@b.example>", "a@b.example\r\nBcc: x@y.example",
                          "ad\xE9@b.example", "a@.example", "a b@c.example", "a\x7F@b.example", "a\x1F@b.example"}) {
    EXPECT_FALSE(plausible_address(bad)) << bad;
  }
}

}  // namespace
}  // namespace orbix::outbox
