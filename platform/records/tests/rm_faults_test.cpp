// The record manager against damaged files and failing or dying system
// calls: an index part cut short or with bytes flipped is rebuilt, never a
// crash; a write whose system call fails (made to fail at the n-th call of
// the file-system seam) is reported and leaves the file as it was; a writer
// killed on entry to any of its system calls loses no acknowledged write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "platform/records/internal/rm_index.h"
#include "platform/records/internal/rm_io.h"
#include "platform/records/record_manager.h"
#include "platform/records/rm_failure.h"
#include "platform/records/rm_maintenance.h"
#include "platform/records/tests/older_index.h"
#include "testkit/support.h"

namespace orbix::platform {
namespace {

namespace fs = std::filesystem;

using ::orbix::testkit::read_file;
using ::orbix::testkit::write_file;

class DamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("rm_damage_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    options_.data_path = dir_.string() + "/";
    options_.station_suffix = "07 ";
    options_.durable = false;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // MOIOCTRL (48 bytes; key 0 = bytes 1-34 unique, key 1 = bytes 30-34 with
  // duplicates) with `count` records and its index part.
  void make_ioctrl(int count) {
    std::string data;
    for (int i = 0; i < count; ++i) {
      char record[64];
      std::snprintf(record, sizeof record, "CLIENT%08dPUBL%06d%05d%-14s", i * 7 % 1000, i, i % 50, "order");
      data.append(record, 48);
    }
    write_file(dir_ / "MOIOCTRL.DAT", data);
    rebuild_index(options_, "MOIOCTRL");
  }

  // In a child process: open, read along both keys, check; the exit status
  // says how it went (0 = every record read and the check passed).
  int open_in_child(long expected) {
    pid_t child = ::fork();
    if (child == 0) {
      int code = 0;
      {
        RecordManager rm(options_);
        ParamBlock pb;
        pb.rm_file_name = "MOIOCTRL";
        pb.rm_operation = op_open;
        rm.call(pb);
        if (pb.rm_error_number) {
          std::fprintf(stderr, "%s\n", pb.rm_error_message.c_str());
          ::_exit(10);
        }
        for (int16_t key = 0; key < 2 && code == 0; ++key) {
          long n = 0;
          pb.rm_key_number = key;
          pb.rm_operation = op_get_first;
          for (rm.call(pb); pb.status == status_ok; rm.call(pb)) {
            ++n;
            pb.rm_operation = op_get_next;
          }
          if (pb.rm_error_number || n != expected) {
            std::fprintf(stderr, "key %d: %ld records read: %s\n", key, n, pb.rm_error_message.c_str());
            code = 11 + key;
          }
        }
      }
      if (code == 0 && !check_file(options_, "MOIOCTRL").ok) code = 13;
      ::_exit(code);
    }
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    if (WIFSIGNALED(wstatus)) return 1000 + WTERMSIG(wstatus);
    return WEXITSTATUS(wstatus);
  }

  fs::path dir_;
  RecordManagerOptions options_;
};

TEST_F(DamageTest, CutOrGarbledIndexPartIsRebuiltWithoutASignal) {
  constexpr int records = 2500;
  make_ioctrl(records);
  {
    // Updates and deletes leave free pages and a tree of several levels: an
    // index part in use must pass the check, or every open would rebuild it.
    RecordManager rm(options_);
    ParamBlock pb;
    pb.rm_file_name = "MOIOCTRL";
    rm.call(pb);
    pb.rm_operation = op_get_first;
    for (int i = 0; i < 600 && (rm.call(pb), pb.status == status_ok); ++i) {
      std::string& b = rm.buffer(pb.rm_file_number);
      pb.rm_operation = i % 3 == 0 ? op_delete : op_update;
      if (i % 3 == 0) {
        rm.call(pb);
        b.replace(0, 6, "LATER ");  // put back at the end, under another key
        pb.rm_operation = op_insert;
      } else {
        b.replace(29, 5, "99999");  // moves it along key 1
      }
      rm.call(pb);
      ASSERT_EQ(pb.status, status_ok);
      pb.rm_operation = op_get_next;
    }
  }
  std::string why;
  EXPECT_TRUE(rm::plausible_index_file((dir_ / "MOIOCTRL.IDX").string(), why)) << why;
  rebuild_index(options_, "MOIOCTRL");
  const std::string data = read_file(dir_ / "MOIOCTRL.DAT");
  const std::string index = read_file(dir_ / "MOIOCTRL.IDX");
  const size_t psize = 4096;
  ASSERT_GT(index.size(), 20 * psize);
  struct Case {
    std::string what;
    std::string bytes;
  };
  std::vector<Case> cases;
  for (size_t cut : {size_t{1}, size_t{100}, size_t{4095}, size_t{8192}, size_t{12288}, size_t{16384},
                     size_t{65536}, index.size() / 2, index.size() - psize, index.size() - 1})
    cases.push_back({"cut to " + std::to_string(cut), index.substr(0, cut)});
  auto set = [&](const std::string& what, size_t at, const std::string& bytes) {
    std::string damaged = index;
    damaged.replace(at, bytes.size(), bytes);
    cases.push_back({what, damaged});
  };
  for (size_t meta : {size_t{0}, psize}) {
    std::string m = " of meta page " + std::to_string(meta / psize);
    set("page size zeroed" + m, meta + 40, std::string(4, '\0'));
    set("page size 1" + m, meta + 40, std::string("\1\0\0\0", 4));
    set("magic flipped" + m, meta + 17, "\x01");
    set("version 2" + m, meta + 20, std::string("\2", 1));
    set("last page huge" + m, meta + 136, std::string("\xff\xff\xff\x7f\0\0\0\0", 8));
    set("main root beyond" + m, meta + 128, std::string("\xff\xff\0\0\0\0\0\0", 8));
    set("free root beyond" + m, meta + 80, std::string("\xff\xff\0\0\0\0\0\0", 8));
  }
  std::mt19937 random(20261224);
  for (int i = 0; i < 120; ++i) {
    size_t at = random() % index.size();
    set("byte " + std::to_string(at) + " flipped", at, std::string(1, static_cast<char>(index[at] ^ (1 + random() % 255))));
  }
  for (const Case& c : cases) {
    write_file(dir_ / "MOIOCTRL.IDX", c.bytes);
    fs::remove(dir_ / "MOIOCTRL.IDX-lock");
    int result = open_in_child(records);
    EXPECT_EQ(result, 0) << c.what << (result > 1000 ? ": killed by a signal" : ": failed");
    EXPECT_EQ(read_file(dir_ / "MOIOCTRL.DAT"), data) << c.what;
  }
}

// A rebuild marks the index part it made (the next open need not walk it),
// with the file as it is once the rebuild is over: a later change of it
// shows in its change time.
TEST_F(DamageTest, ARebuildLeavesItsIndexPartMarkedAsItIs) {
  make_ioctrl(2500);
  const std::string index = (dir_ / "MOIOCTRL.IDX").string();
  struct stat st {};
  ASSERT_EQ(::lstat(index.c_str(), &st), 0);
  std::string boot = read_file("/proc/sys/kernel/random/boot_id");
  while (!boot.empty() && boot.back() == '\n') boot.pop_back();
  EXPECT_EQ(read_file(dir_ / "MOIOCTRL.IDX-ok"),
            boot + " " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) +
                " " + std::to_string(st.st_ctim.tv_sec) + " " + std::to_string(st.st_ctim.tv_nsec) + "\n");
}

TEST_F(DamageTest, AnIndexPartProvedWholeAndDamagedSinceIsCheckedAgainNeverTrusted) {
  make_ioctrl(2500);
  const std::string index = (dir_ / "MOIOCTRL.IDX").string();
  // The first open walks the index part and marks it; the marker is only
  // written once the clock has moved past the file's change time.
  ::usleep(20 * 1000);
  ASSERT_EQ(open_in_child(2500), 0);
  const std::string marker = read_file(dir_ / "MOIOCTRL.IDX-ok");
  ASSERT_FALSE(marker.empty());
  ASSERT_EQ(open_in_child(2500), 0);
  EXPECT_EQ(read_file(dir_ / "MOIOCTRL.IDX-ok"), marker) << "an open that only read changed the marker";
  // Roots beyond the end of the file, written in place: the same inode and
  // size, only the change time tells.
  struct Case {
    const char* what;
    size_t at;
    std::string bytes;
  } cases[] = {
      {"main root beyond the file", 128, std::string("\xff\xff\0\0\0\0\0\0", 8)},
      {"free root beyond the file", 80, std::string("\xff\xff\0\0\0\0\0\0", 8)},
  };
  const std::string whole = read_file(index);
  for (const Case& c : cases) {
    write_file(index, whole);
    fs::remove(dir_ / "MOIOCTRL.IDX-lock");
    ::usleep(20 * 1000);
    ASSERT_EQ(open_in_child(2500), 0) << c.what;  // walked and marked again
    const int fd = ::open(index.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    for (size_t meta : {size_t{0}, size_t{4096}})
      ASSERT_EQ(::pwrite(fd, c.bytes.data(), c.bytes.size(), static_cast<off_t>(meta + c.at)), 8);
    ::close(fd);
    std::string why;
    EXPECT_FALSE(rm::plausible_index_file(index, why)) << c.what << ": the marker was trusted";
    EXPECT_NE(why.find("outside the file"), std::string::npos) << c.what << ": " << why;
    fs::remove(dir_ / "MOIOCTRL.IDX-lock");
    const int result = open_in_child(2500);
    EXPECT_EQ(result, 0) << c.what << (result > 1000 ? ": killed by a signal" : ": failed");
  }
}

// A 256-byte create definition: 20-byte records, key 0 = bytes 1-4 unique,
// key 1 = bytes 5-6 then 1-4.
std::string work_definition() {
  std::string d(256, '\0');
  const unsigned char bytes[] = {176, 1, 20, 0, 1, 1, 1, 0, 4, 2, 5, 0, 2, 1, 0, 4};
  for (size_t i = 0; i < sizeof bytes; ++i) d[49 + i] = static_cast<char>(bytes[i]);
  d[253] = 2;
  d[254] = static_cast<char>(253);
  return d;
}

std::string rec(const std::string& s) {
  std::string r = s;
  r.resize(20, ' ');
  return r;
}

// The live records of a data part of 20-byte records, as a set.
std::set<std::string> live_records(const std::string& data) {
  std::set<std::string> out;
  for (size_t at = 0; at + 20 <= data.size(); at += 20)
    if (data.substr(at, 20) != std::string(20, '\0')) out.insert(data.substr(at, 20));
  return out;
}

class FaultTest : public DamageTest {
 protected:
  // WORK with five records, made durable so that the syncs are called too.
  void make_work() {
    options_.durable = true;
    RecordManager rm(options_);
    ParamBlock pb;
    pb.rm_file_name = "WORK";
    pb.create_definition = work_definition();
    pb.rm_operation = op_create;
    rm.call(pb);
    ASSERT_EQ(pb.rm_error_number, 0) << pb.rm_error_message;
    for (const char* r : {"0001aa", "0002bb", "0003cc", "0004dd", "0005ee"}) {
      rm.buffer(pb.rm_file_number) = rec(r);
      pb.rm_operation = op_insert;
      rm.call(pb);
      ASSERT_EQ(pb.status, status_ok);
    }
    data_ = read_file(dir_ / "WORK.DAT");
    index_ = read_file(dir_ / "WORK.IDX");
  }
  void restore() {
    write_file(dir_ / "WORK.DAT", data_);
    write_file(dir_ / "WORK.IDX", index_);
    fs::remove(dir_ / "WORK.IDX-lock");
  }

  // The writes the tables go through: each on an open WORK, with the record
  // it reads first (if any) and the records it leaves when it succeeds.
  static constexpr int16_t stream = -2;
  struct Write {
    const char* what;
    int16_t op;
    const char* reads;  // key 0 to read first, or nullptr
    const char* record;
    std::set<std::string> after;
  };
  std::vector<Write> writes() const {
    std::set<std::string> before = live_records(data_);
    auto with = [&](std::initializer_list<const char*> add, std::initializer_list<const char*> drop) {
      std::set<std::string> s = before;
      for (const char* d : drop) s.erase(rec(d));
      for (const char* a : add) s.insert(rec(a));
      return s;
    };
    return {
        {"insert", op_insert, nullptr, "0006ff", with({"0006ff"}, {})},
        {"update", op_update, "0002", "0009bb    new half", with({"0009bb    new half"}, {"0002bb"})},
        {"delete", op_delete, "0003", nullptr, with({}, {"0003cc"})},
        // An import: three records in two batches, all or none.
        {"stream insert", stream, nullptr, nullptr, with({"0006ff", "0007gg", "0008hh"}, {})},
    };
  }
  // Carries out `w`; `armed` is called just before the write itself.
  static void run_write(const RecordManagerOptions& options, const Write& w, ParamBlock& pb,
                        const std::function<void()>& armed) {
    RecordManager rm(options);
    pb.rm_file_name = "WORK";
    pb.rm_operation = op_open;
    rm.call(pb);
    if (pb.rm_error_number) return;
    if (w.reads) {
      rm.buffer(pb.rm_file_number) = rec(w.reads);
      pb.rm_operation = op_get_equal;
      rm.call(pb);
      if (pb.status) return;
    }
    if (w.record) rm.buffer(pb.rm_file_number) = rec(w.record);
    pb.rm_operation = w.op;
    armed();
    if (w.op == stream) {
      int given = 0;
      StreamRefusal refused;
      rm.insert_stream(
          pb,
          [&](std::vector<std::string>& records, std::vector<uint32_t>& tags) {
            if (given == 0) records = {rec("0006ff"), rec("0007gg")};
            if (given == 1) records = {rec("0008hh")};
            tags.assign(records.size(), static_cast<uint32_t>(++given));
            return !records.empty();
          },
          refused);
    } else {
      rm.call(pb);
    }
    rm::io::reset();
  }
  std::string check_problems() {
    CheckResult check = check_file(options_, "WORK");
    std::string problems;
    for (const std::string& p : check.problems) problems += p + "\n";
    return check.ok ? "" : problems.empty() ? "not ok" : problems;
  }

  std::string data_, index_;
};

TEST_F(FaultTest, EveryFailedSystemCallOfAWriteIsReportedAndUndone) {
  make_work();
  for (const Write& w : writes()) {
    for (int error : {EIO, ENOSPC}) {
      long n = 1;
      for (;; ++n) {
        restore();
        ParamBlock pb;
        run_write(options_, w, pb, [&] { rm::io::fail_at(n, error); });
        std::string where = std::string(w.what) + " failing at call " + std::to_string(n) + " with " + std::strerror(error);
        ASSERT_TRUE(pb.status == status_ok || pb.rm_error_number) << where << ": status " << pb.status;
        std::string problems = check_problems();
        EXPECT_EQ(problems, "") << where;
        std::set<std::string> now = live_records(read_file(dir_ / "WORK.DAT"));
        EXPECT_EQ(read_file(dir_ / "WORK.DAT").size() % 20, 0u) << where << ": a partial record is left";
        if (pb.rm_error_number == 0) {
          EXPECT_EQ(now, w.after) << where;
          break;
        }
        std::string op = w.op == stream ? "insert" : w.what;
        EXPECT_NE(pb.rm_error_message.find("WORK " + op + ": "), std::string::npos) << pb.rm_error_message;
        EXPECT_NE(pb.rm_error_message.find(std::strerror(error)), std::string::npos) << pb.rm_error_message;
        EXPECT_EQ(now, live_records(data_)) << where << ": a failed write changed the records";
      }
      EXPECT_GE(n, 5) << w.what << ": the write made fewer calls through the seam than it has steps";
    }
  }
  // A rebuild that fails leaves the index that was there.
  for (long n = 1;; ++n) {
    restore();
    rm::io::fail_at(n, EIO);
    bool failed = false;
    try {
      rebuild_index(options_, "WORK");
    } catch (const std::runtime_error& e) {
      failed = true;
      EXPECT_NE(std::string(e.what()).find("WORK rebuild"), std::string::npos) << e.what();
    }
    rm::io::reset();
    EXPECT_EQ(check_problems(), "") << "rebuild failing at call " << n;
    EXPECT_EQ(read_file(dir_ / "WORK.DAT"), data_);
    if (!failed) break;
  }
}

TEST_F(FaultTest, AWriterKilledAtEachOfItsSystemCallsLosesNothing) {
  make_work();
  int points = 0;
  // The index part as written now, and as older versions left it: "stamp"
  // and "pending" in "meta" until the first write moves them.
  for (bool older_index : {false, true}) {
    for (const Write& w : writes()) {
      for (bool tear : {false, true}) {
        for (long n = 1;; ++n) {
          restore();
          if (older_index) {
            // The restored data part is rebuilt for at the first open (its
            // time changed); the state is moved back after that.
            {
              RecordManager rm(options_);
              ParamBlock pb;
              pb.rm_file_name = "WORK";
              rm.call(pb);
              ASSERT_EQ(pb.rm_error_number, 0) << pb.rm_error_message;
            }
            test_files::move_state_to_meta((dir_ / "WORK.IDX").string());
          }
          pid_t child = ::fork();
          ASSERT_GE(child, 0);
          if (child == 0) {
            ParamBlock pb;
            run_write(options_, w, pb, [&] { rm::io::kill_at(n, tear); });
            ::_exit(pb.status == status_ok && pb.rm_error_number == 0 ? 0 : 1);
          }
          int wstatus = 0;
          ::waitpid(child, &wstatus, 0);
          std::string where = std::string(older_index ? "older index part: " : "") + w.what + " killed " +
                              (tear ? "inside" : "on entry to") + " call " + std::to_string(n);
          bool killed = WIFSIGNALED(wstatus);
          ASSERT_TRUE(killed || (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)) << where;
          EXPECT_EQ(check_problems(), "") << where;
          {
            // The next open repairs: the write is either whole or not there.
            RecordManager rm(options_);
            ParamBlock pb;
            pb.rm_file_name = "WORK";
            rm.call(pb);
            ASSERT_EQ(pb.rm_error_number, 0) << where << ": " << pb.rm_error_message;
          }
          std::set<std::string> now = live_records(read_file(dir_ / "WORK.DAT"));
          EXPECT_EQ(check_problems(), "") << where << ", after the next open";
          if (!killed) {
            EXPECT_EQ(now, w.after) << where << ": the acknowledged write is lost";
            break;
          }
          ++points;
          EXPECT_TRUE(now == w.after || now == live_records(data_)) << where << ": neither before nor after";
          // The index commit decides: before it nothing is written, after it the
          // next open completes the write. A write locks, commits, then writes its
          // bytes; an import locks, marks, writes its intent (three calls), then
          // for each batch moves the mark on and appends, and then marks the
          // records as checked: from there on the next open rebuilds the index
          // with all the records.
          long commit = w.op == stream ? 10 : 2;
          EXPECT_EQ(now, n > commit ? w.after : live_records(data_)) << where;
        }
      }
    }
  }
  EXPECT_GE(points, 30);
}

// Sets an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
  ~ScopedEnv() { ::unsetenv(name_); }

 private:
  const char* name_;
};

TEST_F(FaultTest, ALoadOrARebuildFailingOrKilledAtEachOfItsSystemCallsLeavesTheFileWhole) {
  // The sorts write runs out, so that their writes are among the calls.
  ScopedEnv memory("ORBIX_SORT_MEMORY", "4096");
  options_.durable = true;
  {
    RecordManager rm(options_);
    ParamBlock pb;
    pb.rm_file_name = "WORK";
    pb.create_definition = work_definition();
    pb.rm_operation = op_create;
    rm.call(pb);
    ASSERT_EQ(pb.rm_error_number, 0) << pb.rm_error_message;
  }
  data_ = read_file(dir_ / "WORK.DAT");
  index_ = read_file(dir_ / "WORK.IDX");
  std::vector<std::string> loaded;
  for (int i = 0; i < 300; ++i) loaded.push_back(rec(std::to_string(1000 + i) + std::to_string(i % 7) + "x"));
  const std::set<std::string> all(loaded.begin(), loaded.end());
  // The load of an empty WORK, then its close (a sync point, whose failure
  // takes nothing back); pb says how the load ended.
  auto load = [&](ParamBlock& pb, const std::function<void()>& armed) {
    RecordManager rm(options_);
    pb.rm_file_name = "WORK";
    pb.rm_operation = op_open;
    rm.call(pb);
    if (pb.rm_error_number) return;
    armed();
    for (int16_t op : {op_begin_load, op_load, op_end_load}) {
      for (size_t i = 0; i < (op == op_load ? loaded.size() : 1); ++i) {
        if (op == op_load) rm.buffer(pb.rm_file_number) = loaded[i];
        pb.rm_operation = op;
        rm.call(pb);
        if (pb.rm_error_number || pb.status) break;
      }
      if (pb.rm_error_number || pb.status) break;
    }
    ParamBlock close = pb;
    close.rm_operation = op_close;
    rm.call(close);
    rm::io::reset();
  };
  auto next_open = [&](const std::string& where) {
    RecordManager rm(options_);
    ParamBlock pb;
    pb.rm_file_name = "WORK";
    rm.call(pb);
    EXPECT_EQ(pb.rm_error_number, 0) << where << ": " << pb.rm_error_message;
    return live_records(read_file(dir_ / "WORK.DAT"));
  };
  long n = 1;
  for (;; ++n) {
    restore();
    ParamBlock pb;
    load(pb, [&] { rm::io::fail_at(n, EIO); });
    const std::string where = "load failing at call " + std::to_string(n);
    EXPECT_EQ(check_problems(), "") << where;
    const std::set<std::string> now = next_open(where);
    if (pb.rm_error_number == 0) {
      EXPECT_EQ(now, all) << where;
      break;
    }
    EXPECT_TRUE(now.empty()) << where << ": a failed load left " << now.size() << " records";
  }
  EXPECT_GE(n, 10) << "the load made fewer calls through the seam than it has steps";
  int killed_points = 0;
  for (n = 1;; ++n) {
    restore();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ParamBlock pb;
      load(pb, [&] { rm::io::kill_at(n); });
      ::_exit(pb.rm_error_number == 0 && pb.status == 0 ? 0 : 1);
    }
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    const std::string where = "load killed at call " + std::to_string(n);
    const bool killed = WIFSIGNALED(wstatus);
    ASSERT_TRUE(killed || (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)) << where;
    EXPECT_EQ(check_problems(), "") << where;
    const std::set<std::string> now = next_open(where);
    EXPECT_EQ(check_problems(), "") << where << ", after the next open";
    EXPECT_TRUE(now.empty() || now == all) << where << ": " << now.size() << " records";
    if (!killed) {
      EXPECT_EQ(now, all) << where;
      break;
    }
    ++killed_points;
  }
  EXPECT_GE(killed_points, 10);

  // A rebuild of the loaded file, failing or killed at each of its calls:
  // the file keeps every record and an index part that describes them.
  restore();
  {
    ParamBlock pb;
    load(pb, [] {});
    ASSERT_EQ(pb.rm_error_number, 0) << pb.rm_error_message;
  }
  data_ = read_file(dir_ / "WORK.DAT");
  index_ = read_file(dir_ / "WORK.IDX");
  for (bool kill : {false, true}) {
    for (n = 1;; ++n) {
      restore();
      const std::string where = std::string("rebuild ") + (kill ? "killed" : "failing") + " at call " + std::to_string(n);
      bool done = false;
      if (kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          rm::io::kill_at(n);
          rebuild_index(options_, "WORK");
          ::_exit(0);
        }
        int wstatus = 0;
        ::waitpid(child, &wstatus, 0);
        done = WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
        ASSERT_TRUE(done || WIFSIGNALED(wstatus)) << where;
      } else {
        rm::io::fail_at(n, EIO);
        try {
          rebuild_index(options_, "WORK");
          done = true;
        } catch (const std::runtime_error& e) {
          EXPECT_NE(std::string(e.what()).find("WORK rebuild: "), std::string::npos) << where << ": " << e.what();
        }
        rm::io::reset();
      }
      EXPECT_EQ(check_problems(), "") << where;
      EXPECT_EQ(next_open(where), all) << where;
      EXPECT_EQ(check_problems(), "") << where << ", after the next open";
      EXPECT_FALSE(fs::exists(dir_ / "WORK.IDX-new") || fs::exists(dir_ / "WORK.IDX-new-lock"))
          << where << ": the next open left what the rebuild made beside";
      if (done) break;
    }
    EXPECT_GE(n, 10) << "the rebuild made fewer calls through the seam than it has steps";
  }
}

// A backup is put in place only when whole: cut short by a kill on entry to
// any of its calls through the seam, what it leaves is either the whole
// backup or one that every check calls unfinished, and the next backup into
// the same directory makes it whole; made to fail at any of them, it leaves
// nothing. Both into a directory that is not there (written as DIR.partial,
// then renamed) and into an empty one that is.
class BackupFaultTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    make_work();  // made at run time: its index part is copied, then rebuilt
    make_ioctrl(40);
    write_file(dir_ / "orbix.json", "{}\n");
    to_ = dir_ / "nightly" / "backup";
    partial_ = to_.string() + ".partial";
    sources_ = {read_file(dir_ / "WORK.DAT"), read_file(dir_ / "MOIOCTRL.DAT")};
  }
  void start_afresh(bool existing) {
    fs::remove_all(dir_ / "nightly");
    if (existing) fs::create_directories(to_);
  }
  // Every file of the backup in `dir` checked: "" when all agree, else the
  // first problem of each.
  std::string problems_in(const fs::path& dir) {
    RecordManagerOptions copy = options_;
    copy.data_path = dir.string() + "/";
    std::string problems;
    for (const char* name : {"WORK", "MOIOCTRL"}) {
      CheckResult check = check_file(copy, name);
      if (!check.ok) problems += check.problems.empty() ? std::string("not ok\n") : check.problems.front() + "\n";
    }
    return problems;
  }
  void expect_whole(const fs::path& dir, const std::string& where) {
    EXPECT_EQ(problems_in(dir), "") << where;
    EXPECT_FALSE(fs::exists(dir / "BACKUP.PARTIAL")) << where;
    EXPECT_EQ(read_file(dir / "WORK.DAT"), sources_[0]) << where;
    EXPECT_EQ(read_file(dir / "MOIOCTRL.DAT"), sources_[1]) << where;
    EXPECT_EQ(read_file(dir / "orbix.json"), "{}\n") << where;
  }

  fs::path to_;
  std::string partial_;
  std::vector<std::string> sources_;
};

TEST_F(BackupFaultTest, ABackupKilledAtEachOfItsCallsIsWholeOrSaysItIsNot) {
  int cut_short = 0;
  for (bool existing : {false, true}) {
    for (long n = 1;; ++n) {
      start_afresh(existing);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        rm::io::kill_at(n);
        try {
          backup_files(options_, to_.string());
        } catch (const std::exception& e) {
          std::fprintf(stderr, "%s\n", e.what());
          ::_exit(1);
        }
        ::_exit(0);
      }
      int wstatus = 0;
      ::waitpid(child, &wstatus, 0);
      const std::string where = std::string(existing ? "into an empty directory" : "into a new directory") +
                                ", killed on entry to call " + std::to_string(n);
      if (!WIFSIGNALED(wstatus)) {
        ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << where << ": the backup failed";
        expect_whole(to_, where);
        EXPECT_FALSE(fs::exists(partial_)) << where;
        EXPECT_GE(n, 15) << "fewer calls through the seam than a backup has steps";
        break;
      }
      const fs::path left = fs::exists(to_ / "WORK.DAT") || existing ? to_ : fs::path(partial_);
      if (fs::exists(left / "BACKUP.PARTIAL")) {
        ++cut_short;
        // Every file that is there, and every one that is not, is called part
        // of a backup that did not finish.
        const std::string problems = problems_in(left);
        EXPECT_NE(problems.find("WORK: " + left.string() + "/ is a backup that did not finish"), std::string::npos)
            << where << ": " << problems;
        EXPECT_NE(problems.find("MOIOCTRL: " + left.string() + "/ is a backup that did not finish"),
                  std::string::npos)
            << where << ": " << problems;
      } else if (fs::exists(left)) {
        // Between the marker's removal and the rename, or after the rename:
        // every file written and synced.
        expect_whole(left, where);
        continue;
      }
      if (existing) {
        // The user's own directory is not emptied by a later backup: it says
        // what is there.
        try {
          backup_files(options_, to_.string());
          ADD_FAILURE() << where << ": a second backup went into the directory of the first";
        } catch (const rm::Failure& f) {
          EXPECT_EQ(f.number(), rm_error_bad_name) << where;
        }
        continue;
      }
      // A backup cut short in DIR.partial gives way to the next one.
      backup_files(options_, to_.string());
      expect_whole(to_, where + ", then backed up again");
      EXPECT_FALSE(fs::exists(partial_)) << where;
    }
  }
  EXPECT_GE(cut_short, 20);
}

TEST_F(BackupFaultTest, ABackupFailingAtEachOfItsCallsSaysSoAndLeavesNothing) {
  for (bool existing : {false, true}) {
    start_afresh(existing);
    rm::io::fail_at(0, 0);  // counted only
    backup_files(options_, to_.string());
    const long calls = rm::io::calls();
    rm::io::reset();
    ASSERT_GE(calls, 15);
    for (int error : {EIO, ENOSPC}) {
      for (long n = 1; n <= calls; ++n) {
        start_afresh(existing);
        const std::string where = std::string(existing ? "into an empty directory" : "into a new directory") +
                                  ", call " + std::to_string(n) + " failing with " + std::strerror(error);
        rm::io::fail_at(n, error);
        std::string says = "nothing said";
        try {
          backup_files(options_, to_.string());
        } catch (const rm::Failure& f) {
          says = f.what();
        }
        rm::io::reset();
        EXPECT_NE(says.find(std::strerror(error)), std::string::npos) << where << ": " << says;
        EXPECT_EQ(read_file(dir_ / "WORK.DAT"), sources_[0]) << where;
        EXPECT_EQ(read_file(dir_ / "MOIOCTRL.DAT"), sources_[1]) << where;
        EXPECT_EQ(check_problems(), "") << where;
        EXPECT_FALSE(fs::exists(partial_)) << where;
        if (says.find("cannot sync the directory " + (dir_ / "nightly").string() + ":") == 0) {
          // Only the sync of the new name failed: the backup is in place.
          expect_whole(to_, where);
        } else if (existing) {
          EXPECT_TRUE(fs::is_empty(to_)) << where;
        } else {
          EXPECT_FALSE(fs::exists(to_)) << where;
        }
      }
    }
  }
}

TEST_F(DamageTest, ALinkPlantedInTheDataDirectoryIsNeverFollowed) {
  const std::string outside = (dir_ / "outside").string();
  write_file(outside, "precious");
  make_ioctrl(3);
  struct Case {
    const char* link;
  } cases[] = {{"MOIOCTRL.DAT"}, {"MOIOCTRL.IDX"}, {"MOIOCTRL.IDX-lock"}};
  const std::string data = read_file(dir_ / "MOIOCTRL.DAT");
  for (const Case& c : cases) {
    fs::path saved = dir_ / "saved";
    fs::rename(dir_ / c.link, saved);
    fs::create_symlink(outside, dir_ / c.link);
    RecordManager rm(options_);
    ParamBlock pb;
    pb.rm_file_name = "MOIOCTRL";
    rm.call(pb);
    EXPECT_EQ(pb.rm_error_number, rm_error_io) << c.link;
    EXPECT_NE(pb.rm_error_message.find((dir_ / c.link).string() + " is a symbolic link"), std::string::npos)
        << pb.rm_error_message;
    EXPECT_EQ(read_file(outside), "precious") << c.link;
    fs::remove(dir_ / c.link);
    fs::rename(saved, dir_ / c.link);
  }
  EXPECT_EQ(read_file(dir_ / "MOIOCTRL.DAT"), data);
}

TEST_F(DamageTest, AReadOnlyDataDirectoryCanBeReadAndAWriteIsRefusedClearly) {
  make_ioctrl(50);
  fs::permissions(dir_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Root may write anywhere: the station is played by another user.
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(20);
    if (open_in_child(50) != 0) ::_exit(21);
    RecordManager rm(options_);
    ParamBlock pb;
    pb.rm_file_name = "MOIOCTRL";
    rm.call(pb);
    if (pb.rm_error_number) ::_exit(22);
    rm.buffer(pb.rm_file_number) = std::string(48, 'N');
    pb.rm_operation = op_insert;
    rm.call(pb);
    bool clear = pb.rm_error_number == rm_error_io && pb.rm_error_message.find("MOIOCTRL insert") != std::string::npos &&
                 pb.rm_error_message.find("this station may only read it") != std::string::npos;
    ::_exit(clear ? 0 : 23);
  }
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "status " << wstatus;
}

TEST_F(DamageTest, AStationThatMayOnlyReadAFileWhoseIndexIsBehindReadsThroughItsOwnAndFollowsTheWriters) {
  // MOIOCTRL whose data part no longer matches its index part's stamp (its
  // time set back, as a restore by a tool that keeps whole seconds does),
  // in a directory the station (another user) may only read.
  make_ioctrl(50);
  const fs::path data = dir_ / "MOIOCTRL.DAT";
  const timespec whole_seconds[2] = {{0, UTIME_OMIT}, {1767225600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, data.c_str(), whole_seconds, 0), 0);
  const fs::path own = dir_ / "own";
  fs::create_directories(own);
  fs::permissions(own, fs::perms::all | fs::perms::sticky_bit);
  fs::permissions(dir_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
  const std::string shared_index = read_file(dir_ / "MOIOCTRL.IDX");
  int go[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("TMPDIR", own.c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(20);
    RecordManager rm(options_);
    ParamBlock pb;
    pb.rm_file_name = "MOIOCTRL";
    rm.call(pb);
    if (pb.rm_error_number) {
      std::fprintf(stderr, "%s\n", pb.rm_error_message.c_str());
      ::_exit(21);
    }
    if (RecordManager::take_private_index_note().find("MOIOCTRL") == std::string::npos) ::_exit(22);
    auto count = [&] {
      long n = 0;
      pb.rm_key_number = 0;
      pb.rm_operation = op_get_first;
      for (rm.call(pb); pb.status == status_ok; rm.call(pb)) {
        ++n;
        pb.rm_operation = op_get_next;
      }
      return pb.rm_error_number ? -1 : n;
    };
    if (count() != 50) ::_exit(23);
    char c = 0;
    if (::write(done[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(24);
    // A station that may write has added a record meanwhile.
    if (count() != 51) ::_exit(25);
    rm.buffer(pb.rm_file_number).replace(0, 14, "CLIENT99999999");
    pb.rm_key_number = 0;
    pb.rm_operation = op_get_equal;
    rm.call(pb);
    ::_exit(pb.status == status_ok ? 0 : 26);
  }
  char c = 0;
  ASSERT_EQ(::read(done[0], &c, 1), 1) << "the station that may only read did not get through its first reads";
  // The shared index part is as it was: the station made its own.
  EXPECT_EQ(read_file(dir_ / "MOIOCTRL.IDX"), shared_index);
  {
    fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);
    RecordManager rm(options_);
    ParamBlock pb;
    pb.rm_file_name = "MOIOCTRL";
    rm.call(pb);
    ASSERT_EQ(pb.rm_error_number, 0) << pb.rm_error_message;
    std::string record = "CLIENT99999999PUBL000999";
    record.resize(48, ' ');
    rm.buffer(pb.rm_file_number) = record;
    pb.rm_operation = op_insert;
    rm.call(pb);
    ASSERT_EQ(pb.status, status_ok) << pb.rm_error_message;
  }
  ASSERT_EQ(::write(go[1], &c, 1), 1);
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "status " << wstatus;
  for (int fd : {go[0], go[1], done[0], done[1]}) ::close(fd);
}

}  // namespace
}  // namespace orbix::platform
