// Locks on single records between stations (platform/records/record_locks.h).
#include "platform/records/record_locks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace orbix::platform {

namespace {

// Record locks are taken and tested through a one-byte range built here, zeroed first because the
// F_OFD commands need l_pid to be 0. Until open() succeeds, and after close(), both try_lock() and
// locked_elsewhere() answer false. They also turn away positions below 1, since record 1 is byte
// 0.
struct flock byte_lock(short type, int32_t position) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = position - 1;
  fl.l_len = 1;
  return fl;
}

}  // namespace

RecordLocks::~RecordLocks() { close(); }

void RecordLocks::open(const std::string& path) {
  // Locks held on the former file go even when the open below fails.
  close();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0664);
  if (fd < 0) throw std::runtime_error("cannot open the record lock file " + path + ": " + std::strerror(errno));
  fd_ = fd;
  path_ = path;
}

bool RecordLocks::try_lock(int32_t position) {
  if (fd_ < 0 || position < 1) return false;
  struct flock fl = byte_lock(F_WRLCK, position);
  for (;;) {
    if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    // Either errno means a conflicting lock, an ordinary answer rather than a failure.
    if (errno == EAGAIN || errno == EACCES) return false;
    throw std::runtime_error("cannot lock record " + std::to_string(position) + " in " + path_ + ": " +
                             std::strerror(errno));
  }
}

bool RecordLocks::locked_elsewhere(int32_t position) {
  if (fd_ < 0 || position < 1) return false;
  struct flock fl = byte_lock(F_WRLCK, position);
  if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) {
    throw std::runtime_error("cannot test the lock of record " + std::to_string(position) + " in " + path_ + ": " +
                             std::strerror(errno));
  }
  // The kernel writes the conflicting lock into fl, or F_UNLCK if there is none; this object's own
  // locks never conflict.
  return fl.l_type != F_UNLCK;
}

void RecordLocks::unlock_all() {
  if (fd_ < 0) return;
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  // Length 0 reaches past any end of file.
  fl.l_len = 0;
  ::fcntl(fd_, F_OFD_SETLK, &fl);
}

void RecordLocks::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string record_lock_path(const std::string& data_part) {
  std::string path = data_part;
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  // A dot in a directory name is no suffix: a.b/N gives a.b/N.CLM.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  return path + ".CLM";
}

}  // namespace orbix::platform
