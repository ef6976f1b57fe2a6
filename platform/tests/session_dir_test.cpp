// Where a session keeps its own files: the data directory while it may be
// written; otherwise a directory of the user's own under the temporary
// directory, never one another user made or may write. Tests run as root:
// the station that may only read is played by user 65534 in a child.
#include "platform/session_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "testkit/support.h"

namespace orbix::platform {
namespace {

namespace fs = std::filesystem;

class SessionDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to play a station of another user";
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(data_);
    fs::permissions(data_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(tmp_);
    fs::permissions(tmp_, fs::perms::all | fs::perms::sticky_bit);
  }

  // `check` run as user 65534 with TMPDIR set to the test's own; it writes
  // what is wrong to standard error and returns false.
  bool as_other_user(const std::function<bool()>& check) {
    pid_t child = ::fork();
    if (child == 0) {
      ::setenv("TMPDIR", tmp_.c_str(), 1);
      ::unsetenv("XDG_RUNTIME_DIR");
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(20);
      ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::string leaf() const {
    struct stat st {};
    ::stat(data_.c_str(), &st);
    char text[64];
    std::snprintf(text, sizeof text, "%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return text;
  }

  testkit::TempDir dir_{"session-dir"};
  fs::path data_ = dir_ / "data", tmp_ = dir_ / "tmp";
};

TEST_F(SessionDirTest, TheDataDirectoryWhileItMayBeWrittenElseADirectoryOfTheUsersOwn) {
  const std::string data = data_.string() + "/";
  EXPECT_EQ(session_directory(data), data);
  EXPECT_EQ(session_directory_problem(data), "");

  const std::string own = (tmp_ / "orbix-65534" / leaf()).string() + "/";
  EXPECT_TRUE(as_other_user([&] {
    const std::string got = session_directory(data);
    struct stat st {};
    const bool made = ::lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700 &&
                      st.st_uid == 65534;
    if (got != own || !made || !session_directory_problem(data).empty()) {
      std::fprintf(stderr, "got %s, made %d\n", got.c_str(), made);
      return false;
    }
    return true;
  }));
}

TEST_F(SessionDirTest, AUsersDirectoryThatAnotherUserMadeOrMayWriteIsNeverUsed) {
  const std::string data = data_.string() + "/";
  const fs::path planted = tmp_ / "orbix-65534";
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* problem;
  } cases[] = {
      {"made by another user", [&] { fs::create_directory(planted); fs::permissions(planted, fs::perms::all); },
       " belongs to another user"},
      {"open to every user", [&] {
         fs::create_directory(planted);
         fs::permissions(planted, fs::perms::all);
         ::chown(planted.c_str(), 65534, 65534);
       },
       " may be used by other users too"},
      {"a link", [&] {
         fs::create_directory(dir_ / "elsewhere");
         ::chown((dir_ / "elsewhere").c_str(), 65534, 65534);
         fs::create_symlink(dir_ / "elsewhere", planted);
       },
       " is not a directory"},
  };
  for (const Case& c : cases) {
    c.plant();
    EXPECT_TRUE(as_other_user([&] {
      const std::string problem = session_directory_problem(data);
      const bool said = problem.find("this station may only read the data directory " + data) == 0 &&
                        problem.find(planted.string() + c.problem) != std::string::npos;
      if (!said || session_directory(data) != data) {
        std::fprintf(stderr, "%s: %s\n", c.what, problem.c_str());
        return false;
      }
      return true;
    })) << c.what;
    fs::remove_all(planted);
    fs::remove_all(dir_ / "elsewhere");
  }
}

// Where the user's own directory goes: under XDG_RUNTIME_DIR when that is a
// directory of the user's own, else under TMPDIR; a TMPDIR the user may not
// write is said as such. A station that may write the data directory makes
// nothing of its own anywhere.
TEST_F(SessionDirTest, TheOwnDirectoryGoesUnderTheRuntimeDirectoryElseTheTemporaryOne) {
  const std::string data = data_.string() + "/";
  const fs::path runtime = dir_ / "run", shut = dir_ / "shut";
  fs::create_directory(runtime);
  ::chown(runtime.c_str(), 65534, 65534);
  fs::create_directory(shut);  // root's, 0755
  fs::permissions(shut, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  struct Case {
    const char* what;
    std::string runtime, tmpdir;
    std::string directory;  // "" when only the problem is looked at
    std::string problem;    // part of it; "" for none
  } cases[] = {
      {"runtime", runtime.string(), tmp_.string(), (runtime / "orbix" / leaf()).string() + "/", ""},
      {"missing runtime", (dir_ / "gone").string(), tmp_.string(), (tmp_ / "orbix-65534" / leaf()).string() + "/", ""},
      {"shut tmpdir", "", shut.string(), data, "cannot make " + (shut / "orbix-65534").string() + ": "},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(as_other_user([&] {
      if (!c.runtime.empty()) ::setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
      ::setenv("TMPDIR", c.tmpdir.c_str(), 1);
      const std::string got = session_directory(data), problem = session_directory_problem(data);
      const bool said = c.problem.empty() ? problem.empty() : problem.find(c.problem) != std::string::npos;
      if (got != c.directory || !said) {
        std::fprintf(stderr, "%s: got %s, problem %s\n", c.what, got.c_str(), problem.c_str());
        return false;
      }
      return true;
    })) << c.what;
  }

  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string kept = old_tmpdir ? old_tmpdir : "";
  const char* old_runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept_runtime = old_runtime ? old_runtime : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  const fs::path empty = dir_ / "empty-tmp";
  fs::create_directory(empty);
  ::setenv("TMPDIR", empty.c_str(), 1);
  EXPECT_EQ(session_directory_problem(data), "");
  EXPECT_EQ(session_directory(data), data);
  if (old_tmpdir) ::setenv("TMPDIR", kept.c_str(), 1); else ::unsetenv("TMPDIR");
  if (old_runtime) ::setenv("XDG_RUNTIME_DIR", kept_runtime.c_str(), 1);
  EXPECT_TRUE(fs::is_empty(empty)) << "a station that may write the data directory made a directory of its own";
}

}  // namespace
}  // namespace orbix::platform
