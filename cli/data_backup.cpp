// The backup verb of the data tool (cli/data_tool.h): every file of a data
// directory copied at one moment while the stations work (the copy itself is
// the record manager's, platform/records/rm_maintenance.h).
#include "cli/data_tool.h"
#include "cli/tool_file.h"
#include "platform/records/rm_maintenance.h"

namespace orbix::cli {

std::string backup_data(const DataOptions& options, const std::string& backup_dir) {
  platform::BackupResult done;
  try {
    done = platform::backup_files(detail::rm_options(options), backup_dir);
  } catch (const std::exception& e) {
    // Said after "orbix data backup: ", so without its own "backup: ".
    const DataToolError said = detail::maintenance_error(e, "backup");
    throw DataToolError(std::string(said.what()).substr(8), said.number());
  }
  std::string said = std::to_string(done.names.size()) + " files (" + std::to_string(done.bytes) + " bytes) of " +
                     options.data_path + " copied into " + backup_dir;
  for (const std::string& left : done.left_out) said += "; not copied: " + left;
  return said;
}

}  // namespace orbix::cli
