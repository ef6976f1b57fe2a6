// Index entries sorted within bounded memory (platform/records/internal/entry_sort.h).
#include "platform/records/internal/entry_sort.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/records/internal/rm_io.h"
#include "platform/records/rm_failure.h"

namespace orbix::platform::rm {
namespace {

std::string temp_directory() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

// An unnamed file of the temporary directory, gone with its descriptor (or,
// where the file system cannot make one, a named one unlinked at once).
int unnamed_temp_file() {
  const std::string dir = temp_directory();
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = dir + "/orbix-sort-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) fail_errno(rm_error_io, "cannot make a temporary file in " + dir + " for sorting index entries");
  ::unlink(name.c_str());
  return fd;
}

// Bytes [from, width) of two entries compared as unsigned bytes, eight at a
// time as big-endian numbers (the last eight overlap the ones before: those
// are equal by then). `from` + 8 <= `width`.
inline bool less_from(const char* a, const char* b, size_t from, size_t width) {
  auto word = [](const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
  };
  size_t i = from;
  for (; i + 8 < width; i += 8) {
    const uint64_t x = word(a + i), y = word(b + i);
    if (x != y) return x < y;
  }
  return word(a + width - 8) < word(b + width - 8);
}

constexpr size_t run_write_bytes = size_t{256} << 10;

// Puts the items of a sort's buffer in order by the bytes that differ
// between entries (`columns`), in place: eight of them at a time are an
// item's prefix, ordered one byte a level, each bucket of one byte value in
// turn; a bucket that ties on all eight takes the next eight as its prefix.
// A sort of the entries of a work file or a key so costs a few passes over
// the items instead of some twenty comparisons each. Buckets of a few items
// are left to `finish`, which orders them by the whole entry (the prefix
// first: the columns before it are alike within a bucket).
template <class Finish>
struct RadixSort {
  const char* base;
  size_t width;
  const std::vector<size_t>& columns;
  Finish& finish;

  // `depth`: the levels of buckets above this one. Past max_depth a bucket
  // is left to `finish`, so that the stack stays small whatever the keys.
  void sort(EntrySortItem* items, size_t n, int byte, size_t group, int depth) {
    constexpr size_t small = 48;
    constexpr int max_depth = 24;
    if (n < 2) return;
    size_t count[256];
    int shift;
    auto digit = [&shift](const EntrySortItem& item) { return static_cast<size_t>((item.prefix >> shift) & 0xff); };
    for (;;) {  // past the bytes every item holds alike
      if (byte >= 8) {
        group += 8;
        if (group >= columns.size()) return;  // alike in every byte: the same entry
        for (size_t i = 0; i < n; ++i) items[i].prefix = prefix_of(items[i].at, group);
        byte = 0;
      }
      if (n <= small || depth >= max_depth) {
        finish(items, n);
        return;
      }
      shift = 8 * (7 - byte);
      std::fill(std::begin(count), std::end(count), size_t{0});
      for (size_t i = 0; i < n; ++i) ++count[digit(items[i])];
      if (count[digit(items[0])] != n) break;
      ++byte;
    }
    size_t start[256], next[256];
    size_t at = 0;
    for (size_t d = 0; d < 256; ++d) {
      start[d] = next[d] = at;
      at += count[d];
    }
    // Each item goes to the next free place of its bucket, taking the one it
    // finds there along (the cycles of the permutation, no second array).
    for (size_t d = 0; d < 256; ++d) {
      const size_t end = start[d] + count[d];
      while (next[d] < end) {
        EntrySortItem moving = items[next[d]];
        size_t to = digit(moving);
        while (to != d) {
          std::swap(moving, items[next[to]++]);
          to = digit(moving);
        }
        items[next[d]++] = moving;
      }
    }
    for (size_t d = 0; d < 256; ++d)
      if (count[d] > 1) sort(items + start[d], count[d], byte + 1, group, depth + 1);
  }

  // The bytes of entry `at` at columns[group..group + 8) as a number (the
  // last group padded with zero bytes).
  uint64_t prefix_of(uint32_t at, size_t group) const {
    const unsigned char* e = reinterpret_cast<const unsigned char*>(base + size_t{at} * width);
    const size_t end = std::min(columns.size(), group + 8);
    uint64_t v = 0;
    for (size_t c = group; c < end; ++c) v = (v << 8) | e[columns[c]];
    return v << (8 * (group + 8 - end));
  }
};

}  // namespace

size_t sort_memory() {
  if (const char* v = std::getenv("ORBIX_SORT_MEMORY")) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    if (end != v && *end == '\0') return std::max<size_t>(size_t{4} << 10, static_cast<size_t>(n));
  }
  return size_t{16} << 20;
}

// A run written out: its entries read back a block at a time.
struct EntrySort::Run {
  int fd = -1;
  uint64_t entries = 0;
  uint64_t taken = 0;  // entries read into `block` so far
  std::vector<char> block;
  size_t in_block = 0, at = 0;  // entries in `block`, the current one
  ~Run() {
    if (fd >= 0) ::close(fd);
  }
  const char* current(size_t width) const { return block.data() + at * width; }
  // Moves to the next entry; false at the end of the run.
  bool advance(size_t width) {
    if (++at < in_block) return true;
    return refill(width);
  }
  bool refill(size_t width) {
    at = 0;
    in_block = static_cast<size_t>(std::min<uint64_t>(entries - taken, block.size() / width));
    if (in_block == 0) return false;
    const size_t bytes = in_block * width;
    size_t got = 0;
    while (got < bytes) {
      const ssize_t r = ::pread(fd, block.data() + got, bytes - got, static_cast<off_t>(taken * width + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) fail_errno(rm_error_io, "cannot read back sorted index entries from a temporary file");
      got += static_cast<size_t>(r);
    }
    taken += in_block;
    return true;
  }
};

EntrySort::EntrySort(size_t width, size_t memory) : width_(width) {
  // Each entry in memory costs its bytes and, once the buffer is sorted,
  // its sort item, which is also its place in the order.
  capacity_ = std::max<size_t>(64, memory / (width + sizeof(Item)));
  capacity_ = std::min<size_t>(capacity_, UINT32_MAX);
}

EntrySort::~EntrySort() { unmap_buffer(); }

void EntrySort::map_buffer() {
  void* p = ::mmap(nullptr, capacity_ * width_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
  if (p == MAP_FAILED) fail_errno(rm_error_io, "cannot map " + std::to_string(capacity_ * width_) +
                                                   " bytes of memory for sorting index entries");
  buffer_ = static_cast<char*>(p);
}

void EntrySort::unmap_buffer() {
  if (buffer_) ::munmap(buffer_, capacity_ * width_);
  buffer_ = nullptr;
}

void EntrySort::add(const char* entry) {
  if (count_ == 0) {
    first_.assign(entry, width_);
    differs_.assign(width_, '\0');
  }
  if (!buffer_) map_buffer();
  if (filled_ == capacity_) write_run();
  std::memcpy(buffer_ + filled_ * width_, entry, width_);
  for (size_t b = 0; b < width_; ++b) differs_[b] = static_cast<char>(differs_[b] | (entry[b] ^ first_[b]));
  ++filled_;
  ++count_;
}

void EntrySort::sort_buffer() {
  // Sorted by the first eight bytes that differ between entries, as a
  // number, the rest compared only where those are equal; the bytes every
  // entry holds alike are skipped. An order already right (a data part in
  // key order) is left as it is.
  size_t columns[8];
  size_t taken = 0;
  for (size_t b = 0; b < width_ && taken < 8; ++b) {
    if (differs_[b] != 0) columns[taken++] = b;
  }
  // Past the eighth such byte the rest of the entry decides a tie; with
  // fewer, the prefix holds every byte that differs.
  const size_t rest = taken == 8 ? columns[7] + 1 : width_;
  order_.reset(new Item[filled_]);
  Item* items = order_.get();
  for (size_t i = 0; i < filled_; ++i) {
    const unsigned char* e = reinterpret_cast<const unsigned char*>(entry_at(i));
    uint64_t v = 0;
    for (size_t c = 0; c < taken; ++c) v = (v << 8) | e[columns[c]];
    if (taken > 0) v <<= 8 * (8 - taken);
    items[i] = Item{v, static_cast<uint32_t>(i)};
  }
  const char* base = buffer_;
  const size_t w = width_;
  const bool words = rest + 8 <= w;
  auto less = [base, w, rest, words](const Item& a, const Item& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (rest >= w) return false;
    const char* x = base + size_t{a.at} * w;
    const char* y = base + size_t{b.at} * w;
    if (words) return less_from(x, y, rest, w);
    return std::memcmp(x + rest, y + rest, w - rest) < 0;
  };
  if (std::is_sorted(items, items + filled_, less)) return;
  auto finish = [&less](Item* bucket, size_t n) { std::sort(bucket, bucket + n, less); };
  std::vector<size_t> all;
  for (size_t b = 0; b < width_; ++b)
    if (differs_[b] != 0) all.push_back(b);
  RadixSort<decltype(finish)>{base, w, all, finish}.sort(items, filled_, 0, 0, 0);
}

void EntrySort::write_run() {
  sort_buffer();
  auto run = std::make_unique<Run>();
  run->fd = unnamed_temp_file();
  std::vector<char> out;
  out.reserve(run_write_bytes);
  uint64_t offset = 0;
  auto flush = [&] {
    for (size_t done = 0; done < out.size();) {
      const ssize_t w = io::pwrite(run->fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) fail_errno(rm_error_io, "cannot write sorted index entries to a temporary file in " + temp_directory());
      done += static_cast<size_t>(w);
    }
    offset += out.size();
    out.clear();
  };
  for (size_t i = 0; i < filled_; ++i) {
    if (out.size() + width_ > run_write_bytes) flush();
    const char* e = entry_at(order_[i].at);
    out.insert(out.end(), e, e + width_);
  }
  flush();
  run->entries = filled_;
  runs_.push_back(std::move(run));
  filled_ = 0;
  order_.reset();
}

void EntrySort::finish() {
  if (finished_) return;
  finished_ = true;
  if (runs_.empty()) {
    sort_buffer();
    return;
  }
  if (filled_ > 0) write_run();
  unmap_buffer();
  // Each run reads back a block of its share of the memory.
  const size_t share = std::max<size_t>(width_ * 64, capacity_ * width_ / runs_.size());
  const size_t block = std::min<size_t>(share, size_t{1} << 20) / width_ * width_;
  for (auto& run : runs_) {
    run->block.resize(block);
    if (run->refill(width_)) heap_.push_back(static_cast<size_t>(&run - runs_.data()));
  }
  auto later = [this](size_t a, size_t b) {
    return std::memcmp(runs_[a]->current(width_), runs_[b]->current(width_), width_) > 0;
  };
  std::make_heap(heap_.begin(), heap_.end(), later);
  merging_ = false;
}

void EntrySort::rewind() {
  finish();
  served_ = 0;
  if (runs_.empty()) return;
  heap_.clear();
  for (auto& run : runs_) {
    run->taken = 0;
    if (run->refill(width_)) heap_.push_back(static_cast<size_t>(&run - runs_.data()));
  }
  auto later = [this](size_t a, size_t b) {
    return std::memcmp(runs_[a]->current(width_), runs_[b]->current(width_), width_) > 0;
  };
  std::make_heap(heap_.begin(), heap_.end(), later);
  merging_ = false;
}

const char* EntrySort::next() {
  if (!finished_) finish();
  if (runs_.empty()) {
    if (served_ == filled_) return nullptr;
    return entry_at(order_[served_++].at);
  }
  auto later = [this](size_t a, size_t b) {
    return std::memcmp(runs_[a]->current(width_), runs_[b]->current(width_), width_) > 0;
  };
  // The entry handed out last stays in its run's block until this call:
  // only now is that run moved on.
  if (merging_ && !heap_.empty()) {
    std::pop_heap(heap_.begin(), heap_.end(), later);
    if (runs_[heap_.back()]->advance(width_))
      std::push_heap(heap_.begin(), heap_.end(), later);
    else
      heap_.pop_back();
  }
  merging_ = true;
  if (heap_.empty()) return nullptr;
  return runs_[heap_.front()]->current(width_);
}

}  // namespace orbix::platform::rm
