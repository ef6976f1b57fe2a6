// A data part rewritten beside the record manager and replaced whole: what
// the new file keeps of the old one, and the record manager of another
// station that meets the replacement (a write that waited for the lock, a
// read after it) working on the new file and never on the unlinked old one.
#include "platform/records/data_part_swap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/records/internal/rm_data.h"
#include "platform/records/record_manager.h"
#include "testkit/support.h"

namespace orbix::platform {
namespace {

namespace fs = std::filesystem;

constexpr int length = 27;  // MOSPACE: key 0 is positions 1-2, unique

std::string space(const std::string& code, const std::string& text) {
  std::string r = code + text;
  r.resize(length, ' ');
  return r;
}

using ::orbix::testkit::read_file;

class DataPartSwapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.data_path = dir_.string() + "/";
    options_.station_suffix = "001";
    options_.durable = false;
  }

  void write(const std::string& name, const std::string& bytes) { std::ofstream(dir_ / name, std::ios::binary) << bytes; }
  std::string data() const { return (dir_ / "MOSPACE.DAT").string(); }

  // Keeps the records of the data part for which `keep` holds, and replaces it.
  ReplaceResult rewrite(bool (*keep)(std::string_view)) {
    auto r = DataPartRewrite::open(data(), length);
    EXPECT_TRUE(r);
    r->create_copy((dir_ / "MONSPACE.DAT").string());
    for (uint64_t n = 1; n <= r->record_count(); ++n)
      if (keep(r->read(n))) r->append(r->read(n));
    return r->replace((dir_ / "MOSPACE.TAIL").string(), (dir_ / "MOSPACE.IDX").string());
  }

  int call(RecordManager& rm, ParamBlock& pb, int16_t op) {
    pb.rm_operation = op;
    rm.call(pb);
    EXPECT_EQ(pb.rm_error_number, 0) << pb.rm_error_message;
    return pb.status;
  }

  ::orbix::testkit::TempDir dir_{"swap_test"};
  RecordManagerOptions options_;
};

bool not_b(std::string_view r) { return r[0] != 'B'; }

TEST_F(DataPartSwapTest, NewFileKeepsTheOldPermissionsAndTheTailAndTheOldIndexIsGone) {
  write("MOSPACE.DAT", space("AA", "one") + space("BB", "two") + space("CC", "three") + "tail1");
  write("MOSPACE.IDX", "stale index");
  write("MOSPACE.IDX-lock", "stale lock");
  ::chmod(data().c_str(), 0640);

  ReplaceResult result = rewrite(not_b);
  EXPECT_EQ(result.tail_bytes, 5u);
  EXPECT_EQ(read_file(data()), space("AA", "one") + space("CC", "three"));
  EXPECT_EQ(read_file(dir_ / "MOSPACE.TAIL"), "tail1");
  EXPECT_FALSE(fs::exists(dir_ / "MOSPACE.IDX"));
  EXPECT_FALSE(fs::exists(dir_ / "MOSPACE.IDX-lock"));
  EXPECT_FALSE(fs::exists(dir_ / "MONSPACE.DAT"));
  struct stat st {};
  ASSERT_EQ(::stat(data().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A second tail is appended to the first.
  write("MOSPACE.DAT", read_file(data()) + "tail2!");
  EXPECT_EQ(rewrite(not_b).tail_bytes, 6u);
  EXPECT_EQ(read_file(dir_ / "MOSPACE.TAIL"), "tail1tail2!");
}

TEST_F(DataPartSwapTest, MissingDataPartIsReportedAndNothingIsMade) {
  EXPECT_EQ(DataPartRewrite::open(data(), length), nullptr);
  EXPECT_FALSE(fs::exists(data()));
}

TEST_F(DataPartSwapTest, ReadOutsideTheWholeRecordsIsRefused) {
  write("MOSPACE.DAT", space("AA", "one") + "xx");
  auto r = DataPartRewrite::open(data(), length);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->record_count(), 1u);
  EXPECT_THROW(r->read(0), std::out_of_range);
  EXPECT_THROW(r->read(2), std::out_of_range);
}

TEST_F(DataPartSwapTest, SecondRewriteThatWaitedForTheLockReadsTheReplacedFile) {
  write("MOSPACE.DAT", space("AA", "one") + space("BB", "two") + space("CC", "three"));
  auto first = DataPartRewrite::open(data(), length);
  ASSERT_TRUE(first);
  std::unique_ptr<DataPartRewrite> second;
  std::thread other([&] { second = DataPartRewrite::open(data(), length); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  first->create_copy((dir_ / "MONSPACE.DAT").string());
  first->append(first->read(1));
  first->replace((dir_ / "MOSPACE.TAIL").string(), (dir_ / "MOSPACE.IDX").string());
  other.join();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->record_count(), 1u);
  EXPECT_EQ(second->read(1), space("AA", "one"));
}

TEST_F(DataPartSwapTest, WriteThatWaitedForTheLockGoesToTheNewFile) {
  RecordManager rm(options_);
  ParamBlock pb;
  pb.rm_file_name = "MOSPACE";
  write("MOSPACE.DAT", space("AA", "one") + space("BB", "two"));
  ASSERT_EQ(call(rm, pb, op_open), 0);

  auto r = DataPartRewrite::open(data(), length);  // the lock is held from here
  ASSERT_TRUE(r);
  std::atomic<bool> inserted{false};
  std::thread station([&] {
    rm.buffer(pb.rm_file_number) = space("DD", "written meanwhile");
    call(rm, pb, op_insert);
    inserted = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(inserted) << "the insert did not wait for the lock";
  r->create_copy((dir_ / "MONSPACE.DAT").string());
  r->append(r->read(1));
  r->replace((dir_ / "MOSPACE.TAIL").string(), (dir_ / "MOSPACE.IDX").string());
  station.join();

  EXPECT_EQ(pb.status, 0);
  EXPECT_EQ(read_file(data()), space("AA", "one") + space("DD", "written meanwhile"));
  rm.buffer(pb.rm_file_number) = space("BB", "");
  EXPECT_EQ(call(rm, pb, op_get_equal), status_key_not_found);
  rm.buffer(pb.rm_file_number) = space("DD", "");
  EXPECT_EQ(call(rm, pb, op_get_equal), 0);
}

TEST_F(DataPartSwapTest, WriteGoesToTheNewFileWhenTheOldOneKeepsAnotherLink) {
  RecordManager rm(options_);
  ParamBlock pb;
  pb.rm_file_name = "MOSPACE";
  write("MOSPACE.DAT", space("AA", "one") + space("BB", "two"));
  ASSERT_EQ(call(rm, pb, op_open), 0);
  // A second name for the data part (a copy kept as a hard link): the old
  // file is still linked once the new one has taken its name.
  const std::string kept = (dir_ / "MOSPACE.KEPT").string();
  ASSERT_EQ(::link(data().c_str(), kept.c_str()), 0);
  rm.buffer(pb.rm_file_number) = space("CC", "written before");
  ASSERT_EQ(call(rm, pb, op_insert), 0);
  rewrite(not_b);

  rm.buffer(pb.rm_file_number) = space("DD", "written after");
  EXPECT_EQ(call(rm, pb, op_insert), 0);
  EXPECT_EQ(read_file(data()), space("AA", "one") + space("CC", "written before") + space("DD", "written after"));
  EXPECT_EQ(read_file(kept), space("AA", "one") + space("BB", "two") + space("CC", "written before"));
}

TEST_F(DataPartSwapTest, OpenFileReadsAndUpdatesTheNewFileAfterTheReplacement) {
  RecordManager rm(options_);
  ParamBlock pb;
  pb.rm_file_name = "MOSPACE";
  write("MOSPACE.DAT", space("AA", "one") + space("BB", "two") + space("CC", "three"));
  ASSERT_EQ(call(rm, pb, op_open), 0);
  rm.buffer(pb.rm_file_number) = space("BB", "");
  ASSERT_EQ(call(rm, pb, op_get_equal), 0);
  ParamBlock reader;
  reader.rm_file_name = "MOSPACE";
  ASSERT_EQ(call(rm, reader, op_open), 0);

  rewrite(not_b);

  // A read finds what the new file holds, once the interval of its check has
  // passed (until then it reads the old file, as a moment earlier).
  std::this_thread::sleep_for(std::chrono::milliseconds(platform::rm::DataPart::replaced_check_interval_ms + 20));
  rm.buffer(reader.rm_file_number) = space("BB", "");
  EXPECT_EQ(call(rm, reader, op_get_equal), status_key_not_found);

  // The record read before the replacement sits elsewhere now: its update
  // meets the conflict status and writes nothing.
  rm.buffer(pb.rm_file_number) = space("BB", "changed");
  EXPECT_EQ(call(rm, pb, op_update), status_conflict);
  rm.buffer(pb.rm_file_number) = space("CC", "");
  ASSERT_EQ(call(rm, pb, op_get_equal), 0);
  EXPECT_EQ(rm.buffer(pb.rm_file_number), space("CC", "three"));
  rm.buffer(pb.rm_file_number) = space("CC", "three, changed");
  EXPECT_EQ(call(rm, pb, op_update), 0);
  EXPECT_EQ(read_file(data()), space("AA", "one") + space("CC", "three, changed"));
}

}  // namespace
}  // namespace orbix::platform
