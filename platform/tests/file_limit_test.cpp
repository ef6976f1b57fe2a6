// Raising and restoring the process's open-file limit.
#include "platform/file_limit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace orbix::platform {
namespace {

// Checks that raising the process's soft RLIMIT_NOFILE works and that the old value comes back.
// The fixture notes both limits before each test and sets them again afterwards, so a test may
// move the soft limit freely; set_soft_limit does so and leaves the hard limit alone. The caller's
// `saved` string carries the old limit from a raise to its restore, so one string goes through a
// whole sequence of calls. A count of 0 asks raise_open_file_limit for the restore.
void set_soft_limit(rlim_t soft) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  limit.rlim_cur = soft;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
}

class FileLimitTest : public ::testing::Test {
 protected:
  void SetUp() override { before = current_open_file_limit(); }
  void TearDown() override {
    rlimit limit{static_cast<rlim_t>(before.soft), static_cast<rlim_t>(before.hard)};
    // UINT64_MAX stands for "no limit" in OpenFileLimit; it is turned back into RLIM_INFINITY,
    // which need not have the same value on every platform.
    if (before.soft == UINT64_MAX) limit.rlim_cur = RLIM_INFINITY;
    if (before.hard == UINT64_MAX) limit.rlim_max = RLIM_INFINITY;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  OpenFileLimit before;
};

TEST_F(FileLimitTest, CountOutsideTwentyTo255ChangesNothing) {
  // 19 and 256 lie just outside the accepted range; 0 is not among these because it means restore.
  for (int n : {19, 256, 1, -5}) {
    std::string saved;
    EXPECT_EQ(raise_open_file_limit(n, saved), file_limit_bad_count) << n;
    EXPECT_EQ(saved, "");
    EXPECT_EQ(current_open_file_limit().soft, before.soft);
  }
}

TEST_F(FileLimitTest, RestoreWithoutAnEarlierRaiseIsStatus3) {
  std::string saved;
  EXPECT_EQ(raise_open_file_limit(0, saved), file_limit_not_saved);
  EXPECT_EQ(restore_open_file_limit(saved), file_limit_not_saved);
  // "64x+" and "64 " begin with a usable number, so a parser that stopped at the first non-digit
  // would wrongly take them.
  for (const char* garbled : {"junk", "+", "64x+", "64 "}) {
    saved = garbled;
    EXPECT_EQ(restore_open_file_limit(saved), file_limit_not_saved) << garbled;
    EXPECT_EQ(saved, garbled);
  }
  EXPECT_EQ(current_open_file_limit().soft, before.soft);
}

TEST_F(FileLimitTest, RaiseTo40LetsFortyFilesBeOpenAndRestoreGivesTheOldLimitBack) {
  if (before.hard < 40) GTEST_SKIP() << "hard limit below 40";
  set_soft_limit(24);
  std::string saved;
  ASSERT_EQ(raise_open_file_limit(40, saved), file_limit_ok);
  EXPECT_EQ(current_open_file_limit().soft, 40u);

  // Descriptors 0..39 may all be in use at once.
  std::vector<int> opened;
  // open gives the lowest free descriptor, so getting 39 means 0 to 39 are all in use, however
  // many the process had open at the start.
  for (;;) {
    int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0) << "only " << opened.size() << " more files could be opened";
    opened.push_back(fd);
    if (fd == 39) break;
  }
  EXPECT_LT(::open("/dev/null", O_RDONLY), 0);  // the 41st
  for (int fd : opened) ::close(fd);

  ASSERT_EQ(raise_open_file_limit(0, saved), file_limit_ok);
  EXPECT_EQ(current_open_file_limit().soft, 24u);
  // A second restore (an error exit after a normal close) does the same again.
  EXPECT_EQ(restore_open_file_limit(saved), file_limit_ok);
  EXPECT_EQ(current_open_file_limit().soft, 24u);
  // A raise after the restore saves the limit in force anew.
  set_soft_limit(30);
  // Had `saved` kept its first value, the restore would give 24 here, not 30.
  ASSERT_EQ(raise_open_file_limit(40, saved), file_limit_ok);
  ASSERT_EQ(raise_open_file_limit(0, saved), file_limit_ok);
  EXPECT_EQ(current_open_file_limit().soft, 30u);
}

TEST_F(FileLimitTest, RaiseNeverLowersAHigherLimitAndASecondRaiseKeepsTheFirstSave) {
  if (before.hard < 100) GTEST_SKIP() << "hard limit below 100";
  set_soft_limit(100);
  std::string saved;
  ASSERT_EQ(raise_open_file_limit(40, saved), file_limit_ok);
  EXPECT_EQ(current_open_file_limit().soft, 100u);
  set_soft_limit(30);  // as if something else had lowered it meanwhile
  // This raise goes from 30 to 50 but must not save the 30: the restore below has to give the 100
  // found by the first raise.
  ASSERT_EQ(raise_open_file_limit(50, saved), file_limit_ok);
  EXPECT_EQ(current_open_file_limit().soft, 50u);
  ASSERT_EQ(restore_open_file_limit(saved), file_limit_ok);
  EXPECT_EQ(current_open_file_limit().soft, 100u);
}

// Run in a child: lowering the hard limit cannot be undone.
[[noreturn]] void raise_under_hard_limit_30() {
  rlimit limit{};
  limit.rlim_cur = 25;
  limit.rlim_max = 30;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(10);
  std::string saved;
  int status = raise_open_file_limit(40, saved);
  // 40 is above the hard limit of 30, so the soft limit must still be 25 and nothing may be saved
  // for a later restore.
  bool unchanged = current_open_file_limit().soft == 25 && saved.empty();
  std::_Exit(status == file_limit_refused && unchanged ? 0 : 11);
}

TEST_F(FileLimitTest, AHardLimitBelowTheCountIsRefused) {
  EXPECT_EXIT(raise_under_hard_limit_30(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orbix::platform
