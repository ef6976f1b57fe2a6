// Plain files only (platform/plain_file.h).
#include "platform/plain_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orbix::platform {

// Only the type bits count, so modes 0100644 and 0100600 both give "a plain file". The views point
// at string literals and never dangle.
std::string_view file_kind(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG: return "a plain file";
    case S_IFDIR: return "a directory";
    case S_IFIFO: return "a FIFO (named pipe)";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFSOCK: return "a socket";
    case S_IFLNK: return "a symbolic link";
    default: return "not a file of a known kind";
  }
}

namespace {

std::string refusal(mode_t mode) {
  if (S_ISLNK(mode)) return "is a symbolic link, which is not followed";
  return "is " + std::string(file_kind(mode)) + ", not a plain file";
}

}  // namespace

// A refusal is tested first because its `error` is 0, for which strerror would describe success.
std::string PlainFile::why() const {
  if (refused()) return refusal(found);
  if (error == ELOOP) return refusal(S_IFLNK);
  return std::strerror(error);
}

std::string PlainFile::message(std::string_view what, std::string_view path) const {
  std::string text(what);
  text += ' ';
  text += path;
  // A refusal reads on as a sentence ("LPT1.PRN is a directory, ..."), while the system's text
  // follows a colon ("LPT1.PRN: Permission denied").
  text += refused() || error == ELOOP ? " " : ": ";
  text += why();
  return text;
}

PlainFile open_plain_file(const std::string& path, int flags, mode_t mode, bool follow_links) {
  PlainFile result;
  auto look = [&](struct stat& st) {
    return (follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0;
  };
  struct stat st {};
  // A failed look is not reported here: the open below either makes the file (O_CREAT) or supplies
  // the errno.
  if (look(st) && !S_ISREG(st.st_mode)) {
    result.found = st.st_mode;
    return result;
  }
  const int fd = ::open(path.c_str(), flags | (follow_links ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    result.error = errno;
    // What a non-blocking open of something planted after the look says: a
    // FIFO without a reader (ENXIO), a directory opened to be written.
    if ((result.error == ENXIO || result.error == EISDIR || result.error == ENODEV) && look(st) &&
        !S_ISREG(st.st_mode)) {
      result.found = st.st_mode;
      // Cleared so that a result carries either `found` or `error`, not both.
      result.error = 0;
    }
    return result;
  }
  // Asks the descriptor, not the path, so the answer holds for the file actually opened even if
  // the name has since been replaced.
  if (::fstat(fd, &st) != 0) {
    result.error = errno;
    ::close(fd);
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    result.found = st.st_mode;
    return result;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status != -1) (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  result.fd = fd;
  return result;
}

bool read_plain_file(const std::string& path, std::string& text, PlainFile& file, bool follow_links) {
  text.clear();
  file = open_plain_file(path, O_RDONLY, 0, follow_links);
  if (!file.ok()) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Saved before the close below, which may change errno. `text` keeps what was read before the
    // failure.
    if (n < 0) file.error = errno;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(file.fd);
  // The descriptor is gone, so ok() is false even after a successful read; callers go by the
  // return value.
  file.fd = -1;
  return file.error == 0;
}

std::string plain_file_problem(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link is refused even when it leads to a plain file.
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
  return refusal(st.st_mode);
}

}  // namespace orbix::platform
