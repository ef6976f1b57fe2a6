// Sync points: the crew that runs their syncs side by side, and what a point
// of the record manager syncs (each file written since the last point, its
// data and index part once each, a failed one again at the next point).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

#include "platform/records/internal/index_lag.h"
#include "platform/records/internal/rm_io.h"
#include "platform/records/internal/sync_crew.h"
#include "platform/records/record_manager.h"
#include "platform/records/tests/rm_definition.h"
#include "testkit/support.h"

namespace orbix::platform {
namespace {

namespace fs = std::filesystem;

size_t thread_count() {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/task")) n += e.is_directory() ? 1 : 0;
  return n;
}

TEST(SyncCrew, RunsEveryJobOnceSideBySideAndKeepsItsThreads) {
  rm::SyncCrew crew;
  const size_t before = thread_count();
  // 40 jobs: more than there are workers, so the calling thread takes the rest.
  for (size_t count : {1u, 2u, 6u, 40u, 6u}) {
    for (int round = 0; round < 3; ++round) {
      std::vector<std::atomic<int>> ran(count);
      std::atomic<size_t> started{0};
      std::atomic<bool> together{true};
      std::vector<std::function<void()>> jobs;
      for (size_t i = 0; i < count; ++i) {
        jobs.emplace_back([&, i] {
          ++ran[i];
          // Up to six jobs wait for each other: done one after the other,
          // they would not all be under way at once.
          const size_t want = std::min<size_t>(count, 6);
          if (++started <= want) {
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (started.load() < want && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            if (started.load() < want) together = false;
          }
        });
      }
      crew.run(jobs);
      for (size_t i = 0; i < count; ++i) EXPECT_EQ(ran[i].load(), 1) << count << " jobs, job " << i;
      EXPECT_TRUE(together) << count << " jobs did not run side by side";
    }
    EXPECT_LE(crew.workers(), rm::SyncCrew::max_workers);
    EXPECT_EQ(thread_count(), before + crew.workers()) << "threads made per round";
  }
  EXPECT_EQ(crew.workers(), rm::SyncCrew::max_workers);
}

TEST(SyncCrew, WorkersBlockSignalsAndAForkedChildRunsTheJobsItself) {
  rm::SyncCrew crew;
  const pthread_t caller = ::pthread_self();
  std::atomic<int> unblocked_workers{0};
  std::vector<std::function<void()>> jobs(4, [&] {
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    if (!::pthread_equal(::pthread_self(), caller) && !::sigismember(&mask, SIGINT)) ++unblocked_workers;
  });
  crew.run(jobs);
  EXPECT_EQ(unblocked_workers.load(), 0);
  ASSERT_GT(crew.workers(), 0u);

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The parent's workers are not in this process: the jobs still run, here.
    std::atomic<int> ran{0};
    bool elsewhere = false;
    std::vector<std::function<void()>> mine(5, [&] {
      ++ran;
      elsewhere = elsewhere || !::pthread_equal(::pthread_self(), caller);
    });
    crew.run(mine);
    ::_exit(ran == 5 && !elsewhere ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

class SyncPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("ORBIX_DURABLE");
    options_.data_path = dir_.slash();
    options_.station_suffix = "07 ";
    options_.durable = true;
    rm_ = std::make_unique<RecordManager>(options_);
  }
  void TearDown() override {
    rm::io::reset();
    rm_.reset();
  }
  ParamBlock create(const std::string& name) {
    ParamBlock pb;
    pb.rm_file_name = name;
    pb.create_definition = test_files::create_definition(20, {{{1, 4}}});
    pb.rm_operation = op_create;
    rm_->call(pb);
    EXPECT_EQ(pb.rm_error_number, 0) << pb.rm_error_message;
    return pb;
  }
  void insert(ParamBlock& pb, std::string record) {
    record.resize(20, ' ');
    rm_->buffer(pb.rm_file_number) = record;
    pb.rm_operation = op_insert;
    rm_->call(pb);
    EXPECT_EQ(pb.status, status_ok) << pb.rm_error_message;
  }
  // The calls through the file-system seam of one sync point, and its error.
  long point(ParamBlock& result) {
    rm::io::fail_at(0, 0);  // counting only
    rm_->sync_point(result);
    long n = rm::io::calls();
    rm::io::reset();
    return n;
  }

  testkit::TempDir dir_{"sync_point"};
  RecordManagerOptions options_;
  std::unique_ptr<RecordManager> rm_;
};

TEST_F(SyncPointTest, EachWrittenFileIsSyncedOncePerPartAndAFailedOneAgainAtTheNextPoint) {
  ParamBlock a = create("FILEA"), b = create("FILEB"), c = create("FILEC");
  ParamBlock result;
  EXPECT_EQ(point(result), 6) << "a create is a write: both parts of the three files";
  ASSERT_EQ(result.rm_error_number, 0) << result.rm_error_message;

  // A second handle of FILEA shares its file: still one sync of each part.
  ParamBlock a2;
  a2.rm_file_name = "FILEA";
  a2.rm_operation = op_open;
  rm_->call(a2);
  ASSERT_EQ(a2.rm_error_number, 0) << a2.rm_error_message;
  insert(a, "0001");
  insert(a2, "0002");
  insert(b, "0003");
  EXPECT_EQ(point(result), 4) << "FILEA and FILEB, data and index part each";
  EXPECT_EQ(result.rm_error_number, 0) << result.rm_error_message;
  EXPECT_EQ(point(result), 0) << "nothing written since the last point";

  // Each of the syncs of a point failing in turn: the point says so and
  // names the file; the next point syncs that file again, and only it.
  for (long n = 1; n <= 4; ++n) {
    insert(b, "1" + std::to_string(n) + "00");
    insert(c, "2" + std::to_string(n) + "00");
    ParamBlock failed;
    rm::io::fail_at(n, EIO);
    rm_->sync_point(failed);
    rm::io::reset();
    EXPECT_EQ(failed.rm_error_number, rm_error_io) << "sync " << n;
    const bool names_b = failed.rm_error_message.rfind("FILEB sync point: ", 0) == 0;
    const bool names_c = failed.rm_error_message.rfind("FILEC sync point: ", 0) == 0;
    EXPECT_TRUE(names_b || names_c) << failed.rm_error_message;
    EXPECT_NE(failed.rm_error_message.find(std::strerror(EIO)), std::string::npos) << failed.rm_error_message;
    ParamBlock again;
    EXPECT_EQ(point(again), 2) << "sync " << n << ": the failed file's two parts";
    EXPECT_EQ(again.rm_error_number, 0) << again.rm_error_message;
    EXPECT_EQ(point(again), 0);
  }

  // A close is a sync point of its file: a failing one keeps it open.
  insert(c, "3000");
  rm::io::fail_at(1, EIO);
  c.rm_operation = op_close;
  rm_->call(c);
  rm::io::reset();
  EXPECT_EQ(c.rm_error_number, rm_error_io);
  EXPECT_EQ(c.rm_error_message.rfind("FILEC close: ", 0), 0u) << c.rm_error_message;
  EXPECT_GT(c.rm_file_state[1], 0) << "closed although its writes are not on disk";
  c.rm_operation = op_close;
  rm_->call(c);
  EXPECT_EQ(c.rm_error_number, 0) << c.rm_error_message;
  EXPECT_EQ(c.rm_file_state[1], 0);
}

ino_t inode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// MOIOCTRL: 48-byte records, key 0 = bytes 1-34 unique.
std::string control(int i) {
  char record[64];
  std::snprintf(record, sizeof record, "CLIENT%08dPUBL%06d%05d", i, i, i % 50);
  std::string r(record);
  r.resize(48, ' ');
  return r;
}

TEST_F(SyncPointTest, ASmallDictionaryFileHasOnlyItsDataPartSyncedOnceItsMarkerIsOnDisk) {
  ASSERT_FALSE(rm::index_lag::boot_id().empty());
  testkit::write_file(dir_ / "MOIOCTRL.DAT", "");
  ParamBlock f;
  f.rm_file_name = "MOIOCTRL";
  f.rm_operation = op_open;
  rm_->call(f);
  ASSERT_EQ(f.rm_error_number, 0) << f.rm_error_message;
  const fs::path marker = dir_ / "MOIOCTRL.IDX-lag";
  ParamBlock result;
  for (int i = 1; i <= 3; ++i) {
    rm_->buffer(f.rm_file_number) = control(i);
    f.rm_operation = op_insert;
    rm_->call(f);
    ASSERT_EQ(f.status, status_ok) << f.rm_error_message;
    // The first point: the data part and the marker (written, synced, its
    // directory synced); then the data part alone.
    EXPECT_EQ(point(result), i == 1 ? 4 : 1) << "point " << i;
    EXPECT_EQ(result.rm_error_number, 0) << result.rm_error_message;
    EXPECT_EQ(testkit::read_file(marker), rm::index_lag::boot_id() + "\n");
  }
  // The close syncs the index part left behind (nothing written since).
  rm::io::fail_at(0, 0);
  f.rm_operation = op_close;
  rm_->call(f);
  EXPECT_EQ(rm::io::calls(), 1);
  rm::io::reset();
  EXPECT_EQ(f.rm_error_number, 0) << f.rm_error_message;
  rm_.reset();

  // A marker of this boot: the index part is trusted as it is. (A second
  // name keeps its inode from being given to a new index part.)
  fs::create_hard_link(dir_ / "MOIOCTRL.IDX", dir_ / "KEPT.IDX");
  const ino_t index = inode_of(dir_ / "MOIOCTRL.IDX");
  auto open_and_count = [&] {
    RecordManager rm(options_);
    ParamBlock pb;
    pb.rm_file_name = "MOIOCTRL";
    pb.rm_operation = op_open;
    rm.call(pb);
    EXPECT_EQ(pb.rm_error_number, 0) << pb.rm_error_message;
    int n = 0;
    pb.rm_operation = op_get_first;
    for (rm.call(pb); pb.status == status_ok; rm.call(pb)) {
      EXPECT_EQ(rm.buffer(pb.rm_file_number), control(++n));
      pb.rm_operation = op_get_next;
    }
    return n;
  };
  EXPECT_EQ(open_and_count(), 3);
  EXPECT_EQ(inode_of(dir_ / "MOIOCTRL.IDX"), index);

  // A marker of an earlier boot (a power cut since): the index part is made
  // anew from the data part, however well it seems to match, and the marker
  // is the new boot's.
  testkit::write_file(marker, "an-earlier-boot\n");
  EXPECT_EQ(open_and_count(), 3);
  EXPECT_NE(inode_of(dir_ / "MOIOCTRL.IDX"), index);
  EXPECT_EQ(testkit::read_file(marker), rm::index_lag::boot_id() + "\n");

  // A file made by op_create keeps its index synced: its definition is in
  // its index part only.
  rm_ = std::make_unique<RecordManager>(options_);
  ParamBlock work = create("WORK");
  ParamBlock ignored;
  point(ignored);
  insert(work, "0001");
  EXPECT_EQ(point(result), 2);
  EXPECT_FALSE(fs::exists(dir_ / "WORK.IDX-lag"));
}


TEST_F(SyncPointTest, ACreateAfterARestartTakesOverTheMarkerSoThatTheNextOpenKeepsItsIndex) {
  // A dictionary file left behind the marker before the machine restarted,
  // then made anew by op_create (its own definition) as the first thing of
  // the new boot, and opened by another station while this one has it open.
  testkit::write_file(dir_ / "MOIOCTRL.DAT", "");
  testkit::write_file(dir_ / "MOIOCTRL.IDX-lag", "an-earlier-boot\n");
  ParamBlock mine = create("MOIOCTRL");
  insert(mine, "0001 created");
  ParamBlock result;
  point(result);
  ASSERT_EQ(result.rm_error_number, 0) << result.rm_error_message;
  const ino_t index = inode_of(dir_ / "MOIOCTRL.IDX");

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RecordManager rm(options_);
    ParamBlock pb;
    pb.rm_file_name = "MOIOCTRL";
    pb.rm_operation = op_open;
    rm.call(pb);
    if (pb.rm_error_number || pb.status) ::_exit(1);
    if (pb.rm_record_length != 20) ::_exit(2);  // the created definition, not the dictionary's
    pb.rm_operation = op_get_first;
    rm.call(pb);
    ::_exit(pb.status == status_ok && rm.buffer(pb.rm_file_number).substr(0, 4) == "0001" ? 0 : 3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(inode_of(dir_ / "MOIOCTRL.IDX"), index) << "the index part this station has open was thrown away";
  // This station's writes still reach the index part the others use.
  insert(mine, "0002 created");
  EXPECT_EQ(testkit::read_file(dir_ / "MOIOCTRL.IDX-lag"), rm::index_lag::boot_id() + "\n");
}


TEST_F(SyncPointTest, AMarkerThatCannotBeReadKeepsTheIndexPartOtherStationsHaveOpen) {
  // This station has the file open and its marker is this boot's; another
  // station opens the file and cannot read the marker: it has used up its
  // open files (the data part is the last it can open), or the marker is a
  // symbolic link (never followed).
  testkit::write_file(dir_ / "MOIOCTRL.DAT", "");
  ParamBlock f;
  f.rm_file_name = "MOIOCTRL";
  f.rm_operation = op_open;
  rm_->call(f);
  ASSERT_EQ(f.rm_error_number, 0) << f.rm_error_message;
  rm_->buffer(f.rm_file_number) = control(1);
  f.rm_operation = op_insert;
  rm_->call(f);
  ParamBlock result;
  point(result);
  const fs::path marker = dir_ / "MOIOCTRL.IDX-lag";
  ASSERT_EQ(testkit::read_file(marker), rm::index_lag::boot_id() + "\n");
  const ino_t index = inode_of(dir_ / "MOIOCTRL.IDX");

  for (bool no_file_left : {true, false}) {
    SCOPED_TRACE(no_file_left ? "no open file left" : "a symbolic link");
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime needs files of its own to check the type of
    // the exception thrown.
    if (no_file_left) continue;
#endif
    if (!no_file_left) {
      fs::rename(marker, dir_ / "kept-lag");
      fs::create_symlink(dir_ / "kept-lag", marker);
    }
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RecordManager rm(options_);
      if (no_file_left) {
        int next_fd = ::dup(0);
        ::close(next_fd);
        rlimit limit{static_cast<rlim_t>(next_fd + 1), static_cast<rlim_t>(next_fd + 1)};
        ::setrlimit(RLIMIT_NOFILE, &limit);
      }
      ParamBlock pb;
      pb.rm_file_name = "MOIOCTRL";
      pb.rm_operation = op_open;
      rm.call(pb);
      ::_exit(pb.rm_error_number ? 0 : 1);  // the open fails, whatever it says
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(inode_of(dir_ / "MOIOCTRL.IDX"), index) << "the index part this station has open was thrown away";
  }
}

}  // namespace
}  // namespace orbix::platform
