// Claims of records between stations (frame/record_claims.h).
#include "frame/record_claims.h"

#include <stdexcept>

#include "frame/errors.h"

namespace orbix {

// Claims become locks on record positions in a lock file, which the first claim or query opens. A
// platform failure leaves as a run-time error carrying the file name, so false from claim() means
// refused, not failed.
void RecordClaims::open() {
  // Later calls return here, which lets claim() and claimed_elsewhere() call open()
  // unconditionally.
  if (locks_.is_open()) return;
  const std::string path = platform::record_lock_path(platform::data_part_path(record_manager_options(frame_), name_));
  try {
    locks_.open(path);
  } catch (const std::runtime_error& e) {
    throw RuntimeError(error_unexpected, name_ + ": " + e.what());
  }
}

bool RecordClaims::claim(const RecordPlace& place) {
  open();
  try {
    return locks_.try_lock(place.position);
  } catch (const std::runtime_error& e) {
    throw RuntimeError(error_unexpected, name_ + ": " + e.what());
  }
}

bool RecordClaims::claimed_elsewhere(const RecordPlace& place) {
  open();
  try {
    return locks_.locked_elsewhere(place.position);
  } catch (const std::runtime_error& e) {
    throw RuntimeError(error_unexpected, name_ + ": " + e.what());
  }
}

}  // namespace orbix
