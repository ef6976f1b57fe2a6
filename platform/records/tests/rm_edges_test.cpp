// The record manager at its edges: handles that are stale, never opened or
// reused; the key a scan follows after an insert; a second update without a
// new read; a reader meeting another process's write in flight; the limits of
// a definition and of the open files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/records/internal/rm_io.h"
#include "platform/records/record_manager.h"
#include "platform/records/rm_maintenance.h"
#include "platform/records/tests/rm_definition.h"
#include "testkit/support.h"

namespace orbix::platform {
namespace {

namespace fs = std::filesystem;

using test_files::create_definition;

// Fills up with blanks to one record of the files that make() creates; a longer string is cut to
// the width.
std::string pad(std::string s, size_t width = 20) {
  s.resize(width, ' ');
  return s;
}

// One manager on a directory of its own for each test. TearDown lets the manager go while that
// directory is still there.
class EdgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.data_path = dir_.string() + "/";
    options_.durable = false;
    rm_ = std::make_unique<RecordManager>(options_);
  }
  void TearDown() override { rm_.reset(); }
  // Expects error number 0, so a refusal tested through here has to come back as a status; a test
  // that awaits an error number calls rm_ itself. The key number is set on every call, to 0 when
  // left out, even for a get next along another key.
  int16_t call(ParamBlock& pb, int16_t op, int16_t key = 0) {
    pb.rm_operation = op;
    pb.rm_key_number = key;
    rm_->call(pb);
    EXPECT_EQ(pb.rm_error_number, 0) << pb.rm_error_message;
    return pb.status;
  }
  // A made file of 20-byte records: key 0 = bytes 1-4, key 1 = bytes 5-8.
  ParamBlock make(const std::string& name) {
    ParamBlock pb;
    pb.rm_file_name = name;
    // Both keys are unique, so the records of one test must differ in bytes 5-8 as well as in
    // bytes 1-4.
    pb.create_definition = create_definition(20, {{{1, 4}}, {{5, 4}}});
    EXPECT_EQ(call(pb, op_create), status_ok);
    return pb;
  }
  int16_t insert(ParamBlock& pb, const std::string& record) {
    rm_->buffer(pb.rm_file_number) = pad(record);
    return call(pb, op_insert);
  }
  // The buffer is found by file number, so a copied ParamBlock reaches the same one as the block
  // it came from.
  std::string& buf(ParamBlock& pb) { return rm_->buffer(pb.rm_file_number); }

  ::orbix::testkit::TempDir dir_{"rm_edge"};
  RecordManagerOptions options_;
  std::unique_ptr<RecordManager> rm_;
};

TEST_F(EdgeTest, AHandleNeverOpenedClosedOrReusedIsNotOpen) {
  ParamBlock a = make("FILEA");
  ASSERT_EQ(insert(a, "A001aaaa"), status_ok);
  ParamBlock b = make("FILEB");
  ASSERT_EQ(insert(b, "B001bbbb"), status_ok);
  // File number 0 with the state of an open file.
  ParamBlock zero = a;
  zero.rm_file_number = 0;
  EXPECT_EQ(call(zero, op_get_first), status_not_open);
  // A closes; C takes its slot: A's old state must not reach C.
  ParamBlock old_a = a;
  // The copy is taken before this, as call() works on the block itself: old_a keeps the number and
  // state of the open file.
  call(a, op_close);
  ParamBlock c = make("FILEC");
  ASSERT_EQ(c.rm_file_number, old_a.rm_file_number) << "the freed slot is taken again";
  ASSERT_NE(c.rm_file_state[1], c.rm_file_number) << "number and serial differ here, so swapping them shows";
  ASSERT_EQ(insert(c, "C001cccc"), status_ok);
  EXPECT_EQ(call(old_a, op_get_first), status_not_open);
  EXPECT_EQ(call(c, op_get_first), status_ok);
  EXPECT_EQ(buf(c).substr(0, 4), "C001");
  EXPECT_EQ(call(b, op_get_first), status_ok);
  EXPECT_EQ(buf(b).substr(0, 4), "B001");
}

TEST_F(EdgeTest, AfterAnInsertGetNextFollowsTheKeyOfTheLastRead) {
  ParamBlock pb = make("WORK");
  // Key 0 order: 0001 0002 0003; key 1 order: aaaa(0003) bbbb(0001) dddd(0002).
  for (const char* r : {"0001bbbb", "0002dddd", "0003aaaa"}) ASSERT_EQ(insert(pb, r), status_ok);
  // Key 1 is bytes 5-8, so the four blanks only fill the place of key 0.
  buf(pb) = pad("    aaaa");
  ASSERT_EQ(call(pb, op_get_equal, 1), status_ok);
  ASSERT_EQ(insert(pb, "0004cccc"), status_ok);
  // Key 1 now runs aaaa bbbb cccc dddd, so 0002dddd follows the inserted record. Going on from the
  // record read before would give 0001bbbb, and along key 0 nothing follows 0004. The call passes
  // key number 0, so the key of the scan has to come from the last read.
  ASSERT_EQ(call(pb, op_get_next), status_ok);
  EXPECT_EQ(buf(pb).substr(0, 8), "0002dddd") << "the scan goes on along key 1 from the inserted record";
}

TEST_F(EdgeTest, GetDirectToADeletedRecordIsNoRecordThere) {
  ParamBlock pb = make("WORK");
  for (const char* r : {"0001aaaa", "0002bbbb"}) ASSERT_EQ(insert(pb, r), status_ok);
  buf(pb) = pad("0001");
  ASSERT_EQ(call(pb, op_get_equal), status_ok);
  ASSERT_EQ(call(pb, op_delete), status_ok);
  // Positions count records from 1 and the delete moves none: 1 is the emptied slot of 0001, 2 is
  // still 0002bbbb.
  pb.rm_position = 1;
  EXPECT_EQ(call(pb, op_get_direct), status_bad_position);
  pb.rm_position = 2;
  EXPECT_EQ(call(pb, op_get_direct, 1), status_ok);
  EXPECT_EQ(buf(pb).substr(0, 4), "0002");
}

TEST_F(EdgeTest, ASecondUpdateWithoutANewReadIsNoConflict) {
  ParamBlock pb = make("WORK");
  ASSERT_EQ(insert(pb, "0001aaaa"), status_ok);
  buf(pb) = pad("0001");
  ASSERT_EQ(call(pb, op_get_equal), status_ok);
  // Offset 10 lies past both keys, so neither key value changes.
  buf(pb).replace(10, 3, "one");
  ASSERT_EQ(call(pb, op_update), status_ok);
  buf(pb).replace(10, 3, "two");
  // The first update has to count as the last read. Held against what the get equal saw, blanks in
  // bytes 11-13, the stored "one" would look like another station's change.
  EXPECT_EQ(call(pb, op_update), status_ok);
  // A record of zero bytes only would be a deleted slot: refused.
  buf(pb).assign(20, '\0');
  EXPECT_EQ(call(pb, op_update), status_empty_record);
  // The refused update left zero bytes in the buffer, so the key is put in again before the read.
  buf(pb) = pad("0001");
  ASSERT_EQ(call(pb, op_get_equal), status_ok);
  EXPECT_EQ(buf(pb).substr(10, 3), "two");
  EXPECT_TRUE(check_file(options_, "WORK").ok);
}

TEST_F(EdgeTest, AReaderThatMeetsAWriteInFlightWaitsForItsRepair) {
  ParamBlock pb = make("WORK");
  ASSERT_EQ(insert(pb, "0001aaaa"), status_ok);
  buf(pb) = pad("0001");
  ASSERT_EQ(call(pb, op_get_equal), status_ok);  // the handle is open and has read
  // Another process moves 0001 to 0009 and dies after its index commit,
  // before the bytes reach the data part (lock, commit, then the write).
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RecordManager rm(options_);
    ParamBlock c;
    c.rm_file_name = "WORK";
    rm.call(c);
    rm.buffer(c.rm_file_number) = pad("0001");
    c.rm_operation = op_get_equal;
    rm.call(c);
    rm.buffer(c.rm_file_number) = pad("0009aaaa");
    c.rm_operation = op_update;
    // Armed only after the open and the read, so that the count starts with the update: call 1
    // locks, 2 commits the index, and the kill comes on entry to 3, the data write. Should it not
    // come, the exit below ends the child without a signal and the parent's check fails.
    rm::io::kill_at(3);
    rm.call(c);
    ::_exit(1);
  }
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  ASSERT_TRUE(WIFSIGNALED(wstatus));
  buf(pb) = pad("0009");
  // The committed index says 0009 while the data part still holds 0001aaaa. This handle was opened
  // before that, so the repair has to happen within the read, not at an open.
  EXPECT_EQ(call(pb, op_get_equal), status_ok);
  EXPECT_EQ(buf(pb).substr(0, 8), "0009aaaa");
  EXPECT_TRUE(check_file(options_, "WORK").ok);
}

TEST_F(EdgeTest, TheCheckFindsARecordTheIndexLacks) {
  ParamBlock pb = make("WORK");
  ASSERT_EQ(insert(pb, "0001aaaa"), status_ok);
  call(pb, op_close);
  rm_.reset();
  {  // another program appends a record behind the index
    // Exactly 20 bytes are added, so the data part holds two whole records while the index has
    // entries for one.
    std::ofstream out(dir_ / "WORK.DAT", std::ios::binary | std::ios::app);
    out << pad("0002bbbb");
  }
  CheckResult check = check_file(options_, "WORK");
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.records, 2);
  ASSERT_FALSE(check.problems.empty());
  EXPECT_NE(check.problems[0].find("key 0 lacks the entry of record 2"), std::string::npos) << check.problems[0];
  rebuild_index(options_, "WORK");
  EXPECT_TRUE(check_file(options_, "WORK").ok);
}

// A segment ends at start + length - 1: 17 + 4 - 1 = 20 fits a 20-byte record, 18 + 4 - 1 = 21
// does not. The long keys have two segments because a definition holds a segment's length in one
// byte, 255 at most. In the 401-byte case the second segment ends at byte 401 of 500, so only the
// total length is wrong.
TEST_F(EdgeTest, DefinitionLimitsAtTheirEdges) {
  struct Case {
    const char* what;
    int record_length;
    std::vector<std::vector<std::pair<int, int>>> keys;
    bool valid;
  } cases[] = {
      {"a key ending on the last byte", 20, {{{17, 4}}}, true},
      {"a key one byte past it", 20, {{{18, 4}}}, false},
      {"record length 32767", 32767, {{{32760, 8}}}, true},
      {"record length 32768", 32768, {{{1, 8}}}, false},
      {"a key of 400 bytes", 500, {{{1, 200}, {201, 200}}}, true},
      {"a key of 401 bytes", 500, {{{1, 200}, {201, 201}}}, false},
  };
  for (const Case& c : cases) {
    ParamBlock pb;
    // Each case uses the same name, so a valid create also has to replace the file an earlier case
    // left.
    pb.rm_file_name = "LIMIT";
    pb.create_definition = create_definition(c.record_length, c.keys);
    call(pb, op_create);
    EXPECT_EQ(pb.status, c.valid ? status_ok : status_bad_definition) << c.what;
    if (!c.valid) continue;
    EXPECT_EQ(pb.rm_record_length, c.record_length) << c.what;
    buf(pb).assign(static_cast<size_t>(c.record_length), 'x');
    EXPECT_EQ(call(pb, op_insert), status_ok) << c.what;
    EXPECT_EQ(call(pb, op_get_first), status_ok) << c.what;
    call(pb, op_close);
    EXPECT_TRUE(check_file(options_, "LIMIT").ok) << c.what;
  }
}

TEST_F(EdgeTest, The250thFileOpensAndThe251stIsRefused) {
  ParamBlock first = make("WORK");
  call(first, op_close);
  std::vector<ParamBlock> open;
  for (int i = 1; i <= 251; ++i) {
    ParamBlock pb;
    pb.rm_file_name = "WORK";
    pb.rm_operation = op_open;
    // Not through call(), which would fail on the error number awaited at 251. The same file is
    // opened each time, so the limit counts handles, not different files.
    rm_->call(pb);
    if (i <= 250) {
      ASSERT_EQ(pb.rm_error_number, 0) << "open " << i << ": " << pb.rm_error_message;
      EXPECT_EQ(pb.rm_file_number, i);
      open.push_back(pb);
    } else {
      EXPECT_EQ(pb.rm_error_number, rm_error_too_many_files) << pb.rm_error_message;
    }
  }
  // Frees one slot of the 250; the refused open must not have used up any for the next one to
  // succeed.
  call(open.back(), op_close);
  ParamBlock again;
  again.rm_file_name = "WORK";
  EXPECT_EQ(call(again, op_open), status_ok) << "a closed slot is free again";
}

}  // namespace
}  // namespace orbix::platform
