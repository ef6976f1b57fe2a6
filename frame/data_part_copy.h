// Direct access to the data part of a record-manager file beside the record
// manager, and its replacement whole by a copy written alongside: how the
// spot file check (SPOTAUDT) reads MOSPOT.DAT record by record, writes the
// records it keeps to MONSPOT.DAT and puts that file in the place of
// MOSPOT.DAT. The data part is the plain sequence of fixed-length records the
// record manager keeps (frame/layouts.h); the record manager's own names are
// used for every file (platform/records/record_manager.h), so that a file it made
// under another case is found and its index part is the one deleted.
//
// Every failure is a RuntimeError that carries the call that failed
// (frame/errors.h): the file by its name in the data directory (MOSPOT.DAT,
// MONSPOT.DAT, MOSPOT.TAIL; the directory by its path) and the operation
// (open, read, create, write, sync to disk, state, set permissions, rename),
// so that the fatal-error report names them and not the record manager's
// last call.
//
//   call            what                                        failures
//   --------------  ------------------------------------------  -------------------------
//   open            the data part opened for direct reading,    302 (RuntimeError)
//                   under its writer lock (no other station
//                   writes from now until the replacement);
//                   false when there is no data part: nothing
//                   is made
//   read(n)         record n, 1 to record_count()               302; n outside: logic error
//   create_copy     the copy made empty (an older one replaced) 302
//   append          one record to the end of the copy           302
//   replace         the copy in the place of the data part,     302; 248 when the copy cannot
//                   whole (platform/records/data_part_swap.h:   take the old file's
//                   synced, the old file's permission bits and  permission bits or group
//                   group, a partial last record kept in        (the old file then stays)
//                   NAME.TAIL, renamed, the index part
//                   deleted); the lock released
//   close           both files given up, the lock released;
//                   the copy stays as it is
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "frame/frame.h"

namespace orbix {

namespace platform {
class DataPartRewrite;
}

class DataPartCopy {
 public:
  // The data part of record-manager file `file_name` ("MOSPOT") and its copy
  // `copy_name` ("MONSPOT") in the data directory of `frame`.
  DataPartCopy(Frame& frame, std::string_view file_name, std::string_view copy_name, int record_length);
  ~DataPartCopy();
  DataPartCopy(const DataPartCopy&) = delete;
  DataPartCopy& operator=(const DataPartCopy&) = delete;

  bool open();
  bool is_open() const { return rewrite_ != nullptr; }
  // Whole records of the data part, and the bytes of a partial one after them.
  uint64_t record_count() const;
  uint64_t tail_length() const;
  // The view is valid until the next read.
  std::string_view read(uint64_t n);

  void create_copy();
  void append(std::string_view record);
  // Returns the bytes of a partial last record kept in the tail file (0 = none).
  uint64_t replace();
  void close() noexcept;

  const std::string& data_part() const { return data_part_; }  // data_path + "MOSPOT.DAT"
  const std::string& copy() const { return copy_; }            // data_path + "MONSPOT.DAT"
  const std::string& tail_file() const { return tail_; }       // data_path + "MOSPOT.TAIL"

 private:
  Frame& f_;
  int record_length_;
  std::string data_directory_;  // ends with '/'
  std::string data_part_, copy_, tail_, index_part_;
  std::unique_ptr<platform::DataPartRewrite> rewrite_;
};

}  // namespace orbix
