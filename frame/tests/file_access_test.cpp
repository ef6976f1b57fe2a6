// Access routines of the record-manager files (frame/file_access.h), on real
// files in a fresh data directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "frame/errors.h"
#include "frame/file_access.h"
#include "frame/frame.h"
#include "frame/layouts.h"
#include "testkit/support.h"

namespace orbix {
namespace {

namespace fs = std::filesystem;
using namespace platform;

class FileAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f_.ctx.data_path = dir_.slash();
    f_.ctx.media_type_file_flag = 1;
  }
  void TearDown() override {
    if (f_.rm) f_.rm->close_all_files();
    f_.rm.reset();
  }

  // An empty data part; the index is made from the dictionary at the open.
  void make_empty(const std::string& name) { testkit::write_file(dir_ / (name + ".DAT"), ""); }

  testkit::TempDir dir_{"orbix-file-access"};
  Frame f_;
};

TEST_F(FileAccessTest, AFailedClientLookupMarksTheNamePaddedToItsWidth) {
  make_empty("CLIENT");
  FileAccess client(f_, client::layout);
  ASSERT_EQ(client.open(), 0);
  EXPECT_TRUE(client.is_open());
  EXPECT_EQ(client.record_length(), 302);
  client.rec.set(client::client_code, "A001");
  client.rec.set(client::client_name, "Acme Paper");
  ASSERT_EQ(client.insert(), 0);

  client.rec.blank();
  client.rec.set(client::client_code, "A001");
  EXPECT_EQ(client.get_equal(0), 0);
  EXPECT_EQ(client.rec.get(client::client_name), "Acme Paper" + std::string(22, ' '));

  client.rec.set(client::client_code, "Z999");
  EXPECT_NE(client.get_equal(0), 0);
  EXPECT_NE(f_.pb.status, 0);
  EXPECT_EQ(client.rec.get(client::client_name), "*** Not in file ***" + std::string(13, ' '));
  EXPECT_EQ(client.close(), 0);
  EXPECT_FALSE(client.is_open());
  // The views keep the last record after the close.
  EXPECT_EQ(client.rec.get(client::client_code), "Z999");
}

TEST_F(FileAccessTest, AFailedCampaignLookupSetsNoMark) {
  make_empty("MOCAMP");
  FileAccess campaign(f_, mocamp::layout);
  ASSERT_EQ(campaign.open(), 0);
  campaign.rec.set(mocamp::client_code, "A001");
  campaign.rec.set(mocamp::campaign_code, "SPR");
  campaign.rec.set(mocamp::campaign_name, "left as it was");
  EXPECT_NE(campaign.get_equal(0), 0);
  EXPECT_EQ(campaign.rec.get(mocamp::campaign_name), "left as it was" + std::string(18, ' '));
  EXPECT_TRUE(campaign.mark().empty());
}

TEST_F(FileAccessTest, WithoutAMediaTypeFileEveryMbtypeAccessReportsSuccessAndDoesNothing) {
  f_.ctx.media_type_file_flag = 0;
  FileAccess mbtype(f_, mbtype::layout);  // no MBTYPE file exists at all
  EXPECT_EQ(mbtype.rec.whole(), std::string(179, ' '));
  f_.pb.status = 7;
  EXPECT_EQ(mbtype.open(), 0);
  EXPECT_EQ(f_.pb.status, 0);
  mbtype.rec.set(mbtype::client_code, "A001");
  mbtype.rec.set(mbtype::media_type, "NEWSPAPER");
  EXPECT_EQ(mbtype.get_equal(0), 0);
  EXPECT_EQ(mbtype.rec.get(mbtype::media_type_name), std::string(44, ' '));
  EXPECT_EQ(mbtype.rec.get(mbtype::client_code), "A001");
  EXPECT_EQ(f_.rm, nullptr);  // the record manager was never asked
}

TEST_F(FileAccessTest, WithAMediaTypeFileAFailedLookupGetsTheMediaTypeMark) {
  make_empty("MBTYPE");
  FileAccess mbtype(f_, mbtype::layout);
  ASSERT_EQ(mbtype.open(), 0);
  mbtype.rec.set(mbtype::client_code, "A001");
  EXPECT_NE(mbtype.get_equal(0), 0);
  EXPECT_EQ(mbtype.rec.get(mbtype::media_type_name), "*** Not in media type file ***" + std::string(14, ' '));
}

TEST_F(FileAccessTest, ARecordManagerErrorIsRaisedNamingFileAndOperation) {
  FileAccess vendor(f_, advendor::layout);  // ADVENDOR.DAT does not exist
  EXPECT_THROW_HAS(vendor.open(), RuntimeError,
                   "error " + std::to_string(rm_error_data_missing) + ": the data part of the file does not exist (ADVENDOR: open");
  EXPECT_FALSE(vendor.is_open());
}

TEST_F(FileAccessTest, EveryCallHandsOnTheNetworkModeAndKeepsTheFilesOwnState) {
  make_empty("MOSPACE");
  make_empty("MOCOLORS");
  f_.options.network_mode = 1;
  FileAccess space(f_, mospace::layout);
  FileAccess color(f_, mocolors::layout);
  ASSERT_EQ(space.open(), 0);
  ASSERT_EQ(color.open(), 0);
  EXPECT_EQ(f_.pb.network_mode, 1);
  EXPECT_NE(space.file_number(), color.file_number());
  space.rec.set(mospace::space_code, "FP");
  space.rec.set(mospace::space_description, "Full page");
  ASSERT_EQ(space.insert(), 0);
  color.rec.set(mocolors::color_code, "4C");
  EXPECT_NE(color.get_equal(0), 0);  // another file's state, its own buffer
  EXPECT_EQ(color.rec.get(mocolors::color_description), "*** Not in file ***      ");
  space.rec.blank();
  space.rec.set(mospace::space_code, "FP");
  EXPECT_EQ(space.get_equal(0), 0);
  EXPECT_EQ(space.rec.get(mospace::space_description), "Full page                ");
}

// BUYSLIPS writes the order number into each insertion while it reads along
// key 0: the insertions keep their place, and come in date order.
TEST_F(FileAccessTest, WritingTheOrderNumberNeverMovesAnInsertionAlongKey0) {
  make_empty("MOINSERT");
  FileAccess ins(f_, moinsert::layout);
  ASSERT_EQ(ins.open(), 0);
  struct Row {
    const char* month;
    const char* day;
    const char* year;
    const char* caption;
  } rows[] = {{"03", "15", "89", "third"}, {"11", "02", "88", "first"}, {"01", "20", "89", "second"},
              {"03", "15", "89", "fourth"}};
  for (const Row& r : rows) {
    ins.rec.blank();
    ins.rec.set(moinsert::client_code, "A001");
    ins.rec.set(moinsert::media_type, "NEWSPAPER");
    ins.rec.set(moinsert::vendor_code, "V001");
    ins.rec.set(moinsert::reservation_number, "00042");
    ins.rec.set(moinsert::insertion_month, r.month);
    ins.rec.set(moinsert::insertion_day, r.day);
    ins.rec.set(moinsert::insertion_year, r.year);
    ins.rec.set(moinsert::caption, r.caption);
    ASSERT_EQ(ins.insert(), 0);
  }

  std::vector<std::string> seen;
  ins.rec.blank();
  ins.rec.set(moinsert::client_code, "A001");
  int status = ins.get_ge(0);
  int number = 100;
  while (status == 0 && ins.rec.get(moinsert::client_code) == "A001") {
    seen.push_back(ins.rec.get(moinsert::caption).substr(0, 6));
    ins.rec.set(moinsert::order_number, std::to_string(number++));
    ASSERT_EQ(ins.update(), 0);
    status = ins.get_next(0);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"first ", "second", "third ", "fourth"}));
}

// Everything that ends an open behind the program's back leaves the record
// with its last bytes and the access routine without a hold on the record
// manager: the next call finds the file closed (never freed memory, which
// the address sanitizer would report), and the file opens again.
TEST_F(FileAccessTest, ARecordOutlivesEveryWayItsFileCanBeClosed) {
  struct Case {
    const char* what;
    std::function<void(Frame&)> end_the_open;
  };
  const Case cases[] = {
      {"close_files_directly", [](Frame& f) { f.rm->close_all_files(); }},
      {"the record manager gone (a transfer)", [](Frame& f) { f.rm.reset(); }},
      {"another record manager in its place",
       [](Frame& f) { f.rm = std::make_unique<RecordManager>(record_manager_options(f)); }},
  };
  make_empty("CLIENT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileAccess client(f_, client::layout);
    ASSERT_EQ(client.open(), 0);
    client.rec.set(client::client_code, "A001");
    if (client.get_equal(0) != 0) {
      client.rec.set(client::client_name, "Acme Paper");
      ASSERT_EQ(client.insert(), 0);
    }
    const std::string& bytes = client.rec.whole();

    c.end_the_open(f_);
    EXPECT_EQ(bytes.substr(0, 14), "A001Acme Paper");
    EXPECT_EQ(client.get_next(0), status_not_open);
    EXPECT_EQ(bytes.substr(0, 14), "A001Acme Paper");
    EXPECT_FALSE(client.is_open());
    client.rec.set(client::client_name, "still mine");
    EXPECT_EQ(client.update(), status_not_open);
    EXPECT_EQ(client.rec.get(client::client_name).substr(0, 10), "still mine");
    // A file opened since may hold the old file number: it is not touched.
    FileAccess other(f_, client::layout);
    ASSERT_EQ(other.open(), 0);
    EXPECT_EQ(client.update(), status_not_open);
    EXPECT_EQ(other.close(), 0);

    ASSERT_EQ(client.open(), 0);
    client.rec.set(client::client_code, "A001");
    EXPECT_EQ(client.get_equal(0), 0);
    EXPECT_EQ(client.rec.get(client::client_name).substr(0, 10), "Acme Paper");
    EXPECT_EQ(client.close(), 0);
  }
}

// get_next takes nothing from the record: each record read comes back whole,
// and the end of the file leaves the record as the program holds it, a
// change included, for the next operation to take.
TEST_F(FileAccessTest, GetNextBringsEachRecordWholeAndTheEndLeavesTheRecordAsHeld) {
  make_empty("CLIENT");
  FileAccess client(f_, client::layout);
  ASSERT_EQ(client.open(), 0);
  for (const std::string code : {"A001", "A002"}) {
    client.rec.blank();
    client.rec.set(client::client_code, code);
    client.rec.set(client::client_name, "name " + code);
    ASSERT_EQ(client.insert(), 0);
  }
  client.rec.blank();
  client.rec.set(client::client_code, "A001");
  ASSERT_EQ(client.get_equal(0), 0);
  client.rec.set(client::client_name, "scribbled");
  ASSERT_EQ(client.get_next(0), 0);
  EXPECT_EQ(client.rec.get(client::client_code), "A002");
  EXPECT_EQ(client.rec.get(client::client_name).substr(0, 10), "name A002 ");

  client.rec.set(client::client_name, "kept");
  EXPECT_EQ(client.get_next(0), orbix::status_end_of_file);
  EXPECT_EQ(client.rec.get(client::client_code), "A002");
  EXPECT_EQ(client.rec.get(client::client_name).substr(0, 5), "kept ");
  ASSERT_EQ(client.update(), 0);
  client.rec.blank();
  client.rec.set(client::client_code, "A002");
  ASSERT_EQ(client.get_equal(0), 0);
  EXPECT_EQ(client.rec.get(client::client_name).substr(0, 5), "kept ");
}

// get_position and get_direct: the record read again as it is on file now,
// and the key-0 scan goes on from it.
TEST_F(FileAccessTest, APlaceReadsTheRecordAgainAsItIsNow) {
  make_empty("CLIENT");
  FileAccess client(f_, client::layout);
  ASSERT_EQ(client.open(), 0);
  for (const char* code : {"A001", "A002"}) {
    client.rec.blank();
    client.rec.set(client::client_code, code);
    ASSERT_EQ(client.insert(), 0);
  }
  client.rec.blank();
  client.rec.set(client::client_code, "A001");
  ASSERT_EQ(client.get_equal(0), 0);
  RecordPlace place;
  ASSERT_EQ(client.get_position(place), 0);
  EXPECT_EQ(place.position, 1);

  FileAccess other(f_, client::layout);
  ASSERT_EQ(other.open(), 0);
  other.rec.set(client::client_code, "A001");
  ASSERT_EQ(other.get_equal(0), 0);
  other.rec.set(client::client_name, "changed");
  ASSERT_EQ(other.update(), 0);

  client.rec.blank();
  ASSERT_EQ(client.get_direct(0, place), 0);
  EXPECT_EQ(client.rec.get(client::client_name).substr(0, 7), "changed");
  ASSERT_EQ(client.get_next(0), 0);
  EXPECT_EQ(client.rec.get(client::client_code), "A002");
  EXPECT_EQ(client.get_direct(0, RecordPlace{.position = 9, .key_value = ""}), status_bad_position);
}

TEST_F(FileAccessTest, ACreatedFileIsBoundAtItsCreateDefinition) {
  // One key over positions 11-14 (client), duplicates allowed, records of 158.
  std::string def(256, '\0');
  def[49] = static_cast<char>(176);
  def[50] = 1;
  def[51] = static_cast<char>(158);
  def[52] = 0;
  def[53] = 0;
  def[54] = 1;
  def[55] = 11;
  def[56] = 0;
  def[57] = 4;
  def[5] = 5;
  def[253] = 2;
  def[254] = static_cast<char>(253);
  f_.options.station_suffix = "001";
  FileAccess work(f_, moica::layout);
  ASSERT_EQ(work.name(), "MOICA?");
  ASSERT_EQ(work.create(def), 0);
  EXPECT_EQ(work.record_length(), 158);
  work.rec.set(moica::client_code, "A001");
  ASSERT_EQ(work.insert(), 0);
  EXPECT_TRUE(fs::exists(dir_ / "MOICA001.DAT"));
  EXPECT_EQ(fs::file_size(dir_ / "MOICA001.DAT"), 158u);
}

}  // namespace
}  // namespace orbix
