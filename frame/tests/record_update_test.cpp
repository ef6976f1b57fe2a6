// The conflict-safe update (frame/record_update.h) on a real file that two
// stations change at once: a conflict asks the change again of the record as
// the other station left it, as often as the update is given attempts and
// no more; a change that no longer applies writes nothing; any other failing
// status fails at once, without another attempt.
#include "frame/record_update.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "frame/layouts.h"
#include "frame/screen.h"
#include "testkit/support.h"

namespace orbix {
namespace {

class RecordUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (Frame* f : {&here_, &there_}) f->ctx.data_path = dir_.slash();
    testkit::write_file(dir_ / "CLIENT.DAT", "");
    ASSERT_EQ(mine_.open(), 0);
    ASSERT_EQ(theirs_.open(), 0);
    for (const char* code : {"A001", "B002"}) {
      mine_.rec.blank();
      mine_.rec.set(client::client_code, code);
      mine_.rec.set(client::client_name, "first");
      ASSERT_EQ(mine_.insert(), 0);
    }
  }
  void TearDown() override {
    for (Frame* f : {&here_, &there_}) {
      if (f->rm) f->rm->close_all_files();
      f->rm.reset();
    }
  }

  // The record of `code` read into `file`'s buffer.
  static void read(FileAccess& file, const char* code) {
    file.rec.blank();
    file.rec.set(client::client_code, code);
    ASSERT_EQ(file.get_equal(0), 0);
  }
  // The other station writes `name` into the record of `code`.
  void other_station_writes(const char* code, const std::string& name) {
    read(theirs_, code);
    theirs_.rec.set(client::client_name, name);
    ASSERT_EQ(theirs_.update(), 0);
  }
  std::string name_on_file(const char* code) {
    read(theirs_, code);
    return testkit_trim(theirs_.rec.get(client::client_name));
  }
  static std::string testkit_trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  testkit::TempDir dir_{"orbix-update"};
  Frame here_;
  Frame there_;
  FileAccess mine_{here_, client::layout};
  FileAccess theirs_{there_, client::layout};
};

TEST_F(RecordUpdateTest, AChangeWithoutAConflictIsWrittenAtOnce) {
  read(mine_, "A001");
  int asked = 0;
  const UpdateResult r = update_record(mine_, 0, [&](Record& rec) {
    ++asked;
    rec.set(client::client_name, "second");
    return true;
  });
  EXPECT_EQ(r.outcome, UpdateOutcome::updated);
  EXPECT_EQ(r.status, status_ok);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(name_on_file("A001"), "second");
}

TEST_F(RecordUpdateTest, AfterAConflictTheChangeIsAskedAgainOfTheRecordAsTheOtherStationLeftIt) {
  read(mine_, "B002");
  read(mine_, "A001");
  other_station_writes("A001", "theirs");
  std::vector<std::string> seen;
  const UpdateResult r = update_record(mine_, 0, [&](Record& rec) {
    seen.push_back(testkit_trim(rec.get(client::client_name)));
    rec.set(client::client_name, seen.back() + "+mine");
    return true;
  });
  EXPECT_EQ(r.outcome, UpdateOutcome::updated);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "theirs"}));
  EXPECT_EQ(name_on_file("A001"), "theirs+mine");
  // The record was read again at its place: the scan goes on from it.
  ASSERT_EQ(mine_.get_next(0), 0);
  EXPECT_EQ(mine_.rec.get(client::client_code), "B002");
}

TEST_F(RecordUpdateTest, AConflictAtEveryAttemptIsGivenUpAfterExactlyTheAttemptsGiven) {
  int writes = 0;
  for (const int attempts : {1, 2, 5}) {
    read(mine_, "A001");
    int asked = 0;
    const UpdateResult r = update_record(
        mine_, 0,
        [&](Record& rec) {
          ++asked;
          // Another station writes between every read and every update.
          other_station_writes("A001", "theirs " + std::to_string(++writes));
          rec.set(client::client_name, "mine");
          return true;
        },
        attempts);
    EXPECT_EQ(r.outcome, UpdateOutcome::gave_up) << attempts;
    EXPECT_EQ(r.status, status_conflict) << attempts;
    EXPECT_EQ(asked, attempts);
    EXPECT_EQ(name_on_file("A001"), "theirs " + std::to_string(writes)) << "what the other station wrote stays";
  }
  EXPECT_EQ(update_attempts, 5);
}

TEST_F(RecordUpdateTest, AChangeThatNoLongerAppliesWritesNothing) {
  read(mine_, "A001");
  other_station_writes("A001", "theirs");
  int asked = 0;
  const UpdateResult r = update_record(mine_, 0, [&](Record& rec) {
    ++asked;
    if (testkit_trim(rec.get(client::client_name)) == "theirs") return false;
    rec.set(client::client_name, "mine");
    return true;
  });
  EXPECT_EQ(r.outcome, UpdateOutcome::declined);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(name_on_file("A001"), "theirs");
}

// A status other than a conflict is no race another attempt could win.
TEST_F(RecordUpdateTest, AnyOtherFailingStatusFailsAtOnceWithThatStatus) {
  read(mine_, "A001");
  int asked = 0;
  UpdateResult r = update_record(mine_, 0, [&](Record& rec) {
    ++asked;
    rec.set(client::client_code, "B002");  // the key of another record
    return true;
  });
  EXPECT_EQ(r.outcome, UpdateOutcome::failed);
  EXPECT_EQ(r.status, status_duplicate_key);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(name_on_file("A001"), "first");

  // The record is gone when it is to be read again after a conflict.
  read(mine_, "A001");
  asked = 0;
  r = update_record(mine_, 0, [&](Record& rec) {
    if (++asked == 1) {
      read(theirs_, "A001");
      EXPECT_EQ(theirs_.remove(), 0);
    }
    rec.set(client::client_name, "mine");
    return true;
  });
  EXPECT_EQ(r.outcome, UpdateOutcome::failed);
  EXPECT_NE(r.status, status_ok);
  EXPECT_NE(r.status, status_conflict);
  EXPECT_EQ(asked, 1);

  // Nothing read: there is no place to update, and the change is not asked.
  FileAccess fresh(here_, client::layout);
  ASSERT_EQ(fresh.open(), 0);
  asked = 0;
  r = update_record(fresh, 0, [&](Record&) { return ++asked > 0; });
  EXPECT_EQ(r.outcome, UpdateOutcome::failed);
  EXPECT_NE(r.status, status_ok);
  EXPECT_EQ(asked, 0);
}

TEST_F(RecordUpdateTest, AGiveUpIsShownOnTheMessageLine) {
  here_.options.message_colors = {14, 4};
  here_.ctx.normal_colors = {7, 1};
  here_.console = platform::make_script_console("", (dir_ / "screens.log").string());
  show_given_up(here_, "Order 00301 was changed at another station.");
  std::string screen;
  for (int r = 1; r <= platform::screen_rows; ++r)
    for (int c = 1; c <= platform::screen_cols; ++c) screen += static_cast<char>(here_.console->char_at(r, c));
  const std::string row = screen;
  EXPECT_NE(row.find("Order 00301 was changed at another station."), std::string::npos) << row;
  EXPECT_EQ(here_.message_text, "Order 00301 was changed at another station.");
  // With a bell, and what is written next is in the normal colours again.
  here_.console.reset();  // the log written whole
  std::ifstream in(dir_ / "screens.log");
  std::string line;
  int bells = 0;
  while (std::getline(in, line)) bells += line == "=== bell";
  EXPECT_EQ(bells, 1);
}

TEST_F(RecordUpdateTest, AfterAGiveUpShownTheNormalColoursAreSetAgain) {
  here_.options.message_colors = {14, 4};
  here_.ctx.normal_colors = {7, 1};
  here_.console = platform::make_script_console("", (dir_ / "screens.log").string());
  show_given_up(here_, "given up");
  put_text(here_, 10, 1, "next");
  EXPECT_EQ(here_.console->colors_at(10, 1), std::make_pair(7, 1));
}

}  // namespace
}  // namespace orbix
