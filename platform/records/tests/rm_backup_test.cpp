// The backup of a data directory and the repair of a data part as the data
// tool uses them: what a backup holds (every data part, the configuration,
// index parts made anew, a made file's keys), what it leaves out and says so,
// a backup that fails at any of its system calls leaving nothing behind, and
// a repair moving a partial last record aside and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/records/internal/rm_io.h"
#include "platform/records/record_manager.h"
#include "platform/records/rm_failure.h"
#include "platform/records/rm_maintenance.h"
#include "platform/records/tests/rm_definition.h"
#include "testkit/support.h"

namespace orbix::platform {
namespace {

namespace fs = std::filesystem;

using ::orbix::testkit::read_file;
using ::orbix::testkit::write_file;

constexpr int space_length = 27;  // MOSPACE: key 0 is positions 1-2, unique

std::string space(const std::string& code, const std::string& text) {
  std::string r = code + text;
  r.resize(space_length, ' ');
  return r;
}

std::string work(const std::string& text) {
  std::string r = text;
  r.resize(20, ' ');
  return r;
}

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = dir_.slash() + "data/";
    fs::create_directories(data_);
    options_.data_path = data_;
    options_.durable = false;
    write_file(data_ + "MOSPACE.DAT", space("AA", "one") + space("BB", "two"));
    rebuild_index(options_, "MOSPACE");
    // WORK, made at run time: only its index part knows its keys (key 0 =
    // bytes 1-4, key 1 = bytes 5-6).
    RecordManager rm(options_);
    ParamBlock pb;
    pb.rm_file_name = "WORK";
    pb.create_definition = test_files::create_definition(20, {{{1, 4}}, {{5, 2}}}, false);
    pb.rm_operation = op_create;
    rm.call(pb);
    ASSERT_EQ(pb.rm_error_number, 0) << pb.rm_error_message;
    for (const char* r : {"0001aa", "0002bb"}) {
      rm.buffer(pb.rm_file_number) = work(r);
      pb.rm_operation = op_insert;
      rm.call(pb);
      ASSERT_EQ(pb.status, status_ok);
    }
    write_file(data_ + "orbix.json", "{\"printer\": \"lp\"}\n");
    write_file(data_ + "NOTES.TXT", "not a data part");
  }

  // Reads record `key` of `file` along key `k` in the data directory `dir`.
  std::string get(const std::string& dir, const std::string& file, int16_t k, const std::string& key) {
    RecordManagerOptions o = options_;
    o.data_path = dir;
    RecordManager rm(o);
    ParamBlock pb;
    pb.rm_file_name = file;
    rm.call(pb);
    if (pb.rm_error_number) return "error: " + pb.rm_error_message;
    pb.rm_key_number = k;
    std::string& b = rm.buffer(pb.rm_file_number);
    b = key;
    pb.rm_operation = op_get_equal;
    rm.call(pb);
    return pb.status == status_ok ? b : "status " + std::to_string(pb.status);
  }

  testkit::TempDir dir_{"backup"};
  std::string data_;
  RecordManagerOptions options_;
};

TEST_F(BackupTest, HoldsEveryDataPartTheConfigurationAndIndexPartsMadeAnew) {
  const std::string to = dir_.slash() + "copies/monday";
  const BackupResult result = backup_files(options_, to);
  EXPECT_EQ(result.names, (std::vector<std::string>{"MOSPACE", "WORK"}));
  EXPECT_EQ(result.bytes, 2u * space_length + 2u * 20);
  EXPECT_TRUE(result.left_out.empty());
  EXPECT_EQ(read_file(to + "/MOSPACE.DAT"), read_file(data_ + "MOSPACE.DAT"));
  EXPECT_EQ(read_file(to + "/WORK.DAT"), read_file(data_ + "WORK.DAT"));
  EXPECT_EQ(read_file(to + "/orbix.json"), "{\"printer\": \"lp\"}\n");
  EXPECT_FALSE(fs::exists(to + "/NOTES.TXT"));
  EXPECT_FALSE(fs::exists(to + "/" + backup_unfinished_marker));
  EXPECT_FALSE(fs::exists(to + ".partial"));
  EXPECT_FALSE(backup_unfinished(to));
  // A directory of its own like any other, once whole.
  struct stat st {};
  ASSERT_EQ(::stat(to.c_str(), &st), 0);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask);
  // Both files open and read in the backup, WORK along its second key too.
  RecordManagerOptions copy = options_;
  copy.data_path = to + "/";
  EXPECT_TRUE(check_file(copy, "MOSPACE").ok);
  EXPECT_TRUE(check_file(copy, "WORK").ok);
  EXPECT_EQ(get(copy.data_path, "MOSPACE", 0, "BB"), space("BB", "two"));
  EXPECT_EQ(get(copy.data_path, "WORK", 1, work("    bb")), work("0002bb"));
}

// The backup is one moment of all files: it waits for a station that holds
// a data part's writer lock, and holds what that station wrote.
TEST_F(BackupTest, WaitsForAStationWritingAndHoldsWhatItWrote) {
  const int station = ::open((data_ + "WORK.DAT").c_str(), O_RDWR);
  ASSERT_GE(station, 0);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(station, F_OFD_SETLK, &fl), 0);
  const std::string to = dir_.slash() + "moment";
  std::thread backup([&] { backup_files(options_, to); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string written = work("0003cc");
  ASSERT_EQ(::pwrite(station, written.data(), written.size(), 40), 20);
  ::close(station);
  backup.join();
  EXPECT_EQ(read_file(to + "/WORK.DAT"), work("0001aa") + work("0002bb") + written);
}

TEST_F(BackupTest, GoesIntoADirectoryThereAndOverOneLeftByABackupCutShort) {
  const std::string into = dir_.slash() + "there";
  fs::create_directories(into);
  write_file(into + "/README", "kept");
  const std::string cut = dir_.slash() + "cut";
  fs::create_directories(cut + ".partial");
  write_file(cut + ".partial/" + backup_unfinished_marker, "");
  write_file(cut + ".partial/MOSPACE.DAT", "half");
  for (const std::string& to : {into, cut}) {
    SCOPED_TRACE(to);
    EXPECT_EQ(backup_files(options_, to + "/").names.size(), 2u);
    EXPECT_EQ(read_file(to + "/MOSPACE.DAT"), read_file(data_ + "MOSPACE.DAT"));
    EXPECT_FALSE(fs::exists(to + ".partial"));
    EXPECT_FALSE(backup_unfinished(to));
    RecordManagerOptions copy = options_;
    copy.data_path = to + "/";
    EXPECT_TRUE(check_file(copy, "WORK").ok);
  }
  EXPECT_EQ(read_file(into + "/README"), "kept");
}

TEST_F(BackupTest, ConfigurationThatIsNoPlainFileIsLeftOutAndNamed) {
  write_file(dir_.slash() + "elsewhere.json", "{}");
  fs::remove(data_ + "orbix.json");
  fs::create_symlink(dir_.slash() + "elsewhere.json", data_ + "orbix.json");
  BackupResult linked = backup_files(options_, dir_.slash() + "linked");
  EXPECT_EQ(linked.left_out, std::vector<std::string>{data_ + "orbix.json (a symbolic link)"});
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "linked" / "orbix.json")));

  fs::remove(data_ + "orbix.json");
  fs::create_directories(data_ + "orbix.json");
  BackupResult directory = backup_files(options_, dir_.slash() + "directory");
  EXPECT_EQ(directory.left_out, std::vector<std::string>{data_ + "orbix.json (not a plain file)"});
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "directory" / "orbix.json")));
  EXPECT_EQ(directory.names.size(), 2u);

  // A made file whose index part is no plain file: copied without its keys.
  fs::remove(data_ + "WORK.IDX");
  fs::create_directories(data_ + "WORK.IDX");
  BackupResult keyless = backup_files(options_, dir_.slash() + "keyless");
  ASSERT_EQ(keyless.left_out.size(), 2u);
  EXPECT_EQ(keyless.left_out[0], data_ + "WORK.IDX (not a plain file): WORK is copied without its keys");
  EXPECT_EQ(read_file(dir_ / "keyless" / "WORK.DAT"), read_file(data_ + "WORK.DAT"));
  EXPECT_FALSE(fs::exists(dir_ / "keyless" / "WORK.IDX"));
}

TEST_F(BackupTest, DataPartThatIsALinkOrADirectoryStopsItBeforeAnythingIsMade) {
  write_file(dir_.slash() + "OUTSIDE.DAT", space("ZZ", "outside"));
  fs::create_symlink(dir_.slash() + "OUTSIDE.DAT", data_ + "LINKED.DAT");
  fs::create_directories(dir_.slash() + "there");
  for (const std::string& to : {dir_.slash() + "new", dir_.slash() + "there"}) {
    try {
      backup_files(options_, to);
      ADD_FAILURE() << "a data part that is a link was followed";
    } catch (const rm::Failure& f) {
      EXPECT_EQ(f.number(), rm_error_io);
      EXPECT_NE(std::string(f.what()).find("the data part " + data_ + "LINKED.DAT is a symbolic link"), std::string::npos)
          << f.what();
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "new"));
  EXPECT_FALSE(fs::exists(dir_ / "new.partial"));
  EXPECT_TRUE(fs::is_empty(dir_ / "there"));

  fs::remove(data_ + "LINKED.DAT");
  fs::create_directories(data_ + "FOLDER.DAT");
  try {
    backup_files(options_, dir_.slash() + "new");
    ADD_FAILURE() << "a data part that is a directory was taken";
  } catch (const rm::Failure& f) {
    EXPECT_EQ(f.number(), rm_error_io);
    EXPECT_NE(std::string(f.what()).find("the data part " + data_ + "FOLDER.DAT is not a plain file"), std::string::npos)
        << f.what();
  }
  EXPECT_FALSE(fs::exists(dir_ / "new"));
  EXPECT_FALSE(fs::exists(dir_ / "new.partial"));
}

// Each system call of the backup through the file-system seam made to fail
// in turn: the failure is reported, and nothing the backup made is left
// (a new directory is gone whole; in one that was there, only what was
// there before stays).
TEST_F(BackupTest, FailingAtAnyCallLeavesNothingItMade) {
  rm::io::fail_at(0, 0);
  backup_files(options_, dir_.slash() + "counted");
  const long calls = rm::io::calls();
  rm::io::reset();
  ASSERT_GT(calls, 10);
  const std::string there = dir_.slash() + "there";
  fs::create_directories(there);
  write_file(there + "/README", "kept");
  for (long n = 1; n <= calls; ++n) {
    for (const std::string& to : {dir_.slash() + "new", there}) {
      SCOPED_TRACE("call " + std::to_string(n) + " into " + to);
      rm::io::fail_at(n, EIO);
      bool failed = false;
      try {
        backup_files(options_, to);
      } catch (const rm::Failure& f) {
        failed = true;
        EXPECT_NE(std::string(f.what()).find("Input/output error"), std::string::npos) << f.what();
      }
      rm::io::reset();
      if (to == there) {
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(there)) left.push_back(e.path().filename().string());
        if (failed) {
          EXPECT_EQ(left, std::vector<std::string>{"README"});
        } else {
          fs::remove_all(there);
          fs::create_directories(there);
          write_file(there + "/README", "kept");
        }
      } else if (failed && n < calls) {
        EXPECT_FALSE(fs::exists(to + ".partial"));
        EXPECT_FALSE(fs::exists(to));
      } else {
        // The last call, the sync of the directory above, fails with the
        // backup whole and in place.
        EXPECT_TRUE(failed);
        EXPECT_TRUE(fs::exists(to + "/MOSPACE.DAT"));
        EXPECT_FALSE(backup_unfinished(to));
        EXPECT_FALSE(fs::exists(to + ".partial"));
        fs::remove_all(to);
      }
    }
  }
  EXPECT_EQ(read_file(data_ + "MOSPACE.DAT"), space("AA", "one") + space("BB", "two"));
}

class RepairTest : public BackupTest {};

TEST_F(RepairTest, WholeFileIsLeftAsItIsWithoutATailFile) {
  const RepairResult result = repair_data_part(options_, "mospace");
  EXPECT_EQ(result.bytes_moved, 0);
  EXPECT_EQ(result.records, 2);
  EXPECT_EQ(result.tail_path, data_ + "MOSPACE.TAIL");
  EXPECT_FALSE(fs::exists(data_ + "MOSPACE.TAIL"));
  EXPECT_EQ(read_file(data_ + "MOSPACE.DAT"), space("AA", "one") + space("BB", "two"));
}

TEST_F(RepairTest, PartialRecordIsMovedToTheTailFileAndTheIndexRebuilt) {
  write_file(data_ + "MOSPACE.DAT", space("AA", "one") + space("BB", "two") + "CCthr");
  write_file(data_ + "MOSPACE.TAIL", "earlier");
  RepairResult result = repair_data_part(options_, "MOSPACE");
  EXPECT_EQ(result.bytes_moved, 5);
  EXPECT_EQ(result.records, 2);
  EXPECT_EQ(read_file(data_ + "MOSPACE.TAIL"), "earlierCCthr");
  EXPECT_EQ(read_file(data_ + "MOSPACE.DAT"), space("AA", "one") + space("BB", "two"));
  EXPECT_TRUE(check_file(options_, "MOSPACE").ok);
  EXPECT_EQ(get(data_, "MOSPACE", 0, "BB"), space("BB", "two"));

  // A made file: the record length its index part gives.
  write_file(data_ + "WORK.DAT", read_file(data_ + "WORK.DAT") + "0003");
  result = repair_data_part(options_, "WORK");
  EXPECT_EQ(result.bytes_moved, 4);
  EXPECT_EQ(result.records, 2);
  EXPECT_EQ(read_file(data_ + "WORK.TAIL"), "0003");
  EXPECT_TRUE(check_file(options_, "WORK").ok);

  // A tail file that is a link is not written through.
  write_file(dir_.slash() + "elsewhere", "theirs");
  fs::remove(data_ + "MOSPACE.TAIL");
  fs::create_symlink(dir_.slash() + "elsewhere", data_ + "MOSPACE.TAIL");
  write_file(data_ + "MOSPACE.DAT", space("AA", "one") + "CC");
  try {
    repair_data_part(options_, "MOSPACE");
    ADD_FAILURE() << "written through a link";
  } catch (const rm::Failure& f) {
    EXPECT_EQ(f.number(), rm_error_io);
    EXPECT_EQ(std::string(f.what()), "MOSPACE repair: cannot open " + data_ + "MOSPACE.TAIL: it is a symbolic link, which is not followed");
  }
  EXPECT_EQ(read_file(dir_.slash() + "elsewhere"), "theirs");
  EXPECT_EQ(read_file(data_ + "MOSPACE.DAT"), space("AA", "one") + "CC");
}

}  // namespace
}  // namespace orbix::platform
