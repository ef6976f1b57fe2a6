// A data part rewritten and replaced whole (platform/records/data_part_swap.h).
#include "platform/records/data_part_swap.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/plain_file.h"
#include "platform/records/internal/rm_io.h"

namespace orbix::platform {
namespace {

// Reads fixed-length records from a data file through a read-ahead window, gathers new ones for a
// second file in a write-behind buffer, and moves that file onto the old name with a rename.
// open() comes first and fixes size_, from which the record count and the tail length follow. Then
// come create_copy() or use_copy(), the read() and append() calls, and replace(), which ends in
// close(). Each of the two descriptors carries its own write lock until close(), and the helpers
// at the top turn errno into DataPartError.
constexpr size_t block_bytes = size_t{1} << 20;  // read ahead and write behind

using Call = DataPartError::Call;

// `what` names the call and the file for the operator; `call` and `path`
// name them for the caller.
[[noreturn]] void fail(DataPartError::Kind kind, Call call, const std::string& path, const std::string& what) {
  // errno is read here, so a caller must let nothing change it between the failed call and this
  // one, or must set it again first.
  throw DataPartError(kind, call, path, what + ": " + std::strerror(errno));
}

// The writer lock of a data part, as the record manager takes it: an
// open-file-description lock over the whole file, waiting.
void lock_whole(int fd, const std::string& path) {
  // Zeroed fields matter: l_len 0 stretches the lock to the end of the file however far it grows,
  // and l_pid must be 0 for this kind of lock.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  while (::fcntl(fd, F_OFD_SETLKW, &fl) != 0) {
    if (errno == EINTR) continue;
    fail(DataPartError::Kind::io, Call::lock, path, "cannot lock " + path + " for writing");
  }
}

void write_all(int fd, const char* data, size_t size, const std::string& path) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(DataPartError::Kind::io, Call::write, path, "cannot write " + path);
    }
    // A write may take fewer bytes than asked, so the loop goes on with the rest.
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// "/data/A.DAT" gives "/data", "/A.DAT" gives "/", and a bare "A.DAT" gives ".", so the result can
// always be opened as a directory.
std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void sync_directory(const std::string& path) {
  const std::string dir = directory_of(path);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(DataPartError::Kind::io, Call::open, dir, "cannot open the directory " + dir);
  // EINVAL is let through because some file systems cannot sync a directory at all; any other
  // error counts as a failure.
  if (rm::io::fsync(fd) != 0 && errno != EINVAL) {
    // close() may overwrite errno, which fail() still needs for its text.
    int e = errno;
    ::close(fd);
    errno = e;
    fail(DataPartError::Kind::io, Call::sync, dir, "cannot flush the directory " + dir + " to disk");
  }
  ::close(fd);
}

}  // namespace

std::unique_ptr<DataPartRewrite> DataPartRewrite::open(const std::string& data_path, int record_length) {
  // record_count() and tail_length() divide by this length, so zero must not get past here.
  if (record_length < 1) throw std::invalid_argument("data part rewrite: record length below 1");
  const PlainFile file = open_plain_file(data_path, O_RDWR);
  if (file.refused() || file.error == ELOOP)
    throw DataPartError(DataPartError::Kind::io, Call::open, data_path, data_path + " " + file.why());
  if (!file.ok()) {
    errno = file.error;
    if (errno == ENOENT) return nullptr;
    fail(DataPartError::Kind::io, Call::open, data_path, "cannot open " + data_path);
  }
  const int fd = file.fd;
  // The constructor is private, which rules out std::make_unique. Once fd_ is set, the destructor
  // closes the descriptor on every throw below.
  std::unique_ptr<DataPartRewrite> r(new DataPartRewrite());
  r->path_ = data_path;
  r->record_length_ = static_cast<uint64_t>(record_length);
  r->fd_ = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(DataPartError::Kind::io, Call::state, data_path, "cannot read the state of " + data_path);
  if (!S_ISREG(st.st_mode)) throw DataPartError(DataPartError::Kind::io, Call::open, data_path, data_path + " is not a plain file");
  lock_whole(fd, data_path);
  // Replaced whole while this process waited for the lock (another run of
  // the check finished first): the file under the name now is the one to read.
  struct stat now {};
  // An inode number is unique only within one file system, so the device is compared too. On a
  // mismatch the nested open() starts over with the new file, and this object drops its descriptor
  // and lock on return.
  if (::stat(data_path.c_str(), &now) == 0 && (now.st_ino != st.st_ino || now.st_dev != st.st_dev))
    return open(data_path, record_length);
  // The size counts once the lock is held: no write of another process can
  // add a record after it.
  if (::fstat(fd, &st) != 0) fail(DataPartError::Kind::io, Call::state, data_path, "cannot read the state of " + data_path);
  r->size_ = static_cast<uint64_t>(st.st_size);
  // Text that is not a number gives 0, which never matches, as step() counts from 1.
  if (const char* at = std::getenv("ORBIX_REPLACE_KILL_AT")) r->kill_at_ = std::atoi(at);
  return r;
}

DataPartRewrite::~DataPartRewrite() { close(); }

// May run twice, first from replace() and then from the destructor: the descriptors set to -1 and
// the emptied buffer make the second run do nothing. Write errors are swallowed since nothing may
// leave a noexcept function.
void DataPartRewrite::close() noexcept {
  // A copy given up keeps the records appended so far (an aborted run).
  if (copy_fd_ >= 0 && !out_.empty()) {
    try {
      flush_copy();
    } catch (const DataPartError&) {
    }
  }
  // Closing a descriptor releases its open-file-description lock.
  if (copy_fd_ >= 0) ::close(copy_fd_);
  if (fd_ >= 0) ::close(fd_);
  copy_fd_ = fd_ = -1;
  out_.clear();
}

std::string_view DataPartRewrite::read(uint64_t n) {
  if (n < 1 || n > record_count()) throw std::out_of_range("record " + std::to_string(n) + " of " + path_ + " is not there");
  // The window holds in_count_ whole records from in_first_ on. With in_count_ at 0, as at the
  // start or after a failed read, no n lies inside it and the file is read.
  if (n < in_first_ || n >= in_first_ + in_count_) {
    // At least one record, at most a block, and never past the last whole one. With 588-byte
    // records a block holds 1048576 / 588 = 1783 of them; reading record 9 of 10 fetches just 2.
    uint64_t want = std::min<uint64_t>(std::max<uint64_t>(1, block_bytes / record_length_), record_count() - n + 1);
    in_.resize(static_cast<size_t>(want * record_length_));
    size_t done = 0;
    const uint64_t offset = (n - 1) * record_length_;
    while (done < in_.size()) {
      ssize_t got = ::pread(fd_, in_.data() + done, in_.size() - done, static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        // The buffer is already partly overwritten, so the old window must not serve another call.
        in_count_ = 0;
        fail(DataPartError::Kind::io, Call::read, path_, "cannot read " + path_);
      }
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    if (done < record_length_) {
      in_count_ = 0;
      throw DataPartError(DataPartError::Kind::io, Call::read, path_, path_ + " became shorter while it was read");
    }
    in_first_ = n;
    // Division drops a record cut off by an early end of file; a later read() of it tries the file
    // again.
    in_count_ = done / record_length_;
  }
  return std::string_view(in_.data() + (n - in_first_) * record_length_, static_cast<size_t>(record_length_));
}

void DataPartRewrite::create_copy(const std::string& copy_path) {
  if (copy_fd_ >= 0) throw std::logic_error("data part rewrite: the copy is already made");
  const PlainFile file = open_plain_file(copy_path, O_RDWR | O_CREAT);
  if (file.refused() || file.error == ELOOP)
    throw DataPartError(DataPartError::Kind::io, Call::create, copy_path, "cannot create " + copy_path + ": it " + file.why());
  copy_fd_ = file.fd;
  errno = file.error;
  if (copy_fd_ < 0) fail(DataPartError::Kind::io, Call::create, copy_path, "cannot create " + copy_path);
  copy_path_ = copy_path;
  lock_whole(copy_fd_, copy_path);
  // Emptied only once locked, so that no writer of an earlier file of that
  // name is cut short.
  if (::ftruncate(copy_fd_, 0) != 0) fail(DataPartError::Kind::io, Call::create, copy_path, "cannot empty " + copy_path);
  // append() flushes once a block is full, so the buffer holds less than a block before each
  // record, and one record more is the most it needs.
  out_.reserve(block_bytes + static_cast<size_t>(record_length_));
}

void DataPartRewrite::use_copy(const std::string& copy_path) {
  if (copy_fd_ >= 0) throw std::logic_error("data part rewrite: the copy is already made");
  // Without O_CREAT a missing copy is an error, and O_NOFOLLOW refuses a symbolic link as the last
  // part of the path.
  copy_fd_ = ::open(copy_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (copy_fd_ < 0) fail(DataPartError::Kind::io, Call::open, copy_path, "cannot open " + copy_path);
  copy_path_ = copy_path;
  lock_whole(copy_fd_, copy_path);
  struct stat st {};
  if (::fstat(copy_fd_, &st) != 0)
    fail(DataPartError::Kind::io, Call::state, copy_path, "cannot read the state of " + copy_path);
  // With 588-byte records, 1176 bytes pass as two records while 1180 leave 4 over and are refused.
  // An empty file passes.
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) % record_length_ != 0)
    throw DataPartError(DataPartError::Kind::io, Call::state, copy_path,
                        copy_path + " is not a data part of whole records");
  // copied() thus counts the records already there together with those appended later.
  copied_ = static_cast<uint64_t>(st.st_size) / record_length_;
  // Records appended go after those already there, never over them.
  if (::lseek(copy_fd_, 0, SEEK_END) < 0)
    fail(DataPartError::Kind::io, Call::state, copy_path, "cannot read the state of " + copy_path);
}

// The bytes go in as given and each call counts as one record, so the caller must pass exactly one
// record of the length given to open().
void DataPartRewrite::append(std::string_view record) {
  if (copy_fd_ < 0) throw std::logic_error("data part rewrite: no copy is made");
  out_.insert(out_.end(), record.begin(), record.end());
  ++copied_;
  if (out_.size() >= block_bytes) flush_copy();
}

void DataPartRewrite::flush_copy() {
  if (out_.empty()) return;
  write_all(copy_fd_, out_.data(), out_.size(), copy_path_);
  out_.clear();
}

void DataPartRewrite::step(const char* /*what*/) {
  ++steps_;
  // SIGKILL cannot be caught: no destructor runs, and records still in out_ are lost.
  if (kill_at_ == steps_) ::kill(::getpid(), SIGKILL);
}

ReplaceResult DataPartRewrite::replace(const std::string& tail_path, const std::string& index_path) {
  if (copy_fd_ < 0 || fd_ < 0) throw std::logic_error("data part rewrite: nothing to replace");
  // Closes both files on every way out, by return or by throw, so the object cannot read or append
  // afterwards.
  struct Release {
    DataPartRewrite& r;
    ~Release() { r.close(); }
  } release{*this};
  ReplaceResult result;

  step("write the copy");
  // Must come before the sync, which covers only bytes already handed to the system.
  flush_copy();
  step("fsync the copy");
  if (rm::io::fsync(copy_fd_) != 0)
    fail(DataPartError::Kind::io, Call::sync, copy_path_, "cannot flush " + copy_path_ + " to disk");

  step("fstat the old file");
  struct stat old_st {}, copy_st {};
  if (::fstat(fd_, &old_st) != 0 || ::fstat(copy_fd_, &copy_st) != 0)
    fail(DataPartError::Kind::io, Call::state, path_, "cannot read the state of " + path_);
  step("fchmod the copy");
  // The mask removes the file type bits: a mode of 0100640 becomes 0640.
  if (::fchmod(copy_fd_, old_st.st_mode & 07777) != 0)
    fail(DataPartError::Kind::marking, Call::permissions, copy_path_, "cannot give " + copy_path_ + " the permissions of " + path_);
  step("fchown the copy");
  // The owner is left alone by the -1, and no call is made when the groups already agree, so that
  // case cannot fail for want of rights.
  if (copy_st.st_gid != old_st.st_gid && ::fchown(copy_fd_, static_cast<uid_t>(-1), old_st.st_gid) != 0)
    fail(DataPartError::Kind::marking, Call::permissions, copy_path_, "cannot give " + copy_path_ + " the group of " + path_);

  if (tail_length() > 0) {
    std::string tail(static_cast<size_t>(tail_length()), '\0');
    // The tail starts where the whole records end: 1500 bytes of 588-byte records are 2 records,
    // and the last 324 bytes begin at offset 1176.
    const uint64_t offset = record_count() * record_length_;
    size_t done = 0;
    while (done < tail.size()) {
      ssize_t got = ::pread(fd_, tail.data() + done, tail.size() - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) fail(DataPartError::Kind::io, Call::read, path_, "cannot read the partial record at the end of " + path_);
      done += static_cast<size_t>(got);
    }
    step("open the tail file");
    // O_APPEND keeps tails saved by earlier runs. The mode, the old file's without its execute
    // bits, counts only when the file is created.
    const PlainFile tail_file = open_plain_file(tail_path, O_WRONLY | O_APPEND | O_CREAT, old_st.st_mode & 0666);
    if (tail_file.refused() || tail_file.error == ELOOP)
      throw DataPartError(DataPartError::Kind::io, Call::create, tail_path, "cannot open " + tail_path + ": it " + tail_file.why());
    int tail_fd = tail_file.fd;
    errno = tail_file.error;
    if (tail_fd < 0) fail(DataPartError::Kind::io, Call::create, tail_path, "cannot open " + tail_path);
    try {
      step("write the tail file");
      write_all(tail_fd, tail.data(), tail.size(), tail_path);
      step("fsync the tail file");
      if (rm::io::fsync(tail_fd) != 0)
        fail(DataPartError::Kind::io, Call::sync, tail_path, "cannot flush " + tail_path + " to disk");
    } catch (...) {
      ::close(tail_fd);
      throw;
    }
    step("close the tail file");
    ::close(tail_fd);
    step("fsync the directory");
    // The tail's name has to be on disk before the rename, which takes away the only other place
    // holding those bytes.
    sync_directory(tail_path);
    result.tail_bytes = tail.size();
  }

  step("rename the copy");
  // Both paths must be on the same file system, or rename fails. Afterwards fd_ still refers to
  // the old file, now without this name, and copy_fd_ holds the lock of the file that path_ names.
  if (rm::io::rename(copy_path_.c_str(), path_.c_str()) != 0)
    fail(DataPartError::Kind::io, Call::rename, copy_path_, "cannot rename " + copy_path_ + " to " + path_);
  step("fsync the directory");
  // A throw here comes after the switch: path_ already names the new file.
  sync_directory(path_);
  // The old index describes the old file; until the locks go, nobody can
  // open the new file and meet it.
  step("unlink the index part");
  ::unlink(index_path.c_str());
  step("unlink the index part's lock file");
  ::unlink((index_path + "-lock").c_str());
  return result;
}

}  // namespace orbix::platform
