// The failures of the maintenance calls (platform/records/rm_maintenance.h): each
// comes back as the record manager's own failure, with the error number a
// program or the data tool can act on and a text that names what is wrong;
// nothing is left half done in the data directory.
#include "platform/records/rm_maintenance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/records/internal/rm_index.h"
#include "platform/records/internal/rm_io.h"
#include "platform/records/rm_failure.h"
#include "testkit/support.h"

namespace orbix::platform {
namespace {

namespace fs = std::filesystem;

// Each case runs one maintenance call against directories prepared up front and expects an
// rm::Failure with a given number and text. All cases share these directories, so one call that
// wrote where it should not would show in the checks after the loop.
TEST(MaintenanceFailure, KeepsTheRecordManagersNumberAndNamesWhatIsWrong) {
  const testkit::TempDir dir("maintenance");
  const std::string data = dir.slash() + "data/";
  const std::string copy = dir.slash() + "copy/";
  fs::create_directories(data);
  fs::create_directories(copy);
  testkit::write_file(data + "MOSPACE.DAT", std::string(27, 'A') + "BB");  // a partial second record
  // Ten bytes with no index part beside them: nothing here tells a repair how long a record is.
  testkit::write_file(data + "NOSUCH.DAT", std::string(10, 'x'));
  // An empty file is enough to refuse the backup, and it must still be empty at the end: had the
  // copy gone ahead, it would hold the 29 bytes of the data part.
  testkit::write_file(copy + "MOSPACE.DAT", "");
  // A plain file used as a parent directory: making plain/copy.partial below it fails with "Not a
  // directory", even for root, whom permissions would not stop.
  testkit::write_file(dir.slash() + "plain", "");
  RecordManagerOptions options;
  options.data_path = data;
  options.durable = false;
  RecordManagerOptions missing = options;
  // This directory is never created, so reading it fails.
  missing.data_path = dir.slash() + "gone/";
  // Backups that must not start: a directory of another name in the way, one
  // cut short, data parts that are a link and a FIFO.
  fs::create_directories(dir / "other.partial");
  testkit::write_file(dir.slash() + "other.partial/notes", "mine");
  fs::create_directories(dir / "elsewhere");
  // The link leads to an empty directory. A backup that followed it would leave files in
  // "elsewhere", which is checked to be empty below.
  fs::create_directory_symlink(dir / "elsewhere", dir / "linked.partial");
  fs::create_directories(dir / "cut");
  // Here the marker lies in the directory under its final name, not in a DIR.partial, so the name
  // alone does not show that the backup is unfinished.
  testkit::write_file(dir.slash() + "cut/BACKUP.PARTIAL", "");
  RecordManagerOptions linked = options, fifo = options;
  linked.data_path = dir.slash() + "linked-data/";
  fifo.data_path = dir.slash() + "fifo-data/";
  fs::create_directories(linked.data_path);
  fs::create_directories(fifo.data_path);
  fs::create_symlink(data + "MOSPACE.DAT", linked.data_path + "MOSPACE.DAT");
  // Opening a FIFO to read normally blocks until a writer comes, and none does here: a backup that
  // simply opened it would hang the test instead of failing.
  ASSERT_EQ(::mkfifo((fifo.data_path + "MOSPACE.DAT").c_str(), 0644), 0);

  // The lambdas capture by reference and run only in the loop below, when every directory is in
  // place. A message may be just the start of the expected text, as in "MOSPACE rebuild: ".
  const struct {
    const char* what;
    std::function<void()> call;
    RmError number;
    std::string message;
  } cases[] = {
      {"rebuild, no data part", [&] { rebuild_index(options, "MOCOLORS"); }, rm_error_data_missing,
       "MOCOLORS rebuild: the data part " + data + "MOCOLORS.DAT does not exist"},
      {"rebuild, a partial record", [&] { rebuild_index(options, "MOSPACE"); }, rm_error_partial_record,
       "MOSPACE rebuild: "},
      {"repair, no data part", [&] { repair_data_part(options, "MOCOLORS"); }, rm_error_data_missing,
       "MOCOLORS repair: the data part " + data + "MOCOLORS.DAT does not exist"},
      {"repair, no record length", [&] { repair_data_part(options, "NOSUCH"); }, rm_error_no_definition,
       "NOSUCH repair: not in the data dictionary and no index part gives its record length"},
      {"backup, no directory", [&] { backup_files(options, ""); }, rm_error_bad_name, "no backup directory given"},
      {"backup, into the data directory", [&] { backup_files(options, data); }, rm_error_bad_name,
       "the backup directory " + data + " is the data directory"},
      {"backup, over a data part", [&] { backup_files(options, copy); }, rm_error_bad_name,
       "the backup directory " + copy + " holds MOSPACE.DAT already"},
      {"backup, no data directory", [&] { backup_files(missing, copy + "new"); }, rm_error_data_missing,
       "cannot read the data directory " + missing.data_path + ": No such file or directory"},
      {"backup, a file in the way", [&] { backup_files(options, dir.slash() + "plain/copy"); }, rm_error_io,
       "cannot make the backup directory " + dir.slash() + "plain/copy/ (written as " + dir.slash() +
           "plain/copy.partial until it is whole): Not a directory"},
      {"backup, DIR.partial is someone else's", [&] { backup_files(options, dir.slash() + "other"); }, rm_error_bad_name,
       dir.slash() + "other.partial is there and is no backup cut short; move it away"},
      {"backup, DIR.partial is a link", [&] { backup_files(options, dir.slash() + "linked"); }, rm_error_bad_name,
       dir.slash() + "linked.partial is there and is no backup cut short (a symbolic link)"},
      {"backup, DIR holds a backup cut short", [&] { backup_files(options, dir.slash() + "cut"); }, rm_error_bad_name,
       "the backup directory " + dir.slash() + "cut/ holds a backup that did not finish (BACKUP.PARTIAL)"},
      {"backup, a data part that is a link", [&] { backup_files(linked, copy + "new"); }, rm_error_io,
       "the data part " + linked.data_path + "MOSPACE.DAT is a symbolic link; a backup copies no file through a link"},
      {"backup, a data part that is a FIFO", [&] { backup_files(fifo, copy + "new"); }, rm_error_io,
       "the data part " + fifo.data_path + "MOSPACE.DAT is not a plain file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      // This records the failure without throwing, so neither handler below sees it and the
      // remaining cases still run.
      ADD_FAILURE() << "nothing thrown";
    } catch (const rm::Failure& e) {
      EXPECT_EQ(e.number(), c.number);
      // Only as many characters as the case gives are compared; whatever detail follows them is
      // free to change.
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not the record manager's failure: " << e.what();
    }
  }
  // The refused backups wrote nothing; the refused repair left the data part whole.
  EXPECT_EQ(testkit::read_file(copy + "MOSPACE.DAT"), "");
  EXPECT_FALSE(fs::exists(copy + "NOSUCH.DAT"));
  // Three cases name this target. Neither it nor its .partial directory may be left behind by a
  // refusal.
  EXPECT_FALSE(fs::exists(copy + "new"));
  EXPECT_FALSE(fs::exists(copy + "new.partial"));
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  EXPECT_EQ(testkit::read_file(dir.slash() + "other.partial/notes"), "mine");
  EXPECT_EQ(testkit::read_file(data + "NOSUCH.DAT"), std::string(10, 'x'));
}

// Fills a record with spaces to 27 bytes, the record length of MOSPACE; a longer text would be
// cut. Two such records make a data part of 54 bytes.
std::string space(const std::string& code) {
  std::string r = code;
  r.resize(27, ' ');
  return r;
}

// Gives each test a fresh MOSPACE of two records. The data part is written directly and the index
// part is then made from it by a rebuild, so no record manager has the file open.
class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.data_path = dir_.slash();
    options_.durable = false;
    testkit::write_file(dir_ / "MOSPACE.DAT", space("AA one") + space("BB two"));
    rebuild_index(options_, "MOSPACE");
  }
  testkit::TempDir dir_{"check"};
  RecordManagerOptions options_;
};

TEST_F(CheckTest, IndexPartWithADefinitionOtherThanTheDictionarysIsAProblem) {
  // The file is in order before the change, so the problem found later can only come from it.
  ASSERT_TRUE(check_file(options_, "MOSPACE").ok);
  {
    auto index = rm::IndexPart::open(dir_.slash() + "MOSPACE.IDX", false);
    ASSERT_TRUE(index);
    rm::WriteTxn txn(*index);
    FileDef def;
    def.name = "MOSPACE";
    bool created = false;
    ASSERT_TRUE(index->get_def(txn.get(), def, &created));
    // Flipped rather than set, so that it differs whatever the dictionary says. The rest of the
    // definition, and `created`, go back as they were read.
    def.keys[0].duplicates = !def.keys[0].duplicates;
    index->put_def(txn.get(), def, created);
    txn.commit();
  }
  const CheckResult check = check_file(options_, "MOSPACE");
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.records, 2);
  // The whole list is compared: the changed definition must be the one problem reported, and the
  // records are still counted.
  EXPECT_EQ(check.problems, std::vector<std::string>{"MOSPACE: the index part's definition differs from the data dictionary"});
}

// The check reads under the writer lock: a station in the middle of a write
// (here: bytes appended and taken back before it lets go) is waited for.
TEST_F(CheckTest, WaitsForAStationInTheMiddleOfAWrite) {
  const std::string data = dir_.slash() + "MOSPACE.DAT";
  const int station = ::open(data.c_str(), O_RDWR);
  ASSERT_GE(station, 0);
  // Zeroed, so start and length are 0: the lock covers the file from its first byte to its end,
  // however far it grows.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // An OFD lock belongs to this open file, not to the process. An ordinary fcntl lock would not
  // hold back the checking thread, which is in the same process.
  ASSERT_EQ(::fcntl(station, F_OFD_SETLK, &fl), 0);
  // Offset 54 is just past the two records. The file is now 56 bytes long, and a check that did
  // not wait would meet a partial third record.
  ASSERT_EQ(::pwrite(station, "CC", 2, 54), 2);
  CheckResult check;
  std::thread checking([&] { check = check_file(options_, "MOSPACE"); });
  // Time for the thread to reach the lock while the extra bytes are still there.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The bytes go before the close below, which drops the lock, so the waiting check sees 54 bytes
  // again.
  ASSERT_EQ(::ftruncate(station, 54), 0);
  ::close(station);
  // `check` is written by the thread and may be read only after this.
  checking.join();
  EXPECT_TRUE(check.ok) << (check.problems.empty() ? "" : check.problems[0]);
}

// A rebuild of a file that is not durable makes no sync; a durable one does.
TEST_F(CheckTest, RebuildSyncsOnlyAFileThatIsDurable) {
  // Gives the number of io calls of one rebuild, read before the reset so that the next count
  // starts afresh.
  auto calls = [&](bool durable) {
    RecordManagerOptions o = options_;
    o.durable = durable;
    rm::io::fail_at(0, 0);
    rebuild_index(o, "MOSPACE");
    const long n = rm::io::calls();
    rm::io::reset();
    return n;
  };
  const char* set = std::getenv("ORBIX_DURABLE");
  // Copied because the unsetenv below may invalidate the pointer; afterwards `set` only tells
  // whether the variable existed. With it gone, the two rebuilds differ in o.durable alone.
  const std::string was = set ? set : "";
  ::unsetenv("ORBIX_DURABLE");
  // The counts are compared with each other, not with fixed numbers, so a rebuild may change its
  // other calls freely.
  EXPECT_LT(calls(false), calls(true));
  if (set) ::setenv("ORBIX_DURABLE", was.c_str(), 1);
  EXPECT_TRUE(check_file(options_, "MOSPACE").ok);
}

}  // namespace
}  // namespace orbix::platform
