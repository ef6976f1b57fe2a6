// The check an index part passes before LMDB is given it: a real index part
// (a tree of several levels, with free pages) damaged in one place at a
// time, each damage one that LMDB would follow unchecked, must be refused
// with a reason that names it; the file whole must pass. The check runs in a
// child process, so that a damage it lets through ends as a signal there.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/records/internal/rm_index.h"
#include "platform/records/record_manager.h"
#include "platform/records/rm_maintenance.h"
#include "testkit/support.h"

namespace orbix::platform {
namespace {

namespace fs = std::filesystem;

using ::orbix::testkit::read_file;
using ::orbix::testkit::write_file;

constexpr size_t psize = 4096;

uint64_t le(const std::string& s, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t{static_cast<unsigned char>(s[at + i])} << (8 * i);
  return v;
}
void put(std::string& s, size_t at, int bytes, uint64_t v) {
  for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// An index part as bytes, read the way LMDB lays it out.
struct Index {
  std::string bytes;

  // The meta page LMDB uses: the newer transaction's.
  size_t current() const { return le(bytes, psize + 144, 8) > le(bytes, 144, 8) ? psize : 0; }
  uint64_t last_page() const { return std::max(le(bytes, 136, 8), le(bytes, psize + 136, 8)); }
  size_t page(uint64_t pgno) const { return static_cast<size_t>(pgno) * psize; }
  uint64_t flags(uint64_t pgno) const { return le(bytes, page(pgno) + 10, 2); }
  size_t keys(uint64_t pgno) const { return (le(bytes, page(pgno) + 12, 2) - 16) / 2; }
  size_t node(uint64_t pgno, size_t i) const { return page(pgno) + le(bytes, page(pgno) + 16 + 2 * i, 2); }
  uint64_t child(uint64_t pgno, size_t i) const {
    const size_t n = node(pgno, i);
    return le(bytes, n, 4) | (le(bytes, n + 4, 2) << 32);
  }
  // The 48-byte record of the sub-database of the deepest tree, found in the
  // main database's root leaf.
  size_t deepest_tree() const {
    const uint64_t root = le(bytes, current() + 128, 8);
    size_t best = 0;
    for (size_t i = 0; i < keys(root); ++i) {
      const size_t n = node(root, i);
      if ((le(bytes, n + 4, 2) & 2) == 0) continue;
      const size_t db = n + 8 + le(bytes, n + 6, 2);
      if (best == 0 || le(bytes, db + 6, 2) > le(bytes, best + 6, 2)) best = db;
    }
    return best;
  }
};

class IndexCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.data_path = dir_.slash();
    options_.durable = false;
    // MOIOCTRL (48 bytes; key 0 unique, key 1 with duplicates), enough
    // records for trees of several levels, then updates and deletes, which
    // leave pages on the free list.
    std::string data;
    for (int i = 0; i < 2500; ++i) {
      char record[64];
      std::snprintf(record, sizeof record, "CLIENT%08dPUBL%06d%05d%-14s", i * 7 % 1000, i, i % 50, "order");
      data.append(record, 48);
    }
    write_file(dir_ / "MOIOCTRL.DAT", data);
    rebuild_index(options_, "MOIOCTRL");
    RecordManager rm(options_);
    ParamBlock pb;
    pb.rm_file_name = "MOIOCTRL";
    rm.call(pb);
    pb.rm_operation = op_get_first;
    for (int i = 0; i < 300 && (rm.call(pb), pb.status == status_ok); ++i) {
      rm.buffer(pb.rm_file_number).replace(29, 5, "99999");
      pb.rm_operation = op_update;
      rm.call(pb);
      ASSERT_EQ(pb.status, status_ok);
      pb.rm_operation = op_get_next;
    }
  }

  std::string path() const { return (dir_ / "MOIOCTRL.IDX").string(); }

  // The check of the file `bytes` in a child: "" when it passed, else why it
  // refused it (or the signal that ended it).
  std::string refusal(const std::string& bytes) {
    write_file(path(), bytes);
    fs::remove(dir_ / "MOIOCTRL.IDX-ok");
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(out[0]);
      std::string why;
      const bool passed = rm::plausible_index_file(path(), why);
      if (!passed && why.empty()) why = "(refused without a reason)";
      if (!passed && ::write(out[1], why.data(), why.size()) < 0) ::_exit(2);
      ::_exit(0);
    }
    ::close(out[1]);
    std::string why;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) why.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return why;
  }

  testkit::TempDir dir_{"index_check"};
  RecordManagerOptions options_;
};

TEST_F(IndexCheckTest, EachDamageLmdbWouldFollowIsRefusedNamingIt) {
  Index whole{read_file(path())};
  ASSERT_GT(whole.bytes.size(), 20 * psize);
  EXPECT_EQ(refusal(whole.bytes), "") << "the whole file";

  const size_t meta = whole.current();
  const size_t tree = whole.deepest_tree();
  ASSERT_NE(tree, 0u);
  ASSERT_GE(le(whole.bytes, tree + 6, 2), 2u) << "no tree of two levels";
  const uint64_t root = le(whole.bytes, tree + 40, 8);
  ASSERT_EQ(whole.flags(root) & 0x3fff, 1u);
  ASSERT_GE(whole.keys(root), 2u);
  const uint64_t leaf = whole.child(root, 0);
  ASSERT_GE(whole.keys(leaf), 2u);
  const uint64_t free_root = le(whole.bytes, meta + 80, 8);
  ASSERT_NE(free_root, ~uint64_t{0}) << "no free pages";
  ASSERT_EQ(whole.flags(free_root) & 0x3fff, 2u);
  // A record of the free pages that lists two pages or more: the count,
  // then the page numbers.
  size_t free_node = 0, free_list = 0;
  for (size_t i = 0; i < whole.keys(free_root) && free_list == 0; ++i) {
    free_node = whole.node(free_root, i);
    if ((le(whole.bytes, free_node + 4, 2) & 1) == 0 && le(whole.bytes, free_node + 16, 8) >= 2) free_list = free_node + 16;
  }
  ASSERT_NE(free_list, 0u) << "no record of the free pages lists two pages";
  const uint64_t listed = le(whole.bytes, free_list, 8);
  const uint64_t last = whole.last_page();

  const struct {
    const char* what;
    std::function<void(std::string&)> damage;
    std::string why;
  } cases[] = {
      {"one page short of its last page", [&](std::string& b) { b.resize(static_cast<size_t>(last * psize)); },
       "as the last, beyond the file's " + std::to_string(last) + " pages"},
      {"cut inside the first meta page", [](std::string& b) { b.resize(100); },
       "too short for its meta pages"},
      {"no magic number", [](std::string& b) { b[psize + 16] ^= 1; }, "meta page 1 has no LMDB magic number"},
      {"meta pages of two page sizes", [](std::string& b) { put(b, psize + 40, 4, 8192); },
       "meta page 1 gives a page size of 8192"},
      {"page size not a power of two", [](std::string& b) { put(b, 40, 4, 4095); }, "gives a page size of 4095"},
      {"a tree reaching one page twice", [&](std::string& b) { put(b, whole.node(root, 1), 4, leaf); },
       "reaches page " + std::to_string(leaf) + " twice"},
      {"a child beyond the last page", [&](std::string& b) { put(b, whole.node(root, 1), 4, last + 1); },
       "names page " + std::to_string(last + 1) + ", outside the file"},
      {"a child on a meta page", [&](std::string& b) { put(b, whole.node(root, 1), 4, 1); },
       "names page 1, outside the file"},
      {"a page carrying another number", [&](std::string& b) { put(b, whole.page(leaf), 8, leaf + 1); },
       "page " + std::to_string(leaf) + " carries the number " + std::to_string(leaf + 1)},
      {"a page of neither kind", [&](std::string& b) { put(b, whole.page(leaf) + 10, 2, 4); },
       "page " + std::to_string(leaf) + " is neither a branch nor a leaf"},
      {"a leaf where a branch belongs", [&](std::string& b) { put(b, whole.page(root) + 10, 2, 2); },
       "page " + std::to_string(root) + " is not at the depth of its tree"},
      {"a tree one level deeper than it is", [&](std::string& b) { put(b, tree + 6, 2, le(b, tree + 6, 2) + 1); },
       " is not at the depth of its tree"},
      {"a tree of depth 0", [&](std::string& b) { put(b, tree + 6, 2, 0); }, "has a depth of 0"},
      {"a tree of depth 31", [&](std::string& b) { put(b, tree + 6, 2, 31); }, "has a depth of 31"},
      {"offsets below the header", [&](std::string& b) { put(b, whole.page(leaf) + 12, 2, 14); }, "has bad bounds"},
      {"offsets past the free space", [&](std::string& b) { put(b, whole.page(leaf) + 12, 2, le(b, whole.page(leaf) + 14, 2) + 2); },
       "has bad bounds"},
      {"free space past the page", [&](std::string& b) { put(b, whole.page(leaf) + 14, 2, psize + 2); }, "has bad bounds"},
      {"an odd end of the offsets", [&](std::string& b) { put(b, whole.page(leaf) + 12, 2, 17); }, "has bad bounds"},
      {"a page without nodes", [&](std::string& b) { put(b, whole.page(leaf) + 12, 2, 16); },
       "page " + std::to_string(leaf) + " is empty"},
      {"a node in the free space", [&](std::string& b) {
         put(b, whole.page(leaf) + 16, 2, le(b, whole.page(leaf) + 14, 2) - 2);
       }, "page " + std::to_string(leaf) + " has a node outside it"},
      {"a node at the page's end", [&](std::string& b) { put(b, whole.page(leaf) + 16, 2, psize - 4); },
       "has a node outside it"},
      {"a key past the page", [&](std::string& b) { put(b, whole.node(leaf, 0) + 6, 2, psize); },
       "has a key outside it"},
      {"keys out of order", [&](std::string& b) {
         const size_t at = whole.page(leaf) + 16;
         const uint64_t first = le(b, at, 2);
         put(b, at, 2, le(b, at + 2, 2));
         put(b, at + 2, 2, first);
       }, "page " + std::to_string(leaf) + " has keys out of order"},
      {"two equal keys", [&](std::string& b) { put(b, whole.page(leaf) + 18, 2, le(b, whole.page(leaf) + 16, 2)); },
       "has keys out of order"},
      {"a node of duplicates", [&](std::string& b) { put(b, whole.node(leaf, 0) + 4, 2, 4); },
       "has a node of unknown kind"},
      {"a node of unknown kind", [&](std::string& b) { put(b, whole.node(leaf, 0) + 4, 2, 8); },
       "has a node of unknown kind"},
      {"data past the page", [&](std::string& b) { put(b, whole.node(leaf, 0), 4, psize); }, "has data outside it"},
      {"a sub-database record of 40 bytes", [&](std::string& b) {
         const uint64_t main_root = le(b, meta + 128, 8);
         for (size_t i = 0; i < whole.keys(main_root); ++i) {
           const size_t node = whole.node(main_root, i);
           if (node + 8 + le(b, node + 6, 2) == tree) put(b, node, 4, 40);
         }
       }, "has a sub-database of 40 bytes"},
      {"a free page outside the file", [&](std::string& b) { put(b, free_list + 8, 8, last + 1); },
       "the free pages list page " + std::to_string(last + 1) + ", outside the file"},
      {"a free page on a meta page", [&](std::string& b) { put(b, free_list + 8, 8, 1); },
       "the free pages list page 1, outside the file"},
      {"a free page in use", [&](std::string& b) { put(b, free_list + 8, 8, leaf); },
       "the free pages list page " + std::to_string(leaf) + ", which is in use"},
      {"a free page listed twice", [&](std::string& b) { put(b, free_list + 16, 8, le(b, free_list + 8, 8)); },
       " twice"},
      {"a free list of the wrong count", [&](std::string& b) { put(b, free_list, 8, listed + 1); },
       "has a bad list of free pages"},
      {"a free record that is no transaction id", [&](std::string& b) { put(b, free_node + 6, 2, 4); },
       "has a record that is no transaction id"},
  };
  for (const auto& c : cases) {
    std::string bytes = whole.bytes;
    c.damage(bytes);
    ASSERT_NE(bytes, whole.bytes) << c.what;
    const std::string why = refusal(bytes);
    EXPECT_NE(why, "") << c.what << ": passed";
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
}

TEST_F(IndexCheckTest, FileProvedWholeIsMarkedAndAChangedOneIsWalkedAgain) {
  const std::string whole = read_file(path());
  std::string why;
  ::usleep(20 * 1000);  // the marker is written once the clock has moved past the change time
  ASSERT_TRUE(rm::plausible_index_file(path(), why)) << why;
  const std::string marker = read_file(dir_ / "MOIOCTRL.IDX-ok");
  EXPECT_FALSE(marker.empty());
  EXPECT_EQ(marker.back(), '\n');
  // The same file, unchanged: passes without a walk (a damage only the walk
  // finds is not seen while the marker stands, and is once the file changes).
  EXPECT_TRUE(rm::plausible_index_file(path(), why)) << why;
  std::string damaged = whole;
  put(damaged, 128 + (le(whole, psize + 144, 8) > le(whole, 144, 8) ? psize : 0), 8, 0xffff);
  write_file(path(), damaged);
  EXPECT_FALSE(rm::plausible_index_file(path(), why)) << "the marker of the whole file was trusted";
  EXPECT_NE(why.find("outside the file"), std::string::npos) << why;
  EXPECT_EQ(read_file(dir_ / "MOIOCTRL.IDX-ok"), marker) << "a damaged file was marked";
  // Missing and empty files are LMDB's to make.
  fs::remove(path());
  EXPECT_TRUE(rm::plausible_index_file(path(), why));
  write_file(path(), "");
  EXPECT_TRUE(rm::plausible_index_file(path(), why));
}

// A record of the free pages too long for its page is kept on an overflow
// page, which the check follows and takes as in use. Made here from a record
// that lists two pages or more: its first page becomes the overflow page
// holding the rest of the list.
TEST_F(IndexCheckTest, OverflowPageIsFollowedAndEachDamageOfItRefused) {
  Index whole{read_file(path())};
  const size_t meta = whole.current();
  const uint64_t free_root = le(whole.bytes, meta + 80, 8);
  ASSERT_NE(free_root, ~uint64_t{0}) << "no free pages";
  ASSERT_EQ(whole.flags(free_root) & 0x3fff, 2u);
  size_t node = 0, other = 0;
  for (size_t i = 0; i < whole.keys(free_root); ++i) {
    const size_t n = whole.node(free_root, i);
    if (node == 0 && le(whole.bytes, n + 16, 8) >= 2)
      node = n;
    else if (other == 0)
      other = n;
  }
  ASSERT_NE(node, 0u) << "no record of the free pages lists two pages";
  ASSERT_NE(other, 0u) << "only one record of the free pages";
  const uint64_t count = le(whole.bytes, node + 16, 8);
  const uint64_t over = le(whole.bytes, node + 24, 8);
  const uint64_t last = whole.last_page();
  std::string base = whole.bytes;
  const size_t page = whole.page(over);
  put(base, page, 8, over);
  put(base, page + 8, 2, 0);
  put(base, page + 10, 2, 4);  // an overflow page
  put(base, page + 12, 4, 1);  // of one page
  put(base, page + 16, 8, count - 1);
  for (uint64_t i = 1; i < count; ++i) put(base, page + 16 + 8 * i, 8, le(whole.bytes, node + 24 + 8 * i, 8));
  put(base, node, 4, 8 * count);
  put(base, node + 4, 2, 1);  // big data
  put(base, node + 16, 8, over);
  EXPECT_EQ(refusal(base), "") << "the free pages with an overflow page";
  {
    // The overflow page as the file's last page.
    std::string at_end = base;
    at_end.resize(std::max(at_end.size(), static_cast<size_t>((last + 2) * psize)), '\0');
    at_end.replace(static_cast<size_t>((last + 1) * psize), psize, base, page, psize);
    put(at_end, static_cast<size_t>((last + 1) * psize), 8, last + 1);
    put(at_end, meta + 136, 8, last + 1);
    put(at_end, node + 16, 8, last + 1);
    EXPECT_EQ(refusal(at_end), "") << "an overflow page that is the last page";
  }

  const struct {
    const char* what;
    std::function<void(std::string&)> damage;
    std::string why;
  } cases[] = {
      {"beyond the last page", [&](std::string& b) { put(b, node + 16, 8, last + 1); },
       "names overflow page " + std::to_string(last + 1) + ", outside the file"},
      {"on a meta page", [&](std::string& b) { put(b, node + 16, 8, 1); }, "names overflow page 1, outside the file"},
      {"carrying another number", [&](std::string& b) { put(b, page, 8, over + 1); },
       "has a bad overflow page " + std::to_string(over)},
      {"of another kind", [&](std::string& b) { put(b, page + 10, 2, 2); }, "has a bad overflow page"},
      {"of no pages", [&](std::string& b) { put(b, page + 12, 4, 0); }, "has a bad overflow page"},
      {"of more pages than the file has after it", [&](std::string& b) { put(b, page + 12, 4, last - over + 2); },
       "has a bad overflow page"},
      {"too small for its data", [&](std::string& b) { put(b, node, 4, psize - 8); }, "has a bad overflow page"},
      {"a big-data node whose page number is past the page", [&](std::string& b) {
         // The node (header and key) moved to the end of its page.
         const size_t end = whole.page(free_root) + psize - 20;
         b.replace(end, 16, base, node, 16);
         for (size_t i = 0; i < whole.keys(free_root); ++i)
           if (whole.node(free_root, i) == node) put(b, whole.page(free_root) + 16 + 2 * i, 2, psize - 20);
       }, "has a node outside it"},
      {"reached by a second record", [&](std::string& b) {
         put(b, other, 4, 8 * count);
         put(b, other + 4, 2, 1);
         put(b, other + 16, 8, over);
       }, "reaches page " + std::to_string(over) + " twice"},
  };
  for (const auto& c : cases) {
    std::string bytes = base;
    c.damage(bytes);
    ASSERT_NE(bytes, base) << c.what;
    const std::string why = refusal(bytes);
    EXPECT_NE(why, "") << c.what << ": passed";
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
}

// Every descriptor the check opens is closed again, on each of its ways out.
TEST_F(IndexCheckTest, EveryDescriptorIsClosed) {
  auto open_descriptors = [] {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) n += e.path().empty() ? 0 : 1;
    return n;
  };
  const std::string whole = read_file(path());
  std::string damaged = whole;
  damaged[psize + 16] ^= 1;
  std::string why;
  const size_t before = open_descriptors();
  fs::remove(dir_ / "MOIOCTRL.IDX-ok");
  EXPECT_TRUE(rm::plausible_index_file(path(), why)) << why;  // walked
  ::usleep(20 * 1000);
  EXPECT_TRUE(rm::plausible_index_file(path(), why)) << why;  // walked and marked
  EXPECT_TRUE(rm::plausible_index_file(path(), why)) << why;  // by its marker
  write_file(path(), damaged);
  EXPECT_FALSE(rm::plausible_index_file(path(), why));
  write_file(path(), "");
  EXPECT_TRUE(rm::plausible_index_file(path(), why));
  fs::remove(path());
  EXPECT_TRUE(rm::plausible_index_file(path(), why));
  EXPECT_EQ(open_descriptors(), before);
}

// A marker that cannot be put in place (a directory planted under its name)
// leaves no file of its own behind.
TEST_F(IndexCheckTest, MarkerThatCannotBePutInPlaceLeavesNothing) {
  fs::remove(dir_ / "MOIOCTRL.IDX-ok");
  fs::create_directories(dir_ / "MOIOCTRL.IDX-ok" / "inside");
  ::usleep(20 * 1000);
  std::string why;
  EXPECT_TRUE(rm::plausible_index_file(path(), why)) << why;
  for (const auto& e : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(e.path().filename().string().find("MOIOCTRL.IDX-ok."), std::string::npos) << e.path();
}

}  // namespace
}  // namespace orbix::platform
