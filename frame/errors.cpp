// Run-time errors and their meanings (frame/errors.h).
#include "frame/errors.h"

#include "platform/records/record_manager.h"

namespace orbix {

// Turns a number into its wording in two steps: the switch answers for the suite's own numbers,
// and what it does not know is then sorted by range. An unknown number still yields a text, never
// an empty one.
std::string error_meaning(int number) {
  switch (number) {
    case error_device_timeout: return "printer not responding (device timeout)";
    case error_device_fault: return "printer fault";
    case error_out_of_paper: return "printer out of paper";
    case error_file_not_found: return "file not found";
    case error_report_file_io: return "a report or text file cannot be written or read";
    case error_report_disk_full: return "no room left on the disk for the report file";
    case error_printer_setup: return "the printer is set up wrongly";
    case error_report_file_access: return "the report file cannot be created";
    case error_file_limit: return "the open-file limit cannot be changed";
    case error_missing_definition: return "a required parameter or definition record is missing";
    case error_no_context: return "started without a shared context";
    case error_no_file_number: return "no free file number";
    case error_options_too_short: return "the system options are too short";
    case error_mark_shared: return "the spot data file cannot be marked shared";
    case error_bad_station_suffix: return "the station suffix is not valid";
    case error_transfer: return "the next program cannot be started";
    case error_bad_context: return "the shared context cannot be read";
    case error_unexpected: return "unexpected failure";
    default: break;
  }
  // Numbers from 301 up take the record manager's wording, so 302 is looked up there, while an
  // unlisted 60, or 300 itself, ends as the general text below.
  if (number > 300) return std::string(platform::rm_error_text(number));
  return "run-time error";
}

std::string direct_operation_name(int operation) {
  switch (operation) {
    case direct_open: return "open";
    case direct_create: return "create";
    case direct_read: return "read";
    case direct_write: return "write";
    case direct_sync: return "sync to disk";
    case direct_delete: return "delete";
    case direct_close: return "close";
    case direct_set_permissions: return "set permissions";
    case direct_rename: return "rename";
    case direct_state: return "state";
    case direct_transfer: return "transfer control";
    // A record manager code such as 5 lies outside 70-80 and gives an empty name, not a wrong one.
    default: return "";
  }
}

// The base class is built first, so `detail` is still whole when the message is put together and
// is moved into detail_ only afterwards. Number 57 with detail "REPORT.001" reads "error 57: a
// report or text file cannot be written or read (REPORT.001)"; an empty detail drops the brackets
// too.
RuntimeError::RuntimeError(int number, std::string detail)
    : std::runtime_error("error " + std::to_string(number) + ": " + error_meaning(number) +
                         (detail.empty() ? "" : " (" + detail + ")")),
      number_(number),
      detail_(std::move(detail)) {}

RuntimeError::RuntimeError(int number, std::string detail, FailedCall call)
    : RuntimeError(number, std::move(detail)) {
  // Set in the body because a delegating constructor may not initialize members itself; after the
  // two-argument constructor alone, call_ stays empty.
  call_ = std::move(call);
}

}  // namespace orbix
