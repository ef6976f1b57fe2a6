// Index entries of one key put in order within bounded memory, for the two
// writers that make a whole key at once: the rebuild of an index part and
// the load of a work file (platform/records/internal/rm_file.h). At a
// million records a key's entries are tens of megabytes; they are gathered
// in a buffer of at most their share of sort_memory() bytes, and each time
// it is full it is sorted and written out as a run to an unnamed file of the
// temporary directory ($TMPDIR, else /tmp), which vanishes with its
// descriptor, so a killed process leaves none behind. Taking the entries
// merges the runs (or serves the buffer itself when nothing was written out).
//
// Entries compare as unsigned bytes, whole: an entry ends in the record's
// position, so duplicates of a key come out in the order of their records.
// The sort itself looks only at the bytes that differ between entries: a
// column every entry so far holds alike (the client of a work file that
// holds one client, the blanks of a short code) cannot decide an order, and
// is left out of the quick first part of each comparison.
//
// The buffer is mapped at its bound with the first entry, but the pages of
// an anonymous mapping become memory only as entries fill them: a small
// sort holds little, and the buffer is never copied to grow (a copy would
// hold both at once).
//
// The writes of a run go through the file-system seam
// (platform/records/internal/rm_io.h), so that tests can fail or kill them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orbix::platform::rm {

// The bytes the sorts of one rebuild or load may hold in memory together:
// 16 MiB, or the number of bytes in the environment variable
// ORBIX_SORT_MEMORY (at least 4 KiB; tests make it small to have runs
// written out).
size_t sort_memory();

// An entry of a sort's buffer: the first eight bytes of it that differ
// between entries as one number, and its place in the buffer.
struct __attribute__((packed)) EntrySortItem {
  uint64_t prefix;
  uint32_t at;
};

class EntrySort {
 public:
  // Entries of `width` bytes, at most about `memory` bytes of them in memory.
  EntrySort(size_t width, size_t memory);
  ~EntrySort();
  EntrySort(const EntrySort&) = delete;
  EntrySort& operator=(const EntrySort&) = delete;

  size_t width() const { return width_; }
  // Adds one entry (width() bytes). Throws Failure 302 when a run cannot
  // be written.
  void add(const char* entry);
  // Ends the adding; the entries are then taken in order with next().
  void finish();
  // The next entry in order, valid until the next call; nullptr after the
  // last. Throws Failure 302 when a run cannot be read back.
  const char* next();
  // Starts the taking over again from the first entry (after finish()).
  void rewind();

  uint64_t count() const { return count_; }
  // The runs written out (0: every entry stayed in memory).
  size_t runs() const { return runs_.size(); }

 private:
  struct Run;
  using Item = EntrySortItem;
  void sort_buffer();
  void write_run();
  const char* entry_at(size_t i) const { return buffer_ + i * width_; }
  void map_buffer();
  void unmap_buffer();

  size_t width_;
  size_t capacity_;         // entries the buffer holds
  char* buffer_ = nullptr;  // mapped for capacity_ entries, filled up to filled_
  size_t filled_ = 0;       // entries in the buffer
  std::unique_ptr<Item[]> order_;  // the buffer's entries in order, once sorted
  size_t served_ = 0;       // entries of the buffer taken (no runs)
  std::string first_;       // the first entry added
  std::string differs_;     // per byte of an entry: not 0 where some entry differs from the first
  uint64_t count_ = 0;
  bool finished_ = false;
  std::vector<std::unique_ptr<Run>> runs_;
  std::vector<size_t> heap_;  // runs by their current entry, smallest first
  bool merging_ = false;
};

}  // namespace orbix::platform::rm
