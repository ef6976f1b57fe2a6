// CSV fixtures through the data tool's importer (testkit/csv_load.h).
#include "testkit/csv_load.h"

#include "cli/data_tool.h"

namespace orbix::testkit {

long load_csv_text(const std::string& data_path, const std::string& station_suffix, const std::string& name,
                   const std::string& csv_text) {
  return cli::import_csv_text(cli::DataOptions{data_path, station_suffix}, name, csv_text);
}

}  // namespace orbix::testkit
