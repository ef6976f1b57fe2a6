// An import's intent beside its data part: written whole or not at all,
// read back as written, and a file that does not hold its three lines read
// as an earlier boot's that cuts nothing off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/records/internal/index_lag.h"
#include "platform/records/internal/rm_io.h"
#include "platform/records/rm_failure.h"
#include "testkit/support.h"

namespace orbix::platform::rm {
namespace {

namespace fs = std::filesystem;

using ::orbix::testkit::read_file;
using ::orbix::testkit::write_file;

// Round-trips an import's intent through write_intent, read_intent and remove_intent, each test in
// its own temporary directory. The intent's path comes from the data part's path with its ending
// changed to IMP, so the three calls meet on one file through the data path alone. A written
// intent carries the current boot id besides the inode and size handed in. The later tests put
// damaged text in that file, or make the writing fail, to fix what a reader gets and what is left
// on disk.
TEST(ImportIntent, IsReadBackAsWrittenAndRemoved) {
  const testkit::TempDir dir("intent");
  const std::string data = dir.slash() + "MOSPOT.DAT";
  EXPECT_EQ(index_lag::intent_path(data), dir.slash() + "MOSPOT.IMP");
  EXPECT_EQ(index_lag::intent_path(dir.slash() + "work.dat"), dir.slash() + "work.IMP");
  index_lag::Intent intent;
  EXPECT_FALSE(index_lag::read_intent(data, intent));

  // The inode is above 4294967295, so a value squeezed through 32 bits on its way out or back
  // would differ.
  index_lag::write_intent(data, 123456789012ull, 4096);
  // The directory iterator holds a descriptor of its own while it counts, but it does so in both
  // counts, so their difference still shows a leak.
  auto open_descriptors = [] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  const size_t descriptors = open_descriptors();
  ASSERT_TRUE(index_lag::read_intent(data, intent));
  EXPECT_EQ(open_descriptors(), descriptors) << "the intent was left open";
  EXPECT_EQ(intent.boot, index_lag::boot_id());
  EXPECT_EQ(intent.inode, 123456789012ull);
  EXPECT_EQ(intent.size, 4096u);
  // The trailing dot in the searched name matters: MOSPOT.IMP itself must stay, and just names
  // that go on after it, such as the process-numbered new file, count as left over.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find("MOSPOT.IMP."), std::string::npos) << "left: " << e.path();

  index_lag::remove_intent(data);
  EXPECT_FALSE(fs::exists(dir.slash() + "MOSPOT.IMP"));
  index_lag::remove_intent(data);  // none: nothing to do

  // A new file left by a killed process of the same number is no obstacle.
  write_file(dir.slash() + "MOSPOT.IMP." + std::to_string(::getpid()), "half");
  index_lag::write_intent(data, 5, 6);
  ASSERT_TRUE(index_lag::read_intent(data, intent));
  EXPECT_EQ(intent.inode, 5u);
  EXPECT_FALSE(fs::exists(dir.slash() + "MOSPOT.IMP." + std::to_string(::getpid())));
}

TEST(ImportIntent, IntentNotOfThreeLinesCutsNothingOff) {
  const testkit::TempDir dir("intent");
  const std::string data = dir.slash() + "MOSPOT.DAT";
  // A line counts once its newline is there, so "boot\n12" yields nothing at all. With three lines
  // complete in number but one malformed, that field alone becomes 0: "12x" gives inode 0 and
  // keeps size 5.
  const struct {
    const char* text;
    const char* boot;
    uint64_t inode, size;
  } cases[] = {
      {"", "", 0, 0},
      {"cut off", "", 0, 0},
      {"boot\n12", "", 0, 0},
      {"boot\n12x\n5\n", "boot", 0, 5},
      {"boot\n12\n5x", "boot", 0, 5},
      {"boot\n12\n5\n", "boot", 12, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(dir.slash() + "MOSPOT.IMP", c.text);
    // Nonzero starting values show that read_intent overwrites all three fields, also when the
    // file is empty.
    index_lag::Intent intent{"before", 1, 1};
    ASSERT_TRUE(index_lag::read_intent(data, intent));
    EXPECT_EQ(intent.boot, c.boot);
    EXPECT_EQ(intent.inode, c.inode);
    EXPECT_EQ(intent.size, c.size);
  }
}

TEST(ImportIntent, FailedWriteLeavesNeitherTheIntentNorItsNewFile) {
  const testkit::TempDir dir("intent");
  const std::string data = dir.slash() + "MOSPOT.DAT";
  for (long call : {1, 2}) {  // the write, the sync
    SCOPED_TRACE(call);
    // The failure is armed anew in each round, so call 1 breaks the first counted I/O call and
    // call 2 lets that one through and breaks the next.
    io::fail_at(call, EIO);
    try {
      index_lag::write_intent(data, 7, 8);
      ADD_FAILURE() << "nothing thrown";
    } catch (const Failure& f) {
      EXPECT_EQ(std::string(f.what()), "cannot write the import's intent " + dir.slash() + "MOSPOT.IMP: Input/output error");
    }
    // Clears the armed failure before the directory is looked at and before the next round arms
    // its own.
    io::reset();
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
  // A directory standing under the intent's own name makes the write fail without any injected
  // error.
  fs::create_directories(dir.slash() + "MOSPOT.IMP");
  EXPECT_THROW(index_lag::write_intent(data, 7, 8), Failure);
}

}  // namespace
}  // namespace orbix::platform::rm
