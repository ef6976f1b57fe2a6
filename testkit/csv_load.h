// CSV text loaded into a record-manager file of a data directory, for tests
// that build their own data directory rather than a golden run's: it goes
// through the data tool's importer, so a fixture is checked and stored as
// `orbix data import` would store it.
#pragma once

#include <string>

namespace orbix::testkit {

// Imports `csv_text` (a header row of field names, then one row per record)
// into the file `name` of the data directory `data_path` (a trailing '?' of
// the name is `station_suffix`). Returns the number of records stored;
// throws std::runtime_error naming the line and field of a bad row.
long load_csv_text(const std::string& data_path, const std::string& station_suffix, const std::string& name,
                   const std::string& csv_text);

}  // namespace orbix::testkit
