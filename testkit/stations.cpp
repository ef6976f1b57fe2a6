// Stations as real processes (testkit/stations.h).
#include "testkit/stations.h"

#include "testkit/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <vector>

namespace orbix::testkit {

// Runs a station as an `orbix run` child process and can stall it through its printer.
// start_station writes the station's configuration, then starts the program with a small fixed
// environment in a group of its own, which kill_station later signals as a whole. HeldPrinter
// makes a FIFO to pass as the printer; make it before the station starts, so that the station's
// open finds a reader. Reading from it lets a blocked station go on.
pid_t start_station(const StationRun& run) {
  const std::string config = run.work_dir + "/orbix" + run.station + ".json";
  // The temporary stream is closed at the end of this statement, so the file is written out before
  // the station starts.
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
  // The runs' summaries are not wanted in the test's output.
  return start_process({.argv = args,
                        .env = {"ORBIX_CONFIG=" + config, "ORBIX_TODAY=" + run.today, "ORBIX_DURABLE=0",
                                "PATH=/usr/bin:/bin"},
                        .stdin_path = "",
                        .stdout_path = "/dev/null",
                        .stderr_path = "",
                        .own_group = true});
}

int wait_station(pid_t pid) { return wait_process(pid); }

void kill_station(pid_t pid) {
  ::kill(-pid, SIGKILL);
  // Reaps the station itself; other processes of the group are killed but not waited for here.
  wait_station(pid);
}

HeldPrinter::HeldPrinter(std::string path) : path_(std::move(path)) {
  if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("cannot make the FIFO " + path_);
  // Open for reading without waiting for the station, so that its open for
  // writing finds a reader at once.
  fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd_ < 0) throw std::runtime_error("cannot open the FIFO " + path_);
  // The call returns the size really set, which can be larger than the one asked for. If it fails,
  // the usual Linux pipe size is assumed.
  const int size = ::fcntl(fd_, F_SETPIPE_SZ, 4096);
  capacity_ = size > 0 ? static_cast<size_t>(size) : 65536;
}

HeldPrinter::~HeldPrinter() {
  if (fd_ >= 0) ::close(fd_);
}

bool HeldPrinter::read_some() {
  char buf[4096];
  // The descriptor does not block at this stage: an empty pipe gives -1 and a FIFO without a
  // writer gives 0, and both count as nothing read.
  const ssize_t n = ::read(fd_, buf, sizeof buf);
  if (n > 0) text_.append(buf, static_cast<size_t>(n));
  return n > 0;
}

bool HeldPrinter::read_at_least(size_t bytes) {
  // `bytes` is a total since construction, not an addition to what was read before. Only a round
  // that brings nothing sleeps, so 60000 empty rounds of 1 ms make up the minute.
  for (int i = 0; i < 60000 && text_.size() < bytes; ++i) {
    if (!read_some()) ::usleep(1000);
  }
  return text_.size() >= bytes;
}

// Clearing O_NONBLOCK makes each read wait for data and return 0 only when no writer is left.
// Called before the station has opened the FIFO, it therefore ends at once. The descriptor stays
// blocking afterwards.
void HeldPrinter::drain() {
  ::fcntl(fd_, F_SETFL, 0);
  char buf[65536];
  for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) text_.append(buf, static_cast<size_t>(n));
}

}  // namespace orbix::testkit
