// Maintenance of record-manager files outside a program run: the integrity
// check that every test and `orbix data check` call, the index rebuild, the
// backup of a data directory and the repair of a data part.
//
// Failures: rebuild_index, backup_files and repair_data_part throw
// rm::Failure (platform/records/rm_failure.h, a std::runtime_error) whose what()
// names the file or directory and what went wrong, and whose number() is an
// error number of the record manager (record_manager.h). A failure met
// inside the record manager (a missing data part, a lock, an index part that
// cannot be made, ...) keeps its number, its text after "NAME rebuild: ",
// "NAME repair: " or "backup: ". The maintenance calls' own failures:
//
//   number  when
//   ------  ------------------------------------------------------------------
//    301    the data directory of a backup does not exist
//    302    a file of a backup cannot be made, read, written or synced; the
//           backup directory cannot be made; the tail of a repair cannot be
//           written
//    305    a file to repair is not in the data dictionary and no index part
//           gives its record length
//    308    the backup directory is not one a backup may go to: none given,
//           the data directory itself, or one that holds a data part already
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/records/record_manager.h"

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
// rm::Failure (above) naming the file when the data part is missing or
// cannot be read.
void rebuild_index(const RecordManagerOptions& options, std::string_view name);

// A backup of a data directory: every data part (N.DAT) of `options`'s
// data directory copied into `to_dir` while the writer locks of all of them
// are held at once (taken in the order of the names, so that a station,
// which holds one at a time, can never deadlock with it): the copy is one
// moment of all files. The index parts are then written anew in `to_dir`
// from the copied data parts (a file made at run time, whose key
// definition only its index part knows, has its index part copied under
// the lock and then rebuilt). `to_dir` is made when missing and must hold no
// data part; nothing is read or written through a symlink; orbix.json, the
// configuration, is copied too when it is there. Returns the
// names copied, in order; throws rm::Failure (above) naming what failed.
struct BackupResult {
  std::vector<std::string> names;
  unsigned long long bytes = 0;
};
BackupResult backup_files(const RecordManagerOptions& options, const std::string& to_dir);

// Moves the bytes after the last whole record of file `name`'s data part to
// the side file N.TAIL beside it (appended to when one is there, so that
// nothing is lost), cuts them off the data part and rebuilds the index part.
// Returns the number of bytes moved (0: the data part was whole records).
// Throws rm::Failure (above) naming the file.
struct RepairResult {
  long bytes_moved = 0;
  long records = 0;       // whole records left in the data part
  std::string tail_path;  // N.TAIL
};
RepairResult repair_data_part(const RecordManagerOptions& options, std::string_view name);

}  // namespace orbix::platform
