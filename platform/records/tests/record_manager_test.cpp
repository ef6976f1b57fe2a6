// The record manager through its parameter block: operations and statuses,
// key order, positions, conflicts, rebuilds, damaged files, killed writers and
// several processes at once.
#include "platform/records/record_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "platform/records/file_catalog.h"
#include "platform/records/internal/rm_index.h"
#include "platform/records/tests/older_index.h"
#include "platform/records/rm_maintenance.h"
#include "testkit/support.h"
#include "platform/records/tests/rm_definition.h"

namespace orbix::platform {
namespace {

namespace fs = std::filesystem;

using test_files::create_definition;

// Runs the record manager as a station does: a ParamBlock carries operation, key number, status
// and file state, while record bytes pass through the manager's buffer for the open file. The
// tests insert, read and update through that pair, then look at the data part's bytes or run
// check_file to see that index and data agree. Several of them write the files directly, or plant
// a pending mark, to stand for outside programs and writers that died halfway. The last two fork
// real processes that are killed or compete for one record. Managers are often dropped before
// files are altered or processes forked, so that nothing is held open across that step.
std::string pad(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// Gives each test its own directory and one manager on it. Syncing is off to keep the tests quick;
// tests that need a second station or a fresh start build another manager from the same options_.
class RecordManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.data_path = dir_.string() + "/";
    // The suffix takes the place of the "?" in a file name: "MOICA?" is stored as "MOICA07 .DAT",
    // blank included.
    options_.station_suffix = "07 ";
    options_.durable = false;
    rm_ = std::make_unique<RecordManager>(options_);
  }
  void TearDown() override {
    rm_.reset();
  }

  // One call; fails the test on an error number unless `allow_error`.
  ParamBlock& call(ParamBlock& pb, int16_t op, int16_t key = 0, bool allow_error = false) {
    pb.rm_operation = op;
    pb.rm_key_number = key;
    rm_->call(pb);
    // With `allow_error` the caller checks rm_error_number itself. A nonzero status is an ordinary
    // answer and does not fail the test here.
    if (!allow_error) {
      EXPECT_EQ(pb.rm_error_number, 0) << pb.rm_error_message;
    }
    return pb;
  }
  // The buffer is found by the block's file number, so the block must have been through an open or
  // create first.
  std::string& buf(ParamBlock& pb) { return rm_->buffer(pb.rm_file_number); }

  // A made file "WORK": 20-byte records, key 0 = bytes 1-4 unique (or with
  // duplicates), key 1 = bytes 5-6 then 1-4.
  ParamBlock create_work(bool duplicates = false) {
    ParamBlock pb;
    pb.rm_file_name = "WORK";
    pb.create_definition = create_definition(20, {{{1, 4}}, {{5, 2}, {1, 4}}}, duplicates);
    call(pb, op_create);
    EXPECT_EQ(pb.status, status_ok);
    return pb;
  }
  int16_t insert(ParamBlock& pb, const std::string& record) {
    // Fills the record up to the 20 bytes of the WORK file, so a test can give just its leading
    // bytes. Files of other lengths set the buffer themselves.
    buf(pb) = pad(record, 20);
    return call(pb, op_insert).status;
  }
  // Key-order scan of index `key`: the records read, first to last.
  std::vector<std::string> scan(ParamBlock& pb, int16_t key) {
    std::vector<std::string> out;
    // Both calls take the same key number, which keeps the scan in one index. An empty file gives
    // an empty list, and a scan that stops for any reason but the end of the file fails the test.
    for (call(pb, op_get_first, key); pb.status == status_ok; call(pb, op_get_next, key)) out.push_back(buf(pb));
    EXPECT_EQ(pb.status, status_end_of_file);
    return out;
  }
  std::string read_file(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  ::orbix::testkit::TempDir dir_{"rm_test"};
  RecordManagerOptions options_;
  std::unique_ptr<RecordManager> rm_;
};

TEST(CreateDefinition, TakesRecordLengthKeysAndDuplicatesFlag) {
  FileDef def;
  ASSERT_TRUE(parse_create_definition(create_definition(158, {{{1, 39}, {44, 2}}, {{9, 1}}}, true), "MOICA?", def));
  EXPECT_EQ(def.name, "MOICA?");
  EXPECT_EQ(def.record_length, 158);
  ASSERT_EQ(def.keys.size(), 2u);
  EXPECT_EQ(def.keys[0].segments.size(), 2u);
  EXPECT_EQ(def.keys[0].segments[1].start, 44);
  EXPECT_EQ(def.keys[0].segments[1].length, 2);
  EXPECT_TRUE(def.keys[0].duplicates);
  // 260 does not fit in one byte: it is stored as 4 and 1, read back as 4 + 1 * 256.
  ASSERT_TRUE(parse_create_definition(create_definition(300, {{{260, 5}}}, false), "X", def));
  EXPECT_EQ(def.keys[0].segments[0].start, 260);  // 16-bit start, low byte first
  EXPECT_FALSE(def.keys[0].duplicates);
}

TEST(CreateDefinition, RejectsBadDefinitions) {
  const std::string good = create_definition(40, {{{1, 4}}}, true);
  struct Case {
    const char* what;
    // Where a position is given, one byte of a good definition is changed; with 0 the definition
    // is bad as built. The segment case starts at 38 and is 4 long, so it would end at byte 41 of
    // a 40-byte record.
    size_t position;  // 1-based byte to change, 0 = none
    int value;
    std::string definition;
  } cases[] = {
      {"byte 50 not 176", 50, 177, good},
      {"byte 51 not 1", 51, 0, good},
      {"byte 254 not 2", 254, 3, good},
      {"byte 255 not 253", 255, 0, good},
      {"no key", 55, 0, good},
      {"segment past the record", 0, 0, create_definition(40, {{{38, 4}}}, true)},
      {"segment of length 0", 0, 0, create_definition(40, {{{1, 0}}}, true)},
      {"key descriptions past position 249", 0, 0, create_definition(40, std::vector<std::vector<std::pair<int, int>>>(49, {{1, 1}}), true)},
      {"short block", 0, 0, good.substr(0, 255)},
  };
  for (Case c : cases) {
    if (c.position) c.definition[c.position - 1] = static_cast<char>(c.value);
    FileDef def;
    // A marker value: a refused definition must not leave a half-filled FileDef behind.
    def.record_length = 99;
    EXPECT_FALSE(parse_create_definition(c.definition, "X", def)) << c.what;
    EXPECT_EQ(def.record_length, 99) << c.what << ": out must stay untouched";
  }
}

TEST_F(RecordManagerTest, CreateWithBadDefinitionReportsStatus) {
  ParamBlock pb;
  pb.rm_file_name = "WORK";
  pb.create_definition = create_definition(20, {{{1, 4}}}, false);
  // Index 49 is byte 50 of the block, one of the bytes that the parser insists on.
  pb.create_definition[49] = 0;
  call(pb, op_create);
  EXPECT_EQ(pb.status, status_bad_definition);
  EXPECT_FALSE(fs::exists(dir_ / "WORK.DAT"));
}

TEST_F(RecordManagerTest, CreatedFileKeepsItsDefinitionWhenReopened) {
  options_.durable = true;  // the one test of the fsync path
  rm_ = std::make_unique<RecordManager>(options_);
  ParamBlock pb = create_work();
  EXPECT_EQ(pb.rm_record_length, 20);
  // The second file state number is above zero while the file is open and 0 once it is closed.
  EXPECT_GT(pb.rm_file_state[1], 0);
  EXPECT_EQ(insert(pb, "BBBBb1"), status_ok);
  EXPECT_EQ(insert(pb, "AAAAa2"), status_ok);
  call(pb, op_close);
  EXPECT_EQ(pb.rm_file_state[1], 0);
  // A new manager has nothing remembered from the create, so the definition has to come from the
  // files.
  rm_ = std::make_unique<RecordManager>(options_);

  ParamBlock again;
  again.rm_file_name = "work";  // looked up without regard to case
  call(again, op_open);
  ASSERT_EQ(again.status, status_ok);
  EXPECT_EQ(again.rm_record_length, 20);
  EXPECT_EQ(scan(again, 0), (std::vector<std::string>{pad("AAAAa2", 20), pad("BBBBb1", 20)}));
  // Key 1 puts bytes 5-6 first, so it compares "a2AAAA" with "b1BBBB" and gives the same order as
  // key 0.
  EXPECT_EQ(scan(again, 1), (std::vector<std::string>{pad("AAAAa2", 20), pad("BBBBb1", 20)}));
  EXPECT_TRUE(check_file(options_, "WORK").ok);
}

TEST_F(RecordManagerTest, ReadsByKeyWithTheirStatuses) {
  ParamBlock pb = create_work();
  for (const char* r : {"0010x", "0030y", "0020z"}) ASSERT_EQ(insert(pb, r), status_ok);
  // The key is 0020 whatever follows it, so this record collides with "0020z" and is refused.
  EXPECT_EQ(insert(pb, "0020other"), status_duplicate_key);

  // A read by key takes its key from the buffer's key bytes, and on success the whole record
  // replaces the buffer. "0020" with blanks after it thus finds "0020z".
  buf(pb) = pad("0020", 20);
  EXPECT_EQ(call(pb, op_get_equal).status, status_ok);
  EXPECT_EQ(buf(pb), pad("0020z", 20));
  EXPECT_EQ(call(pb, op_get_next).status, status_ok);
  EXPECT_EQ(buf(pb), pad("0030y", 20));
  EXPECT_EQ(call(pb, op_get_next).status, status_end_of_file);

  buf(pb) = pad("0025", 20);
  EXPECT_EQ(call(pb, op_get_equal).status, status_key_not_found);
  // Between 0020 and 0030 there is no 0025: an equal read fails, while the greater-or-equal read
  // lands on 0030. A key starting with 9 lies past them all and gives end of file.
  buf(pb) = pad("0025", 20);
  EXPECT_EQ(call(pb, op_get_ge).status, status_ok);
  EXPECT_EQ(buf(pb), pad("0030y", 20));
  buf(pb) = pad("9", 20);
  EXPECT_EQ(call(pb, op_get_ge).status, status_end_of_file);

  // WORK has keys 0 and 1, so 2 is the first number past the end.
  EXPECT_EQ(call(pb, op_get_first, 2).status, status_bad_key_number);
  EXPECT_EQ(call(pb, op_get_equal, -1).status, status_bad_key_number);
  pb.rm_operation = 77;
  rm_->call(pb);
  EXPECT_EQ(pb.status, status_bad_operation);

  // The copy holds the same file state as pb. Closing through the copy ends that open file for
  // both blocks.
  ParamBlock closed = pb;
  call(closed, op_close);
  EXPECT_EQ(call(closed, op_get_first).status, status_not_open);
  EXPECT_EQ(call(pb, op_get_first).status, status_not_open);  // the state handed back is stale
}

TEST_F(RecordManagerTest, NoCurrentRecordBeforeTheFirstRead) {
  ParamBlock pb = create_work();
  ASSERT_EQ(insert(pb, "0001"), status_ok);
  // An insert makes its record current, so the file is closed and opened again to have no current
  // record.
  call(pb, op_close);
  call(pb, op_open);
  EXPECT_EQ(call(pb, op_get_next).status, status_no_current_record);
  EXPECT_EQ(call(pb, op_update).status, status_no_current_record);
  EXPECT_EQ(call(pb, op_delete).status, status_no_current_record);
  EXPECT_EQ(call(pb, op_get_position).status, status_no_current_record);
}

// The byte strings are split before their last letter because a hex escape takes every hex digit
// that follows: "\xffb" in one piece would be read as a single, too large escape.
TEST_F(RecordManagerTest, DuplicatesFollowRecordPositionAndKeysCompareUnsigned) {
  ParamBlock pb = create_work(true);
  // Key 0 = bytes 1-4; \xff sorts after 'z', \x01 before '0'.
  for (std::string r : {std::string("KEY1a"), std::string("\xff\xff\xff\xff" "b"), std::string("KEY1c"),
                        std::string("\x01\x01\x01\x01" "d", 5), std::string("KEY1e")})
    ASSERT_EQ(insert(pb, r), status_ok);
  std::vector<std::string> order;
  for (const std::string& r : scan(pb, 0)) order.push_back(r.substr(4, 1));
  // Bytes 01 come first, then the three KEY1 records in the order of their positions 1, 3 and 5,
  // then the ff bytes. A signed comparison would put "b" in front.
  EXPECT_EQ(order, (std::vector<std::string>{"d", "a", "c", "e", "b"}));

  buf(pb) = pad("KEY1", 20);
  EXPECT_EQ(call(pb, op_get_equal).status, status_ok);
  EXPECT_EQ(buf(pb)[4], 'a') << "get_equal on a duplicates key finds the first of them";
}

TEST_F(RecordManagerTest, ScanGoesOnFromItsPlaceAfterAnUpdate) {
  ParamBlock pb = create_work();
  for (const char* r : {"0001AA", "0002BB", "0003CC", "0004DD"}) ASSERT_EQ(insert(pb, r), status_ok);
  std::vector<std::string> seen;
  for (call(pb, op_get_first, 0); pb.status == status_ok; call(pb, op_get_next, 0)) {
    seen.push_back(buf(pb).substr(0, 4));
    // This is a reference to the manager's buffer, so changing it prepares the record that the
    // update writes.
    std::string& b = buf(pb);
    if (b.substr(0, 4) == "0002") {
      b.replace(0, 4, "0009");  // moves the record along the very key being read
      ASSERT_EQ(call(pb, op_update).status, status_ok);
    } else {
      b.replace(10, 4, "seen");  // key 0 unchanged
      ASSERT_EQ(call(pb, op_update).status, status_ok);
    }
  }
  // Record 0002 is read twice, the second time as 0009 at its new place. The scan still goes to
  // 0003 after the update, because it continues from the place where it read the record and not
  // from the new key. On the second visit the other branch leaves the key alone, so the loop ends.
  EXPECT_EQ(seen, (std::vector<std::string>{"0001", "0002", "0003", "0004", "0009"}));
  EXPECT_EQ(scan(pb, 0).size(), 4u);
  EXPECT_TRUE(check_file(options_, "WORK").ok);
}

TEST_F(RecordManagerTest, ScanSeesWhatAnotherProcessInsertedAhead) {
  ParamBlock pb = create_work();
  // The keys run 1010, 1020 up to 1600, leaving a gap after each for the child's record.
  for (int i = 1; i <= 60; ++i) ASSERT_EQ(insert(pb, std::to_string(1000 + 10 * i)), status_ok);
  call(pb, op_get_first);
  // The first read gives 1010 and five more reach 1060, so the next key in the old order would be
  // 1070.
  for (int i = 0; i < 5; ++i) call(pb, op_get_next);  // reading ahead has begun
  ASSERT_EQ(buf(pb).substr(0, 4), "1060");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child works through a manager of its own. It leaves by _exit, so the fixture's
    // destructors do not run in it and the shared temporary directory stays.
    RecordManager rm(options_);
    ParamBlock c;
    c.rm_file_name = "WORK";
    c.rm_operation = op_open;
    rm.call(c);
    rm.buffer(c.rm_file_number) = pad("1065", 20);
    c.rm_operation = op_insert;
    rm.call(c);
    ::_exit(c.status || c.rm_error_number ? 1 : 0);
  }
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  // 1065 lies between the current record and one that may have been read ahead already. Handing
  // out 1070 here would skip a record that was committed before this call.
  call(pb, op_get_next);
  EXPECT_EQ(buf(pb).substr(0, 4), "1065");
  call(pb, op_get_next);
  EXPECT_EQ(buf(pb).substr(0, 4), "1070");
}

TEST_F(RecordManagerTest, GetDirectReturnsToASavedPosition) {
  ParamBlock pb = create_work();
  for (const char* r : {"0001AA", "0002BB", "0003CC"}) ASSERT_EQ(insert(pb, r), status_ok);
  // In key 1 this buffer stands for "BB0000", and the first key not below it is "BB0002".
  buf(pb) = pad("0000BB", 20);  // key 1 = bytes 5-6, then 1-4
  ASSERT_EQ(call(pb, op_get_ge, 1).status, status_ok);
  ASSERT_EQ(buf(pb).substr(0, 4), "0002");
  call(pb, op_get_position, 1);
  ASSERT_EQ(pb.status, status_ok);
  // Positions count records from 1 in the data part. The key value is given as key 1 is built,
  // with bytes 5-6 in front.
  EXPECT_EQ(pb.rm_position, 2);
  EXPECT_EQ(pb.rm_key_value, "BB0002");
  int32_t saved = pb.rm_position;

  // Moves the current record away to 0001 in key 0, so that what follows depends on the saved
  // position alone.
  call(pb, op_get_first, 0);
  pb.rm_position = saved;
  ASSERT_EQ(call(pb, op_get_direct, 1).status, status_ok);
  EXPECT_EQ(buf(pb).substr(0, 4), "0002");
  EXPECT_EQ(call(pb, op_get_next, 1).status, status_ok);
  EXPECT_EQ(buf(pb).substr(0, 4), "0003") << "get_direct makes the record current in index rm_key_number";

  // The file has three records, so 4 is the first position past its end; 0 and negative numbers
  // are no positions at all.
  for (int32_t bad : {0, -3, 4, 1000}) {
    pb.rm_position = bad;
    EXPECT_EQ(call(pb, op_get_direct, 0).status, status_bad_position) << bad;
  }
}

TEST_F(RecordManagerTest, DeleteLeavesAZeroSlotAndPositionsStay) {
  ParamBlock pb = create_work();
  for (const char* r : {"0001", "0002", "0003"}) ASSERT_EQ(insert(pb, r), status_ok);
  buf(pb) = pad("0002", 20);
  ASSERT_EQ(call(pb, op_get_equal).status, status_ok);
  ASSERT_EQ(call(pb, op_delete).status, status_ok);
  // After the delete there is no record to write to, yet the scan keeps its place: the next read
  // gives 0003.
  EXPECT_EQ(call(pb, op_update).status, status_no_current_record);
  EXPECT_EQ(call(pb, op_get_next).status, status_ok) << "the scan goes on after a deleted record";
  EXPECT_EQ(buf(pb).substr(0, 4), "0003");
  ASSERT_EQ(insert(pb, "0002again"), status_ok);
  call(pb, op_get_position);
  // The new record goes to the end of the file as number 4. The freed slot 2 is not used again, so
  // positions saved earlier do not come to mean another record.
  EXPECT_EQ(pb.rm_position, 4);

  std::string data = read_file("WORK.DAT");
  // Four slots of 20 bytes. The deleted one still takes bytes 20 to 39, now all zero, and record 3
  // stays at offset 40.
  ASSERT_EQ(data.size(), 80u);
  EXPECT_EQ(data.substr(20, 20), std::string(20, '\0'));
  EXPECT_EQ(data.substr(40, 4), "0003");

  // A record of zero bytes could not be told from a deleted slot, so inserting one is refused.
  buf(pb).assign(20, '\0');
  EXPECT_EQ(call(pb, op_insert).status, status_empty_record);
  call(pb, op_close);
  // The rebuild works from the data part, so it must pass over the zero slot: three keys come back
  // and the check counts three records.
  rebuild_index(options_, "WORK");
  rm_ = std::make_unique<RecordManager>(options_);
  call(pb, op_open);
  std::vector<std::string> keys;
  for (const std::string& r : scan(pb, 0)) keys.push_back(r.substr(0, 9));
  EXPECT_EQ(keys, (std::vector<std::string>{"0001     ", "0002again", "0003     "}));
  CheckResult check = check_file(options_, "WORK");
  EXPECT_TRUE(check.ok);
  EXPECT_EQ(check.records, 3);
}

TEST_F(RecordManagerTest, UpdateOfARecordChangedSinceItWasReadIsAConflict) {
  ParamBlock a = create_work();
  ASSERT_EQ(insert(a, "0001 v1"), status_ok);
  RecordManager other(options_);  // a second workstation
  ParamBlock b;
  b.rm_file_name = "WORK";
  // The operation is left at the block's default, which opens the file.
  other.call(b);
  ASSERT_EQ(b.status, status_ok);

  buf(a) = pad("0001", 20);
  ASSERT_EQ(call(a, op_get_equal).status, status_ok);
  b.rm_operation = op_get_equal;
  other.buffer(b.rm_file_number) = pad("0001", 20);
  other.call(b);
  ASSERT_EQ(b.status, status_ok);
  // Offset 5 is the "v1" of "0001 v1". Both stations have read v1 by now, and the other one writes
  // first.
  other.buffer(b.rm_file_number).replace(5, 2, "v2");
  b.rm_operation = op_update;
  other.call(b);
  ASSERT_EQ(b.status, status_ok);

  buf(a).replace(5, 2, "v3");
  // What a read no longer matches the data part, so the update is refused. The refusal does not
  // refresh what was read, and the delete after it is refused for the same reason.
  EXPECT_EQ(call(a, op_update).status, status_conflict);
  EXPECT_EQ(call(a, op_delete).status, status_conflict);
  EXPECT_EQ(read_file("WORK.DAT").substr(5, 2), "v2") << "a conflict writes nothing";
  // Reading again picks up v2, and the next update is measured against that.
  buf(a) = pad("0001", 20);
  ASSERT_EQ(call(a, op_get_equal).status, status_ok);
  buf(a).replace(5, 2, "v3");
  EXPECT_EQ(call(a, op_update).status, status_ok);
  EXPECT_EQ(read_file("WORK.DAT").substr(5, 2), "v3");
}

TEST_F(RecordManagerTest, UpdateToATakenUniqueKeyIsRefused) {
  ParamBlock pb = create_work();
  ASSERT_EQ(insert(pb, "0001"), status_ok);
  ASSERT_EQ(insert(pb, "0002"), status_ok);
  buf(pb) = pad("0002", 20);
  ASSERT_EQ(call(pb, op_get_equal).status, status_ok);
  buf(pb).replace(0, 4, "0001");
  EXPECT_EQ(call(pb, op_update).status, status_duplicate_key);
  // Offset 20 is the start of record 2, which must still hold its old key after the refusal.
  EXPECT_EQ(read_file("WORK.DAT").substr(20, 4), "0002");
  EXPECT_TRUE(check_file(options_, "WORK").ok);
}

TEST_F(RecordManagerTest, HandMadeDataPartIsIndexedFromTheDictionary) {
  // MOSPACE is in the file catalog, and that is where its keys come from when there is no index
  // part to keep them.
  const FileDef* space = find_file_def("MOSPACE");
  ASSERT_NE(space, nullptr);
  ASSERT_EQ(space->record_length, 27);
  // An agency's export dropped in: no index part, lower-case name.
  write_file("mospace.dat", pad("30Half page", 27) + pad("10Full page", 27) + pad("20Quarter", 27));
  ParamBlock pb;
  pb.rm_file_name = "MOSPACE";
  call(pb, op_open);
  ASSERT_EQ(pb.status, status_ok);
  std::vector<std::string> codes;
  for (const std::string& r : scan(pb, 0)) codes.push_back(r.substr(0, 2));
  EXPECT_EQ(codes, (std::vector<std::string>{"10", "20", "30"}));
  EXPECT_TRUE(fs::exists(dir_ / "MOSPACE.IDX")) << "the index part is made upper case";
  EXPECT_TRUE(check_file(options_, "MOSPACE").ok);
}

TEST_F(RecordManagerTest, GarbageIndexIsRebuilt) {
  write_file("MOSPACE.DAT", pad("20B", 27) + pad("10A", 27));
  // The index is unreadable, but the catalog knows the keys of MOSPACE, so open can make a new one
  // from the data part.
  write_file("MOSPACE.IDX", std::string(10000, 'x'));
  ParamBlock pb;
  pb.rm_file_name = "MOSPACE";
  call(pb, op_open);
  ASSERT_EQ(pb.status, status_ok);
  EXPECT_EQ(scan(pb, 0).front().substr(0, 3), "10A");
  EXPECT_TRUE(check_file(options_, "MOSPACE").ok);
}

TEST_F(RecordManagerTest, GarbageLockFileOfAMadeFileIsMadeAnew) {
  ParamBlock pb = create_work();
  ASSERT_EQ(insert(pb, "0001"), status_ok);
  call(pb, op_close);
  // The old manager goes before the lock file is overwritten, so that nothing of it is still using
  // that file.
  rm_ = std::make_unique<RecordManager>(options_);
  write_file("WORK.IDX-lock", std::string(10000, 'x'));
  call(pb, op_open);
  ASSERT_EQ(pb.status, status_ok);
  EXPECT_EQ(scan(pb, 0).size(), 1u);
}

TEST_F(RecordManagerTest, GarbageIndexOfAMadeFileCannotBeRebuilt) {
  ParamBlock pb = create_work();
  ASSERT_EQ(insert(pb, "0001"), status_ok);
  call(pb, op_close);
  rm_ = std::make_unique<RecordManager>(options_);
  write_file("WORK.IDX", std::string(10000, 'x'));
  call(pb, op_open, 0, true);
  // WORK is not in the catalog and its definition was kept in the index part. With that gone there
  // is nothing to rebuild from, so open reports an error instead of guessing keys.
  EXPECT_EQ(pb.rm_error_number, rm_error_index_damaged);
  EXPECT_NE(pb.rm_error_message.find("WORK open"), std::string::npos) << pb.rm_error_message;
  EXPECT_EQ(read_file("WORK.DAT").substr(0, 4), "0001") << "the data part is left alone";
}

TEST_F(RecordManagerTest, DataPartChangedOutsideIsSeenByOpenAndByTheNextWrite) {
  write_file("MOSPACE.DAT", pad("10A", 27));
  ParamBlock pb;
  pb.rm_file_name = "MOSPACE";
  call(pb, op_open);
  // Another program appends a record directly while the file is open here.
  { std::ofstream(dir_ / "MOSPACE.DAT", std::ios::binary | std::ios::app) << pad("05Z", 27); }
  buf(pb) = pad("20B", 27);
  // The insert finds the data part 27 bytes longer than the index knows. The outside record must
  // get its entry too, which the read of key 05 and the count of three records show.
  ASSERT_EQ(call(pb, op_insert).status, status_ok);
  buf(pb) = pad("05", 27);
  EXPECT_EQ(call(pb, op_get_equal).status, status_ok);
  EXPECT_EQ(scan(pb, 0).size(), 3u);
  call(pb, op_close);
  rm_ = std::make_unique<RecordManager>(options_);

  // Rewritten in place with the same size, the file closed.
  std::string data = read_file("MOSPACE.DAT");
  // Record 1 changes from 10 to 99 while the length stays at 81 bytes, so the size alone cannot
  // give the change away.
  data.replace(0, 2, "99");
  write_file("MOSPACE.DAT", data);
  call(pb, op_open);
  buf(pb) = pad("99", 27);
  EXPECT_EQ(call(pb, op_get_equal).status, status_ok);
  CheckResult check = check_file(options_, "MOSPACE");
  EXPECT_TRUE(check.ok) << (check.problems.empty() ? "" : check.problems[0]);
}

TEST_F(RecordManagerTest, CheckNamesEntriesThatDoNotMatchRecordsWithoutEntriesAndTwiceUsedUniqueKeys) {
  write_file("MOSPACE.DAT", pad("10A", 27) + pad("20B", 27) + std::string(27, '\0') + pad("10C", 27));
  rebuild_index(options_, "MOSPACE");  // the index as the data part is now
  CheckResult check = check_file(options_, "MOSPACE");
  EXPECT_FALSE(check.ok);
  // There are four slots, but the zero one is not counted as a record. The message below still
  // numbers by slot, hence "1 and 4".
  EXPECT_EQ(check.records, 3);
  ASSERT_EQ(check.problems.size(), 1u);
  EXPECT_EQ(check.problems[0], "MOSPACE: unique key 0 occurs twice, in records 1 and 4");

  // Record 2 changes its key behind the record manager's back.
  write_file("MOSPACE.DAT", pad("11A", 27) + pad("30B", 27) + std::string(27, '\0') + pad("12C", 27));
  rebuild_index(options_, "MOSPACE");
  std::string data = read_file("MOSPACE.DAT");
  // Offset 27 is the start of record 2. The index still has 30 for it while the data part says 40,
  // so the check finds one entry too many and one missing.
  data.replace(27, 2, "40");
  write_file("MOSPACE.DAT", data);
  check = check_file(options_, "MOSPACE");
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.problems, (std::vector<std::string>{
                                "MOSPACE: key 0 has an entry for record 2 that does not match the data part",
                                "MOSPACE: key 0 lacks the entry of record 2"}));
}

// A batch mark is only cut off while the data part ends within the batch;
// one that grew past it since is rebuilt by the next open, and the check
// says so rather than counting the records after the mark as cut off.
TEST_F(RecordManagerTest, CheckOfABatchMarkPastWhoseEndTheDataPartGrewNamesTheMissingEntries) {
  ParamBlock pb = create_work();
  ASSERT_EQ(insert(pb, "0001 old"), status_ok);
  call(pb, op_close);
  rm_ = std::make_unique<RecordManager>(options_);
  {
    // The block closes the index part again before the data part is changed and checked.
    auto index = rm::IndexPart::open((dir_ / "WORK.IDX").string(), false);
    ASSERT_TRUE(index);
    rm::WriteTxn txn(*index);
    rm::Stamp before;
    ASSERT_TRUE(index->get_stamp(txn.get(), before));
    // Plants a batch mark as an unfinished writer would leave it. The data part is 20 bytes long,
    // so the marked batch ends at 40.
    index->put_pending(txn.get(), rm::Pending{0, before, rm::batch_end(before.size + 20), {}});
    txn.commit();
  }
  // Two records of 20 bytes make the data part 60 bytes long, past the batch's end at 40. Records
  // 2 and 3 now count as real ones.
  write_file("WORK.DAT", read_file("WORK.DAT") + pad("0002 two", 20) + pad("0003 three", 20));
  CheckResult check = check_file(options_, "WORK");
  EXPECT_FALSE(check.ok);
  // Two records without entries in each of two keys make four problems.
  EXPECT_EQ(check.problems, (std::vector<std::string>{
                                "WORK: key 0 lacks the entry of record 2", "WORK: key 0 lacks the entry of record 3",
                                "WORK: key 1 lacks the entry of record 2", "WORK: key 1 lacks the entry of record 3"}));

  // The open rebuilds the index, after which all three records are found and the check passes.
  call(pb, op_open);
  for (const char* key : {"0001", "0002", "0003"}) {
    buf(pb) = pad(key, 20);
    EXPECT_EQ(call(pb, op_get_equal).status, status_ok) << key;
  }
  call(pb, op_close);
  EXPECT_TRUE(check_file(options_, "WORK").ok);
}

TEST_F(RecordManagerTest, UnfinishedWriteIsCompletedAtOpen) {
  // Each round makes WORK anew, so the second one starts from the same state and differs just in
  // where the index part keeps its stamp and pending write.
  for (bool older_index : {false, true}) {
    SCOPED_TRACE(older_index ? "the index part of an older version" : "the index part as written now");
    ParamBlock pb = create_work();
    ASSERT_EQ(insert(pb, "0001 old"), status_ok);
    call(pb, op_close);
    std::string path = (dir_ / "WORK.DAT").string();
    struct stat before {};
    // The modification time is taken before the update, to be put back together with the old
    // bytes.
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    call(pb, op_open);
    buf(pb) = pad("0001", 20);
    call(pb, op_get_equal);
    buf(pb).replace(0, 8, "0002 new");  // moves the record along key 0
    ASSERT_EQ(call(pb, op_update).status, status_ok);
    call(pb, op_close);
    rm_ = std::make_unique<RecordManager>(options_);
    // This has to come after the close and the new manager, since the helper opens the index part
    // itself to move the two entries.
    if (older_index) test_files::move_state_to_meta((dir_ / "WORK.IDX").string());
    // As if the writer died after its index commit, before the data part: the
    // old bytes and the old stamp are back.
    write_file("WORK.DAT", pad("0001 old", 20));
    // UTIME_OMIT leaves the access time as it is; the modification time goes back to that of the
    // old record. Bytes and time then both look as they did before the update.
    timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_TRUE(check_file(options_, "WORK").ok) << "the check counts the pending write";

    call(pb, op_open);
    // The open writes the record held in the pending entry into the data part. The index was
    // committed already, so 0002 is found and the old key 0001 is gone.
    EXPECT_EQ(read_file("WORK.DAT").substr(0, 8), "0002 new");
    buf(pb) = pad("0002", 20);
    EXPECT_EQ(call(pb, op_get_equal).status, status_ok);
    buf(pb) = pad("0001", 20);
    EXPECT_EQ(call(pb, op_get_equal).status, status_key_not_found);
    call(pb, op_close);
  }
}

TEST_F(RecordManagerTest, DataPartThatIsNotWholeRecordsIsRefusedAndNeverOverwritten) {
  struct Case {
    std::string bytes;
    std::string says;
  } cases[] = {
      {pad("10A", 27) + "20B", "MOSPACE.DAT is 30 bytes long, not whole records of 27 bytes (3 bytes over)"},
      {pad("10A", 27) + "\r\n" + pad("20B", 27) + "\r\n", "look like lines of 29 bytes"},
  };
  for (const Case& c : cases) {
    write_file("MOSPACE.DAT", c.bytes);
    // Makes sure that the check for an absent index part below speaks of this round's open.
    fs::remove(dir_ / "MOSPACE.IDX");
    ParamBlock pb;
    pb.rm_file_name = "MOSPACE";
    call(pb, op_open, 0, true);
    EXPECT_EQ(pb.rm_error_number, rm_error_partial_record);
    EXPECT_NE(pb.rm_error_message.find("MOSPACE open"), std::string::npos) << pb.rm_error_message;
    EXPECT_NE(pb.rm_error_message.find(c.says), std::string::npos) << pb.rm_error_message;
    EXPECT_FALSE(fs::exists(dir_ / "MOSPACE.IDX")) << "nothing is written";
    // An explicit rebuild refuses the file too, and leaves its bytes alone.
    EXPECT_THROW(rebuild_index(options_, "MOSPACE"), std::runtime_error);
    EXPECT_EQ(read_file("MOSPACE.DAT"), c.bytes);
  }
  // A tail that turns up while the file is open: every write is refused.
  write_file("MOSPACE.DAT", pad("10A", 27));
  ParamBlock pb;
  pb.rm_file_name = "MOSPACE";
  call(pb, op_open);
  { std::ofstream(dir_ / "MOSPACE.DAT", std::ios::binary | std::ios::app) << "20B"; }
  // Reading still works and stops at the last whole record: 30 bytes hold one record of 27.
  EXPECT_EQ(scan(pb, 0).size(), 1u) << "the partial record is not read as a record";
  buf(pb) = pad("30C", 27);
  call(pb, op_insert, 0, true);
  EXPECT_EQ(pb.rm_error_number, rm_error_partial_record);
  EXPECT_NE(pb.rm_error_message.find("MOSPACE insert"), std::string::npos) << pb.rm_error_message;
  buf(pb) = pad("10", 27);
  ASSERT_EQ(call(pb, op_get_equal).status, status_ok);
  // An update would not change the file's length, and it is refused all the same. The last two
  // checks show that neither refused write touched a byte.
  buf(pb).replace(2, 1, "Z");
  call(pb, op_update, 0, true);
  EXPECT_EQ(pb.rm_error_number, rm_error_partial_record);
  EXPECT_EQ(read_file("MOSPACE.DAT"), pad("10A", 27) + "20B");
  CheckResult check = check_file(options_, "MOSPACE");
  EXPECT_FALSE(check.ok);
  ASSERT_FALSE(check.problems.empty());
  EXPECT_NE(check.problems[0].find("partial record"), std::string::npos) << check.problems[0];
}

TEST_F(RecordManagerTest, OpenFailuresNameFileAndOperation) {
  struct Case {
    std::string name;
    int error;
    std::string says;
  } cases[] = {
      {"MOPUBL", rm_error_data_missing, "MOPUBL open: the data part"},
      {"NOSUCH", rm_error_data_missing, "NOSUCH.DAT does not exist"},
      {"../MOPUBL", rm_error_bad_name, "not a valid file name"},
      {"", rm_error_bad_name, "not a valid file name"},
  };
  for (const Case& c : cases) {
    ParamBlock pb;
    pb.rm_file_name = c.name;
    call(pb, op_open, 0, true);
    EXPECT_EQ(pb.rm_error_number, c.error) << c.name;
    EXPECT_NE(pb.rm_error_message.find(c.says), std::string::npos) << pb.rm_error_message;
  }
  // LOOSE has a data part but no index part and no catalog entry, so its keys and record length
  // are unknown.
  write_file("LOOSE.DAT", "abc");
  ParamBlock pb;
  pb.rm_file_name = "LOOSE";
  call(pb, op_open, 0, true);
  EXPECT_EQ(pb.rm_error_number, rm_error_no_definition) << pb.rm_error_message;
  RecordManagerOptions nul = options_;
  // The zero byte goes in before the closing slash. A std::string carries it along, but a system
  // call would take the path as ending there and could reach another directory, so the name is
  // refused.
  nul.data_path.insert(nul.data_path.size() - 1, 1, '\0');
  RecordManager other(nul);
  ParamBlock pn;
  pn.rm_file_name = "MOSPACE";
  other.call(pn);
  EXPECT_EQ(pn.rm_error_number, rm_error_bad_name) << pn.rm_error_message;
  EXPECT_NE(pn.rm_error_message.find("zero byte"), std::string::npos) << pn.rm_error_message;
  EXPECT_FALSE(fs::exists(dir_ / "LOOSE.IDX")) << "a failed open leaves no index part behind";
}

TEST_F(RecordManagerTest, CreateReplacesTheFileAndUsesTheStationSuffix) {
  ParamBlock pb;
  pb.rm_file_name = "MOICA?";
  pb.create_definition = create_definition(158, {{{11, 4}}}, true);
  call(pb, op_create);
  ASSERT_EQ(pb.status, status_ok);
  buf(pb) = pad("", 158);
  // The key starts at byte 11, which is offset 10 in the buffer.
  buf(pb).replace(10, 4, "KEY1");
  ASSERT_EQ(call(pb, op_insert).status, status_ok);
  EXPECT_TRUE(fs::exists(dir_ / "MOICA07 .DAT"));
  EXPECT_TRUE(fs::exists(dir_ / "MOICA07 .IDX"));
  call(pb, op_close);

  call(pb, op_create);  // a second run makes it anew
  // Creating over an existing file empties it: the record inserted above is gone from the data
  // part and from the index.
  EXPECT_EQ(fs::file_size(dir_ / "MOICA07 .DAT"), 0u);
  EXPECT_EQ(call(pb, op_get_first).status, status_end_of_file);
  call(pb, op_close);
  // Its own keys win over the dictionary's entry for MOICA?.
  rm_ = std::make_unique<RecordManager>(options_);
  call(pb, op_open);
  buf(pb) = pad("", 158);
  buf(pb).replace(10, 4, "ZZZZ");
  // The stored record has AAAA in its first bytes, and the one used to look it up has blanks
  // there. It is found because the file's own key is bytes 11-14 and nothing else.
  buf(pb).replace(0, 4, "AAAA");
  ASSERT_EQ(call(pb, op_insert).status, status_ok);
  buf(pb) = pad("", 158);
  buf(pb).replace(10, 4, "ZZZZ");
  EXPECT_EQ(call(pb, op_get_equal).status, status_ok);
  EXPECT_TRUE(check_file(options_, "MOICA?").ok);
}

// --- several processes -----------------------------------------------------

// Reads every complete line a child wrote to `fd` until it is closed.
std::vector<std::string> read_lines(int fd) {
  std::string all;
  char chunk[4096];
  // Reads until the end of the pipe, which comes when no process has its write end open. The
  // parent must therefore close its own copy before calling this.
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) all.append(chunk, static_cast<size_t>(n));
  std::vector<std::string> lines;
  std::istringstream in(all);
  for (std::string line; std::getline(in, line);)
    if (in.good() || in.eof()) lines.push_back(line);
  // Without a newline at the end, the last piece was still taken as a line above. It may be half a
  // number, so it is dropped and does not count as acknowledged.
  if (!all.empty() && all.back() != '\n') lines.pop_back();  // cut off by the kill
  return lines;
}

void say(int fd, const std::string& line) {
  std::string l = line + "\n";
  // A short or failed write ends the child with its own code, since a lost line would make the
  // parent's count wrong.
  if (::write(fd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) ::_exit(3);
}

TEST_F(RecordManagerTest, KilledWriterLosesNoAcknowledgedWrite) {
  // 20-byte records "kkkkkkkkssqqqqqqqqqq": key 0 = the 8-digit number k
  // (unique), key 1 = ss (sequence mod 100) then the first two digits (duplicates
  // allowed: all keys of a made file share the flag, so key 0 is checked by hand).
  ParamBlock pb;
  pb.rm_file_name = "KILL";
  pb.create_definition = create_definition(20, {{{1, 8}}, {{9, 2}, {1, 2}}}, true);
  call(pb, op_create);
  ASSERT_EQ(pb.status, status_ok);
  // The file is closed and the manager dropped before any fork, because an LMDB environment must
  // not be carried from a process into its child.
  call(pb, op_close);
  rm_.reset();
  // The fixed seed repeats the same waiting times in each run of the test. Where the kill lands
  // still depends on how far the child got.
  std::mt19937 random(12345);
  std::map<long, long> acked;  // number -> sequence of its last acknowledged write
  long base = 0;
  for (int run = 0; run < 20; ++run) {
    int pipe_fd[2];
    ASSERT_EQ(::pipe(pipe_fd), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_fd[0]);
      // Opening in the child also puts right whatever the writer killed in the round before left
      // unfinished.
      RecordManager rm(options_);
      ParamBlock c;
      c.rm_file_name = "KILL";
      c.rm_operation = op_open;
      rm.call(c);
      if (c.rm_error_number || c.status) ::_exit(2);
      char record[32];
      for (long seq = 1;; ++seq) {
        // Every third write updates the record inserted two writes before,
        // changing its key 1; the others insert a new number.
        long number = seq % 3 == 0 ? base + seq - 2 : base + seq;
        // An update needs a current record, so the number is read first. Its absence ends the
        // child with code 4.
        if (seq % 3 == 0) {
          std::snprintf(record, sizeof record, "%08ld", number);
          rm.buffer(c.rm_file_number) = pad(record, 20);
          c.rm_operation = op_get_equal;
          rm.call(c);
          if (c.status) ::_exit(4);
        }
        // The widths 8 + 2 + 10 fill the 20 bytes exactly, so no padding is needed. The last ten
        // digits let the parent see which write a record comes from.
        std::snprintf(record, sizeof record, "%08ld%02ld%010ld", number, seq % 100, seq);
        rm.buffer(c.rm_file_number) = record;
        c.rm_operation = seq % 3 == 0 ? op_update : op_insert;
        rm.call(c);
        if (c.status || c.rm_error_number) ::_exit(5);
        // Reported after the call has returned without an error, so each line the parent reads
        // stands for a finished write.
        say(pipe_fd[1], std::to_string(number) + " " + std::to_string(seq));
      }
    }
    ::close(pipe_fd[1]);
    ::usleep(2000 + random() % 20000);
    ::kill(child, SIGKILL);
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    // The child's loop has no way out but an error, so any end other than the kill is a failure
    // and its exit code tells which step.
    ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the child stopped by itself with " << WEXITSTATUS(wstatus);
    long last_seq = 0;
    for (const std::string& line : read_lines(pipe_fd[0])) {
      std::istringstream in(line);
      long number, seq;
      in >> number >> seq;
      // A later line for the same number replaces the earlier one, so the map holds the sequence
      // of the last acknowledged write.
      acked[number] = seq;
      last_seq = seq;
    }
    ::close(pipe_fd[0]);

    // The check runs before anything opens the file again, so it sees the files just as the kill
    // left them.
    CheckResult check = check_file(options_, "KILL");
    std::string problems;
    for (const std::string& p : check.problems) problems += p + "\n";
    ASSERT_TRUE(check.ok) << "run " << run << ":\n" << problems;
    RecordManager rm(options_);
    ParamBlock r;
    r.rm_file_name = "KILL";
    r.rm_operation = op_open;
    rm.call(r);
    ASSERT_EQ(r.rm_error_number, 0) << r.rm_error_message;
    // Goes through the numbers of all rounds so far, so a repair that harms older records shows up
    // as well.
    for (auto& [number, seq] : acked) {
      char key[16];
      std::snprintf(key, sizeof key, "%08ld", number);
      rm.buffer(r.rm_file_number) = pad(key, 20);
      r.rm_operation = op_get_equal;
      rm.call(r);
      ASSERT_EQ(r.status, status_ok) << "run " << run << ": acknowledged record " << key << " is missing";
      // The write after the last acknowledged one may have finished unacknowledged.
      EXPECT_GE(std::stol(rm.buffer(r.rm_file_number).substr(10, 10)), seq) << "run " << run << " record " << key;
      // The key allows duplicates, so a number inserted twice would have its second record right
      // behind the first. Reading one further is enough to find it.
      r.rm_operation = op_get_next;
      rm.call(r);
      EXPECT_TRUE(r.status != status_ok || rm.buffer(r.rm_file_number).substr(0, 8) != key) << "number " << key << " twice";
    }
    r.rm_operation = op_close;
    rm.call(r);
    ASSERT_TRUE(check_file(options_, "KILL").ok);
    // At most one write past last_seq can have finished without being reported. A step of 10
    // beyond it keeps the next round clear of that number.
    base += last_seq + 10;  // fresh numbers for the next run
  }
  // If the kills came too early, few writes would be acknowledged and the rounds would have proved
  // little.
  EXPECT_GT(acked.size(), 100u);
}

TEST_F(RecordManagerTest, EightProcessesDrawDistinctNumbersFromOneCounter) {
  ParamBlock pb = create_work();
  ASSERT_EQ(insert(pb, "CTR 00000000"), status_ok);
  call(pb, op_close);
  // Dropped before the forks, so that each child opens the index for itself.
  rm_.reset();
  constexpr int processes = 8, draws = 200;
  std::vector<pid_t> children;
  std::vector<int> pipes;
  for (int i = 0; i < processes; ++i) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      RecordManager rm(options_);
      ParamBlock c;
      c.rm_file_name = "WORK";
      c.rm_operation = op_open;
      rm.call(c);
      if (c.rm_error_number) ::_exit(2);
      for (int drawn = 0; drawn < draws;) {
        // The key is the first four bytes, "CTR " with its blank, so every draw reads the one
        // counter record.
        rm.buffer(c.rm_file_number) = pad("CTR", 20);
        c.rm_operation = op_get_equal;
        rm.call(c);
        if (c.status || c.rm_error_number) ::_exit(3);
        // The counter's eight digits start at offset 4. They are written back in the same width,
        // so the rest of the record does not move.
        long value = std::stol(rm.buffer(c.rm_file_number).substr(4, 8)) + 1;
        char text[24];
        std::snprintf(text, sizeof text, "%08ld", value);
        rm.buffer(c.rm_file_number).replace(4, 8, text);
        c.rm_operation = op_update;
        rm.call(c);
        if (c.rm_error_number) ::_exit(4);
        // Another process has updated the counter since this one read it. The value is given up
        // without being reported or counted, and the loop reads the new one.
        if (c.status == status_conflict) continue;  // read again and retry
        if (c.status) ::_exit(5);
        // Reported after the update went through, so a number in the pipe is one that this process
        // has drawn.
        say(fds[1], text);
        ++drawn;
      }
      ::_exit(0);
    }
    ::close(fds[1]);
    children.push_back(child);
    pipes.push_back(fds[0]);
  }
  std::set<long> numbers;
  size_t count = 0;
  for (int i = 0; i < processes; ++i) {
    // The pipes are read one after the other while the children still run. A child writes 200
    // lines of 9 bytes, 1800 in all, which fits in its pipe, so none waits for its turn.
    for (const std::string& line : read_lines(pipes[static_cast<size_t>(i)])) {
      numbers.insert(std::stol(line));
      ++count;
    }
    ::close(pipes[static_cast<size_t>(i)]);
    int wstatus = 0;
    ::waitpid(children[static_cast<size_t>(i)], &wstatus, 0);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "child " << i << " status " << wstatus;
  }
  EXPECT_EQ(count, 1600u);
  // As many different numbers as lines means that none was drawn twice. With 1 as the lowest and
  // 1600 as the highest, none was left out either, so no update was lost.
  EXPECT_EQ(numbers.size(), 1600u);
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 1600);
  EXPECT_TRUE(check_file(options_, "WORK").ok);
}

}  // namespace
}  // namespace orbix::platform
