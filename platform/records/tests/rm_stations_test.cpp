// Many stations on one file: each station that has a file open holds a slot
// of the reader table in its index part's lock file. Three hundred stations
// at once, a table left small by an earlier version, a station that may only
// read, and what a station is told when every slot is taken.
#include <gtest/gtest.h>
#include <lmdb.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/records/internal/rm_index.h"
#include "platform/records/record_manager.h"
#include "platform/records/rm_maintenance.h"
#include "platform/records/tests/older_index.h"
#include "platform/records/tests/rm_definition.h"
#include "testkit/support.h"

namespace orbix::platform {
namespace {

namespace fs = std::filesystem;

std::string pad(std::string s) {
  s.resize(20, ' ');
  return s;
}

// Opens WORK on `rm` and reads record 0001: "" when both worked, else what
// went wrong.
std::string open_and_read(RecordManager& rm, ParamBlock& pb) {
  pb.rm_file_name = "WORK";
  pb.rm_operation = op_open;
  rm.call(pb);
  if (pb.rm_error_number) return pb.rm_error_message;
  rm.buffer(pb.rm_file_number) = pad("0001");
  pb.rm_operation = op_get_equal;
  rm.call(pb);
  if (pb.rm_error_number) return pb.rm_error_message;
  return pb.status == status_ok ? "" : "get equal: status " + std::to_string(pb.status);
}

// Stations as processes of their own: each opens WORK through a record
// manager of its own, reads record 0001, answers "ok" or what went wrong on
// one line, and keeps the file open until the stations are let go.
class Stations {
 public:
  // `as_other_user`: when run by root, a station gives up root first (root
  // may write anywhere, so a station that may only read is another user).
  explicit Stations(RecordManagerOptions options, bool as_other_user = false)
      : options_(std::move(options)), as_other_user_(as_other_user) {
    EXPECT_EQ(::pipe(answers_), 0);
    EXPECT_EQ(::pipe(release_), 0);
  }
  ~Stations() { release(); }
  Stations(const Stations&) = delete;
  Stations& operator=(const Stations&) = delete;

  void start(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0) << "station " << children_.size() + 1 << " could not be started";
      if (child == 0) run();
      children_.push_back(child);
    }
  }
  // The next answer of a station.
  std::string answer() {
    std::string line;
    char c;
    while (::read(answers_[0], &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Lets every station go; how many of them did not end normally.
  int release() {
    if (release_[1] >= 0) ::close(release_[1]), release_[1] = -1;
    int failed = 0;
    for (pid_t child : children_) {
      int wstatus = 0;
      if (::waitpid(child, &wstatus, 0) != child || !WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) ++failed;
    }
    children_.clear();
    return failed;
  }

 private:
  [[noreturn]] void run() {
    ::close(answers_[0]);
    ::close(release_[1]);
    if (as_other_user_ && ::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(20);
    {
      RecordManager rm(options_);
      ParamBlock pb;
      std::string failure = open_and_read(rm, pb);
      // One write of one short line: the answers of the stations never mix.
      const std::string line = (failure.empty() ? "ok" : failure) + "\n";
      if (::write(answers_[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(21);
      char c;
      while (::read(release_[0], &c, 1) > 0) {
      }
    }
    ::_exit(0);
  }

  RecordManagerOptions options_;
  bool as_other_user_;
  int answers_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  std::vector<pid_t> children_;
};

class StationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.data_path = dir_.string() + "/";
    options_.durable = false;
    // WORK: 20-byte records, key 0 = bytes 1-4, key 1 = bytes 5-8; it holds
    // 0001. Closed again: no station has it open.
    RecordManager rm(options_);
    ParamBlock pb;
    pb.rm_file_name = "WORK";
    pb.create_definition = test_files::create_definition(20, {{{1, 4}}, {{5, 4}}});
    pb.rm_operation = op_create;
    rm.call(pb);
    ASSERT_EQ(pb.rm_error_number, 0) << pb.rm_error_message;
    rm.buffer(pb.rm_file_number) = pad("0001aaaa");
    pb.rm_operation = op_insert;
    rm.call(pb);
    ASSERT_EQ(pb.status, status_ok);
  }
  std::string index() const { return (dir_ / "WORK.IDX").string(); }

  ::orbix::testkit::TempDir dir_{"rm_stations"};
  RecordManagerOptions options_;
};

TEST_F(StationsTest, ThreeHundredStationsHoldOneFileOpenWhileAnotherReadsAndWrites) {
  constexpr int count = 300;
  Stations stations(options_);
  stations.start(count);
  int opened = 0;
  std::string first_failure;
  for (int i = 0; i < count; ++i) {
    const std::string answer = stations.answer();
    if (answer == "ok")
      ++opened;
    else if (first_failure.empty())
      first_failure = answer;
  }
  EXPECT_EQ(opened, count) << first_failure;

  // One station more, this process, while all of them have the file open.
  {
    RecordManager rm(options_);
    ParamBlock pb;
    ASSERT_EQ(open_and_read(rm, pb), "");
    rm.buffer(pb.rm_file_number) = pad("0001bbbb");
    pb.rm_operation = op_update;
    rm.call(pb);
    EXPECT_EQ(pb.status, status_ok) << pb.rm_error_message;
    rm.buffer(pb.rm_file_number) = pad("0002cccc");
    pb.rm_operation = op_insert;
    rm.call(pb);
    EXPECT_EQ(pb.status, status_ok) << pb.rm_error_message;
  }
  EXPECT_EQ(stations.release(), 0);
  CheckResult check = check_file(options_, "WORK");
  EXPECT_TRUE(check.ok) << (check.problems.empty() ? "" : check.problems[0]);
  EXPECT_EQ(check.records, 2);
}

TEST_F(StationsTest, ASmallReaderTableOfAnEarlierVersionGrowsAtTheNextOpenByNoOtherStation) {
  test_files::lock_file_with_readers(index(), 126).reset();
  {
    RecordManager rm(options_);
    ParamBlock pb;
    ASSERT_EQ(open_and_read(rm, pb), "");
  }
  // Asked for a smaller table, an open takes the one the lock file has.
  auto opened = rm::IndexPart::open(index(), false, false, 126);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->reader_table(), rm::reader_slots);
}

TEST_F(StationsTest, AStationThatFindsEverySlotTakenIsToldTheLimitAndWhenItGrows) {
  struct Case {
    unsigned slots;
    std::string then;
  } cases[] = {
      {2, "its lock file " + index() + "-lock has the smaller table of an earlier version, which grows to " +
              std::to_string(rm::reader_slots) + " slots at the next open after every station has closed the file"},
      {rm::reader_slots, "another station can open the file once one of these closes it"},
  };
  for (const Case& c : cases) {
    // The table is this process's, and it takes every slot.
    auto holder = test_files::lock_file_with_readers(index(), c.slots);
    ASSERT_TRUE(holder);
    std::vector<MDB_txn*> readers;
    for (MDB_txn* txn = nullptr; mdb_txn_begin(holder->env(), nullptr, MDB_RDONLY, &txn) == MDB_SUCCESS;)
      readers.push_back(txn);
    ASSERT_EQ(readers.size(), c.slots);

    Stations stations(options_);
    stations.start(1);
    EXPECT_EQ(stations.answer(), "WORK open: index part " + index() + ": all " + std::to_string(c.slots) +
                                     " reader slots are in use, one for each station that has the file open; " + c.then);
    mdb_txn_abort(readers.back());  // a station closes the file
    readers.pop_back();
    stations.start(1);
    EXPECT_EQ(stations.answer(), "ok") << c.slots;
    EXPECT_EQ(stations.release(), 0);
    for (MDB_txn* txn : readers) mdb_txn_abort(txn);
  }
  EXPECT_TRUE(check_file(options_, "WORK").ok);
}

TEST_F(StationsTest, AStationThatMayOnlyReadTheDataDirectoryHoldsOneSlotToo) {
  // One slot left; the station opens the index part read-only and reads.
  auto holder = test_files::lock_file_with_readers(index(), 2);
  ASSERT_TRUE(holder);
  MDB_txn* reader = nullptr;
  ASSERT_EQ(mdb_txn_begin(holder->env(), nullptr, MDB_RDONLY, &reader), MDB_SUCCESS);
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir_ / "WORK.DAT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(index() + "-lock", fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  Stations stations(options_, true);
  stations.start(1);
  EXPECT_EQ(stations.answer(), "ok");
  EXPECT_EQ(stations.release(), 0);
  mdb_txn_abort(reader);
}

}  // namespace
}  // namespace orbix::platform
