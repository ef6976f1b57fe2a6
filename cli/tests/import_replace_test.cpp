// `orbix data import --replace` (cli/data_tool.h): the file's records become
// the CSV's, all or none. Killed on entry to any of its calls through the
// file-system seam, or made to fail at any of them, it leaves the old records
// or the new ones, each whole and agreeing with the index; a bad CSV leaves
// the old ones; a station that has the file open goes on with the new ones.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "cli/csv.h"
#include "cli/data_tool.h"
#include "platform/records/record_manager.h"
#include "platform/records/internal/rm_io.h"
#include "testkit/support.h"

namespace orbix::cli {
namespace {

namespace fs = std::filesystem;

// A CLIENT CSV of `rows` rows, codes N000, N001, ... in base 36: 5,000 rows
// are two batches of the import.
std::string clients(int rows) {
  const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string csv = "client_code,client_name\n";
  for (int i = 0; i < rows; ++i)
    csv += std::string("N") + digits[i / 1296 % 36] + digits[i / 36 % 36] + digits[i % 36] + ",Client " +
           std::to_string(i) + "\n";
  return csv;
}

class ImportReplace : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(data_dir_); }

  // CLIENT made anew holding the old rows.
  void start_afresh() {
    for (const auto& entry : fs::directory_iterator(data_dir_)) fs::remove_all(entry.path());
    import_csv_text(options_, "CLIENT", old_csv_);
  }
  // The records as the next open finds them, exported in key order; the
  // check's complaint, if any, after "!".
  std::string records() {
    std::ostringstream out, check;
    export_csv(options_, "CLIENT", out);
    if (!check_data_file(options_, "CLIENT", check)) return out.str() + "!" + check.str();
    return out.str();
  }
  // Left in the data directory besides CLIENT's files.
  std::set<std::string> others() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(data_dir_)) {
      const std::string name = entry.path().filename();
      if (name.rfind("CLIENT.", 0) != 0) names.insert(name);
    }
    return names;
  }

  const testkit::TempDir root_{"import-replace"};
  const fs::path data_dir_ = root_ / "data";
  const DataOptions options_{.data_path = data_dir_.string() + "/", .station_suffix = "001"};
  const std::string old_csv_ = "client_code,client_name\nA001,Acme\nA002,Bolt\nA003,Crane\n";
  const std::string new_csv_ = clients(5000);
};

TEST_F(ImportReplace, KilledAtAnyOfItsCallsTheOldRecordsOrTheNewOnesAreThere) {
  start_afresh();
  const std::string before = records();
  import_csv_text(options_, "CLIENT", new_csv_, true);
  const std::string after = records();
  ASSERT_NE(before, after);
  ASSERT_EQ(after.find('!'), std::string::npos) << after;
  int killed_before = 0, killed_after = 0;
  for (long n = 1;; ++n) {
    start_afresh();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::rm::io::kill_at(n);
      int code = 0;
      try {
        import_csv_text(options_, "CLIENT", new_csv_, true);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        code = 1;
      }
      ::_exit(code);
    }
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    const std::string where = "killed on entry to call " + std::to_string(n);
    const bool killed = WIFSIGNALED(wstatus);
    ASSERT_TRUE(killed || (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)) << where;
    const std::string now = records();
    if (!killed) {
      EXPECT_EQ(now, after);
      EXPECT_EQ(others(), std::set<std::string>{});
      break;
    }
    EXPECT_TRUE(now == before || now == after) << where << ": " << now.substr(0, 300);
    ++(now == before ? killed_before : killed_after);
    // The next replacing import clears what the killed one left.
    if (n % 7 == 0) {
      import_csv_text(options_, "CLIENT", new_csv_, true);
      EXPECT_EQ(records(), after) << where << ", then imported again";
      EXPECT_EQ(others(), std::set<std::string>{}) << where;
    }
  }
  // The rename decides: every kill before it kept the old records, after it
  // the new ones.
  EXPECT_GE(killed_before, 10);
  EXPECT_GE(killed_after, 2);
}

TEST_F(ImportReplace, FailingAtAnyOfItsCallsOrOnABadRowItLeavesTheOldRecords) {
  start_afresh();
  const std::string before = records();
  // Every call through the seam in turn, of an import that replaces and of
  // one that appends: each failure is reported (none is passed over, the
  // syncs of the last close included), and the message says which records
  // the file holds.
  for (bool replace : {true, false}) {
    start_afresh();
    platform::rm::io::fail_at(0, 0);  // counted only
    import_csv_text(options_, "CLIENT", new_csv_, replace);
    const long calls = platform::rm::io::calls();
    platform::rm::io::reset();
    const std::string after = records();
    ASSERT_GE(calls, replace ? 20 : 15);
    for (int error : {EIO, ENOSPC}) {
      for (long n = 1; n <= calls; ++n) {
        start_afresh();
        const std::string where = std::string(replace ? "replacing" : "appending") + ", call " + std::to_string(n) +
                                  " failing with " + std::strerror(error);
        platform::rm::io::fail_at(n, error);
        std::string says;
        try {
          import_csv_text(options_, "CLIENT", new_csv_, replace);
        } catch (const DataToolError& e) {
          says = e.what();
        }
        platform::rm::io::reset();
        EXPECT_NE(says.find(std::strerror(error)), std::string::npos) << where << ": " << says;
        const std::string now = records();
        EXPECT_TRUE(now == before || now == after) << where << ": " << now.substr(0, 300);
        const char* told = now == before       ? "the file was left as it was"
                           : replace           ? "the new records are in place (5000)"
                                               : "the 5000 records are stored but may not have reached the disk";
        EXPECT_NE(says.find(told), std::string::npos) << where << ": " << says;
        EXPECT_EQ(others(), std::set<std::string>{}) << where;
      }
    }
  }
  const struct Case {
    const char* what;
    std::string csv;
    const char* message;
  } bad[] = {
      {"a key twice", "client_code,client_name\nZ001,One\nZ001,Two\n",
       "CLIENT: line 3: key 0 (positions 1-4) 'Z001' is on line 2 already"},
      {"a value too long", "client_code,client_name\nZ0012,One\n",
       "CLIENT: line 2, field client_code: the value has 5 characters, the field holds 4"},
      {"a line too long", "client_code,client_name\nZ001," + std::string(CsvReader::max_line_bytes, 'n') + "\n",
       "CLIENT: line 2: the line is 1048581 bytes long"},
  };
  for (const Case& c : bad) {
    start_afresh();
    EXPECT_THROW_HAS(import_csv_text(options_, "CLIENT", c.csv, true), DataToolError, c.message);
    EXPECT_EQ(records(), before) << c.what;
    EXPECT_EQ(others(), std::set<std::string>{}) << c.what;
  }
}

TEST_F(ImportReplace, AStationThatHasTheFileOpenGoesOnWithTheNewRecords) {
  start_afresh();
  ::chmod((data_dir_ / "CLIENT.DAT").c_str(), 0640);
  platform::RecordManagerOptions rm_options;
  rm_options.data_path = options_.data_path;
  rm_options.durable = false;
  platform::RecordManager station(rm_options);
  platform::ParamBlock pb;
  pb.rm_file_name = "CLIENT";
  pb.rm_operation = platform::op_open;
  station.call(pb);
  ASSERT_EQ(pb.rm_error_number, 0) << pb.rm_error_message;
  pb.rm_operation = platform::op_get_first;
  station.call(pb);
  ASSERT_EQ(station.buffer(pb.rm_file_number).substr(0, 4), "A001");

  EXPECT_EQ(import_csv_text(options_, "CLIENT", new_csv_, true), 5000);
  // Its next read, once it looks (at most every 50 ms), and its writes go to
  // the new file.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  pb.rm_operation = platform::op_get_first;
  station.call(pb);
  ASSERT_EQ(pb.rm_error_number, 0) << pb.rm_error_message;
  EXPECT_EQ(station.buffer(pb.rm_file_number).substr(0, 4), "N000");
  std::string record = station.buffer(pb.rm_file_number);
  record.replace(0, 4, "ZZZZ");
  station.buffer(pb.rm_file_number) = record;
  pb.rm_operation = platform::op_insert;
  station.call(pb);
  ASSERT_EQ(pb.status, platform::status_ok) << pb.rm_error_message;
  const std::string now = records();
  EXPECT_EQ(now.find('!'), std::string::npos) << now;
  EXPECT_NE(now.find("\nZZZZ,"), std::string::npos);
  EXPECT_EQ(now.find("\nA001,"), std::string::npos);
  // The new data part keeps the old one's permission bits.
  EXPECT_EQ(fs::status(data_dir_ / "CLIENT.DAT").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // `data create --replace` empties it the same way: the station finds no
  // record, and the index it meets agrees.
  create_file(options_, "CLIENT", true);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  pb.rm_operation = platform::op_get_first;
  station.call(pb);
  EXPECT_EQ(pb.rm_error_number, 0) << pb.rm_error_message;
  EXPECT_EQ(pb.status, platform::status_end_of_file);
  pb.rm_operation = platform::op_close;
  station.call(pb);
  std::ostringstream check;
  EXPECT_TRUE(check_data_file(options_, "CLIENT", check)) << check.str();
}

}  // namespace
}  // namespace orbix::cli
