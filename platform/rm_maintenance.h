// Maintenance of record-manager files outside a program run: the integrity
// check that every test and `orbix data check` call, and the index rebuild.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/record_manager.h"

namespace orbix::platform {

struct CheckResult {
  bool ok = true;                     // data part and index part agree
  long records = 0;                   // live records in the data part
  std::vector<std::string> problems;  // one readable line per difference found
};

// Compares the data part of file `name` with its index part, key by key,
// without changing either. A partial last record is a problem.
CheckResult check_file(const RecordManagerOptions& options, std::string_view name);

// Rebuilds the index part of file `name` from its data part alone. Throws
// std::runtime_error naming the file when the data part is missing or cannot
// be read.
void rebuild_index(const RecordManagerOptions& options, std::string_view name);

// Moves the bytes after the last whole record of file `name`'s data part to
// the side file N.TAIL beside it (appended to when one is there, so that
// nothing is lost), cuts them off the data part and rebuilds the index part.
// Returns the number of bytes moved (0: the data part was whole records).
// Throws std::runtime_error naming the file.
struct RepairResult {
  long bytes_moved = 0;
  long records = 0;       // whole records left in the data part
  std::string tail_path;  // N.TAIL
};
RepairResult repair_data_part(const RecordManagerOptions& options, std::string_view name);

}  // namespace orbix::platform
