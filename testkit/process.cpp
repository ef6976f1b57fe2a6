// A program started by a test as a process of its own (testkit/process.h).
#include "testkit/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

// Starts programs with posix_spawn and turns their end into a number a test can compare. The
// process id from start_process goes to one of the two waits, and the wait status from there to
// exit_status. A wait that returns the status also reaps the child, so a second wait on the same
// id finds no child. When the timed wait runs out, the child is still running and the caller still
// has to wait for it.
extern char** environ;

namespace orbix::testkit {

namespace {

// The spawn's attribute and file actions, released however the start ends.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The result points into `texts`, which must outlive it unchanged. The closing null marks the end
// of the list for posix_spawn; an empty `texts` gives the null alone, which is how an empty
// environment is passed.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

pid_t start_process(const ProcessSpec& spec) {
  if (spec.argv.empty() || spec.argv[0].empty()) throw std::runtime_error("start_process: no program given");
  SpawnSetup setup;
  if (!spec.stdin_path.empty())
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, spec.stdin_path.c_str(), O_RDONLY, 0);
  if (!spec.stdout_path.empty())
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, spec.stdout_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!spec.stderr_path.empty())
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, spec.stderr_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (spec.own_group) {
    // Without this flag the group set on the next line is ignored. Group 0 there means a new group
    // whose id is the child's own process id.
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&setup.attr, 0);
  }
  std::vector<char*> argv = pointers(spec.argv);
  std::vector<char*> envp = pointers(spec.env);
  pid_t pid = 0;
  // The error comes back as the return value, not through errno. PATH is not searched, so argv[0]
  // must be a path.
  const int rc = posix_spawn(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), envp.data());
  if (rc != 0) throw std::runtime_error("cannot start " + spec.argv[0] + ": " + std::strerror(rc));
  return pid;
}

int wait_process(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) != pid) {
    // A signal handled during the wait only interrupts it, so the wait is repeated; another error,
    // such as a child already reaped, ends it.
    if (errno != EINTR) return -1;
  }
  return status;
}

std::optional<int> wait_process_for(pid_t pid, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    // Tested after the poll, so a limit of 0 seconds still looks at the child once.
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int exit_status(int wait_status) {
  // The -1 of wait_process is no wait status and must not reach the macros below.
  if (wait_status < 0) return -1;
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

std::vector<std::string> environment_without_orbix(const std::vector<std::string>& own) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "ORBIX_", 6) != 0) env.emplace_back(*e);
  }
  env.insert(env.end(), own.begin(), own.end());
  return env;
}

}  // namespace orbix::testkit
