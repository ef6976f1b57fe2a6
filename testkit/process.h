// A program started by a test as a process of its own, without a shell, and
// waited for: the one place the tests start processes (the golden kit's
// runs, the stations, and the tests that start a program bare).
//
// What a start sets up
//
//   item           value                        when empty / false
//   -------------  ---------------------------  ------------------------------
//   argv           argv[0] is the program path  (required)
//   env            the whole environment,       an empty environment
//                  "NAME=value" each
//   stdin_path     opened for reading           the test's own standard input
//   stdout_path    made anew (truncated)        the test's own standard output
//   stderr_path    made anew (truncated)        the test's own standard error
//   own_group      a process group of its own   the test's process group
//                  (its id the process's), so
//                  that kill(-pid) ends the
//                  process and all it started
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace orbix::testkit {

struct ProcessSpec {
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::string stdin_path;
  std::string stdout_path;
  std::string stderr_path;
  bool own_group = false;
};

// Starts the process as the table above says; returns its process id.
// Throws std::runtime_error naming the program and the reason when it
// cannot be started (no such program, not executable, no process left).
pid_t start_process(const ProcessSpec& spec);

// Waits for the process to end; its wait status (as waitpid gives it), or
// -1 when it is no child of this process.
int wait_process(pid_t pid);
// Waits at most `seconds` for it; its wait status, or nothing while it still
// runs (the test then decides: kill it, or wait on).
std::optional<int> wait_process_for(pid_t pid, int seconds);

// The exit status of a wait status: the program's own, or 128 + the number of
// the signal that ended it (as a shell gives it); -1 for any other.
int exit_status(int wait_status);

// This process's environment without any ORBIX_ variable, so that a
// developer's own settings cannot change what a test sees, and then `own`
// ("NAME=value" each) after it.
std::vector<std::string> environment_without_orbix(const std::vector<std::string>& own = {});

}  // namespace orbix::testkit
