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
//    302    a file of a backup cannot be made, read, written or synced, or
//           is a data part that is a symbolic link or not a plain file; the
//           backup directory cannot be made; the tail of a repair cannot be
//           written
//    305    a file to repair is not in the data dictionary and no index part
//           gives its record length
//    308    the backup directory is not one a backup may go to: none given,
//           the data directory itself, one that holds a data part or a
//           backup that did not finish already, or DIR.partial is there and
//           is no backup cut short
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
// without changing either. A partial last record is a problem, and so is a
// data directory that is a backup that did not finish (backup_unfinished).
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
// the lock and then rebuilt). Nothing is read or written through a symlink:
// a data part that is one (or not a plain file) stops the backup before
// anything is made; orbix.json, the configuration, is copied too when it is
// a plain file, and named among what was left out otherwise.
//
// A backup is put in place only when whole. Into a `to_dir` that is not
// there, it is written into `to_dir`.partial (made for this process alone;
// one left by a backup cut short is removed first, anything else of that
// name is refused) and renamed to `to_dir` at the end; into a `to_dir` that
// is there (it must hold no data part), straight into it. Either way the
// marker file BACKUP.PARTIAL is written first and removed last, after every
// file is synced, so that check_file says of a backup cut short that it is
// one. A failure removes what the backup made. The steps, each through the
// file-system seam (platform/records/internal/rm_io.h) where it writes:
//
//   1  the data parts listed; `to_dir` checked, or `to_dir`.partial made
//   2  BACKUP.PARTIAL written, synced, its directory synced
//   3  under every writer lock: each data part copied and synced (a made
//      file's index part too)
//   4  orbix.json copied and synced
//   5  each index part made anew from its copied data part
//   6  the directory synced; BACKUP.PARTIAL removed; the directory synced
//   7  `to_dir`.partial renamed to `to_dir`, the directory above synced
//
// Returns the names copied, in order; throws rm::Failure (above) naming
// what failed.
struct BackupResult {
  std::vector<std::string> names;
  unsigned long long bytes = 0;
  std::vector<std::string> left_out;  // what was not copied, and why
};
BackupResult backup_files(const RecordManagerOptions& options, const std::string& to_dir);

// The marker of a backup that did not finish, in its directory.
inline constexpr const char* backup_unfinished_marker = "BACKUP.PARTIAL";
// Whether the directory `data_path` is a backup that did not finish.
bool backup_unfinished(const std::string& data_path);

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
