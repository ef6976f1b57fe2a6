// The check of an index part before LMDB is given it (platform/records/internal/rm_index.h).
//
// LMDB maps the file and follows the page numbers, offsets and sizes it finds
// there without bounds: a file cut short or garbled makes it read past the
// end of the map (SIGBUS), divide by a page size of zero (SIGFPE) or walk off
// its own arrays (SIGSEGV). So the file is read first as LMDB 0.9 lays it out
// on a 64-bit machine, and anything LMDB would trust unchecked is checked:
//
//   page header (16 bytes)   0  8  page number       8 2 pad   10 2 flags
//                           12  2  lower (end of the offsets)   14 2 upper
//                                  (an overflow page: 12 4 number of pages)
//   meta (pages 0 and 1)    16  4  magic 0xBEEFC0DE   20 4 version 1
//                           24  8  address   32 8 map size
//                           40 48  free database   88 48 main database
//                          136  8  last page used   144 8 transaction id
//   database (48 bytes)      0  4  pad (the free one: page size)
//                            4  2  flags   6 2 depth   40 8 root (~0 = empty)
//   node                     0  4  data size (a branch: child page, with 4 2)
//                            4  2  flags (1 big data, 2 sub-database, 4 dups)
//                            6  2  key size, then the key, then the data
//
// Both meta pages must be whole and agree on the page size; the trees of the
// newer one (the main database with its sub-databases, then the free pages)
// are walked from their roots: every page inside the file, of the kind and
// depth expected, reached once, its offsets and nodes inside it, its keys in
// order; every page the free pages list inside the file, listed once and in
// no tree.
//
// The walk reads the whole file (some 35 ms for a million records), so an
// index part proved whole is not walked again while it stays the very file
// it was: its marker N.IDX-ok holds the boot id and the device, inode, size
// and change time (ctime) it had when the walk passed (or when a rebuild of
// this record manager made it). The kernel sets the change time at every
// change of the file, by whatever program, and it cannot be set back; a
// marker is written only once the clock has moved past that time, so that a
// later change cannot carry the same one; and a restart of the machine (the
// boot id) makes every marker void, since what reached the disk before a
// power cut may be a mix of pages. A file with a marker that does not match
// in every field is walked, and marked again when it passes.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "platform/plain_file.h"
#include "platform/records/internal/index_lag.h"
#include "platform/records/internal/rm_index.h"

namespace orbix::platform::rm {
namespace {

// What the marker of an index part holds, for the file as `st` shows it.
std::string checked_text(const struct stat& st) {
  return index_lag::boot_id() + " " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
         std::to_string(st.st_size) + " " + std::to_string(st.st_ctim.tv_sec) + " " +
         std::to_string(st.st_ctim.tv_nsec) + "\n";
}

// Whether the marker of the index part at `path` describes the file as `st`
// shows it.
bool unchanged_since_checked(const std::string& path, const struct stat& st) {
  if (index_lag::boot_id().empty()) return false;
  // Never waits on a FIFO planted there (IndexPart::open refuses one first).
  const int fd = ::open(checked_marker_path(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  char text[256];
  const ssize_t n = ::read(fd, text, sizeof text);
  ::close(fd);
  return n > 0 && std::string_view(text, static_cast<size_t>(n)) == checked_text(st);
}

}  // namespace

std::string checked_marker_path(const std::string& path) { return path + "-ok"; }

void note_checked(const std::string& path) {
  struct stat st {};
  if (index_lag::boot_id().empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  // Only once the clock the file system takes its times from has moved on:
  // a change within the same tick would carry the same change time.
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  if (now.tv_sec < st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec <= st.st_ctim.tv_nsec)) return;
  const std::string marker = checked_marker_path(path), temporary = marker + "." + std::to_string(::getpid());
  const PlainFile file = open_plain_file(temporary, O_WRONLY | O_CREAT | O_TRUNC);
  if (!file.ok()) return;
  const int fd = file.fd;
  const std::string text = checked_text(st);
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), marker.c_str()) != 0) ::unlink(temporary.c_str());
}

void note_made(const std::string& path) {
  // The file system's times follow the kernel's tick: a few milliseconds.
  constexpr int max_waits = 50;
  for (int wait = 0; wait < max_waits; ++wait) {
    struct stat st {};
    struct timespec now {};
    if (::lstat(path.c_str(), &st) != 0) return;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec)) break;
    const struct timespec a_millisecond {0, 1000000};
    ::nanosleep(&a_millisecond, nullptr);
  }
  note_checked(path);
}

namespace {

uint64_t le(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t{p[i]} << (8 * i);
  return v;
}

constexpr uint64_t no_page = ~uint64_t{0};
constexpr size_t header = 16, node_header = 8, db_bytes = 48, meta_bytes = 152;
constexpr unsigned p_branch = 0x01, p_leaf = 0x02, p_overflow = 0x04;
constexpr unsigned f_bigdata = 0x01, f_subdata = 0x02, f_dupdata = 0x04;

class Walk {
 public:
  Walk(std::string_view file, uint64_t psize, uint64_t last_page)
      : file_(file), psize_(psize), last_(last_page), seen_(last_page + 1, false) {}

  std::string why;

  // The free pages' tree (its records: a transaction id, then the list of
  // the page numbers that transaction freed, count first), after the other
  // trees: LMDB writes into a page it takes from there, so none may be a
  // page in use, outside the file, or listed twice.
  bool free_pages(const unsigned char* db) {
    free_tree_ = true;
    bool ok = tree(db, "the free pages", false);
    free_tree_ = false;
    if (!ok) return false;
    std::vector<bool> listed(last_ + 1, false);
    for (uint64_t pgno : free_list_) {
      if (pgno < 2 || pgno > last_) return bad("the free pages list page " + std::to_string(pgno) + ", outside the file");
      if (seen_[pgno]) return bad("the free pages list page " + std::to_string(pgno) + ", which is in use");
      if (listed[pgno]) return bad("the free pages list page " + std::to_string(pgno) + " twice");
      listed[pgno] = true;
    }
    return true;
  }

  // The tree of a database record (48 bytes at `db`).
  // `ordered`: its keys compare as bytes (not the free pages' integers, nor
  // a database of reversed or integer keys).
  bool tree(const unsigned char* db, const std::string& name, bool ordered) {
    uint64_t root = le(db + 40, 8), depth = le(db + 6, 2);
    if (root == no_page) return true;
    if (depth < 1 || depth > 30) return bad(name + " has a depth of " + std::to_string(depth));
    return page(root, depth, name, ordered && (le(db + 4, 2) & 0x0a) == 0);
  }

 private:
  bool bad(const std::string& text) {
    why = text;
    return false;
  }
  const unsigned char* at(uint64_t pgno) const {
    return reinterpret_cast<const unsigned char*>(file_.data()) + pgno * psize_;
  }
  bool take(uint64_t pgno, const std::string& name) {
    if (pgno < 2 || pgno > last_) return bad(name + " names page " + std::to_string(pgno) + ", outside the file");
    if (seen_[pgno]) return bad(name + " reaches page " + std::to_string(pgno) + " twice");
    seen_[pgno] = true;
    return true;
  }

  bool page(uint64_t pgno, uint64_t depth, const std::string& name, bool ordered) {
    if (!take(pgno, name)) return false;
    const unsigned char* p = at(pgno);
    const std::string where = name + ", page " + std::to_string(pgno);
    unsigned flags = static_cast<unsigned>(le(p + 10, 2)) & 0x3fff;
    if (le(p, 8) != pgno) return bad(where + " carries the number " + std::to_string(le(p, 8)));
    bool leaf = flags == p_leaf;
    if (flags != p_branch && !leaf) return bad(where + " is neither a branch nor a leaf");
    if (leaf != (depth == 1)) return bad(where + " is not at the depth of its tree");
    uint64_t lower = le(p + 12, 2), upper = le(p + 14, 2);
    if (lower < header || lower > upper || upper > psize_ || (lower - header) % 2 != 0)
      return bad(where + " has bad bounds");
    size_t keys = (lower - header) / 2;
    if (keys == 0) return bad(where + " is empty");
    std::string_view previous;
    bool have_previous = false;
    for (size_t i = 0; i < keys; ++i) {
      uint64_t offset = le(p + header + 2 * i, 2);
      if (offset < upper || offset + node_header > psize_) return bad(where + " has a node outside it");
      const unsigned char* node = p + offset;
      uint64_t ksize = le(node + 6, 2), nflags = le(node + 4, 2);
      if (offset + node_header + ksize > psize_) return bad(where + " has a key outside it");
      std::string_view key(reinterpret_cast<const char*>(node + node_header), ksize);
      if (ordered && (leaf || i > 0)) {  // a branch's first key is empty
        if (have_previous && !(previous < key)) return bad(where + " has keys out of order");
        previous = key;
        have_previous = true;
      }
      if (!leaf) {
        if (!page(le(node, 4) | (le(node + 4, 2) << 32), depth - 1, name, ordered)) return false;
        continue;
      }
      uint64_t dsize = le(node, 4);
      const unsigned char* data = node + node_header + ksize;
      if (nflags & ~uint64_t{f_bigdata | f_subdata} || (nflags & f_dupdata))
        return bad(where + " has a node of unknown kind");
      if (free_tree_) {
        if (ksize != 8 || (nflags & f_subdata)) return bad(where + " has a record that is no transaction id");
        if (have_previous && !(le(node + node_header, 8) > le(reinterpret_cast<const unsigned char*>(previous.data()), 8)))
          return bad(where + " has transaction ids out of order");
        previous = key;
        have_previous = true;
      }
      if (nflags & f_bigdata) {
        if (offset + node_header + ksize + 8 > psize_) return bad(where + " has a node outside it");
        if (!overflow(le(data, 8), dsize, where)) return false;
        if (free_tree_ && !free_list(at(le(data, 8)) + header, dsize, where)) return false;
        continue;
      }
      if (offset + node_header + ksize + dsize > psize_) return bad(where + " has data outside it");
      if (free_tree_ && !free_list(data, dsize, where)) return false;
      if (nflags & f_subdata) {
        if (dsize != db_bytes) return bad(where + " has a sub-database of " + std::to_string(dsize) + " bytes");
        if (!tree(data, name + " / " + std::string(key), true)) return false;
      }
    }
    return true;
  }

  bool free_list(const unsigned char* data, uint64_t dsize, const std::string& where) {
    if (dsize < 8 || dsize % 8 != 0 || le(data, 8) != dsize / 8 - 1) return bad(where + " has a bad list of free pages");
    for (uint64_t i = 1; i < dsize / 8; ++i) free_list_.push_back(le(data + 8 * i, 8));
    return true;
  }

  bool overflow(uint64_t pgno, uint64_t dsize, const std::string& where) {
    if (pgno < 2 || pgno > last_) return bad(where + " names overflow page " + std::to_string(pgno) + ", outside the file");
    const unsigned char* p = at(pgno);
    uint64_t pages = le(p + 12, 4);
    if (le(p, 8) != pgno || (le(p + 10, 2) & 0x3fff) != p_overflow || pages < 1 || pages > last_ - pgno + 1 ||
        dsize > pages * psize_ - header)
      return bad(where + " has a bad overflow page " + std::to_string(pgno));
    for (uint64_t i = 0; i < pages; ++i)
      if (!take(pgno + i, where)) return false;
    return true;
  }

  std::string_view file_;
  uint64_t psize_, last_;
  std::vector<bool> seen_;
  bool free_tree_ = false;
  std::vector<uint64_t> free_list_;
};

}  // namespace

bool plausible_index_file(const std::string& path, std::string& why) {
  // Never waits on a FIFO: IndexPart::open refuses anything but a plain file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT || errno == EACCES;  // made anew, or LMDB says why
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return true;  // LMDB says why
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size == 0) {
    ::close(fd);
    return true;  // LMDB writes its meta pages into an empty file
  }
  if (unchanged_since_checked(path, st)) {
    ::close(fd);
    return true;
  }
  auto bad = [&](const std::string& text) {
    why = text;
    ::close(fd);
    return false;
  };
  unsigned char meta[2][meta_bytes];
  uint64_t psize = 0;
  for (int m = 0; m < 2; ++m) {
    const std::string name = "meta page " + std::to_string(m) + " ";
    if (::pread(fd, meta[m], meta_bytes, static_cast<off_t>(m * psize)) != static_cast<ssize_t>(meta_bytes))
      return bad("it is " + std::to_string(size) + " bytes long, too short for its meta pages");
    const unsigned char* p = meta[m];
    if (le(p + 16, 4) != 0xBEEFC0DEu) return bad(name + "has no LMDB magic number");
    if (le(p + 20, 4) != 1) return bad(name + "is of LMDB data version " + std::to_string(le(p + 20, 4)));
    uint64_t this_psize = le(p + 40, 4);
    if (this_psize < 512 || this_psize > 65536 || (this_psize & (this_psize - 1)) != 0 || (m == 1 && this_psize != psize))
      return bad(name + "gives a page size of " + std::to_string(this_psize));
    psize = this_psize;
    uint64_t last_page = le(p + 136, 8);
    if (last_page < 1 || last_page >= size / psize)
      return bad(name + "names page " + std::to_string(last_page) + " as the last, beyond the file's " +
                 std::to_string(size / psize) + " pages");
  }
  // LMDB uses the meta page of the newer transaction.
  const unsigned char* current = le(meta[1] + 144, 8) > le(meta[0] + 144, 8) ? meta[1] : meta[0];
  uint64_t last_page = le(current + 136, 8);
  // Mapped, not copied: the pages up to the last one are inside the file
  // (checked above), so reading them cannot fault.
  const size_t used = static_cast<size_t>((last_page + 1) * psize);
  void* map = ::mmap(nullptr, used, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return true;  // LMDB says why
  struct Unmap {
    void* p;
    size_t n;
    ~Unmap() { ::munmap(p, n); }
  } unmap{map, used};
  Walk walk(std::string_view(static_cast<const char*>(map), used), psize, last_page);
  if (!walk.tree(current + 40 + db_bytes, "the main database", true) || !walk.free_pages(current + 40)) {
    why = walk.why;
    return false;
  }
  // Marked only when nothing changed the file while it was walked.
  struct stat after {};
  if (::lstat(path.c_str(), &after) == 0 && after.st_ino == st.st_ino && after.st_dev == st.st_dev &&
      after.st_size == st.st_size && after.st_ctim.tv_sec == st.st_ctim.tv_sec &&
      after.st_ctim.tv_nsec == st.st_ctim.tv_nsec)
    note_checked(path);
  return true;
}

}  // namespace orbix::platform::rm
