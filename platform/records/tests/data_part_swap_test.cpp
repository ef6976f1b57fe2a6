// A data part rewritten beside the record manager and replaced whole: what
// the new file keeps of the old one, and the record manager of another
// station that meets the replacement (a write that waited for the lock, a
// read after it) working on the new file and never on the unlinked old one.
#include "platform/records/data_part_swap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/records/internal/rm_data.h"
#include "platform/records/internal/rm_io.h"
#include "platform/records/record_manager.h"
#include "testkit/support.h"

namespace orbix::platform {
namespace {

namespace fs = std::filesystem;

constexpr int length = 27;  // MOSPACE: key 0 is positions 1-2, unique

std::string space(const std::string& code, const std::string& text) {
  std::string r = code + text;
  r.resize(length, ' ');
  return r;
}

using ::orbix::testkit::read_file;

// The descriptors this process has open.
size_t open_descriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class DataPartSwapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.data_path = dir_.string() + "/";
    options_.station_suffix = "001";
    options_.durable = false;
  }

  void write(const std::string& name, const std::string& bytes) { std::ofstream(dir_ / name, std::ios::binary) << bytes; }
  std::string data() const { return (dir_ / "MOSPACE.DAT").string(); }

  // Keeps the records of the data part for which `keep` holds, and replaces it.
  ReplaceResult rewrite(bool (*keep)(std::string_view)) {
    auto r = DataPartRewrite::open(data(), length);
    EXPECT_TRUE(r);
    r->create_copy((dir_ / "MONSPACE.DAT").string());
    for (uint64_t n = 1; n <= r->record_count(); ++n)
      if (keep(r->read(n))) r->append(r->read(n));
    return r->replace((dir_ / "MOSPACE.TAIL").string(), (dir_ / "MOSPACE.IDX").string());
  }

  int call(RecordManager& rm, ParamBlock& pb, int16_t op) {
    pb.rm_operation = op;
    rm.call(pb);
    EXPECT_EQ(pb.rm_error_number, 0) << pb.rm_error_message;
    return pb.status;
  }

  ::orbix::testkit::TempDir dir_{"swap_test"};
  RecordManagerOptions options_;
};

bool not_b(std::string_view r) { return r[0] != 'B'; }

TEST_F(DataPartSwapTest, NewFileKeepsTheOldPermissionsAndTheTailAndTheOldIndexIsGone) {
  write("MOSPACE.DAT", space("AA", "one") + space("BB", "two") + space("CC", "three") + "tail1");
  write("MOSPACE.IDX", "stale index");
  write("MOSPACE.IDX-lock", "stale lock");
  ::chmod(data().c_str(), 0640);

  ReplaceResult result = rewrite(not_b);
  EXPECT_EQ(result.tail_bytes, 5u);
  EXPECT_EQ(read_file(data()), space("AA", "one") + space("CC", "three"));
  EXPECT_EQ(read_file(dir_ / "MOSPACE.TAIL"), "tail1");
  EXPECT_FALSE(fs::exists(dir_ / "MOSPACE.IDX"));
  EXPECT_FALSE(fs::exists(dir_ / "MOSPACE.IDX-lock"));
  EXPECT_FALSE(fs::exists(dir_ / "MONSPACE.DAT"));
  struct stat st {};
  ASSERT_EQ(::stat(data().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A second tail is appended to the first.
  write("MOSPACE.DAT", read_file(data()) + "tail2!");
  EXPECT_EQ(rewrite(not_b).tail_bytes, 6u);
  EXPECT_EQ(read_file(dir_ / "MOSPACE.TAIL"), "tail1tail2!");
}

TEST_F(DataPartSwapTest, MissingDataPartIsReportedAndNothingIsMade) {
  EXPECT_EQ(DataPartRewrite::open(data(), length), nullptr);
  EXPECT_FALSE(fs::exists(data()));
}

TEST_F(DataPartSwapTest, ReadOutsideTheWholeRecordsIsRefused) {
  write("MOSPACE.DAT", space("AA", "one") + "xx");
  auto r = DataPartRewrite::open(data(), length);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->record_count(), 1u);
  EXPECT_THROW(r->read(0), std::out_of_range);
  EXPECT_THROW(r->read(2), std::out_of_range);
}

TEST_F(DataPartSwapTest, SecondRewriteThatWaitedForTheLockReadsTheReplacedFile) {
  write("MOSPACE.DAT", space("AA", "one") + space("BB", "two") + space("CC", "three"));
  auto first = DataPartRewrite::open(data(), length);
  ASSERT_TRUE(first);
  std::unique_ptr<DataPartRewrite> second;
  std::thread other([&] { second = DataPartRewrite::open(data(), length); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  first->create_copy((dir_ / "MONSPACE.DAT").string());
  first->append(first->read(1));
  first->replace((dir_ / "MOSPACE.TAIL").string(), (dir_ / "MOSPACE.IDX").string());
  other.join();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->record_count(), 1u);
  EXPECT_EQ(second->read(1), space("AA", "one"));
}

TEST_F(DataPartSwapTest, WriteThatWaitedForTheLockGoesToTheNewFile) {
  RecordManager rm(options_);
  ParamBlock pb;
  pb.rm_file_name = "MOSPACE";
  write("MOSPACE.DAT", space("AA", "one") + space("BB", "two"));
  ASSERT_EQ(call(rm, pb, op_open), 0);

  auto r = DataPartRewrite::open(data(), length);  // the lock is held from here
  ASSERT_TRUE(r);
  std::atomic<bool> inserted{false};
  std::thread station([&] {
    rm.buffer(pb.rm_file_number) = space("DD", "written meanwhile");
    call(rm, pb, op_insert);
    inserted = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(inserted) << "the insert did not wait for the lock";
  r->create_copy((dir_ / "MONSPACE.DAT").string());
  r->append(r->read(1));
  r->replace((dir_ / "MOSPACE.TAIL").string(), (dir_ / "MOSPACE.IDX").string());
  station.join();

  EXPECT_EQ(pb.status, 0);
  EXPECT_EQ(read_file(data()), space("AA", "one") + space("DD", "written meanwhile"));
  rm.buffer(pb.rm_file_number) = space("BB", "");
  EXPECT_EQ(call(rm, pb, op_get_equal), status_key_not_found);
  rm.buffer(pb.rm_file_number) = space("DD", "");
  EXPECT_EQ(call(rm, pb, op_get_equal), 0);
}

TEST_F(DataPartSwapTest, WriteGoesToTheNewFileWhenTheOldOneKeepsAnotherLink) {
  RecordManager rm(options_);
  ParamBlock pb;
  pb.rm_file_name = "MOSPACE";
  write("MOSPACE.DAT", space("AA", "one") + space("BB", "two"));
  ASSERT_EQ(call(rm, pb, op_open), 0);
  // A second name for the data part (a copy kept as a hard link): the old
  // file is still linked once the new one has taken its name.
  const std::string kept = (dir_ / "MOSPACE.KEPT").string();
  ASSERT_EQ(::link(data().c_str(), kept.c_str()), 0);
  rm.buffer(pb.rm_file_number) = space("CC", "written before");
  ASSERT_EQ(call(rm, pb, op_insert), 0);
  rewrite(not_b);

  rm.buffer(pb.rm_file_number) = space("DD", "written after");
  EXPECT_EQ(call(rm, pb, op_insert), 0);
  EXPECT_EQ(read_file(data()), space("AA", "one") + space("CC", "written before") + space("DD", "written after"));
  EXPECT_EQ(read_file(kept), space("AA", "one") + space("BB", "two") + space("CC", "written before"));
}

TEST_F(DataPartSwapTest, OpenFileReadsAndUpdatesTheNewFileAfterTheReplacement) {
  RecordManager rm(options_);
  ParamBlock pb;
  pb.rm_file_name = "MOSPACE";
  write("MOSPACE.DAT", space("AA", "one") + space("BB", "two") + space("CC", "three"));
  ASSERT_EQ(call(rm, pb, op_open), 0);
  rm.buffer(pb.rm_file_number) = space("BB", "");
  ASSERT_EQ(call(rm, pb, op_get_equal), 0);
  ParamBlock reader;
  reader.rm_file_name = "MOSPACE";
  ASSERT_EQ(call(rm, reader, op_open), 0);

  rewrite(not_b);

  // A read finds what the new file holds, once the interval of its check has
  // passed (until then it reads the old file, as a moment earlier).
  std::this_thread::sleep_for(std::chrono::milliseconds(platform::rm::DataPart::replaced_check_interval_ms + 20));
  rm.buffer(reader.rm_file_number) = space("BB", "");
  EXPECT_EQ(call(rm, reader, op_get_equal), status_key_not_found);

  // The record read before the replacement sits elsewhere now: its update
  // meets the conflict status and writes nothing.
  rm.buffer(pb.rm_file_number) = space("BB", "changed");
  EXPECT_EQ(call(rm, pb, op_update), status_conflict);
  rm.buffer(pb.rm_file_number) = space("CC", "");
  ASSERT_EQ(call(rm, pb, op_get_equal), 0);
  EXPECT_EQ(rm.buffer(pb.rm_file_number), space("CC", "three"));
  rm.buffer(pb.rm_file_number) = space("CC", "three, changed");
  EXPECT_EQ(call(rm, pb, op_update), 0);
  EXPECT_EQ(read_file(data()), space("AA", "one") + space("CC", "three, changed"));
}

TEST_F(DataPartSwapTest, RecordsAppendedWhileTheRewriteWaitedForTheLockAreKept) {
  write("MOSPACE.DAT", space("AA", "one") + space("BB", "two"));
  // Another station's write: the writer lock held while it appends a record.
  const int station = ::open(data().c_str(), O_RDWR);
  ASSERT_GE(station, 0);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(station, F_OFD_SETLK, &fl), 0);
  std::unique_ptr<DataPartRewrite> r;
  std::thread audit([&] { r = DataPartRewrite::open(data(), length); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string meanwhile = space("CC", "appended meanwhile");
  ASSERT_EQ(::pwrite(station, meanwhile.data(), meanwhile.size(), 2 * length), length);
  ::close(station);  // the lock goes with it
  audit.join();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->record_count(), 3u);
  EXPECT_EQ(r->tail_length(), 0u);
  r->create_copy((dir_ / "MONSPACE.DAT").string());
  for (uint64_t n = 1; n <= r->record_count(); ++n)
    if (not_b(r->read(n))) r->append(r->read(n));
  r->replace((dir_ / "MOSPACE.TAIL").string(), (dir_ / "MOSPACE.IDX").string());
  EXPECT_EQ(read_file(data()), space("AA", "one") + meanwhile);
  EXPECT_FALSE(fs::exists(dir_ / "MOSPACE.TAIL"));
}

TEST_F(DataPartSwapTest, CopyLeftByAKilledRunIsEmptiedBeforeTheRecordsGoIn) {
  write("MOSPACE.DAT", space("AA", "one") + space("BB", "two") + space("CC", "three"));
  write("MONSPACE.DAT", std::string(5 * length, 'Z'));
  EXPECT_EQ(rewrite(not_b).tail_bytes, 0u);
  EXPECT_EQ(read_file(data()), space("AA", "one") + space("CC", "three"));
}

TEST_F(DataPartSwapTest, ReadsAcrossTheReadAheadInAnyOrder) {
  // More records than one read-ahead block holds.
  constexpr int count = (1 << 20) / length + 100;
  std::string bytes;
  for (int i = 1; i <= count; ++i) bytes += space(std::to_string(100000 + i), "");
  write("MOSPACE.DAT", bytes);
  auto r = DataPartRewrite::open(data(), length);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->record_count(), uint64_t{count});
  for (uint64_t n : {uint64_t{1}, uint64_t{count}, uint64_t{count / 2}, uint64_t{2}, uint64_t{(1 << 20) / length},
                     uint64_t{(1 << 20) / length + 1}, uint64_t{count - 1}, uint64_t{1}})
    EXPECT_EQ(r->read(n), space(std::to_string(100000 + n), "")) << "record " << n;
}

TEST_F(DataPartSwapTest, DataPartCutShortWhileReadIsReported) {
  write("MOSPACE.DAT", space("AA", "one") + space("BB", "two"));
  auto r = DataPartRewrite::open(data(), length);
  ASSERT_TRUE(r);
  fs::resize_file(data(), length);
  try {
    r->read(2);
    ADD_FAILURE() << "nothing thrown";
  } catch (const DataPartError& e) {
    EXPECT_EQ(e.call(), DataPartError::Call::read);
    EXPECT_EQ(std::string(e.what()), data() + " became shorter while it was read");
  }
}

TEST_F(DataPartSwapTest, CopyAbandonedKeepsWhatWasAppendedAndAnImportedCopyMustBeWholeRecords) {
  write("MOSPACE.DAT", space("AA", "one") + space("BB", "two"));
  const std::string copy = (dir_ / "MONSPACE.DAT").string();
  {
    auto r = DataPartRewrite::open(data(), length);
    ASSERT_TRUE(r);
    r->create_copy(copy);
    r->append(r->read(2));
    EXPECT_EQ(r->copied(), 1u);
    EXPECT_THROW(r->create_copy(copy), std::logic_error);
  }
  EXPECT_EQ(read_file(copy), space("BB", "two"));
  EXPECT_EQ(read_file(data()), space("AA", "one") + space("BB", "two"));

  // An import's file, made beside: taken whole, or refused when cut.
  write("MONSPACE.DAT", space("XX", "new") + space("YY", "new"));
  {
    auto r = DataPartRewrite::open(data(), length);
    ASSERT_TRUE(r);
    r->use_copy(copy);
    EXPECT_EQ(r->copied(), 2u);
    r->append(space("ZZ", "added"));
    r->replace((dir_ / "MOSPACE.TAIL").string(), (dir_ / "MOSPACE.IDX").string());
  }
  EXPECT_EQ(read_file(data()), space("XX", "new") + space("YY", "new") + space("ZZ", "added"));
  write("MONSPACE.DAT", space("XX", "new") + "cut");
  auto r = DataPartRewrite::open(data(), length);
  ASSERT_TRUE(r);
  try {
    r->use_copy(copy);
    ADD_FAILURE() << "a copy of a partial record was taken";
  } catch (const DataPartError& e) {
    EXPECT_EQ(e.call(), DataPartError::Call::state);
    EXPECT_EQ(std::string(e.what()), copy + " is not a data part of whole records");
  }
  EXPECT_THROW(DataPartRewrite::open(data(), 0), std::invalid_argument);
  r.reset();  // its lock too
  auto bytes = DataPartRewrite::open(data(), 1);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->record_count(), read_file(data()).size());
}

TEST_F(DataPartSwapTest, NoFileIsReadOrWrittenThroughASymbolicLink) {
  const std::string kept = space("AA", "one") + space("BB", "two") + "tail";
  write("MOSPACE.DAT", kept);
  // Whole records: only the link itself can make it refused.
  const std::string theirs = space("EE", "not ours");
  write("ELSEWHERE", theirs);
  const std::string elsewhere = (dir_ / "ELSEWHERE").string();
  const std::string link = (dir_ / "LINKED.DAT").string();
  fs::create_symlink(elsewhere, link);
  auto expect_refused = [&](const std::function<void()>& call, DataPartError::Call which, const std::string& path) {
    try {
      call();
      ADD_FAILURE() << path << ": followed";
    } catch (const DataPartError& e) {
      EXPECT_EQ(e.call(), which) << e.what();
      EXPECT_EQ(e.path(), path);
      EXPECT_NE(std::string(e.what()).find("symbolic link"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_file(elsewhere), theirs);
  };
  expect_refused([&] { DataPartRewrite::open(link, length); }, DataPartError::Call::open, link);
  {
    auto r = DataPartRewrite::open(data(), length);
    ASSERT_TRUE(r);
    expect_refused([&] { r->create_copy(link); }, DataPartError::Call::create, link);
  }
  {
    auto r = DataPartRewrite::open(data(), length);
    ASSERT_TRUE(r);
    expect_refused([&] { r->use_copy(link); }, DataPartError::Call::open, link);
    EXPECT_EQ(read_file(elsewhere), theirs);
  }
  {
    // The tail goes to a file of its own, never through a link planted there.
    auto r = DataPartRewrite::open(data(), length);
    ASSERT_TRUE(r);
    r->create_copy((dir_ / "MONSPACE.DAT").string());
    r->append(r->read(1));
    expect_refused([&] { r->replace(link, (dir_ / "MOSPACE.IDX").string()); }, DataPartError::Call::create, link);
  }
  EXPECT_EQ(read_file(data()), kept);
}

// Each system call of the replacement that goes through the file-system seam,
// made to fail in turn: the call and the file are named, and the data part
// under the name is the old one whole until the rename, the new one after it.
TEST_F(DataPartSwapTest, FailingCallOfTheReplacementIsNamedAndLeavesOneWholeFile) {
  const std::string old_bytes = space("AA", "one") + space("BB", "two") + "tail";
  const std::string new_bytes = space("AA", "one");
  const std::string copy = (dir_ / "MONSPACE.DAT").string(), tail = (dir_ / "MOSPACE.TAIL").string();
  const struct {
    long call;
    DataPartError::Call what;
    std::string path;
    bool replaced;
  } cases[] = {
      {1, DataPartError::Call::sync, copy, false},         // the copy on disk before the name moves
      {2, DataPartError::Call::sync, tail, false},         // the tail on disk
      {3, DataPartError::Call::sync, dir_.string(), false},  // the tail file's name on disk
      {4, DataPartError::Call::rename, copy, false},
      {5, DataPartError::Call::sync, dir_.string(), true},   // the switch on disk
  };
  const size_t descriptors = open_descriptors();
  for (const auto& c : cases) {
    SCOPED_TRACE("call " + std::to_string(c.call));
    write("MOSPACE.DAT", old_bytes);
    fs::remove(tail);
    auto r = DataPartRewrite::open(data(), length);
    ASSERT_TRUE(r);
    r->create_copy(copy);
    r->append(r->read(1));
    rm::io::fail_at(c.call, EIO);
    try {
      r->replace(tail, (dir_ / "MOSPACE.IDX").string());
      ADD_FAILURE() << "nothing thrown";
    } catch (const DataPartError& e) {
      EXPECT_EQ(e.kind(), DataPartError::Kind::io);
      EXPECT_EQ(e.call(), c.what) << e.what();
      EXPECT_EQ(e.path(), c.path) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
    }
    rm::io::reset();
    EXPECT_EQ(read_file(data()), c.replaced ? new_bytes : old_bytes);
    EXPECT_EQ(open_descriptors(), descriptors) << "a descriptor left open";
  }
  // Every call counted: the replacement makes five of them, no more.
  write("MOSPACE.DAT", old_bytes);
  fs::remove(tail);
  rm::io::fail_at(0, 0);
  rewrite(not_b);
  EXPECT_EQ(rm::io::calls(), 5);
  rm::io::reset();
  EXPECT_EQ(read_file(data()), new_bytes);
  EXPECT_EQ(read_file(tail), "tail");
  EXPECT_EQ(open_descriptors(), descriptors) << "a descriptor left open";
}

// A process killed right before each step of its replacement leaves the old
// data part or the new one under its name, each whole, and every tail in the
// tail file once it reaches it; the old index part goes only at the end.
TEST_F(DataPartSwapTest, KilledBeforeEachStepLeavesOneWholeFile) {
  const std::string old_bytes = space("AA", "one") + space("BB", "two") + "tail";
  const std::string new_bytes = space("AA", "one");
  const struct {
    int step;
    bool replaced;
    const char* tail;  // nullptr: no tail file
    bool index;
  } cases[] = {
      {1, false, nullptr, true}, {2, false, nullptr, true}, {3, false, nullptr, true}, {4, false, nullptr, true},
      {5, false, nullptr, true}, {6, false, nullptr, true}, {7, false, "", true},        {8, false, "tail", true},
      {9, false, "tail", true},  {10, false, "tail", true}, {11, false, "tail", true},   {12, true, "tail", true},
      {13, true, "tail", true},  {14, true, "tail", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("killed before step " + std::to_string(c.step));
    write("MOSPACE.DAT", old_bytes);
    write("MOSPACE.IDX", "index");
    write("MOSPACE.IDX-lock", "lock");
    fs::remove(dir_ / "MOSPACE.TAIL");
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("ORBIX_REPLACE_KILL_AT", std::to_string(c.step).c_str(), 1);
      try {
        rewrite(not_b);
      } catch (...) {
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not killed";
    EXPECT_EQ(read_file(data()), c.replaced ? new_bytes : old_bytes);
    EXPECT_EQ(fs::exists(dir_ / "MOSPACE.TAIL"), c.tail != nullptr);
    EXPECT_EQ(read_file(dir_ / "MOSPACE.TAIL"), c.tail ? c.tail : "");
    EXPECT_EQ(fs::exists(dir_ / "MOSPACE.IDX"), c.index);
    EXPECT_TRUE(fs::exists(dir_ / "MOSPACE.IDX-lock"));
  }
}

// A copy is made and taken under its own writer lock: a process still
// writing a file of that name is waited for.
TEST_F(DataPartSwapTest, CopyIsMadeAndTakenUnderItsOwnWriterLock) {
  write("MOSPACE.DAT", space("AA", "one"));
  const std::string copy = (dir_ / "MONSPACE.DAT").string();
  for (bool take : {false, true}) {
    SCOPED_TRACE(take ? "taken" : "made");
    write("MONSPACE.DAT", space("XX", "being written"));
    const int writer = ::open(copy.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(writer, F_OFD_SETLK, &fl), 0);
    auto r = DataPartRewrite::open(data(), length);
    ASSERT_TRUE(r);
    std::atomic<bool> done{false};
    std::thread audit([&] {
      if (take)
        r->use_copy(copy);
      else
        r->create_copy(copy);
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done) << "the copy was not waited for";
    const std::string more = space("YY", "written last");
    ASSERT_EQ(::pwrite(writer, more.data(), more.size(), length), length);
    ::close(writer);
    audit.join();
    EXPECT_EQ(r->copied(), take ? 2u : 0u);
    EXPECT_EQ(read_file(copy), take ? space("XX", "being written") + space("YY", "written last") : "");
  }
}

// Paths without a directory name the current directory: its syncs are of ".".
TEST_F(DataPartSwapTest, FilesNamedWithoutADirectoryAreInTheCurrentOne) {
  write("MOSPACE.DAT", space("AA", "one") + space("BB", "two") + "tail");
  const fs::path was = fs::current_path();
  fs::current_path(dir_.path());
  try {
    auto r = DataPartRewrite::open("MOSPACE.DAT", length);
    ASSERT_TRUE(r);
    r->create_copy("MONSPACE.DAT");
    r->append(r->read(1));
    EXPECT_EQ(r->replace("MOSPACE.TAIL", "MOSPACE.IDX").tail_bytes, 4u);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  fs::current_path(was);
  EXPECT_EQ(read_file(data()), space("AA", "one"));
  EXPECT_EQ(read_file(dir_ / "MOSPACE.TAIL"), "tail");
}

}  // namespace
}  // namespace orbix::platform
