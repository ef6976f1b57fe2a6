// The backup verb of the data tool (cli/data_tool.h): every file of a data
// directory copied at one moment while the stations work (the copy itself is
// the record manager's, platform/records/rm_maintenance.h).
#include "cli/data_tool.h"
#include "cli/tool_file.h"
#include "platform/records/rm_maintenance.h"

namespace orbix::cli {

std::string backup_data(const DataOptions& options, const std::string& backup_dir) {
  const platform::BackupResult done = platform::backup_files(detail::rm_options(options), backup_dir);
  return std::to_string(done.names.size()) + " files (" + std::to_string(done.bytes) + " bytes) of " +
         options.data_path + " copied into " + backup_dir;
}

}  // namespace orbix::cli
