// The data part of a record-manager file (N.DAT): fixed-length records, record
// n at byte offset (n - 1) x record length, no header. This file owns the
// descriptor, the read-only memory map used by reads, positioned writes, the
// stamp that ties an index part to one state of the data part, and the lock
// that serialises writers of all processes.
//
// Stamp. The index part records (inode, size, mtime) of the data part it
// describes. Every write through the record manager sets the data part's mtime
// itself to a moment just before the write began (now - 1 ns on the coarse
// clock the file systems use), so the stamp is known before the bytes are
// written and any later change by another program, which gets the real time
// as its mtime, cannot carry the same stamp, however fine or coarse the file
// system's timestamps are.
//
// Lock. An open-file-description lock (F_OFD_SETLKW) over the whole data part:
// it belongs to the descriptor, not the process, so closing another descriptor
// of the file never drops it, and the kernel releases it when a holder dies.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace orbix::platform::rm {

struct Stamp {
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t mtime_sec = 0;
  int64_t mtime_nsec = 0;
  bool operator==(const Stamp&) const = default;
};

// The monotonic clock in milliseconds, as coarse as the kernel's tick: what
// the checks of a replaced part (replaced_lately) are timed by.
int64_t coarse_now_ms();

class DataPart {
 public:
  // Opens the data part at `path` (create: make it if missing, and empty it).
  // Where this process may not write it, it is opened to be read only: every
  // write then fails with a clear 302. Throws Failure: 301 when it does not
  // exist, 302 when it cannot be opened or is not a plain file (a link, FIFO,
  // device or directory, refused before it is opened: platform/plain_file.h).
  DataPart(std::string path, int record_length, bool create);
  ~DataPart();
  DataPart(const DataPart&) = delete;
  DataPart& operator=(const DataPart&) = delete;

  const std::string& path() const { return path_; }
  int record_length() const { return record_length_; }
  void set_record_length(int record_length) { record_length_ = record_length; }
  uint64_t inode() const { return inode_; }
  uint64_t device() const { return device_; }
  bool read_only() const { return read_only_; }

  Stamp stamp() const;  // from fstat; throws Failure 302
  // Whether path() now names another file than the one open here: the data
  // part was replaced whole by a rename over it (SPOTAUDT,
  // platform/records/data_part_swap.h), and what is open is the old,
  // unlinked file.
  bool replaced() const;
  // stamp() and replaced() from the one fstat a write makes under the writer
  // lock: a rename over the data part takes a link of the file open here, so
  // the name is looked up only when that file has other than one link, or
  // another number of links than at the last look (a file with a second name
  // keeps a link after the rename).
  Stamp stamp_unless_replaced(bool& replaced) const;
  // replaced(), asked of the file system at most once every
  // replaced_check_interval (otherwise false): for reads, which may see the
  // old file for that long after a replacement, as a read made a moment
  // earlier would. Writes ask stamp_unless_replaced(), under the writer lock.
  // `now_ms`: the time of the read, coarse_now_ms().
  bool replaced_lately(int64_t now_ms) const;
  static constexpr long replaced_check_interval_ms = 50;
  // Number of whole records, and whether a partial record follows them.
  uint32_t record_count(const Stamp& s) const { return static_cast<uint32_t>(s.size / static_cast<uint64_t>(record_length_)); }
  bool has_partial_record(const Stamp& s) const { return s.size % static_cast<uint64_t>(record_length_) != 0; }

  // Record `position` (1-based) through the map, or an empty view when the
  // data part holds no whole record there. Valid until the next call.
  std::string_view mapped(uint32_t position);
  // The address of record `position` in the map when the data part is known
  // to hold it, else nullptr; never a system call (for prefetching).
  const char* mapped_if_known(uint32_t position) const {
    uint64_t end = uint64_t{position} * static_cast<uint64_t>(record_length_);
    return position && end <= known_size_ ? map_ + (end - static_cast<uint64_t>(record_length_)) : nullptr;
  }
  // This process made the data part `size` bytes long (its own write): the
  // map may serve records up to there without asking the file system.
  void grew_to(uint64_t size) {
    if (size > known_size_ && size <= map_size_) known_size_ = size;
  }
  // The data part was found `size` bytes long: a file that another program
  // made shorter is never read past its end through the map.
  void seen_size(uint64_t size) {
    if (size < known_size_) known_size_ = size;
  }

  // Record `position` read with pread into `out`; false when it is not whole.
  bool read(uint32_t position, std::string& out) const;
  // Reads `count` bytes at `offset` into `out` (fewer at the end); throws 302.
  size_t read_block(uint64_t offset, char* out, size_t count) const;
  void write(uint32_t position, std::string_view bytes);  // throws 302
  // Writes `bytes` at `offset`; `what` begins the message of the 302.
  void write_at(uint64_t offset, std::string_view bytes, std::string_view what);
  void set_mtime(int64_t sec, int64_t nsec);            // throws 302
  void sync();                                         // fsync; throws 302
  void truncate_empty();                               // throws 302
  void truncate_to(uint64_t size);                     // throws 302

  void lock();    // waits; throws Failure 307 (read-only: a shared lock, against writers)
  void unlock();

  // The mtime a write starting now gives the data part (see the stamp above).
  static timespec write_mtime();

 private:
  void remap(uint64_t size);
  void refuse_if_read_only(std::string_view what) const;  // Failure 302
  // Writes all of `bytes` at `offset`; false with errno set when a write
  // fails (an append cut short is cut off again first).
  bool write_all(uint64_t offset, std::string_view bytes);

  std::string path_;
  int record_length_;
  int fd_ = -1;
  uint64_t inode_ = 0;
  uint64_t device_ = 0;
  mutable int64_t next_replaced_check_ms_ = 0;  // monotonic clock
  mutable uint64_t links_seen_ = 1;             // st_nlink at the last look
  bool read_only_ = false;
  char* map_ = nullptr;
  size_t map_size_ = 0;     // the mapping, with room to grow beyond the file's end
  uint64_t known_size_ = 0;  // bytes of the data part known to exist (<= map_size_)
};

// Holds the data part's write lock for a scope.
class WriteLock {
 public:
  explicit WriteLock(DataPart& data) : data_(data) { data_.lock(); }
  ~WriteLock() { data_.unlock(); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  DataPart& data_;
};

}  // namespace orbix::platform::rm
