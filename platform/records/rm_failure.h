// The one exception of the record manager: a failure that must stop the
// program (an RmError with the detail that names what went wrong). call()
// turns it into rm_error_number and rm_error_message, so it never leaves
// call(); the maintenance calls outside a program run (rm_maintenance.h)
// throw it to their callers, its number kept.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/records/record_manager.h"

namespace orbix::platform::rm {

class Failure : public std::runtime_error {
 public:
  Failure(RmError number, const std::string& detail) : std::runtime_error(detail), number_(number) {}
  RmError number() const { return number_; }

 private:
  RmError number_;
};

// Failure for a failed system call: detail + ": " + strerror(errno).
[[noreturn]] void fail_errno(RmError number, const std::string& detail);

}  // namespace orbix::platform::rm
