// The failures of the maintenance calls (platform/records/rm_maintenance.h): each
// comes back as the record manager's own failure, with the error number a
// program or the data tool can act on and a text that names what is wrong;
// nothing is left half done in the data directory.
#include "platform/records/rm_maintenance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <exception>
#include <functional>
#include <string>

#include "platform/records/rm_failure.h"
#include "testkit/support.h"

namespace orbix::platform {
namespace {

namespace fs = std::filesystem;

TEST(MaintenanceFailure, KeepsTheRecordManagersNumberAndNamesWhatIsWrong) {
  const testkit::TempDir dir("maintenance");
  const std::string data = dir.slash() + "data/";
  const std::string copy = dir.slash() + "copy/";
  fs::create_directories(data);
  fs::create_directories(copy);
  testkit::write_file(data + "MOSPACE.DAT", std::string(27, 'A') + "BB");  // a partial second record
  testkit::write_file(data + "NOSUCH.DAT", std::string(10, 'x'));
  testkit::write_file(copy + "MOSPACE.DAT", "");
  testkit::write_file(dir.slash() + "plain", "");
  RecordManagerOptions options;
  options.data_path = data;
  options.durable = false;
  RecordManagerOptions missing = options;
  missing.data_path = dir.slash() + "gone/";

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
       "cannot make the backup directory " + dir.slash() + "plain/copy/: Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      ADD_FAILURE() << "nothing thrown";
    } catch (const rm::Failure& e) {
      EXPECT_EQ(e.number(), c.number);
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not the record manager's failure: " << e.what();
    }
  }
  // The refused backups wrote nothing; the refused repair left the data part whole.
  EXPECT_EQ(testkit::read_file(copy + "MOSPACE.DAT"), "");
  EXPECT_FALSE(fs::exists(copy + "NOSUCH.DAT"));
  EXPECT_EQ(testkit::read_file(data + "NOSUCH.DAT"), std::string(10, 'x'));
}

}  // namespace
}  // namespace orbix::platform
