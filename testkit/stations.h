// Stations as real processes for the tests of what two stations do at once
// on one data directory: each station is `orbix run PROGRAM` in a process
// group of its own (so that a test can kill it whole), with its own
// configuration (station suffix, the shared data directory). A printer held
// on a FIFO stops a station in the middle of its run for as long as the test
// wants.
#pragma once

#include <sys/types.h>

#include <string>

namespace orbix::testkit {

struct StationRun {
  std::string program;    // e.g. "BUYSLIPS"
  std::string station;    // the station suffix, e.g. "001"
  std::string data_dir;   // the shared data directory
  std::string work_dir;   // where the station's configuration and context go
  std::string selection;
  std::string keys;
  std::string printer;    // --printer
  std::string screen;     // --screen, "" = none
  std::string today = "2026-03-16 09:30";
};

// Starts the station; returns its process id (= its process group). Throws
// std::runtime_error naming the program when it cannot be started.
pid_t start_station(const StationRun& run);
// Waits for it; its wait status, or -1.
int wait_station(pid_t pid);
// Kills its whole process group at once (SIGKILL) and waits for it.
void kill_station(pid_t pid);

// A printer that is a FIFO of a small pipe: the station blocks in a write
// once the pipe is full and the test does not read.
class HeldPrinter {
 public:
  explicit HeldPrinter(std::string path);
  ~HeldPrinter();
  HeldPrinter(const HeldPrinter&) = delete;
  HeldPrinter& operator=(const HeldPrinter&) = delete;

  const std::string& path() const { return path_; }
  // Reads until at least `bytes` have come; false after 60 seconds.
  bool read_at_least(size_t bytes);
  // Reads to the end (the station closed the printer).
  void drain();
  // What the station printed so far.
  const std::string& text() const { return text_; }
  // The pipe's capacity: what a held station writes past the bytes read.
  size_t capacity() const { return capacity_; }

 private:
  std::string path_;
  int fd_ = -1;
  size_t capacity_ = 0;
  std::string text_;
  bool read_some();
};

}  // namespace orbix::testkit
