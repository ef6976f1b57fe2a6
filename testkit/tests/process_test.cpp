// Programs started as processes of their own (testkit/process.h): what the
// started program is given, its process group, how its end is read, and a
// program that cannot be started.
#include "testkit/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "testkit/support.h"

namespace orbix::testkit {
namespace {

// Runs /bin/sh and /bin/sleep through start_process and checks what reached them and how their end
// reads after the wait. Starts that must fail are checked by their whole message. The last test
// changes this process's own environment, takes its copy, and undoes the change before it looks at
// the result.
TEST(StartProcess, GetsItsArgumentsEnvironmentAndStandardFilesAndNothingElse) {
  const TempDir dir("process");
  write_file(dir / "in.txt", "from the file\n");
  // The second "sh" in the arguments becomes $0, so "first" is $1. HOME must come out unset, which
  // shows that the test's own environment is not inherited.
  const std::string script = "echo \"$1 $WHO ${HOME:-no home}\"; cat; echo oops >&2; exit 3";
  const pid_t pid = start_process({.argv = {"/bin/sh", "-c", script, "sh", "first"},
                                   .env = {"WHO=station"},
                                   .stdin_path = (dir / "in.txt").string(),
                                   .stdout_path = (dir / "out.txt").string(),
                                   .stderr_path = (dir / "err.txt").string(),
                                   .own_group = false});
  // The wait comes before the files are read, since only then has the script finished writing
  // them.
  EXPECT_EQ(exit_status(wait_process(pid)), 3);
  EXPECT_EQ(read_file(dir / "out.txt"), "first station no home\nfrom the file\n");
  EXPECT_EQ(read_file(dir / "err.txt"), "oops\n");
}

TEST(StartProcess, AnOwnGroupIsEndedWholeAndASignalReadsAs128PlusItsNumber) {
  const pid_t pid = start_process({.argv = {"/bin/sleep", "60"}, .env = {}, .stdin_path = "", .stdout_path = "",
                                   .stderr_path = "", .own_group = true});
  EXPECT_EQ(::getpgid(pid), pid);
  // With 0 seconds the child is polled once; no value means it still runs, so the kill below meets
  // a live process.
  EXPECT_FALSE(wait_process_for(pid, 0).has_value());
  // An assertion that stops the test: had the kill failed, the wait below would sit out the 60
  // seconds.
  ASSERT_EQ(::kill(-pid, SIGKILL), 0);
  EXPECT_EQ(exit_status(wait_process(pid)), 128 + SIGKILL);
  EXPECT_EQ(wait_process(pid), -1);  // waited for already
}

TEST(StartProcess, AProgramThatCannotBeStartedIsNamed) {
  EXPECT_THROW_MSG(start_process({.argv = {"/no/such/program"}, .env = {}, .stdin_path = "", .stdout_path = "",
                                  .stderr_path = "", .own_group = false}),
                   std::runtime_error, "cannot start /no/such/program: No such file or directory");
  // An empty argv is refused before anything is spawned.
  EXPECT_THROW_MSG(start_process({}), std::runtime_error, "start_process: no program given");
}

TEST(EnvironmentWithoutOrbix, DropsEveryOrbixVariableAndAddsTheRunsOwn) {
  ::setenv("ORBIX_PROCESS_TEST", "set by a developer", 1);
  const std::vector<std::string> env = environment_without_orbix({"ORBIX_TODAY=2026-03-16"});
  ::unsetenv("ORBIX_PROCESS_TEST");
  // rfind from position 0 can match only at the start, so 0 means the variable is present.
  for (const std::string& e : env) EXPECT_NE(e.rfind("ORBIX_PROCESS_TEST=", 0), 0u) << e;
  // Only inherited variables are filtered, so the run's own ORBIX_ one stays, and comes last.
  EXPECT_EQ(env.back(), "ORBIX_TODAY=2026-03-16");
}

}  // namespace
}  // namespace orbix::testkit
