// The data part of a record-manager file (platform/records/internal/rm_data.h).
#include "platform/records/internal/rm_data.h"

#include <time.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/plain_file.h"
#include "platform/records/internal/rm_io.h"
#include "platform/records/rm_failure.h"

namespace orbix::platform::rm {

void fail_errno(RmError number, const std::string& detail) {
  throw Failure(number, detail + ": " + std::strerror(errno));
}

DataPart::DataPart(std::string path, int record_length, bool create)
    : path_(std::move(path)), record_length_(record_length) {
  // Never through a link: one planted in the shared data directory would make
  // the program write, with the station's rights, to a file outside it. Never
  // a FIFO or a device either: the open would wait for a writer, or read one.
  PlainFile file = open_plain_file(path_, O_RDWR | (create ? O_CREAT : 0));
  if (!file.ok() && !file.refused() && !create && (file.error == EACCES || file.error == EROFS || file.error == EPERM)) {
    file = open_plain_file(path_, O_RDONLY);
    read_only_ = file.ok();
  }
  if (!file.ok()) {
    if (file.refused() || file.error == ELOOP) throw Failure(rm_error_io, file.message("the data part", path_));
    errno = file.error;
    if (errno == ENOENT) throw Failure(rm_error_data_missing, "the data part " + path_ + " does not exist");
    if (errno == EMFILE || errno == ENFILE) fail_errno(rm_error_too_many_files, "cannot open the data part " + path_);
    fail_errno(rm_error_io, "cannot open the data part " + path_);
  }
  fd_ = file.fd;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    int e = errno;
    ::close(fd_);
    errno = e;
    fail_errno(rm_error_io, "cannot read the state of the data part " + path_);
  }
  inode_ = st.st_ino;
  device_ = st.st_dev;
  links_seen_ = st.st_nlink;
}

DataPart::~DataPart() {
  if (map_) ::munmap(map_, map_size_);
  if (fd_ >= 0) ::close(fd_);
}

namespace {
Stamp stamp_of(const struct stat& st) {
  return Stamp{static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}
}  // namespace

Stamp DataPart::stamp() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail_errno(rm_error_io, "cannot read the state of the data part " + path_);
  return stamp_of(st);
}

Stamp DataPart::stamp_unless_replaced(bool& replaced) const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    // A network file system can refuse the state of a file replaced on the
    // server (ESTALE): then the name leads to the new one.
    int e = errno;
    replaced = this->replaced();
    if (replaced) return Stamp{};
    errno = e;
    fail_errno(rm_error_io, "cannot read the state of the data part " + path_);
  }
  const bool look = st.st_nlink != 1 || st.st_nlink != links_seen_;
  links_seen_ = st.st_nlink;
  replaced = look && this->replaced();
  return stamp_of(st);
}

bool DataPart::replaced() const {
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) return false;  // gone: nothing else to open either
  return static_cast<uint64_t>(st.st_ino) != inode_ || static_cast<uint64_t>(st.st_dev) != device_;
}

int64_t coarse_now_ms() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool DataPart::replaced_lately(int64_t now_ms) const {
  if (now_ms < next_replaced_check_ms_) return false;
  next_replaced_check_ms_ = now_ms + replaced_check_interval_ms;
  return replaced();
}

void DataPart::remap(uint64_t size) {
  if (map_) {
    ::munmap(map_, map_size_);
    map_ = nullptr;
    map_size_ = 0;
  }
  known_size_ = 0;
  if (size == 0) return;
  // Mapped with room to spare, so that a growing file (every insert) is not
  // mapped anew each time: pages past the end are never touched, since a
  // record is served only within known_size_.
  const uint64_t room = std::max<uint64_t>(uint64_t{64} << 20, size / 4);
  const uint64_t length = (size + room + 0xFFFF) & ~uint64_t{0xFFFF};
  void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) fail_errno(rm_error_io, "cannot map the data part " + path_);
  map_ = static_cast<char*>(p);
  map_size_ = length;
  known_size_ = size;
}

std::string_view DataPart::mapped(uint32_t position) {
  if (position == 0) return {};
  uint64_t offset = uint64_t{position - 1} * static_cast<uint64_t>(record_length_);
  uint64_t end = offset + static_cast<uint64_t>(record_length_);
  if (end > known_size_) {
    // The data part has grown since it was mapped (or was never mapped).
    uint64_t size = stamp().size;
    if (end > size) return {};
    if (size <= map_size_)
      known_size_ = size;
    else
      remap(size);
  }
  return std::string_view(map_ + offset, static_cast<size_t>(record_length_));
}

bool DataPart::read(uint32_t position, std::string& out) const {
  out.resize(static_cast<size_t>(record_length_));
  if (position == 0) return false;
  uint64_t offset = uint64_t{position - 1} * static_cast<uint64_t>(record_length_);
  return read_block(offset, out.data(), out.size()) == out.size();
}

size_t DataPart::read_block(uint64_t offset, char* out, size_t count) const {
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_errno(rm_error_io, "cannot read the data part " + path_);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void DataPart::write(uint32_t position, std::string_view bytes) {
  // The text of a failure is made only when there is one.
  if (!read_only_ && write_all(uint64_t{position - 1} * static_cast<uint64_t>(record_length_), bytes)) return;
  const int e = errno;
  const std::string what = "cannot write record " + std::to_string(position);
  refuse_if_read_only(what);
  errno = e;
  fail_errno(rm_error_io, what + " of the data part " + path_);
}

void DataPart::refuse_if_read_only(std::string_view what) const {
  if (read_only_)
    throw Failure(rm_error_io, std::string(what) + " of the data part " + path_ +
                                   ": this station may only read it (the file or its directory is read-only)");
}

void DataPart::write_at(uint64_t offset, std::string_view bytes, std::string_view what) {
  refuse_if_read_only(what);
  if (!write_all(offset, bytes)) fail_errno(rm_error_io, std::string(what) + " of the data part " + path_);
}

bool DataPart::write_all(uint64_t offset, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = io::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      // An append cut short (a full disk) must not leave a partial record
      // behind: the data part goes back to its whole records. No reader can
      // have used the partial one, since a read takes whole records only.
      struct stat st {};
      if (::fstat(fd_, &st) == 0 && static_cast<uint64_t>(st.st_size) > offset &&
          static_cast<uint64_t>(st.st_size) < offset + bytes.size())
        (void)io::ftruncate(fd_, static_cast<off_t>(offset));
      errno = e;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void DataPart::set_mtime(int64_t sec, int64_t nsec) {
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(sec);
  times[1].tv_nsec = static_cast<long>(nsec);
  refuse_if_read_only("cannot set the time");
  if (io::futimens(fd_, times) != 0) fail_errno(rm_error_io, "cannot set the time of the data part " + path_);
}

void DataPart::sync() {
  // The records and the size; a lost mtime only means the index is rebuilt.
  if (io::fdatasync(fd_) != 0) fail_errno(rm_error_io, "cannot flush the data part " + path_ + " to disk");
}

void DataPart::truncate_empty() {
  refuse_if_read_only("cannot empty");
  remap(0);
  if (io::ftruncate(fd_, 0) != 0) fail_errno(rm_error_io, "cannot empty the data part " + path_);
}

void DataPart::truncate_to(uint64_t size) {
  refuse_if_read_only("cannot cut");
  remap(0);
  if (io::ftruncate(fd_, static_cast<off_t>(size)) != 0) fail_errno(rm_error_io, "cannot cut the data part " + path_);
}

void DataPart::lock() {
  struct flock fl {};
  fl.l_type = read_only_ ? F_RDLCK : F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  while (io::lock(fd_, &fl) != 0) {
    if (errno == EINTR) continue;
    fail_errno(rm_error_lock, "cannot lock the data part " + path_ + " for writing");
  }
}

void DataPart::unlock() {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  ::fcntl(fd_, F_OFD_SETLK, &fl);
}

timespec DataPart::write_mtime() {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  if (now.tv_nsec > 0) {
    --now.tv_nsec;
  } else {
    --now.tv_sec;
    now.tv_nsec = 999999999;
  }
  return now;
}

}  // namespace orbix::platform::rm
