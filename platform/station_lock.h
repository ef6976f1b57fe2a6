// One session per station: the station suffix of a data directory belongs to
// the one session that holds its station lock, so that no second session
// shares its report file, work files and context file.
//
// The station lock is an open-file-description write lock (fcntl
// F_OFD_SETLK) on the whole lock file STATION.<suffix> in the data directory
// (the suffix as the station's other files carry it, e.g. STATION.001). It
// belongs to the open file description, so it lives as long as any process
// has that description open, and dies with the last of them however they end:
// a killed session leaves no lock behind.
//
// Lock file STATION.<suffix>
//
//   content   the process id of the session that took the lock, in decimal,
//             then LF; written after the lock is taken, read by a session
//             that is refused. Stale (an ended session's) when nobody holds
//             the lock.
//
// A session and the programs it runs
//
//   The descriptor is opened without close-on-exec, and ORBIX_STATION_LOCK
//   names it (its number), so that a transfer of control (execv) and a
//   program that `orbix run` starts (fork, execv) carry the held lock on.
//   Programs that are not of the suite (a print program) do not get it: the
//   printer device closes every descriptor above 2 before it starts one.
//
//   found at start                                 hold_station
//   ---------------------------------------------  ---------------------------------
//   ORBIX_STATION_LOCK names a descriptor of this  goes on with it (the lock taken
//   lock file (same device and inode) whose lock   on it again, which holds it only
//   can be taken on it                             when no other session has it)
//   this process holds the lock already            goes on with it (one more handle)
//   nobody holds the lock                          takes it, writes its process id
//   another session holds it                       throws StationInUse
//   the lock file may only be read (a clerk who    refuses like the row above when
//   may only read the data directory)              another session holds it; else
//                                                  goes on holding nothing
//   no data directory                              goes on holding nothing (the
//                                                  program's first file says what
//                                                  is missing)
//   a symbolic link, not a regular file, a file    throws StationLockError naming
//   with other names (hard links), an I/O error    the file
//
// A value of ORBIX_STATION_LOCK that names no descriptor, another file, or a
// descriptor of the lock file that does not hold the lock is not trusted: the
// lock is then taken (or refused) as if the variable were unset.
#pragma once

#include <sys/types.h>

#include <stdexcept>
#include <string>

namespace orbix::platform {

// Another live session holds the station: what() is
// "station 001 is in use (process 4242)" (the suffix without its trailing
// blanks; "process unknown" when the lock file holds no process id).
class StationInUse : public std::runtime_error {
 public:
  StationInUse(const std::string& suffix, pid_t holder);
  pid_t holder() const { return holder_; }  // 0 when unknown

 private:
  pid_t holder_;
};

// The station lock file cannot be used; names the file and what is wrong.
class StationLockError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The lock file of station `suffix` in the data directory `data_path` (ends
// with '/', or "" for the current directory): data_path + "STATION." + suffix.
std::string station_lock_path(const std::string& data_path, const std::string& suffix);

// A handle on this process's hold of one station. The lock stays held while
// any handle of this process on it lives (and in every process that was
// started with it); the last handle closes the descriptor. Empty when
// nothing is held (default, moved from, or a station that could only be
// checked).
class StationLock {
 public:
  StationLock() = default;
  ~StationLock();
  StationLock(StationLock&& other) noexcept;
  StationLock& operator=(StationLock&& other) noexcept;
  StationLock(const StationLock&) = delete;
  StationLock& operator=(const StationLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // Lets go of this handle now (as the destructor does).
  void release();

 private:
  friend StationLock hold_station(const std::string&, const std::string&);
  explicit StationLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Holds station `suffix` of the data directory `data_path` for this session,
// as the table at the top says. Throws StationInUse or StationLockError.
StationLock hold_station(const std::string& data_path, const std::string& suffix);

}  // namespace orbix::platform
