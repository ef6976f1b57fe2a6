// Index parts left unsynced at sync points (platform/records/internal/index_lag.h).
#include "platform/records/internal/index_lag.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/records/internal/rm_io.h"
#include "platform/records/rm_failure.h"

namespace orbix::platform::rm::index_lag {
namespace {

// The whole of a small file into `out`, without the line end and blanks it
// ends in; false, with errno telling why, when it cannot be opened or read
// (`out` then holds what was read).
bool read_small(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  char buf[128];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0 || out.size() > 1024) break;
    out.append(buf, static_cast<size_t>(n));
  }
  const int e = errno;
  ::close(fd);
  errno = e;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return ok;
}

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

const std::string& boot_id() {
  static const std::string id = [] {
    std::string s;
    (void)read_small("/proc/sys/kernel/random/boot_id", s);
    return s;
  }();
  return id;
}

std::string marker_path(const std::string& index_path) { return index_path + "-lag"; }

bool mark(const std::string& index_path) {
  const std::string& id = boot_id();
  if (id.empty()) return false;
  const std::string marker = marker_path(index_path);
  // A name of this process's own: two processes marking at once do not
  // write into one file.
  const std::string temporary = marker + "." + std::to_string(::getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  const std::string text = id + "\n";
  bool ok = io::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) && io::fsync(fd) == 0;
  ::close(fd);
  ok = ok && ::rename(temporary.c_str(), marker.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  int dir = ::open(directory_of(marker).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  ok = io::fsync(dir) == 0;
  ::close(dir);
  return ok;
}

bool from_earlier_boot(const std::string& index_path) {
  // Only a marker that is not there means none: one that cannot be read (no
  // file left to open it with, a station without the right to it) fails the
  // open, since taking it for an earlier boot's would throw away an index
  // part that other stations of this boot have open and go on writing.
  const std::string marker = marker_path(index_path);
  std::string text;
  if (!read_small(marker, text)) {
    if (errno == ENOENT) return false;
    fail_errno(rm_error_io, "cannot read " + marker);
  }
  // The marker is renamed into place whole, so what it holds is a boot id;
  // any other boot's means the index part may be behind its data part.
  return text != boot_id();
}

}  // namespace orbix::platform::rm::index_lag
