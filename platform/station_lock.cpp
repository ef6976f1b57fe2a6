// One session per station (platform/station_lock.h, which holds the table).
#include "platform/station_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/names.h"
#include "platform/plain_file.h"

namespace orbix::platform {

namespace {

constexpr const char* lock_variable = "ORBIX_STATION_LOCK";

// The stations this process holds: one descriptor per lock file, shared by
// every handle on it. A process holds more than one only when it runs
// programs of several data directories in turn (the tests do).
struct Held {
  dev_t device;
  ino_t inode;
  int fd;
  int handles;
};

std::mutex held_mutex;
std::vector<Held>& held_table() {
  static std::vector<Held> table;
  return table;
}

std::string system_error(int error) { return std::strerror(error); }

std::string shown_suffix(const std::string& suffix) {
  std::string shown = suffix;
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown;
}

enum class Take { taken, busy, failed };

struct flock whole_file(short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  return fl;
}

// Takes the write lock on `fd` without waiting. On an open file description
// that holds it already this succeeds and changes nothing.
Take take_lock(int fd) {
  struct flock fl = whole_file(F_WRLCK);
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return Take::taken;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EACCES ? Take::busy : Take::failed;
  }
}

// The process id the holder wrote, or 0. The holder writes it just after it
// took the lock, so an empty file is read again for a moment.
pid_t read_holder(int fd) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    char text[32];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n < 0 && errno == EINTR) continue;
    long long pid = 0;
    ssize_t i = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9' && pid < INT_MAX; ++i) pid = pid * 10 + (text[i] - '0');
    if (i > 0 && pid > 0 && pid <= INT_MAX) return static_cast<pid_t>(pid);
    if (n > 0) return 0;  // not a process id: nothing to wait for
    ::usleep(5000);
  }
  return 0;
}

// Writes this process's id over the content. Written before the old end is
// cut, so that a reader always finds a whole number first. A failure leaves
// the lock held; a refused session then says the holder is unknown.
void write_holder(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  if (::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) {
    [[maybe_unused]] int ignored = ::ftruncate(fd, static_cast<off_t>(text.size()));
  }
}

// The lock file must be a plain file of one name: a planted FIFO, device or
// hard link to another file is never written to.
void check_plain_file(int fd, const std::string& path, struct stat& info) {
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    throw StationLockError("cannot use the station lock file " + path + ": " + system_error(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    throw StationLockError("cannot use the station lock file " + path + ": it is " + std::string(file_kind(info.st_mode)) +
                           ", not a regular file");
  }
  if (info.st_nlink > 1) {
    ::close(fd);
    throw StationLockError("cannot use the station lock file " + path +
                           ": it has other names (hard links); remove it so that it is made anew");
  }
}

[[noreturn]] void throw_open_error(const std::string& path, int error) {
  if (error == ELOOP) {
    throw StationLockError("cannot use the station lock file " + path +
                           ": it is a symbolic link, which is not followed");
  }
  throw StationLockError("cannot open the station lock file " + path + ": " + system_error(error));
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

Held* held_entry(const struct stat& file) {
  for (Held& held : held_table()) {
    if (held.device == file.st_dev && held.inode == file.st_ino) return &held;
  }
  return nullptr;
}

// The descriptor ORBIX_STATION_LOCK names, when it is one of the lock file
// `file` (above the standard descriptors); -1 otherwise.
int inherited_descriptor(const struct stat& file) {
  const char* named = std::getenv(lock_variable);
  if (!named || !*named) return -1;
  long long fd = 0;
  for (const char* c = named; *c; ++c) {
    if (*c < '0' || *c > '9' || fd > INT_MAX / 10) return -1;
    fd = fd * 10 + (*c - '0');
  }
  if (fd <= STDERR_FILENO || fd > INT_MAX) return -1;
  struct stat info {};
  if (::fstat(static_cast<int>(fd), &info) != 0 || !S_ISREG(info.st_mode) || !same_file(info, file)) return -1;
  return static_cast<int>(fd);
}

// A clerk who may only read the data directory cannot take the lock (it needs
// the file open for writing, and the file may not be there): the station is
// refused when another session holds it, and otherwise goes on holding
// nothing. It places no lock, so a session that may write and starts later is
// not refused by it; a session that may only read writes none of the
// station's files either.
void check_read_only(const std::string& path, const std::string& suffix) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) throw_open_error(path, errno);
    return;  // not there (nobody holds it), or this clerk may not read it (nothing to check)
  }
  struct stat info {};
  check_plain_file(fd, path, info);
  struct flock fl = whole_file(F_WRLCK);
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) {
    const int error = errno;
    ::close(fd);
    throw StationLockError("cannot test the station lock file " + path + ": " + system_error(error));
  }
  if (fl.l_type != F_UNLCK) {
    const pid_t holder = read_holder(fd);
    ::close(fd);
    throw StationInUse(suffix, holder);
  }
  ::close(fd);
}

// Opens the lock file for the lock: made when missing, never through a
// symbolic link, kept open across execv (no close-on-exec), never one of the
// standard descriptors (a program started by `orbix run` gets its standard
// error put in place of descriptor 2). -1 with errno when it cannot be opened.
int open_for_lock(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0664);
  if (fd >= 0 && fd <= STDERR_FILENO) {
    const int moved = ::fcntl(fd, F_DUPFD, STDERR_FILENO + 1);
    const int error = errno;
    ::close(fd);
    errno = error;
    fd = moved;
  }
  return fd;
}

void name_in_environment(int fd) { ::setenv(lock_variable, std::to_string(fd).c_str(), 1); }

}  // namespace

StationInUse::StationInUse(const std::string& suffix, pid_t holder)
    : std::runtime_error("station " + shown_suffix(suffix) + " is in use (process " +
                         (holder > 0 ? std::to_string(holder) : std::string("unknown")) + ")"),
      holder_(holder) {}

std::string station_lock_path(const std::string& data_path, const std::string& suffix) {
  return data_path + station_file_name("STATION.?", suffix);
}

StationLock::~StationLock() { release(); }

StationLock::StationLock(StationLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

StationLock& StationLock::operator=(StationLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void StationLock::release() {
  if (fd_ < 0) return;
  std::lock_guard<std::mutex> guard(held_mutex);
  auto& table = held_table();
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (it->fd != fd_ || --it->handles > 0) continue;
    ::close(it->fd);
    const char* named = std::getenv(lock_variable);
    const bool named_this = named && std::to_string(it->fd) == named;
    table.erase(it);
    if (named_this) {
      if (table.empty()) {
        ::unsetenv(lock_variable);
      } else {
        name_in_environment(table.back().fd);
      }
    }
    break;
  }
  fd_ = -1;
}

StationLock hold_station(const std::string& data_path, const std::string& suffix) {
  const std::string path = station_lock_path(data_path, suffix);
  std::lock_guard<std::mutex> guard(held_mutex);

  struct stat file {};
  if (::lstat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode)) {
    if (Held* held = held_entry(file)) {
      ++held->handles;
      return StationLock(held->fd);
    }
    // Started by the session that holds it: go on with its descriptor, when
    // that really holds the lock.
    if (const int fd = inherited_descriptor(file); fd >= 0 && take_lock(fd) == Take::taken) {
      held_table().push_back({file.st_dev, file.st_ino, fd, 1});
      return StationLock(fd);
    }
  }

  // The file may be replaced between the open and the lock (removed by hand
  // and made anew); the lock must be on the file the name leads to.
  for (int attempt = 0;; ++attempt) {
    const int fd = open_for_lock(path);
    if (fd < 0) {
      const int error = errno;
      if (error == EACCES || error == EPERM || error == EROFS) {
        check_read_only(path, suffix);
        return StationLock();
      }
      if (error == ENOENT || error == ENOTDIR) return StationLock();  // no data directory
      throw_open_error(path, error);
    }
    struct stat opened {};
    check_plain_file(fd, path, opened);
    const Take take = take_lock(fd);
    if (take == Take::busy) {
      const pid_t holder = read_holder(fd);
      ::close(fd);
      throw StationInUse(suffix, holder);
    }
    if (take == Take::failed) {
      const int error = errno;
      ::close(fd);
      throw StationLockError("cannot lock the station lock file " + path + ": " + system_error(error));
    }
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || !same_file(now, opened)) {
      ::close(fd);
      if (attempt < 10) continue;
      throw StationLockError("cannot lock the station lock file " + path + ": it is replaced while it is locked");
    }
    write_holder(fd);
    held_table().push_back({opened.st_dev, opened.st_ino, fd, 1});
    name_in_environment(fd);
    return StationLock(fd);
  }
}

}  // namespace orbix::platform
