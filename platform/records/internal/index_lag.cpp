// Index parts left unsynced at sync points (platform/records/internal/index_lag.h).
#include "platform/records/internal/index_lag.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/plain_file.h"
#include "platform/records/internal/rm_io.h"
#include "platform/records/rm_failure.h"

namespace orbix::platform::rm::index_lag {
namespace {

// The whole of a small file into `out`, without the line end and blanks it
// ends in; false, with errno telling why, when it cannot be opened or read
// (`out` then holds what was read). Anything but a plain file under its name
// is refused with Failure 302, `what` naming it.
bool read_small(const std::string& path, std::string& out, const char* what) {
  out.clear();
  const PlainFile file = open_plain_file(path, O_RDONLY);
  if (file.refused()) throw Failure(rm_error_io, file.message(what, path));
  if (!file.ok()) {
    errno = file.error;
    return false;
  }
  const int fd = file.fd;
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
    (void)read_small("/proc/sys/kernel/random/boot_id", s, "the boot id");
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
  const PlainFile file = open_plain_file(temporary, O_WRONLY | O_CREAT | O_TRUNC);
  if (!file.ok()) return false;
  const int fd = file.fd;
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

std::string intent_path(const std::string& data_path) {
  std::string stem = data_path;
  if (stem.size() > 4 && (stem.compare(stem.size() - 4, 4, ".DAT") == 0 || stem.compare(stem.size() - 4, 4, ".dat") == 0))
    stem.resize(stem.size() - 4);
  return stem + ".IMP";
}

namespace {

void sync_directory_of(const std::string& path) {
  int dir = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) fail_errno(rm_error_io, "cannot open the directory of " + path);
  const bool ok = io::fsync(dir) == 0;
  const int e = errno;
  ::close(dir);
  errno = e;
  if (!ok) fail_errno(rm_error_io, "cannot flush the directory of " + path + " to disk");
}

}  // namespace

void write_intent(const std::string& data_path, uint64_t inode, uint64_t size) {
  const std::string intent = intent_path(data_path);
  if (const std::string problem = plain_file_problem(intent); !problem.empty())
    throw Failure(rm_error_io, "the import's intent " + intent + " " + problem);
  const std::string temporary = intent + "." + std::to_string(::getpid());
  ::unlink(temporary.c_str());  // one a killed process of the same number left
  const PlainFile file = open_plain_file(temporary, O_WRONLY | O_CREAT | O_EXCL);
  if (!file.ok()) {
    errno = file.error;
    if (file.refused()) throw Failure(rm_error_io, file.message("the import's intent", temporary));
    fail_errno(rm_error_io, "cannot write the import's intent " + intent);
  }
  const std::string text = boot_id() + "\n" + std::to_string(inode) + "\n" + std::to_string(size) + "\n";
  bool ok = io::pwrite(file.fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
            io::fsync(file.fd) == 0;
  int e = errno;
  ::close(file.fd);
  ok = ok && ::rename(temporary.c_str(), intent.c_str()) == 0;
  if (!ok) {
    if (errno != e) e = errno;
    ::unlink(temporary.c_str());
    errno = e;
    fail_errno(rm_error_io, "cannot write the import's intent " + intent);
  }
  sync_directory_of(intent);
}

bool read_intent(const std::string& data_path, Intent& out) {
  const std::string intent = intent_path(data_path);
  std::string text;
  if (!read_small(intent, text, "the import's intent")) {
    if (errno == ENOENT) return false;
    fail_errno(rm_error_io, "cannot read the import's intent " + intent);
  }
  out = Intent{};
  const size_t first = text.find('\n'), second = first == std::string::npos ? first : text.find('\n', first + 1);
  if (second == std::string::npos) return true;
  out.boot = text.substr(0, first);
  char* end = nullptr;
  out.inode = std::strtoull(text.c_str() + first + 1, &end, 10);
  if (end != text.c_str() + second) out.inode = 0;
  out.size = std::strtoull(text.c_str() + second + 1, &end, 10);
  if (*end != '\0') out.inode = 0;
  return true;
}

void remove_intent(const std::string& data_path) {
  const std::string intent = intent_path(data_path);
  if (::unlink(intent.c_str()) != 0) {
    if (errno == ENOENT) return;
    fail_errno(rm_error_io, "cannot remove the import's intent " + intent);
  }
  sync_directory_of(intent);
}

bool from_earlier_boot(const std::string& index_path) {
  // Only a marker that is not there means none: one that cannot be read (no
  // file left to open it with, a station without the right to it) fails the
  // open, since taking it for an earlier boot's would throw away an index
  // part that other stations of this boot have open and go on writing.
  const std::string marker = marker_path(index_path);
  std::string text;
  if (!read_small(marker, text, "the index part's marker")) {
    if (errno == ENOENT) return false;
    fail_errno(rm_error_io, "cannot read " + marker);
  }
  // The marker is renamed into place whole, so what it holds is a boot id;
  // any other boot's means the index part may be behind its data part.
  return text != boot_id();
}

}  // namespace orbix::platform::rm::index_lag
