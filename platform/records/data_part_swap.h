// A data part rewritten beside the record manager and put in the place of the
// old one whole: how SPOTAUDT cleans the spot file. The old data part is read
// directly and the new one written directly, both under the data part's
// writer lock (the lock every write of the record manager takes,
// platform/records/internal/rm_data.h), held from the open until the replacement is over, so
// that no other station writes to the old file in between and has its write
// lost. The record manager of another process notices afterwards that the
// path names another file (its inode) and opens the new one before it reads
// or writes again (platform/records/record_manager.h).
//
// The replacement (replace()), one file-system call per step. A process
// killed before any step leaves either the old data part or the new one under
// the old name, each whole, never both halves and never none:
//
//   step  call                                   why
//   ----  -------------------------------------  --------------------------------------
//     1   write the copy's last buffered bytes
//     2   fsync(copy)                            the new bytes are on disk before the
//                                                name moves to them
//     3   fstat(old)                             the old file's permission bits and group
//     4   fchmod(copy, old bits)                 the new file keeps them (on every run);
//     5   fchown(copy, -1, old group)            a failure is DataPartError::marking,
//                                                and the old file stays in place
//         only when the old file ends in a partial record (its bytes would
//         vanish with it): the tail file, appended to when there is one
//     6   open(tail, append | create)
//     7   write(tail, the partial record)
//     8   fsync(tail)
//     9   close(tail)
//    10   fsync(directory)                       the tail file's name is on disk
//    11   rename(copy, old)                      the one atomic switch
//    12   fsync(directory)                       the switch is on disk
//    13   unlink(index part)                     the old index describes the old file;
//    14   unlink(index part's lock file)         errors ignored (the next open rebuilds)
//
// A kill between steps 6 and 11 leaves the old file in place and its tail in
// the tail file as well; the next run then appends the tail once more: the
// tail file may hold a tail twice, never less than every tail.
//
// Test seams: the environment variable ORBIX_REPLACE_KILL_AT=N makes the
// process kill itself (SIGKILL) right before step N of its replacement; the
// syncs and the rename go through the record manager's file-system seam
// (platform/records/internal/rm_io.h), which can fail or kill at any of them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orbix::platform {

class DataPartError : public std::runtime_error {
 public:
  enum class Kind {
    io,       // a read, write, sync or rename failed (the text names file and call)
    marking,  // the new file cannot take the old one's permission bits or group
  };
  // The call that failed, for a caller that names it apart from the text.
  enum class Call { unknown, open, create, read, write, sync, lock, state, permissions, rename };
  DataPartError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  DataPartError(Kind kind, Call call, std::string path, const std::string& what)
      : std::runtime_error(what), kind_(kind), call_(call), path_(std::move(path)) {}
  Kind kind() const { return kind_; }
  Call call() const { return call_; }
  // The file (or directory) the failed call was on; "" when not known.
  const std::string& path() const { return path_; }

 private:
  Kind kind_;
  Call call_ = Call::unknown;
  std::string path_;
};

// What replace() did besides the switch.
struct ReplaceResult {
  uint64_t tail_bytes = 0;  // bytes of a partial last record kept in the tail file
};

class DataPartRewrite {
 public:
  // Opens the data part at `data_path` for direct reading and takes its
  // writer lock, waiting while another process writes. Returns nullptr when
  // there is no file of that name (nothing is made). Throws DataPartError.
  static std::unique_ptr<DataPartRewrite> open(const std::string& data_path, int record_length);
  ~DataPartRewrite();
  DataPartRewrite(const DataPartRewrite&) = delete;
  DataPartRewrite& operator=(const DataPartRewrite&) = delete;

  const std::string& path() const { return path_; }
  uint64_t size() const { return size_; }
  // Whole records in the data part, and the bytes of a partial one after them.
  uint64_t record_count() const { return size_ / record_length_; }
  uint64_t tail_length() const { return size_ % record_length_; }

  // Record n (1 to record_count()); the view is valid until the next read.
  // Throws std::out_of_range outside 1 to record_count(), DataPartError on a
  // failed read.
  std::string_view read(uint64_t n);

  // Makes the new data part at `copy_path` (a file of that name is emptied),
  // empty, under its own writer lock. Throws DataPartError.
  void create_copy(const std::string& copy_path);
  // Takes the file at `copy_path`, written whole already (an import's new
  // records, made and checked beside), as the copy, under its own writer
  // lock; it must be whole records, and records appended go after them.
  // Throws DataPartError.
  void use_copy(const std::string& copy_path);
  // Appends one record to the copy. Throws DataPartError.
  void append(std::string_view record);
  uint64_t copied() const { return copied_; }

  // The replacement of the table at the top: the copy becomes the data part
  // at path(); the tail (if any) goes to `tail_path`; `index_path` and its
  // lock file are deleted. Both locks are released at the end (also when it
  // throws). Throws DataPartError.
  ReplaceResult replace(const std::string& tail_path, const std::string& index_path);

  // Gives up both files and their locks; the copy keeps what was appended.
  void close() noexcept;

 private:
  DataPartRewrite() = default;
  void flush_copy();
  void step(const char* what);

  std::string path_;
  uint64_t record_length_ = 1;
  int fd_ = -1;
  uint64_t size_ = 0;
  std::vector<char> in_;  // records read ahead
  uint64_t in_first_ = 0, in_count_ = 0;

  std::string copy_path_;
  int copy_fd_ = -1;
  std::vector<char> out_;  // records not yet written to the copy
  uint64_t copied_ = 0;

  int steps_ = 0;
  int kill_at_ = 0;
};

}  // namespace orbix::platform
