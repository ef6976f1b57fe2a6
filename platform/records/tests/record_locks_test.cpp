// Locks on single records between stations: a record held by one holder is
// refused to every other, in this process or another, its neighbours stay
// free, and a lock goes with its holder, also with a process that ends.
#include "platform/records/record_locks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "testkit/support.h"

namespace orbix::platform {
namespace {

namespace fs = std::filesystem;

// Sets RecordLocks objects against each other on one lock file, within a process and across a
// fork, to fix who is refused a record and when it comes free. A lock is tied to the object that
// took it: try_lock is refused while another holds the record, and locked_elsewhere reports
// others' locks but not the object's own. Locks end through unlock_all, close, a new open or the
// end of the process. The last tests cover how the lock file is opened, made and named.
TEST(RecordLocks, RecordHeldByOneIsRefusedToAnotherAndItsNeighboursStayFree) {
  const testkit::TempDir dir("record_locks");
  const std::string path = dir.slash() + "MOINSERT.CLM";
  RecordLocks a, b;
  // Before open there is no file to lock in, and both calls answer false rather than throw.
  EXPECT_FALSE(a.try_lock(1)) << "not open";
  EXPECT_FALSE(a.locked_elsewhere(1));
  a.open(path);
  b.open(path);
  EXPECT_TRUE(a.is_open());
  EXPECT_TRUE(fs::is_regular_file(path));

  EXPECT_TRUE(a.try_lock(5));
  EXPECT_TRUE(a.try_lock(5)) << "held already";
  EXPECT_FALSE(a.locked_elsewhere(5)) << "its own lock";
  EXPECT_TRUE(b.locked_elsewhere(5));
  EXPECT_FALSE(b.try_lock(5));
  for (int32_t neighbour : {4, 6}) {
    EXPECT_FALSE(b.locked_elsewhere(neighbour)) << neighbour;
    EXPECT_TRUE(b.try_lock(neighbour)) << neighbour;
  }
  EXPECT_TRUE(a.try_lock(1));
  EXPECT_FALSE(b.try_lock(1));
  // Record numbers start at 1, so 0 and -1 are refused as locks and reported as held by nobody.
  for (int32_t outside : {0, -1}) {
    EXPECT_FALSE(a.try_lock(outside)) << outside;
    EXPECT_FALSE(a.locked_elsewhere(outside)) << outside;
  }

  // Drops records 1 and 5 of a, while b keeps 4 and 6.
  a.unlock_all();
  EXPECT_FALSE(b.locked_elsewhere(5));
  EXPECT_FALSE(b.locked_elsewhere(1));
  EXPECT_TRUE(a.locked_elsewhere(4)) << "another holder's locks stay";
  EXPECT_TRUE(b.try_lock(5));
  b.close();
  EXPECT_FALSE(b.is_open());
  EXPECT_TRUE(a.try_lock(4)) << "closing releases";
  EXPECT_TRUE(a.try_lock(5));
  // Opened again: the locks of the file it had open go with it.
  a.open(path);
  // At this point a has reopened and so lost 4 and 5, which is why b finds 5 free and can take 4.
  b.open(path);
  EXPECT_FALSE(b.locked_elsewhere(5));
  EXPECT_TRUE(b.try_lock(4));
}

TEST(RecordLocks, LockOfAnotherProcessIsSeenAndGoesWithIt) {
  const testkit::TempDir dir("record_locks");
  const std::string path = dir.slash() + "MOINSERT.CLM";
  // Two pipes order the processes: through "locked" the child reports its lock, and through "go"
  // the parent lets it end.
  int locked[2], go[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child makes its own object after the fork, so the lock belongs to the child from the
    // start.
    RecordLocks station;
    station.open(path);
    const char ok = station.try_lock(7) ? 'y' : 'n';
    if (::write(locked[1], &ok, 1) != 1) ::_exit(2);
    char c;
    if (::read(go[0], &c, 1) != 1) ::_exit(3);
    ::_exit(0);  // ends holding the lock
  }
  char ok = 0;
  // This read blocks until the child has tried its lock, so the checks below cannot run too early.
  ASSERT_EQ(::read(locked[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  RecordLocks here;
  here.open(path);
  EXPECT_TRUE(here.locked_elsewhere(7));
  EXPECT_FALSE(here.try_lock(7));
  EXPECT_TRUE(here.try_lock(8));
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  int status = 0;
  // Waiting for the child's end comes before the checks that record 7 is free, since its lock
  // lasts as long as the process.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(here.locked_elsewhere(7));
  EXPECT_TRUE(here.try_lock(7));
  for (int fd : {locked[0], locked[1], go[0], go[1]}) ::close(fd);
}

TEST(RecordLocks, LockFileIsOpenedAsAPlainFileOnly) {
  const testkit::TempDir dir("record_locks");
  testkit::write_file(dir.slash() + "elsewhere", "");
  fs::create_symlink(dir.slash() + "elsewhere", dir.slash() + "LINKED.CLM");
  RecordLocks locks;
  try {
    locks.open(dir.slash() + "LINKED.CLM");
    ADD_FAILURE() << "opened through a link";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot open the record lock file " + dir.slash() +
                                         "LINKED.CLM is a symbolic link, which is not followed");
  }
  EXPECT_FALSE(locks.is_open());
  // Made when missing, for the group too.
  const mode_t mask = ::umask(0002);
  // Mask 0002 leaves the group its write bit, giving 0664; under 0022 the same file would come out
  // as 0644.
  locks.open(dir.slash() + "MADE.CLM");
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat((dir.slash() + "MADE.CLM").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
}

TEST(RecordLocks, LockFileLivesBesideTheDataPart) {
  // The third case has a dot in the directory name and none in the file name: ".d" must not be
  // taken for the ending, so CLM is appended.
  const struct {
    const char* data_part;
    const char* lock_file;
  } cases[] = {
      {"/srv/data/MOINSERT.DAT", "/srv/data/MOINSERT.CLM"},
      {"MOINSERT.DAT", "MOINSERT.CLM"},
      {"/srv/data.d/MOINSERT", "/srv/data.d/MOINSERT.CLM"},
      {"MOINSERT", "MOINSERT.CLM"},
  };
  for (const auto& c : cases) EXPECT_EQ(record_lock_path(c.data_part), c.lock_file) << c.data_part;
}

}  // namespace
}  // namespace orbix::platform
