// Report output and print control (frame/report_output.h).
#include "frame/station_files.h"
#include "frame/report_output.h"

#include <cerrno>
#include <stdexcept>

#include "frame/errors.h"
#include "frame/file_numbers.h"
#include "frame/job_note.h"
#include "frame/screen.h"

namespace orbix {

namespace {

namespace pf = platform;

// The report file by its name in the data directory, for the fatal-error
// report's call line.
std::string file_name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Carries report bytes from the print calls to a printer or a report file, and turns device faults
// into a dialogue with the operator or a run-time error. An open call takes a file number and
// installs the output in f.report; print_line, print_codes and end_line then go through
// write_statement, and close_report_output ends the output and gives the number back. A fault
// while writing or closing goes to recover, which alternates prompt and retry until the device
// succeeds or Esc abandons the output. Between records, poll_print_keys suspends the run or sets
// its stop flags.
RuntimeError setup_error(const pf::PrinterSetupError& e) {
  return RuntimeError(error_printer_setup, e.what());
}

// The printer-error step: returns when the operator chose to retry (the
// print prompt shown again, retry_pending set); throws PrintingAbandoned on Esc.
void printer_error_step(Frame& f, const pf::PrinterFault& fault, const PrinterErrorStep& step,
                        const PrintControlTexts& texts) {
  if (step.bell_first) bell(f);
  f.message_text = f.ctx.printer_error_text;
  if (f.message_text.empty()) {
    // The menu side gave no text; the operator must still learn what to do.
    f.message_text = "Printer error " + std::to_string(fault.code()) + " (" + error_meaning(fault.code()) +
                     ").  Press <Enter> to retry or <Esc> to stop printing.";
  }
  message(f);
  // Why, on the line above: the device's own words ("cannot write to file
  // /dev/full: No space left on device", the print program's last line).
  // A long text keeps its end, where the reason is.
  if (!fault.planned()) {
    std::string reason = fault.what();
    // The three dots count towards the width: on a line of 80, a reason of 100 characters keeps
    // its last 77.
    if (reason.size() > blank_line.size()) reason = "..." + reason.substr(reason.size() - blank_line.size() + 3);
    put_text(f, 24, 1, reason);
  }
  // Keys typed before the fault are dropped, so that they do not answer a question the operator
  // has not seen yet.
  flush_keyboard(f);
  wait_enter_or_esc(f);
  clear_message_lines(f);
  if (f.last_key == esc_key) {
    f.retry_pending = false;
    throw PrintingAbandoned(fault.what());
  }
  show_print_prompt(f, texts);
  // Stays set until the caller's next device call succeeds or the output is given up.
  f.retry_pending = true;
}

ReportOutput& open_output(Frame& f) {
  if (!f.report) throw std::logic_error("no report output is open");
  return *f.report;
}

void check_no_output_open(const Frame& f) {
  if (f.report) throw std::logic_error("a report output is already open: " + f.report->name());
}

// f.report := the output on `device`, its printing not yet stopped.
void install_output(Frame& f, OutputKind kind, std::unique_ptr<pf::PrinterDevice> device, std::string name,
                    int channel, int width) {
  f.report = std::make_unique<ReportOutput>(kind, std::move(device), std::move(name), channel, width);
  // A stop requested during an earlier report must not end this one.
  f.termination_code = 0;
  f.stop_requested = false;
}

}  // namespace

ReportOutput::ReportOutput(OutputKind kind, std::unique_ptr<pf::PrinterDevice> device, std::string name,
                           int channel, int width)
    : kind_(kind), device_(std::move(device)), name_(std::move(name)), channel_(channel), width_(width) {}

ReportOutput::~ReportOutput() { abandon(); }

void ReportOutput::write_statement(Frame& f, std::string_view bytes) {
  if (abandoned_) throw PrintingAbandoned();
  if (closed_) throw std::logic_error("the report output " + name_ + " is closed");
  try {
    device_->write(bytes);
  } catch (const pf::PrinterFault& fault) {
    recover(f, fault, bytes, false);
  } catch (const pf::PrinterSetupError& e) {
    abandon();
    throw setup_error(e);
  }
  count_pages(f, bytes);
}

void ReportOutput::count_pages(const Frame& f, std::string_view bytes) {
  const std::string& eject = f.ctx.page_eject_codes;
  size_t from = 0;
  if (!eject.empty()) {
    for (size_t at = bytes.find(eject); at != std::string_view::npos; at = bytes.find(eject, from)) {
      ++ejects_;
      page_open_ = false;
      from = at + eject.size();
    }
  }
  if (page_open_) return;
  // Print-mode codes and line ends alone after an eject put nothing on paper.
  std::string rest(bytes.substr(from));
  for (const std::string* codes : {&f.ctx.wide_print_codes, &f.ctx.normal_print_codes}) {
    if (codes->empty()) continue;
    for (size_t at = rest.find(*codes); at != std::string::npos; at = rest.find(*codes, at)) rest.erase(at, codes->size());
  }
  for (unsigned char c : rest) {
    if (c > ' ') {
      page_open_ = true;
      return;
    }
  }
}

void ReportOutput::write_line(Frame& f, std::string_view text) {
  line_.assign(text).append(line_end);
  write_statement(f, line_);
}

void ReportOutput::close(Frame& f) {
  if (closed_ || abandoned_) return;
  try {
    device_->close();
  } catch (const pf::PrinterFault& fault) {
    recover(f, fault, {}, true);
  } catch (const pf::PrinterSetupError& e) {
    abandon();
    throw setup_error(e);
  }
  closed_ = true;
}

// Also runs from the destructor. An output that was closed, or whose report file failed, has
// closed_ set, so its device is not touched again.
void ReportOutput::abandon() noexcept {
  if (!abandoned_ && !closed_ && device_) device_->abandon();
  abandoned_ = true;
}

void ReportOutput::recover(Frame& f, const pf::PrinterFault& first, std::string_view bytes, bool closing) {
  if (kind_ == OutputKind::report_file && !error_step.every_error)
    report_file_failure(first, closing ? direct_close : direct_write);
  const pf::PrinterFault* fault = &first;
  pf::PrinterFault later = first;
  for (;;) {
    last_fault_ = fault->what();
    try {
      printer_error_step(f, *fault, error_step, texts);
    } catch (const PrintingAbandoned&) {
      abandon();
      throw;
    }
    try {
      if (closing) {
        device_->close();
      } else if (!error_step.codes_before_retry.empty()) {
        device_->drop_pending();
        device_->write(error_step.codes_before_retry);
        device_->write(bytes);
      } else {
        device_->retry();
      }
      f.retry_pending = false;
      return;
    } catch (const pf::PrinterFault& again) {
      later = again;
      fault = &later;
    } catch (const pf::PrinterSetupError& e) {
      f.retry_pending = false;
      abandon();
      throw setup_error(e);
    }
  }
}

void ReportOutput::report_file_failure(const pf::PrinterFault& fault, int operation) {
  // The device is given up, so that closing it in the error exit does not
  // fail a second time.
  device_->abandon();
  closed_ = true;
  int e = fault.system_error();
  int number = (e == ENOSPC || e == EDQUOT) ? error_report_disk_full : error_report_file_io;
  throw RuntimeError(number, fault.what(), FailedCall{file_name_of(name_), operation});
}

std::string report_file_name(const Frame& f) {
  return station_file(f, report_file_pattern);
}

platform::Lpt1Route printer_route(const Frame& f) { return platform::lpt1_route(f.ctx.data_path); }

void open_report_output(Frame& f, std::unique_ptr<pf::PrinterDevice> device, OutputKind kind,
                        std::string name, int width) {
  check_no_output_open(f);
  install_output(f, kind, std::move(device), std::move(name), free_file_number(f), width);
}

void open_report_output(Frame& f, bool to_screen, int width, const PrintControlTexts& texts) {
  check_no_output_open(f);
  int channel = free_file_number(f);
  std::unique_ptr<pf::PrinterDevice> device;
  std::string name;
  try {
    if (to_screen) {
      name = report_file_name(f);
      try {
        device = pf::open_file_device(name, pf::FileMode::replace, true);
      } catch (const pf::PrinterFault& e) {
        throw RuntimeError(error_report_file_access, e.what(), FailedCall{file_name_of(name), direct_create});
      }
    } else {
      name = "LPT1:";
      for (;;) {
        try {
          device = pf::open_lpt1(f.ctx.data_path);
          f.retry_pending = false;
          break;
        } catch (const pf::PrinterFault& fault) {
          printer_error_step(f, fault, PrinterErrorStep{}, texts);
        } catch (const pf::PrinterSetupError& e) {
          throw setup_error(e);
        }
      }
    }
  } catch (...) {
    f.retry_pending = false;
    release_file_number(f, channel);
    throw;
  }
  install_output(f, to_screen ? OutputKind::report_file : OutputKind::printer, std::move(device), std::move(name),
                 channel, width);
  f.report->texts = texts;
}

namespace {
void show_prompt(Frame& f, const std::string& prompt) {
  f.message_text = prompt;
  clear_message_lines(f);
  show_message_line(f);
  flush_keyboard(f);
}
}  // namespace

void show_print_prompt(Frame& f) { show_prompt(f, print_prompt); }

void show_print_prompt(Frame& f, const PrintControlTexts& texts) { show_prompt(f, texts.prompt); }

void poll_print_keys(Frame& f) {
  // Polled after every record: the standard texts are made once.
  static const PrintControlTexts standard_texts{};
  poll_print_keys(f, standard_texts);
}

void poll_print_keys(Frame& f, const PrintControlTexts& texts) {
  static const std::string f10 = function_key(10);  // polled after every record: made once
  const std::string key = f.console->read_key_nowait();
  if (key.empty()) return;
  if (key == esc_key) {
    f.termination_code = 1;
    f.stop_requested = true;
    return;
  }
  if (key != f10) return;
  show_prompt(f, texts.resume);
  // Suspended: every key but F10 is read and dropped, Esc included. The
  // read waits, so a suspended run neither spins nor runs past its keys.
  while (f.console->read_key_wait() != f10) {
  }
  if (texts.flush_on_resume) {
    show_prompt(f, texts.prompt);
  } else {
    f.message_text = texts.prompt;
    clear_message_lines(f);
    show_message_line(f);
  }
}

void print_line(Frame& f, std::string_view text) { open_output(f).write_line(f, text); }

void print_ended_line(Frame& f, std::string_view line_and_end) { open_output(f).write_statement(f, line_and_end); }

void print_codes(Frame& f, std::string_view bytes) { open_output(f).write_statement(f, bytes); }

void end_line(Frame& f) { open_output(f).write_statement(f, line_end); }

void close_report_output(Frame& f) {
  if (!f.report) return;
  int channel = f.report->channel();
  try {
    f.report->close(f);
  } catch (...) {
    f.report.reset();
    release_file_number(f, channel);
    throw;
  }
  note_report_output(f, *f.report);
  f.report.reset();
  release_file_number(f, channel);
}

}  // namespace orbix
