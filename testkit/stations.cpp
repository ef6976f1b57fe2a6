// Stations as real processes (testkit/stations.h).
#include "testkit/stations.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <vector>

// Runs each station as a child process and lets a test pace it through the FIFO it prints to. A
// HeldPrinter has to be built before start_station is given its path as the printer. The test then
// reads some bytes, does its work while the station is blocked, drains the rest and collects the
// process with wait_station, or ends it with kill_station.
extern char** environ;

namespace orbix::testkit {

pid_t start_station(const StationRun& run) {
  const std::string config = run.work_dir + "/orbix" + run.station + ".json";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // child reads it.
  std::ofstream(config) << "{\"station_suffix\": \"" << run.station << "\", \"data_directory\": \"" << run.data_dir
                        << "\"}";
  std::vector<std::string> args = {std::string(ORBIX_BIN_DIR) + "/orbix",
                                   "run",
                                   run.program,
                                   "--selection",
                                   run.selection,
                                   "--keys",
                                   run.keys,
                                   "--printer",
                                   run.printer,
                                   "--context",
                                   run.work_dir + "/context" + run.station + ".json"};
  if (!run.screen.empty()) {
    args.push_back("--screen");
    args.push_back(run.screen);
  }
  const std::vector<std::string> env = {"ORBIX_CONFIG=" + config, "ORBIX_TODAY=" + run.today, "ORBIX_DURABLE=0",
                                        "PATH=/usr/bin:/bin"};
  std::vector<char*> argv, envp;
  // The pointers refer into args and env, so both vectors must stay unchanged until posix_spawn
  // has returned.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // The runs' summaries are not wanted in the test's output.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child leader of a new group whose id is its own pid; kill_station relies on
  // this when it signals -pid.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return failed ? -1 : pid;
}

int wait_station(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) != pid) {
    if (errno != EINTR) return -1;
  }
  return status;
}

void kill_station(pid_t pid) {
  ::kill(-pid, SIGKILL);
  wait_station(pid);
}

HeldPrinter::HeldPrinter(std::string path) : path_(std::move(path)) {
  if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("cannot make the FIFO " + path_);
  // Open for reading without waiting for the station, so that its open for
  // writing finds a reader at once.
  fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd_ < 0) throw std::runtime_error("cannot open the FIFO " + path_);
  // The call returns the size really set, which may be larger than asked; if it fails, the usual
  // Linux 65536 is assumed.
  const int size = ::fcntl(fd_, F_SETPIPE_SZ, 4096);
  capacity_ = size > 0 ? static_cast<size_t>(size) : 65536;
}

HeldPrinter::~HeldPrinter() {
  if (fd_ >= 0) ::close(fd_);
}

bool HeldPrinter::read_some() {
  char buf[4096];
  // While the descriptor is non-blocking, 0 means no writer has the FIFO open and -1 that it is
  // open but empty; read_at_least sleeps 1 ms after either.
  const ssize_t n = ::read(fd_, buf, sizeof buf);
  if (n > 0) text_.append(buf, static_cast<size_t>(n));
  return n > 0;
}

bool HeldPrinter::read_at_least(size_t bytes) {
  for (int i = 0; i < 60000 && text_.size() < bytes; ++i) {
    if (!read_some()) ::usleep(1000);
  }
  return text_.size() >= bytes;
}

// Clearing O_NONBLOCK makes read wait for data, so 0 then means no writer is left. The station
// must have opened the printer already, or the loop ends at once.
void HeldPrinter::drain() {
  ::fcntl(fd_, F_SETFL, 0);
  char buf[65536];
  for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) text_.append(buf, static_cast<size_t>(n));
}

}  // namespace orbix::testkit
