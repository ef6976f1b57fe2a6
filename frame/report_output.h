// Report output and print control: the one output channel of a report (the
// printer LPT1: or the report file that KELDISPL shows), the operator's
// suspend and terminate keys while printing, and recovery from printer errors.
//
// Output
//
//   destination   to_screen  where                                      opened
//   ------------  ---------  -----------------------------------------  --------------------
//   report file   set        data_path + "REPORT." + station_suffix     created anew
//   printer       not set    LPT1: (platform/devices/lpt1.h: the        appended / piped /
//                            ORBIX_LPT1 file or program, LPT1.PRN in    network print job
//                            the data directory, or the network print
//                            job during a capture)
//
// Every line ends with CR LF, as printers expect. Printer control strings
// are written as they are, with no line end of their own (print_codes); a
// report that ends the line after them writes print_line(f, codes) or
// end_line(f). The line width (154, SPOTAUDT 132) is the widest line a
// report makes; a longer text is neither wrapped nor cut but written whole,
// because wrapping would split the printer control strings in front of a
// line and cutting would lose its text.
//
// Write statements and printer errors. Each print_line, print_codes and
// end_line is one write statement. When the printer fails with error 24, 25
// or 27, the printer-error step runs inside the statement: message_text :=
// printer_error_text, message_and_confirm; Esc abandons the report (the
// device is given up and PrintingAbandoned is thrown); Enter shows the print
// prompt, sets retry_pending and issues the very statement again, clearing
// retry_pending once it is through, so a line is never lost or printed twice.
// The report file is no printer: a failure there is a fatal RuntimeError
// naming the file, and carrying its call (REPORT.001 and the create, write or
// close that failed) for the fatal-error report.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "frame/frame.h"
#include "platform/devices/lpt1.h"
#include "platform/devices/printer_device.h"

namespace orbix {

// Texts of the print control.
inline const std::string print_prompt =
    "Press <F10> to suspend printing.  Press <Esc> to terminate printing.";
inline const std::string resume_prompt = "Press <F10> to continue printing.";
// The line GRIDPRT2, SKEDPRNT, DUEDATES and CODEBOOK print in place of the
// rest of a report the operator terminated.
inline const std::string printing_terminated_line = "*****  PRINTING TERMINATED BY THE OPERATOR *****";

// The prompts of the print control, as a report chooses them: the suite's
// by default; SPOTAUDT has three pairs of its own. They are parameters of the
// poll, so that a run that prints nothing (SPOTAUDT without its report) polls
// with them too, and of the open output, whose printer-error step shows the
// prompt again after a retry. `flush_on_resume`: whether the keyboard is
// flushed when the prompt comes back after a suspend (the suite's poll does;
// SPOTAUDT's leaves the keys typed ahead).
struct PrintControlTexts {
  std::string prompt = print_prompt;
  std::string resume = resume_prompt;
  bool flush_on_resume = true;
};

constexpr int report_line_width = 154;
constexpr int spot_report_line_width = 132;  // SPOTAUDT
inline const std::string line_end = "\r\n";

// A report file or printer that fails raises a RuntimeError (frame/errors.h):
// error_report_file_io, error_report_disk_full, error_report_file_access or
// error_printer_setup.

enum class OutputKind { printer, report_file };

// How the printer-error step runs. The default is the suite's; GRIDPRT2
// sounds the bell first, takes every failure of a line (the report file's
// too) as a printer error, and sends wide_print_codes before the retried line.
struct PrinterErrorStep {
  bool bell_first = false;
  bool every_error = false;
  std::string codes_before_retry;
};

class ReportOutput {
 public:
  ReportOutput(OutputKind kind, std::unique_ptr<platform::PrinterDevice> device, std::string name,
               int channel, int width);
  ~ReportOutput();

  OutputKind kind() const { return kind_; }
  bool to_printer() const { return kind_ == OutputKind::printer; }
  // "LPT1:" or the report file's path.
  const std::string& name() const { return name_; }
  int channel() const { return channel_; }  // report_channel
  int width() const { return width_; }
  bool abandoned() const { return abandoned_; }
  // Sheets written so far: every page eject, and the page after the last
  // one when anything but line ends and print-mode codes followed it.
  int pages() const { return ejects_ + (page_open_ ? 1 : 0); }
  // What the last printer error was, for diagnostics ("" = none yet).
  const std::string& last_fault() const { return last_fault_; }

  PrinterErrorStep error_step;
  // The prompt the printer-error step shows again after a retry.
  PrintControlTexts texts;

  // One write statement with the printer-error step (see the top of this file).
  void write_statement(Frame& f, std::string_view bytes);
  // `text` and CR LF as one write statement, built in a buffer the output
  // keeps, as a report writes a line per record.
  void write_line(Frame& f, std::string_view text);
  // Ends the output (a pipe's program is waited for) with the same step.
  void close(Frame& f);
  // Gives the device up without waiting on faults.
  void abandon() noexcept;

 private:
  void recover(Frame& f, const platform::PrinterFault& fault, std::string_view bytes, bool closing);
  // `operation`: the write or the close that failed (frame/errors.h).
  [[noreturn]] void report_file_failure(const platform::PrinterFault& fault, int operation);
  void count_pages(const Frame& f, std::string_view bytes);

  OutputKind kind_;
  std::unique_ptr<platform::PrinterDevice> device_;
  std::string name_;
  int channel_;
  int width_;
  bool abandoned_ = false;
  bool closed_ = false;
  std::string last_fault_;
  std::string line_;  // the line write_line writes
  int ejects_ = 0;
  bool page_open_ = false;
};

// The report file of this station: data_path + "REPORT." + station_suffix.
std::string report_file_name(const Frame& f);
// Where this station's printer LPT1: goes (platform/devices/lpt1.h), for telling
// the operator: the file or the print program.
platform::Lpt1Route printer_route(const Frame& f);

// Opens f.report: the report file when `to_screen`, else the printer; takes
// report_channel from free_file_number (user error 246 when none is free);
// width 154 (SPOTAUDT 132). Clears termination_code and stop_requested.
// `texts` are the prompts of its print control (a printer error while the
// printer is opened shows texts.prompt again after a retry, too).
void open_report_output(Frame& f, bool to_screen, int width = report_line_width,
                        const PrintControlTexts& texts = PrintControlTexts{});
// The same over a device of the caller's (tests, tools).
void open_report_output(Frame& f, std::unique_ptr<platform::PrinterDevice> device, OutputKind kind,
                        std::string name, int width = report_line_width);

// message_text := print_prompt; clear_message_lines; show_message_line; flush_keyboard.
void show_print_prompt(Frame& f);
// The same with the prompt of `texts`.
void show_print_prompt(Frame& f, const PrintControlTexts& texts);

// One print-control poll, after each record or line a report prints: Esc
// sets termination_code 1 and stop_requested true; F10 suspends printing
// until F10 comes again (every other key, Esc too, is dropped meanwhile);
// any other key is dropped.
void poll_print_keys(Frame& f);
// The same with the prompts of `texts`; needs no open output.
void poll_print_keys(Frame& f, const PrintControlTexts& texts);

// `text` and CR LF, one write statement.
void print_line(Frame& f, std::string_view text);
// A line that ends with its CR LF already, one write statement: the same
// bytes and statement as print_line of the text before the CR LF, for a
// report that builds its lines in a buffer of its own.
void print_ended_line(Frame& f, std::string_view line_and_end);
// Printer control bytes as they are, no line end, one write statement.
void print_codes(Frame& f, std::string_view bytes);
// CR LF alone (ends a line begun by print_codes).
void end_line(Frame& f);

// Closes f.report (a pipe's program is waited for; its failure is printer
// error 25 with the retry) and gives report_channel back. After an abandoned
// report it only gives the number back. Nothing happens when no output is open.
void close_report_output(Frame& f);

}  // namespace orbix
