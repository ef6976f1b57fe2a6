// A data part read and replaced beside the record manager (frame/data_part_copy.h):
// each failure carries the call that failed, the file by its name in the data
// directory and the operation, for the fatal-error report. The failures a
// whole SPOTAUDT run can meet from a planted file or a full disk are tried
// end to end in spotcheck/tests; these two need the file changed under an
// open copy.
#include "frame/data_part_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "frame/errors.h"
#include "platform/records/record_manager.h"
#include "testkit/support.h"

namespace orbix {
namespace {

namespace fs = std::filesystem;

constexpr int record_length = 8;

TEST(DataPartCopy, AFailureCarriesTheFileAndOperationOfItsCall) {
  struct Case {
    const char* what;
    // Changes the data part under the open copy, then makes the call.
    std::function<void(DataPartCopy& copy, const fs::path& data)> fail;
    FailedCall call;
  } cases[] = {
      {"a read of a data part cut short under the run",
       [](DataPartCopy& copy, const fs::path& data) {
         fs::resize_file(data / "MOSPOT.DAT", 0);
         copy.read(1);
       },
       {"MOSPOT.DAT", direct_read}},
      {"the rename over a data part that became a directory",
       [](DataPartCopy& copy, const fs::path& data) {
         copy.create_copy();
         copy.append(std::string(record_length, 'a'));
         fs::remove(data / "MOSPOT.DAT");
         fs::create_directories(data / "MOSPOT.DAT" / "inside");
         copy.replace();
       },
       {"MONSPOT.DAT", direct_rename}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir dir{"orbix-data-part-copy"};
    testkit::write_file(dir.path() / "MOSPOT.DAT", std::string(3 * record_length, 'r'));
    Frame f;
    f.ctx.data_path = dir.slash();
    DataPartCopy copy(f, "MOSPOT", "MONSPOT", record_length);
    ASSERT_TRUE(copy.open());
    try {
      c.fail(copy, dir.path());
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), platform::rm_error_io);
      ASSERT_TRUE(e.call()) << e.what();
      EXPECT_EQ(e.call()->file, c.call.file) << e.what();
      EXPECT_EQ(e.call()->operation, c.call.operation) << e.what();
    }
  }
}

}  // namespace
}  // namespace orbix
