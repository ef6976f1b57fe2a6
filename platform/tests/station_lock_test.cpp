// The station lock: one live session per station of a data directory, the
// other session played by a child process.
#include "platform/station_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "testkit/support.h"

namespace orbix::platform {
namespace {

namespace fs = std::filesystem;
using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

// Another session: this test program started again (not forked alone, which
// would share this process's held lock) with none of this process's
// descriptors, holding `suffix` of `data` until it is killed. Its answer
// comes on descriptor 3: 'y' held, 'n' nothing held, 'u' in use, 'e' another
// error.
[[maybe_unused]] const bool started_as_other_session = [] {
  const char* data = std::getenv("STATION_TEST_DATA");
  const char* suffix = std::getenv("STATION_TEST_SUFFIX");
  if (!data || !suffix) return false;
  StationLock lock;
  char answer = 'e';
  try {
    lock = hold_station(data, suffix);
    answer = lock.held() ? 'y' : 'n';
  } catch (const StationInUse&) {
    answer = 'u';
  } catch (...) {
  }
  [[maybe_unused]] auto n = ::write(3, &answer, 1);
  for (;;) ::pause();
}();

class OtherSession {
 public:
  OtherSession(const std::string& data, const std::string& suffix) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("no pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(ready[1], 3);
      ::close_range(4, ~0U, 0);
      ::unsetenv("ORBIX_STATION_LOCK");
      ::setenv("STATION_TEST_DATA", data.c_str(), 1);
      ::setenv("STATION_TEST_SUFFIX", suffix.c_str(), 1);
      char name[] = "station_lock_test";
      char* argv[] = {name, nullptr};
      ::execv("/proc/self/exe", argv);
      ::_exit(127);
    }
    ::close(ready[1]);
    if (::read(ready[0], &answer_, 1) != 1) answer_ = '?';
    ::close(ready[0]);
  }
  ~OtherSession() { end(); }
  OtherSession(const OtherSession&) = delete;
  OtherSession& operator=(const OtherSession&) = delete;

  pid_t pid() const { return pid_; }
  char answer() const { return answer_; }
  // Killed: it has no chance to let go of anything itself.
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  char answer_ = '?';
};

std::string in_use(const std::string& shown, pid_t pid) {
  return "station " + shown + " is in use (process " + std::to_string(pid) + ")";
}

class StationLockTest : public ::testing::Test {
 protected:
  void SetUp() override { ::unsetenv("ORBIX_STATION_LOCK"); }
  void TearDown() override { ::unsetenv("ORBIX_STATION_LOCK"); }
  TempDir dir_{"orbix-station"};
  std::string data_ = dir_.slash();
};

TEST_F(StationLockTest, ASecondSessionIsRefusedWithTheHoldersProcessIdUntilTheHolderIsKilled) {
  struct Case {
    std::string suffix;
    std::string shown;  // in the message: the suffix as configured
  } cases[] = {{"001", "001"}, {"W7 ", "W7"}, {"1  ", "1"}};
  for (const Case& c : cases) {
    OtherSession first(data_, c.suffix);
    ASSERT_EQ(first.answer(), 'y') << c.suffix;
    EXPECT_EQ(read_file(dir_ / ("STATION." + c.suffix)), std::to_string(first.pid()) + "\n");
    try {
      StationLock second = hold_station(data_, c.suffix);
      ADD_FAILURE() << "station \"" << c.suffix << "\" taken twice";
    } catch (const StationInUse& e) {
      EXPECT_EQ(std::string(e.what()), in_use(c.shown, first.pid()));
      EXPECT_EQ(e.holder(), first.pid());
    }
    // Another station of the same directory is free.
    const std::string other = c.suffix == "001" ? "002" : "001";
    EXPECT_TRUE(hold_station(data_, other).held()) << other;

    first.end();
    StationLock after = hold_station(data_, c.suffix);
    EXPECT_TRUE(after.held()) << "a killed session's station is free at once";
    EXPECT_EQ(read_file(dir_ / ("STATION." + c.suffix)), std::to_string(::getpid()) + "\n");
  }
}

// The refusal names the process id the holder wrote: every digit of it, also
// when the holder writes it a moment after it took the lock; anything else
// there names no process. The holder is played by a lock on another open of
// the file.
TEST_F(StationLockTest, TheRefusalNamesTheIdTheHolderWroteEvenAMomentLate) {
  const std::string path = station_lock_path(data_, "001");
  struct Case {
    const char* content;
    const char* written_late;  // by the holder 30 ms after the lock
    const char* named;
  } cases[] = {{"1203\n", "", "1203"}, {"", "4056\n", "4056"}, {"not a process\n", "", "unknown"}};
  for (const Case& c : cases) {
    write_file(path, c.content);
    const int holder = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &fl), 0);
    std::thread late([&] {
      if (!*c.written_late) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      ASSERT_EQ(::pwrite(holder, c.written_late, std::strlen(c.written_late), 0),
                static_cast<ssize_t>(std::strlen(c.written_late)));
    });
    EXPECT_THROW_MSG(hold_station(data_, "001"), StationInUse,
                     std::string("station 001 is in use (process ") + c.named + ")")
        << c.content;
    late.join();
    ::close(holder);
  }
}

TEST_F(StationLockTest, OneProcessHoldsItsStationUntilItsLastHandleGoes) {
  StationLock a = hold_station(data_, "001");
  StationLock b = hold_station(data_, "001");
  ASSERT_TRUE(a.held());
  ASSERT_TRUE(b.held());
  a.release();
  {
    OtherSession other(data_, "001");
    EXPECT_EQ(other.answer(), 'u') << "one handle still holds the station";
  }
  StationLock moved = std::move(b);
  EXPECT_FALSE(b.held());
  moved.release();
  OtherSession other(data_, "001");
  EXPECT_EQ(other.answer(), 'y') << "the last handle let go of the station";
  EXPECT_EQ(std::getenv("ORBIX_STATION_LOCK"), nullptr) << "still names a closed descriptor";
}

TEST_F(StationLockTest, AHandleGivenAnotherStationLetsGoOfItsOwn) {
  StationLock a = hold_station(data_, "001");
  StationLock b = hold_station(data_, "002");
  a = std::move(b);
  EXPECT_TRUE(a.held());
  {
    OtherSession other(data_, "001");
    EXPECT_EQ(other.answer(), 'y') << "station 001 is still held";
  }
  OtherSession other(data_, "002");
  EXPECT_EQ(other.answer(), 'u') << "station 002 went with the move";
}

// Lock files left by earlier sessions: each station this process holds is
// locked on its own file, and a refused file leaves no descriptor open.
TEST_F(StationLockTest, StationsWhoseFilesAreThereAreEachLockedAndARefusedOneLeavesNothingOpen) {
  write_file(dir_ / "STATION.001", "1\n");
  write_file(dir_ / "STATION.002", "1\n");
  StationLock a = hold_station(data_, "001");
  StationLock b = hold_station(data_, "002");
  OtherSession other(data_, "002");
  EXPECT_EQ(other.answer(), 'u') << "station 002 is not locked";

  auto open_descriptors = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); };
  ASSERT_EQ(::mkfifo((dir_ / "STATION.003").c_str(), 0600), 0);
  write_file(dir_ / "elsewhere", "");
  fs::create_hard_link(dir_ / "elsewhere", dir_ / "STATION.004");
  for (const char* refused : {"003", "004"}) {
    const auto before = open_descriptors();
    EXPECT_THROW(hold_station(data_, refused), StationLockError) << refused;
    EXPECT_EQ(open_descriptors(), before) << refused;
  }
}

// A program the session started (execv, the descriptor named in the
// environment) goes on with the session's lock; when its last handle goes,
// the descriptor is closed and no longer named. Played here by a lock taken
// on an open of the file that this process never held through hold_station.
TEST_F(StationLockTest, AProgramStartedByTheSessionGoesOnWithItsDescriptor) {
  const std::string path = station_lock_path(data_, "001");
  write_file(path, std::to_string(::getpid()) + "\n");
  const int opened = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(opened, 0);
  const int fd = ::fcntl(opened, F_DUPFD, 20);  // a two-digit number
  ::close(opened);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
  ::setenv("ORBIX_STATION_LOCK", std::to_string(fd).c_str(), 1);
  {
    StationLock first = hold_station(data_, "001");
    StationLock second = hold_station(data_, "001");
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(second.held());
    first.release();
    EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "closed while a handle is left";
  }
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor stays open";
  EXPECT_EQ(std::getenv("ORBIX_STATION_LOCK"), nullptr);
  OtherSession other(data_, "001");
  EXPECT_EQ(other.answer(), 'y');
}

TEST_F(StationLockTest, TheHolderWritesItsProcessIdOverALongerOneLeftThere) {
  const std::string path = station_lock_path(data_, "001");
  write_file(path, "1234567890123\n");
  StationLock held = hold_station(data_, "001");
  ASSERT_TRUE(held.held());
  EXPECT_EQ(read_file(path), std::to_string(::getpid()) + "\n");
}

TEST_F(StationLockTest, TheHeldDescriptorIsNamedForTheProgramsThisSessionStarts) {
  StationLock lock = hold_station(data_, "001");
  const char* named = std::getenv("ORBIX_STATION_LOCK");
  ASSERT_NE(named, nullptr);
  const int fd = std::atoi(named);
  EXPECT_GT(fd, 2);
  struct stat by_fd {}, by_name {};
  ASSERT_EQ(::fstat(fd, &by_fd), 0);
  ASSERT_EQ(::stat((dir_ / "STATION.001").c_str(), &by_name), 0);
  EXPECT_EQ(by_fd.st_ino, by_name.st_ino);
  EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "an execv would drop the lock";
}

TEST_F(StationLockTest, ANamedDescriptorIsTrustedOnlyWhenItHoldsTheLock) {
  OtherSession first(data_, "001");
  ASSERT_EQ(first.answer(), 'y');
  write_file(dir_ / "other.txt", "other");
  const int other_file = ::open((dir_ / "other.txt").c_str(), O_RDWR);
  // A descriptor of the lock file itself, but not the holder's.
  const int same_file = ::open((dir_ / "STATION.001").c_str(), O_RDWR);
  ASSERT_GE(other_file, 0);
  ASSERT_GE(same_file, 0);
  for (const std::string& value : {std::string("abc"), std::string("-1"), std::string("99999999999"),
                                   std::to_string(other_file), std::to_string(same_file), std::string("2")}) {
    ::setenv("ORBIX_STATION_LOCK", value.c_str(), 1);
    EXPECT_THROW_MSG(hold_station(data_, "001"), StationInUse, in_use("001", first.pid())) << value;
  }
  ::close(other_file);
  ::close(same_file);
  EXPECT_EQ(read_file(dir_ / "other.txt"), "other");
}

TEST_F(StationLockTest, AClerkWhoMayOnlyReadTheDataDirectoryIsNeverStoppedByTheLockFile) {
  struct Case {
    const char* what;
    bool file_there;
    bool held_by_other;
    char expected;  // what the reading clerk finds
  } cases[] = {
      {"no lock file, it cannot be made", false, false, 'n'},
      {"a lock file nobody holds", true, false, 'n'},
      {"a lock file another session holds", true, true, 'u'},
  };
  for (const Case& c : cases) {
    TempDir dir("orbix-station-ro");
    const std::string data = dir.slash();
    std::unique_ptr<OtherSession> writer;
    if (c.file_there) write_file(dir / "STATION.001", "1\n");
    if (c.held_by_other) writer = std::make_unique<OtherSession>(data, "001");
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    if (c.file_there) fs::permissions(dir / "STATION.001", fs::perms(0644));
    int to_parent[2];
    ASSERT_EQ(::pipe(to_parent), 0);
    const pid_t clerk = ::fork();
    ASSERT_GE(clerk, 0);
    if (clerk == 0) {
      // Root may write anywhere: the clerk is played by another user.
      if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(20);
      char answer = 'e';
      try {
        answer = hold_station(data, "001").held() ? 'y' : 'n';
      } catch (const StationInUse& e) {
        answer = std::string(e.what()) == in_use("001", writer ? writer->pid() : 0) ? 'u' : 'w';
      } catch (...) {
      }
      [[maybe_unused]] auto n = ::write(to_parent[1], &answer, 1);
      ::_exit(0);
    }
    ::close(to_parent[1]);
    char answer = '?';
    [[maybe_unused]] auto n = ::read(to_parent[0], &answer, 1);
    ::close(to_parent[0]);
    ::waitpid(clerk, nullptr, 0);
    EXPECT_EQ(answer, c.expected) << c.what;
    EXPECT_EQ(fs::exists(dir / "STATION.001"), c.file_there) << c.what;
    fs::permissions(dir.path(), fs::perms::owner_all);
  }
}

TEST_F(StationLockTest, APlantedLinkFifoOrHardLinkIsRefusedNamingTheFileAndNothingIsWritten) {
  const std::string lock_file = (dir_ / "STATION.001").string();
  write_file(dir_ / "precious", "precious");
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::string message;
  } cases[] = {
      {"symbolic link", [&] { fs::create_symlink(dir_ / "precious", lock_file); },
       "cannot use the station lock file " + lock_file + ": it is a symbolic link, which is not followed"},
      {"hard link", [&] { fs::create_hard_link(dir_ / "precious", lock_file); },
       "cannot use the station lock file " + lock_file +
           ": it has other names (hard links); remove it so that it is made anew"},
      {"FIFO", [&] { ::mkfifo(lock_file.c_str(), 0600); },
       "cannot use the station lock file " + lock_file + ": it is a FIFO (named pipe), not a regular file"},
      {"directory", [&] { fs::create_directory(lock_file); },
       "cannot open the station lock file " + lock_file + ": Is a directory"},
  };
  for (const Case& c : cases) {
    c.plant();
    EXPECT_THROW_MSG(hold_station(data_, "001"), StationLockError, c.message) << c.what;
    EXPECT_EQ(read_file(dir_ / "precious"), "precious") << c.what;
    fs::remove(lock_file);
  }
}

TEST_F(StationLockTest, NoDataDirectoryHoldsNothingAndMakesNothing) {
  StationLock lock = hold_station((dir_ / "missing").string() + "/", "001");
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_EQ(std::getenv("ORBIX_STATION_LOCK"), nullptr);
}

}  // namespace
}  // namespace orbix::platform
