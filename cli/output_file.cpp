// A file written beside its target and put in its place whole
// (cli/output_file.h).
#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace orbix::cli {

namespace {

// Gathers a file's bytes in a 64 KiB stream buffer and settles at construction whether they go to
// a scratch file or straight to the target. The constructor opens the descriptor and lends it to
// the buffer; closing it stays with commit() or the destructor. Bytes reach the descriptor when
// the buffer fills, is flushed or is handed a large block, so commit() has to flush before it
// syncs and closes.
std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {
  if (target_.empty()) throw std::runtime_error("no file name given to write");
  struct stat followed {};
  // stat follows links, so a link to a pipe is written straight into; a missing target or a
  // dangling link falls through to the scratch file.
  if (::stat(target_.c_str(), &followed) == 0) {
    if (S_ISFIFO(followed.st_mode) || S_ISCHR(followed.st_mode)) {
      fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) fail("cannot write " + target_, errno);
      direct_ = true;
      buffer_.attach(fd_);
      return;
    }
    if (S_ISDIR(followed.st_mode)) throw std::runtime_error("cannot write " + target_ + ": it is a directory");
    if (!S_ISREG(followed.st_mode))
      throw std::runtime_error("cannot write " + target_ + ": it is neither a file nor a pipe nor a character device");
  }
  const std::string dir = directory_of(target_);
  const std::string base = target_.substr(target_.rfind('/') + 1);
  // "out/a.csv" gives "out/.a.csv.XXXXXX" and "/a.csv" gives "/.a.csv.XXXXXX". Staying in one
  // directory keeps the later rename within one file system.
  scratch_ = (dir == "/" ? "" : dir) + "/." + base + ".XXXXXX";
  fd_ = ::mkostemp(scratch_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    scratch_.clear();
    fail("cannot make a new file in " + dir + " for " + target_, error);
  }
  // mkstemp makes it for its owner alone: it gets the bits of the file it
  // replaces, or those of any new file.
  struct stat old {};
  mode_t mode = 0;
  // lstat, unlike the stat above, sees a link itself, so a replaced link gets a new file's bits.
  if (::lstat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    mode = old.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, hence the second call that restores it. With 022
    // the mode becomes 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, mode) != 0) fail("cannot give " + scratch_ + " its permissions", errno);
  buffer_.attach(fd_);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !scratch_.empty()) ::unlink(scratch_.c_str());
}

void OutputFile::fail(const std::string& what, int error) const {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

void OutputFile::commit() {
  stream_.flush();
  // The stream can be bad without a failed write, and then EIO stands in for the missing errno.
  if (!stream_) fail("cannot write " + path(), buffer_.error() ? buffer_.error() : EIO);
  // Synced before the rename, so that a crash cannot leave the target's name on a file whose data
  // never reached the disk.
  if (!direct_ && ::fsync(fd_) != 0) fail("cannot write " + path(), errno);
  const int fd = fd_;
  // Cleared before the close, even a failing one, so that the destructor does not close the same
  // number again.
  fd_ = -1;
  if (::close(fd) != 0) fail("cannot write " + path(), errno);
  if (direct_) {
    committed_ = true;
    return;
  }
  if (::rename(scratch_.c_str(), target_.c_str()) != 0) fail("cannot put " + scratch_ + " in the place of " + target_, errno);
  committed_ = true;
  // The new name on disk too; a directory that cannot be synced (some
  // file systems) leaves it to the system.
  const std::string dir = directory_of(target_);
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
}

// Goes on after a short write or an interrupted call. An error sticks: later calls write nothing
// and return false.
bool OutputFile::Buffer::write_all(const char* at, size_t left) {
  while (left > 0 && error_ == 0) {
    const ssize_t n = ::write(fd_, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      break;
    }
    at += n;
    left -= static_cast<size_t>(n);
  }
  return error_ == 0;
}

bool OutputFile::Buffer::drain() {
  const bool written = write_all(pbase(), static_cast<size_t>(pptr() - pbase()));
  setp(bytes_.data(), bytes_.data() + bytes_.size());
  return written;
}

OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type c) {
  if (pbase() == nullptr) setp(bytes_.data(), bytes_.data() + bytes_.size());
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  // For an eof argument this gives some other value, since returning eof would report failure.
  return traits_type::not_eof(c);
}

std::streamsize OutputFile::Buffer::xsputn(const char* s, std::streamsize n) {
  if (pbase() == nullptr) setp(bytes_.data(), bytes_.data() + bytes_.size());
  // A block as large as the buffer goes straight to the file.
  if (static_cast<size_t>(n) >= bytes_.size()) return drain() && write_all(s, static_cast<size_t>(n)) ? n : 0;
  std::streamsize done = 0;
  while (done < n) {
    // With 65000 bytes held and 1000 to add, 536 are copied, the buffer is drained, and the other
    // 464 follow. A count below n tells the stream that the write failed.
    if (pptr() == epptr() && !drain()) return done;
    const std::streamsize room = std::min<std::streamsize>(epptr() - pptr(), n - done);
    std::memcpy(pptr(), s + done, static_cast<size_t>(room));
    pbump(static_cast<int>(room));
    done += room;
  }
  return done;
}

int OutputFile::Buffer::sync() {
  if (pbase() == nullptr) return 0;
  return drain() ? 0 : -1;
}

}  // namespace orbix::cli
