// Locks on single records between the processes of the stations: one
// open-file-description lock (fcntl F_OFD_SETLK) on the byte at offset n - 1
// of a lock file for record n. A lock belongs to the open file description of
// the RecordLocks object that took it, so it goes with that object, and with
// its process however the process ends (a killed station leaves no lock
// behind). Another RecordLocks, in this process or another, sees it.
//
// The lock file holds no data (locks may lie past its end); it lives beside
// the file's data part as N.CLM and is made when missing.
#pragma once

#include <cstdint>
#include <string>

namespace orbix::platform {

class RecordLocks {
 public:
  RecordLocks() = default;
  ~RecordLocks();
  RecordLocks(const RecordLocks&) = delete;
  RecordLocks& operator=(const RecordLocks&) = delete;

  // Opens (makes) the lock file at `path`, never through a symlink; throws
  // std::runtime_error naming the file when it cannot.
  void open(const std::string& path);
  bool is_open() const { return fd_ >= 0; }

  // Locks record `position` (1-based) for this object without waiting: true
  // when it holds it now (also when it held it already), false when another
  // holds it.
  bool try_lock(int32_t position);
  // Whether another object holds the lock on record `position`.
  bool locked_elsewhere(int32_t position);
  // Releases every lock this object holds.
  void unlock_all();
  // Closes the lock file (every lock released).
  void close();

 private:
  int fd_ = -1;
  std::string path_;
};

// The lock file of a file whose data part is at `data_part` (…/N.DAT -> …/N.CLM).
std::string record_lock_path(const std::string& data_part);

}  // namespace orbix::platform
