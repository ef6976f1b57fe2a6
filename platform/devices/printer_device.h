// The byte sinks a report is written to: a file, a pipe into a print
// program, memory (tests), and a wrapper that fails planned write statements.
// Bytes reach the device unchanged, printer control strings included;
// nothing is added or converted. Which of them the printer LPT1: is, is
// decided in platform/devices/lpt1.h.
//
// Printer errors (PrinterFault::code)
//
//   code  meaning            raised when
//   ----  -----------------  ------------------------------------------------------
//    24   device timeout     a pipe's program took no output for 30 seconds
//    25   device fault       a file cannot be opened or written; the program cannot
//                            be started, died, or ended with a non-zero status
//    27   out of paper       only injected by ORBIX_LPT1_FAULTS (platform/devices/lpt1.h)
//
// Write statements and retry. A write() is one statement (one report line, or
// one control-string write). A file or a pipe takes the statements into a
// buffer (a plain file file_device_buffer_bytes; a pipe, a device or a FIFO
// 64 KiB, so that a printer gets its output while the report runs) and
// hands it on when it is full and at close(), so a failure of the device
// shows at the statement that filled the buffer. When a
// write fails, the device keeps every byte that did not arrive. The caller
// then either calls retry(), which delivers them (so a retried statement is
// never lost and never doubled), or drop_pending(), which forgets what is left
// of the last statement. A pipe whose program died is started again by the next
// retry() or close() and is sent the whole job from its first byte, so the
// program that finally succeeds has received every statement exactly once: a
// print spool queues nothing from a program that failed.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orbix::platform {

enum PrinterErrorCode : int {
  printer_device_timeout = 24,
  printer_device_fault = 25,
  printer_out_of_paper = 27,
};

// A printer error: the code above and what failed, for the operator.
class PrinterFault : public std::runtime_error {
 public:
  // `system_error` is the errno of the failed call, 0 when none.
  PrinterFault(int code, const std::string& detail, int system_error = 0);
  int code() const { return code_; }
  int system_error() const { return system_error_; }
  // Whether ORBIX_LPT1_FAULTS planned it: its text tells no more than its code.
  bool planned() const { return planned_; }
  void set_planned() { planned_ = true; }

 private:
  int code_;
  int system_error_;
  bool planned_ = false;
};

// A configuration that names no usable device (a malformed ORBIX_LPT1_FAULTS,
// a pipe without a program): retrying cannot help.
class PrinterSetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  // Delivers one write statement, or throws PrinterFault keeping the part
  // that did not arrive (see the top of this file).
  virtual void write(std::string_view bytes) = 0;
  // Delivers what the last failed statement kept; throws PrinterFault again
  // when that fails. Nothing to do when nothing is kept.
  virtual void retry() = 0;
  // Forgets what the last failed statement kept.
  virtual void drop_pending() = 0;
  // Ends the output: a file is closed; a pipe's input is closed and the
  // program waited for; a failure throws PrinterFault and close() may be
  // called again to retry. Nothing happens after a successful close.
  virtual void close() = 0;
  // Ends the output after the operator gave up; never throws. A pipe's
  // program gets the end of its input and 5 seconds to finish, then it is
  // ended.
  virtual void abandon() noexcept = 0;
  // What the device is, for messages: "file /data/LPT1.PRN", "program lp".
  virtual std::string name() const = 0;
};

enum class FileMode { append, replace };

// What a file device holds before it writes to a plain file.
constexpr size_t file_device_buffer_bytes = size_t{512} << 10;

// A file device. replace: the file is created anew (an existing one is
// truncated). `in_data_directory`: a file of the shared data directory (or
// of the session's own directory), opened only as a plain file
// (platform/plain_file.h): never through a symbolic link (one planted there
// would make the program write, with the station's rights, to a file outside
// it), never a FIFO or a device (the open would wait, or write to it). Throws
// PrinterFault 25 when the file cannot be opened.
std::unique_ptr<PrinterDevice> open_file_device(const std::string& path, FileMode mode, bool in_data_directory = false);

// A pipe into `argv[0]` with the rest as its arguments, no shell, started at
// the first write. `timeout_ms` bounds each wait for the pipe to take output,
// and (up to 5 s) the wait for a program given up on (abandon) to end before
// it is sent SIGTERM.
std::unique_ptr<PrinterDevice> open_pipe_device(std::vector<std::string> argv,
                                                int timeout_ms = 30000);

// A device that appends every delivered byte to `*sink`.
std::unique_ptr<PrinterDevice> open_memory_device(std::shared_ptr<std::string> sink);

// One planned fault: write statement `statement` fails with printer error `code`.
struct PlannedFault {
  long statement = 0;
  int code = 0;
  bool operator==(const PlannedFault&) const = default;
};

// Parses ORBIX_LPT1_FAULTS notation "N:E[,N:E...]"; "" gives no faults.
// Throws PrinterSetupError naming the bad entry.
std::vector<PlannedFault> parse_fault_plan(std::string_view text);

// Wraps a device so that the planned statements fail once each. Statements
// are counted across every wrapped device of the process.
std::unique_ptr<PrinterDevice> with_faults(std::unique_ptr<PrinterDevice> device,
                                           std::vector<PlannedFault> plan);

// Starts the process-wide write statement count from 1 again (tests).
void reset_printer_statement_count();

// Splits a command on blanks (spaces and tabs) into its words.
std::vector<std::string> split_words(std::string_view command);

}  // namespace orbix::platform
