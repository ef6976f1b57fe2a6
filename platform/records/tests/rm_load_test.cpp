// Whole keys made at once: the entries of a key sorted within bounded memory
// (runs written out past it), a work file filled by one load, which must be
// the very file an insert each makes, and the rebuild that puts a new index
// part in place while another station reads and writes the old one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/records/internal/entry_sort.h"
#include "platform/records/record_manager.h"
#include "platform/records/rm_maintenance.h"
#include "platform/records/tests/rm_definition.h"
#include "testkit/support.h"

namespace orbix::platform {
namespace {

namespace fs = std::filesystem;

using test_files::create_definition;
using testkit::read_file;
using testkit::TempDir;

// Sets an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(EntrySortTest, GivesEveryEntryInOrderFromMemoryAndFromRunsAndAgainAfterARewind) {
  // The key bytes of an entry, then its position (4 bytes). A key column is
  // 'v' (one of few values, so that many keys tie on some of them), '.'
  // (the same in every entry) or 'l' (the same but in the last quarter of
  // the entries, so that it differs only late).
  struct Case {
    const char* what;
    const char* columns;
    size_t count;
    size_t memory;
    bool runs;
  } cases[] = {
      {"none", "vvvvvvvv", 0, 1 << 20, false},
      {"one", "vvvvvvvv", 1, 1 << 20, false},
      {"all in memory", "vvvvvvvv", 3000, 1 << 20, false},
      {"all in memory, the buffer grown twice", "vvvvvvvv", 12000, 1 << 20, false},
      {"runs written out", "vvvvvvvv", 3000, 4096, true},
      {"runs, and the last one short", "vvvvvvvv", 3001, 4096, true},
      {"few bytes differ, one of them late", "l..v....vv..", 3000, 1 << 20, false},
      {"few bytes differ, in runs", "l..v....vv..", 3000, 4096, true},
      {"more than eight differ, alike ones between", "v.v.v.v.v.v.v.v.v.v.", 3000, 1 << 20, false},
      {"more than eight differ, in runs", "v.v.v.v.v.v.v.v.v.v.", 3001, 4096, true},
      {"the first eight that differ alike in most entries", "llllllllvv", 3000, 1 << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t key_bytes = std::strlen(c.columns);
    const size_t width = key_bytes + 4;
    std::mt19937 random(7);
    std::vector<std::string> entries;
    for (size_t i = 0; i < c.count; ++i) {
      std::string e(width, 'K');
      for (size_t b = 0; b < key_bytes; ++b) {
        if (c.columns[b] == 'v') e[b] = static_cast<char>(random() % 3 == 0 ? 0xff : 'A' + random() % 3);
        if (c.columns[b] == 'l' && i >= c.count * 3 / 4) e[b] = static_cast<char>('A' + random() % 2 * 20);
      }
      e[key_bytes] = static_cast<char>(i >> 24), e[key_bytes + 1] = static_cast<char>(i >> 16),
      e[key_bytes + 2] = static_cast<char>(i >> 8), e[key_bytes + 3] = static_cast<char>(i);
      entries.push_back(e);
    }
    rm::EntrySort sort(width, c.memory);
    for (const std::string& e : entries) sort.add(e.data());
    sort.finish();
    EXPECT_EQ(sort.runs() > 0, c.runs);
    EXPECT_EQ(sort.count(), c.count);
    std::sort(entries.begin(), entries.end(), [width](const std::string& a, const std::string& b) {
      return std::memcmp(a.data(), b.data(), width) < 0;
    });
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<std::string> got;
      for (const char* e = sort.next(); e; e = sort.next()) got.emplace_back(e, width);
      EXPECT_TRUE(got == entries) << "pass " << pass;
      EXPECT_EQ(sort.next(), nullptr);
      sort.rewind();
    }
  }
}

std::string pad(std::string s) {
  s.resize(20, ' ');
  return s;
}

class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.data_path = dir_.slash();
    options_.durable = false;
    rm_ = std::make_unique<RecordManager>(options_);
  }

  ParamBlock& call(ParamBlock& pb, int16_t op, int16_t key = 0) {
    pb.rm_operation = op;
    pb.rm_key_number = key;
    rm_->call(pb);
    return pb;
  }
  std::string& buf(ParamBlock& pb) { return rm_->buffer(pb.rm_file_number); }

  // "name": 20-byte records, key 0 = bytes 5-6, key 1 = bytes 7-9 then 1-4,
  // key 2 = bytes 1-4; all with duplicates, or all unique.
  ParamBlock create(const std::string& name, bool duplicates) {
    ParamBlock pb;
    pb.rm_file_name = name;
    pb.create_definition = create_definition(20, {{{5, 2}}, {{7, 3}, {1, 4}}, {{1, 4}}}, duplicates);
    pb.rm_unsynced_work_file = true;
    call(pb, op_create);
    EXPECT_EQ(pb.rm_error_number, 0) << pb.rm_error_message;
    return pb;
  }
  // Every key's order: the records read along it with their positions.
  std::string key_orders(ParamBlock& pb) {
    std::string out;
    for (int16_t k = 0; k < 3; ++k) {
      out += "key " + std::to_string(k) + ":";
      for (call(pb, op_get_first, k); pb.status == status_ok; call(pb, op_get_next, k)) {
        out += " " + buf(pb).substr(0, 9);
        call(pb, op_get_position, k);
        out += "@" + std::to_string(pb.rm_position);
      }
      out += "\n";
    }
    return out;
  }

  TempDir dir_{"rm_load"};
  RecordManagerOptions options_;
  std::unique_ptr<RecordManager> rm_;
};

TEST_F(LoadTest, ALoadedWorkFileIsTheFileThatAnInsertOfEachRecordMakes) {
  // Records of a few distinct keys 0 and 1, each a unique key 2.
  auto records = [](size_t n, unsigned groups) {
    std::mt19937 random(11);
    std::vector<std::string> out;
    for (size_t i = 0; i < n; ++i) {
      char r[32];
      std::snprintf(r, sizeof r, "%04zu%02u%03u", (i * 7919) % 10000, static_cast<unsigned>(random() % groups),
                    static_cast<unsigned>(random() % (groups * 3)));
      out.push_back(pad(r));
    }
    return out;
  };
  struct Case {
    const char* what;
    std::vector<std::string> records;
    std::string sort_memory;  // ORBIX_SORT_MEMORY
  } cases[] = {
      {"no records", {}, ""},
      {"one record", records(1, 5), ""},
      {"duplicates of every key but the last", records(400, 4), ""},
      {"past the memory of the sorts: runs written out", records(5000, 30), "4096"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ScopedEnv> memory;
    if (!c.sort_memory.empty()) memory = std::make_unique<ScopedEnv>("ORBIX_SORT_MEMORY", c.sort_memory);
    ParamBlock inserted = create("INSERTED", true);
    for (const std::string& r : c.records) {
      buf(inserted) = r;
      ASSERT_EQ(call(inserted, op_insert).status, status_ok);
    }
    ParamBlock loaded = create("LOADED", true);
    ASSERT_EQ(call(loaded, op_begin_load).status, status_ok) << loaded.rm_error_message;
    for (const std::string& r : c.records) {
      buf(loaded) = r;
      ASSERT_EQ(call(loaded, op_load).status, status_ok) << loaded.rm_error_message;
    }
    ASSERT_EQ(call(loaded, op_end_load).status, status_ok) << loaded.rm_error_message;
    EXPECT_EQ(read_file(dir_ / "LOADED.DAT"), read_file(dir_ / "INSERTED.DAT"));
    const std::string orders = key_orders(inserted);
    EXPECT_EQ(key_orders(loaded), orders);
    EXPECT_EQ(std::count(orders.begin(), orders.end(), '@'), static_cast<long>(3 * c.records.size()));
    call(inserted, op_close);
    call(loaded, op_close);
    for (const char* name : {"INSERTED", "LOADED"}) {
      CheckResult check = check_file(options_, name);
      EXPECT_TRUE(check.ok) << name << ": " << (check.problems.empty() ? "" : check.problems[0]);
    }
  }
}

TEST_F(LoadTest, AUniqueKeyTwiceRefusesTheLoadAtTheRecordAnInsertWouldRefuseAndStoresNothing) {
  ParamBlock pb = create("WORK", false);
  call(pb, op_begin_load);
  // Key 2 (bytes 1-4) of record 9 repeats record 2's, record 6's record 4's:
  // an insert of each would have stopped at record 6.
  const char* keys[] = {"A001", "A002", "A003", "A004", "A005", "A004", "A007", "A008", "A002"};
  for (size_t i = 0; i < std::size(keys); ++i) {
    buf(pb) = pad(std::string(keys[i]) + std::to_string(i) + std::to_string(i) + "xyz" + std::to_string(i));
    ASSERT_EQ(call(pb, op_load).status, status_ok) << pb.rm_error_message;
  }
  EXPECT_EQ(call(pb, op_end_load).status, status_duplicate_key);
  EXPECT_EQ(pb.rm_position, 6);
  EXPECT_EQ(call(pb, op_get_first).status, status_end_of_file);
  call(pb, op_close);
  EXPECT_EQ(read_file(dir_ / "WORK.DAT"), "");
  EXPECT_TRUE(check_file(options_, "WORK").ok);
}

TEST_F(LoadTest, ALoadIsRefusedOrUndoneClearlyAndNeverLeftHalfDone) {
  ParamBlock pb = create("WORK", true);
  buf(pb) = pad("0001aa");
  EXPECT_EQ(call(pb, op_load).rm_error_number, rm_error_io);
  EXPECT_NE(pb.rm_error_message.find("WORK load: no load of WORK was begun"), std::string::npos) << pb.rm_error_message;

  // Another write while a load holds the file, a record of zero bytes, and
  // a close before the end: the file shows none of the load.
  call(pb, op_begin_load);
  for (const char* r : {"0001aa", "0002bb"}) {
    buf(pb) = pad(r);
    ASSERT_EQ(call(pb, op_load).status, status_ok);
  }
  buf(pb) = std::string(20, '\0');
  EXPECT_EQ(call(pb, op_load).status, status_empty_record);
  buf(pb) = pad("0003cc");
  EXPECT_EQ(call(pb, op_insert).rm_error_number, rm_error_io);
  EXPECT_NE(pb.rm_error_message.find("while a load of it is under way"), std::string::npos) << pb.rm_error_message;
  EXPECT_EQ(call(pb, op_get_first).status, status_end_of_file);
  call(pb, op_close);
  EXPECT_EQ(read_file(dir_ / "WORK.DAT"), "");
  EXPECT_TRUE(check_file(options_, "WORK").ok);

  // A file with records takes no load.
  pb.rm_operation = op_open;
  rm_->call(pb);
  buf(pb) = pad("0001aa");
  ASSERT_EQ(call(pb, op_insert).status, status_ok);
  EXPECT_EQ(call(pb, op_begin_load).rm_error_number, rm_error_io);
  EXPECT_NE(pb.rm_error_message.find("a load needs a file without records"), std::string::npos) << pb.rm_error_message;

  // The sorts cannot write their runs: the load fails naming the place, and
  // nothing of it stays.
  {
    ScopedEnv memory("ORBIX_SORT_MEMORY", "4096");
    ScopedEnv temp("TMPDIR", (dir_ / "missing").string());
    ParamBlock work = create("WORK", true);
    call(work, op_begin_load);
    int16_t error = 0;
    for (int i = 0; i < 2000 && error == 0; ++i) {
      buf(work) = pad(std::to_string(10000 + i));
      error = call(work, op_load).rm_error_number;
    }
    EXPECT_EQ(error, rm_error_io);
    EXPECT_NE(work.rm_error_message.find((dir_ / "missing").string()), std::string::npos) << work.rm_error_message;
    call(work, op_close);
  }
  EXPECT_TRUE(check_file(options_, "WORK").ok);
  EXPECT_EQ(check_file(options_, "WORK").records, 0);
}

// In a child process: `body` with a record manager of its own on the data
// directory; the exit status is what it returns.
int in_child(const RecordManagerOptions& options, const std::function<int(RecordManager&)>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    int code;
    {
      RecordManager rm(options);
      code = body(rm);
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST_F(LoadTest, AStationReadsTheOldIndexPartUntilARebuildPutsTheNewOneInPlaceThenUsesIt) {
  ScopedEnv memory("ORBIX_SORT_MEMORY", "4096");
  ParamBlock pb = create("WORK", true);
  for (int i = 0; i < 3000; ++i) {
    buf(pb) = pad(std::to_string(100000 + i));
    ASSERT_EQ(call(pb, op_insert).status, status_ok);
  }
  // This station reads along key 2 while another rebuilds the index part.
  call(pb, op_get_first, 2);
  ASSERT_EQ(buf(pb).substr(0, 6), "100000");
  ASSERT_EQ(in_child(options_, [&](RecordManager&) {
              rebuild_index(options_, "WORK");
              return 0;
            }),
            0);
  EXPECT_FALSE(fs::exists(dir_ / "WORK.IDX-new"));
  EXPECT_FALSE(fs::exists(dir_ / "WORK.IDX-new-lock"));
  for (int i = 1; i < 1500; ++i) ASSERT_EQ(call(pb, op_get_next, 2).status, status_ok) << i;
  EXPECT_EQ(buf(pb).substr(0, 6), "101499");

  // A record another station writes now is in the new index part only: a
  // read here finds it once this station has looked (at most every 50 ms).
  ASSERT_EQ(in_child(options_, [](RecordManager& rm) {
              ParamBlock w;
              w.rm_file_name = "WORK";
              rm.call(w);
              rm.buffer(w.rm_file_number) = pad("XNEW");
              w.rm_operation = op_insert;
              rm.call(w);
              return w.rm_error_number || w.status ? 1 : 0;
            }),
            0);
  ::usleep(60 * 1000);
  buf(pb) = pad("XNEW");
  EXPECT_EQ(call(pb, op_get_equal, 2).status, status_ok);
  // This station's write goes to the new index part, where another finds it.
  buf(pb) = pad("YNEW");
  ASSERT_EQ(call(pb, op_insert).status, status_ok) << pb.rm_error_message;
  EXPECT_EQ(in_child(options_, [](RecordManager& rm) {
              ParamBlock r;
              r.rm_file_name = "WORK";
              rm.call(r);
              rm.buffer(r.rm_file_number) = pad("YNEW");
              r.rm_operation = op_get_equal;
              r.rm_key_number = 2;
              rm.call(r);
              return r.status;
            }),
            0);

  // A write straight after another station's rebuild finds the new index
  // part itself and writes there, without a rebuild of its own.
  ASSERT_EQ(in_child(options_, [&](RecordManager&) {
              rebuild_index(options_, "WORK");
              return 0;
            }),
            0);
  const auto inode = [&] {
    struct stat st {};
    ::stat((dir_ / "WORK.IDX").c_str(), &st);
    return st.st_ino;
  };
  const auto rebuilt = inode();
  buf(pb) = pad("ZNEW");
  ASSERT_EQ(call(pb, op_insert).status, status_ok) << pb.rm_error_message;
  EXPECT_EQ(inode(), rebuilt);
  EXPECT_EQ(in_child(options_, [](RecordManager& rm) {
              ParamBlock r;
              r.rm_file_name = "WORK";
              rm.call(r);
              rm.buffer(r.rm_file_number) = pad("ZNEW");
              r.rm_operation = op_get_equal;
              r.rm_key_number = 2;
              rm.call(r);
              return r.status;
            }),
            0);
  call(pb, op_close);
  CheckResult check = check_file(options_, "WORK");
  EXPECT_TRUE(check.ok) << (check.problems.empty() ? "" : check.problems[0]);
  EXPECT_EQ(check.records, 3003);
}

}  // namespace
}  // namespace orbix::platform
