// Run-time errors of the suite. Every failure that a program cannot handle is
// a RuntimeError carrying its number; the program's one error handler
// (frame/program.h) reports it and runs the program's error exit.
//
// Error numbers
//
//   number  raised when
//   ------  ------------------------------------------------------------------
//     24    printer: device timeout (the device did not take the output)
//     25    printer: device fault (a write failed, the print program died)
//     27    printer: out of paper
//     53    a file the program reads is not there (POSTCOPY: the saved
//           posting report)
//     57    a report or text file cannot be written or read
//     61    no room left on the disk for the report file
//     68    the printer LPT1: is set up wrongly (ORBIX_LPT1, ORBIX_LPT1_FAULTS,
//           ORBIX_NETPRINT)
//     75    the report file cannot be created
//    111    the open-file limit cannot be raised or restored
//    244    a required parameter or definition record is missing
//    245    the program was started without a shared context (empty entry_code)
//    246    no free file number; SKEDPREP: the work file took no record
//    247    `system_options` is too short to hold position 106 (start-up)
//    248    SPOTAUDT: the spot data file could not be marked shared
//    249    `station_suffix` is not 1 to 3 letters or digits padded with blanks
//           (start-up, before any file is touched)
//    250    control cannot be transferred to the next program (no name, a name
//           that is not a program of the program directory, the context file
//           cannot be written)
//    251    the shared context file cannot be read (damaged, or a character
//           above U+00FF in a text)
//    252    an unexpected failure of the program (its text says what)
//    301+   the record manager's own numbers (platform/records/record_manager.h)
//
// The failing call
//
// The fatal-error report names the file and the operation of the call that
// failed. An error raised by a call the program made itself, beside the
// record manager (a file it reads or writes directly, the report file, the
// printer), carries that call (FailedCall); one raised by the record
// manager's access routine is described by the parameter block that call
// left (frame/program.h says which the report takes). The operations of the
// direct calls have numbers of their own, apart from the record manager's
// operation codes (0-23):
//
//   code  operation                  code  operation
//   ----  -------------------------  ----  -------------------------
//    70   open                        75   delete
//    71   create                      76   close
//    72   read                        77   set permissions or group
//    73   write                       78   rename
//    74   sync to disk                79   state (size, kind)
//                                     80   transfer control (the file is
//                                          the program)
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace orbix {

enum ErrorNumber : int {
  error_device_timeout = 24,
  error_device_fault = 25,
  error_out_of_paper = 27,
  error_file_not_found = 53,
  error_report_file_io = 57,
  error_report_disk_full = 61,
  error_printer_setup = 68,
  error_report_file_access = 75,
  error_file_limit = 111,
  error_missing_definition = 244,
  error_no_context = 245,
  error_no_file_number = 246,
  error_options_too_short = 247,
  error_mark_shared = 248,
  error_bad_station_suffix = 249,
  error_transfer = 250,
  error_bad_context = 251,
  error_unexpected = 252,
};

// What an error number means, for the fatal-error display.
std::string error_meaning(int number);

enum DirectOperation : int {
  direct_open = 70,
  direct_create = 71,
  direct_read = 72,
  direct_write = 73,
  direct_sync = 74,
  direct_delete = 75,
  direct_close = 76,
  direct_set_permissions = 77,
  direct_rename = 78,
  direct_state = 79,
  direct_transfer = 80,
};

// The name of a direct operation of the table above ("write"); "" for any
// other number.
std::string direct_operation_name(int operation);

// A call that failed: the file as the operator knows it ("MONSPOT.DAT",
// "REPORT.001", "LPT1:"; "" when the call is on no one file) and its
// operation, a DirectOperation.
struct FailedCall {
  std::string file;
  int operation = direct_open;
};

class RuntimeError : public std::runtime_error {
 public:
  // `detail` says what failed and where (file, operation), for the operator.
  RuntimeError(int number, std::string detail);
  // Raised by `call`, a call of the program's own beside the record manager.
  RuntimeError(int number, std::string detail, FailedCall call);
  int number() const { return number_; }
  const std::string& detail() const { return detail_; }
  // The call that failed, when the error carries it.
  const std::optional<FailedCall>& call() const { return call_; }

 private:
  int number_;
  std::string detail_;
  std::optional<FailedCall> call_;
};

inline bool is_printer_error(int number) {
  return number == error_device_timeout || number == error_device_fault ||
         number == error_out_of_paper;
}

}  // namespace orbix

namespace orbix {

// The operator pressed Esc at a printer-error message: printing is abandoned
// and the program ends at once through its error exit, without a fatal-error
// report.
class PrintingAbandoned : public std::runtime_error {
 public:
  PrintingAbandoned() : std::runtime_error("printing abandoned by the operator") {}
  // `reason`: the printer failure the operator gave up on.
  explicit PrintingAbandoned(const std::string& reason)
      : std::runtime_error("printing abandoned by the operator after: " + reason) {}
};

}  // namespace orbix
