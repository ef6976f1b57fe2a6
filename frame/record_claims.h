// Claims of records between stations: a station that is about to write its
// result into records another station may be working on at the same time
// (BUYSLIPS numbering insertions, HOLDSLIP marking order texts printed)
// claims each of them first, and holds its claims until its piece of work is
// on file (the order's control record, the reservation's printed mark). A
// claim is a lock of the station's process on the record
// (platform/records/record_locks.h): it ends with release_all, with the RecordClaims,
// or with the process however it ends, so a claim of a killed station is
// gone and what it left half done is seen as not claimed.
//
//   call                what it tells
//   ------------------  ---------------------------------------------------
//   claim(place)        true: this station holds the record now; false: a
//                       live station holds it (the caller leaves it alone)
//   claimed_elsewhere   whether a live station other than this one holds it
//   release_all         every claim of this station released
//
// The lock file is made on first use beside the file's data part (N.CLM).
#pragma once

#include <string>

#include "frame/file_access.h"
#include "frame/frame.h"
#include "platform/records/record_locks.h"

namespace orbix {

class RecordClaims {
 public:
  // The claims on records of the file of that record-manager name.
  RecordClaims(Frame& frame, std::string_view file_name) : frame_(frame), name_(file_name) {}

  bool claim(const RecordPlace& place);
  bool claimed_elsewhere(const RecordPlace& place);
  void release_all() { locks_.unlock_all(); }

 private:
  Frame& frame_;
  std::string name_;
  platform::RecordLocks locks_;
  void open();
};

}  // namespace orbix
