// How a program runs: the program object under its one error handler, the
// fatal-error report (frame/program.h, which holds the tables).
#include "frame/program.h"
#include "frame/program_help.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <vector>

#include "frame/report_output.h"
#include "frame/screen.h"
#include "frame/startup.h"
#include "platform/records/record_manager.h"

namespace orbix {

namespace {

// Colours of the fatal-error box: bright white on red, readable whatever the
// installation's colours are (they may not be unpacked yet).
constexpr ColorPair fatal_box_colors{15, 4};
constexpr int box_top = 8;
constexpr int box_left = 11;
constexpr int box_width = 60;  // columns 11-70, text in 13-68
constexpr int box_text_width = box_width - 4;

// Reports go to standard error too where nobody would see the screen.
bool report_to_stderr() { return platform::script_console_chosen() || !isatty(STDERR_FILENO); }

void put_at(platform::Console& console, int row, int col, const std::string& text) {
  console.move_cursor(row, col);
  console.write(text);
}

// Splits `text` into lines of at most `width` characters, at blanks where it can.
std::vector<std::string> wrap(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string rest = text;
  while (rest.size() > width) {
    size_t cut = rest.rfind(' ', width);
    if (cut == std::string::npos || cut == 0) cut = width;
    lines.push_back(rest.substr(0, cut));
    rest = rest.substr(cut);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  }
  if (!rest.empty()) lines.push_back(rest);
  return lines;
}

// A file by its name, without the directory it is in.
std::string file_name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Errors that never come from a record-manager call: without a call of
// their own they name none, whatever call the parameter block last saw.
bool never_a_record_manager_call(int number) {
  switch (number) {
    case error_device_timeout:
    case error_device_fault:
    case error_out_of_paper:
    case error_file_not_found:
    case error_report_file_io:
    case error_report_disk_full:
    case error_printer_setup:
    case error_report_file_access:
    case error_file_limit:
    case error_no_context:
    case error_options_too_short:
    case error_mark_shared:
    case error_bad_station_suffix:
    case error_transfer:
    case error_bad_context:
      return true;
    default:
      return false;
  }
}

// Whether the parameter block describes the call `error` came from: the
// record manager's own error of that call, or a program's error about the
// record its last call did not find or could not write.
bool parameter_block_failed(const Frame& f, const RuntimeError& error) {
  if (f.pb.rm_file_name.empty() || never_a_record_manager_call(error.number())) return false;
  if (error.number() > 300) return f.pb.rm_error_number == error.number();
  return f.pb.rm_error_number != 0 || f.pb.status != 0;
}

std::string operation_text(int operation, const std::string& name) {
  std::string text = "Operation " + std::to_string(operation);
  if (!name.empty()) text += " " + name;
  return text;
}

// The failing call as the report names it (frame/program.h): the call the
// error carries, else the parameter block's when that call failed; "" when
// the error came from no call the report knows. Parts are joined by two
// blanks.
std::string call_line(const Frame& f, const RuntimeError& error) {
  if (const std::optional<FailedCall>& call = error.call()) {
    std::string line = operation_text(call->operation, direct_operation_name(call->operation));
    if (!call->file.empty()) line += "  File " + call->file;
    return line;
  }
  if (!parameter_block_failed(f, error)) return "";
  const std::string_view name = platform::operation_text(f.pb.rm_operation);
  std::string line = operation_text(f.pb.rm_operation, name == "operation" ? "" : std::string(name)) + "  File " +
                     f.pb.rm_file_name;
  // A status or code of 0 says nothing (a failed open leaves both so) and
  // would only mislead.
  if (f.pb.status != 0) line += "  Status " + std::to_string(f.pb.status);
  if (f.pb.rm_extended_code != 0) line += "  Code " + std::to_string(f.pb.rm_extended_code);
  return line;
}

// A call line too wide for the box goes on at a part boundary.
std::vector<std::string> split_call_line(std::string rest, size_t width) {
  std::vector<std::string> lines;
  while (rest.size() > width) {
    const size_t cut = rest.rfind("  ", width);
    if (cut == std::string::npos || cut == 0) {
      lines.push_back(rest.substr(0, width));
      rest.erase(0, width);
    } else {
      lines.push_back(rest.substr(0, cut));
      rest.erase(0, cut + 2);
    }
  }
  if (!rest.empty()) lines.push_back(rest);
  return lines;
}

void draw_fatal_box(Frame& f, const RuntimeError& error) {
  platform::Console& console = *f.console;
  std::vector<std::string> lines;
  lines.push_back("RUN-TIME ERROR " + std::to_string(error.number()));
  lines.push_back(error_meaning(error.number()));
  for (auto& line : wrap(error.detail(), box_text_width)) {
    if (lines.size() < 5) lines.push_back(line);
  }
  lines.push_back("Program " + f.program_name + "  Station " + f.options.station_suffix);
  for (auto& line : split_call_line(call_line(f, error), box_text_width)) lines.push_back(line);

  const int height = static_cast<int>(lines.size()) + 4;
  console.set_colors(fatal_box_colors.foreground, fatal_box_colors.background);
  const std::string horizontal(box_width - 2, '\xCD');
  put_at(console, box_top, box_left, "\xC9" + horizontal + "\xBB");
  for (int row = box_top + 1; row < box_top + height - 1; ++row) {
    put_at(console, row, box_left, "\xBA" + std::string(box_width - 2, ' ') + "\xBA");
  }
  put_at(console, box_top + height - 1, box_left, "\xC8" + horizontal + "\xBC");
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string text = lines[i].substr(0, box_text_width);
    int col = box_left + 2;
    if (i == 0) col = box_left + (box_width - static_cast<int>(text.size())) / 2;
    put_at(console, box_top + 2 + static_cast<int>(i), col, text);
  }
}

void write_stderr(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// Runs the error exit until it transfers control or the program stops.
int run_error_exit(Frame& f, Program& program, std::string& stop_message) {
  for (;;) {
    try {
      program.error_exit();
      // An error exit that ends without a transfer returns to the system.
      return 1;
    } catch (const ProgramStop& stop) {
      stop_message = stop.message;
      return stop.status;
    } catch (const std::exception& e) {
      if (!exit_error_handler(f, e.what())) {
        stop_message = f.program_name + ": stopped at the operator's request; the error exit failed: " + e.what();
        return 1;
      }
    }
  }
}

// A fatal error: the report, then the error exit.
int fatal(Frame& f, Program& program, const RuntimeError& error, std::string& stop_message) {
  report_fatal_error(f, error);
  return run_error_exit(f, program, stop_message);
}

// The context this program was started with; a damaged context file is
// error 251, naming the read of that file.
platform::SharedContext load_own_context() {
  try {
    return platform::load_own_context();
  } catch (const platform::ContextError& e) {
    throw RuntimeError(error_bad_context, e.what(),
                       FailedCall{file_name_of(platform::context_file_path()), direct_read});
  }
}

int run_guarded(Frame& f, Program& program, bool load_context, std::string& stop_message) {
  try {
    if (load_context) f.ctx = load_own_context();
    start_up(f);
    program.main();
    return 0;
  } catch (const ProgramStop& stop) {
    stop_message = stop.message;
    return stop.status;
  } catch (const PrintingAbandoned& e) {
    // Said where nobody sees the screen, so that a headless run that gave
    // up printing is not taken for one that printed.
    if (report_to_stderr()) write_stderr(f.program_name + ": " + e.what());
    return run_error_exit(f, program, stop_message);
  } catch (const RuntimeError& e) {
    return fatal(f, program, e, stop_message);
  } catch (const platform::TransferError& e) {
    // transfer() names the program it was to start in rm_file_name.
    return fatal(f, program, RuntimeError(error_transfer, e.what(), FailedCall{f.pb.rm_file_name, direct_transfer}),
                 stop_message);
  } catch (const platform::ContextError& e) {
    return fatal(f, program, RuntimeError(error_bad_context, e.what()), stop_message);
  } catch (const std::exception& e) {
    return fatal(f, program, RuntimeError(error_unexpected, e.what()), stop_message);
  }
}

int run(Frame& f, const std::string& name, const ProgramFactory& make, bool load_context) {
  if (f.program_name.empty()) f.program_name = name;
  std::string stop_message;
  int status = 1;
  try {
    std::unique_ptr<Program> program = make(f);
    f.program = program.get();
    try {
      status = run_guarded(f, *program, load_context, stop_message);
    } catch (...) {
      f.program = nullptr;
      throw;
    }
    f.program = nullptr;
  } catch (const ProgramStop& stop) {
    stop_message = stop.message;
    status = stop.status;
  } catch (const std::exception& e) {
    // The error handling itself failed (e.g. the console): nothing more can
    // be shown on the screen.
    stop_message = f.program_name + ": " + e.what();
    status = 1;
  }
  if (f.console) f.console->restore();
  if (!stop_message.empty()) write_stderr(stop_message);
  return status;
}

// A program given as plain routines.
class SpecProgram : public Program {
 public:
  SpecProgram(Frame& frame, const ProgramSpec& spec) : Program(frame), spec_(spec) {}
  void main() override {
    if (spec_.main) spec_.main(f);
  }
  void close_files() override {
    if (spec_.close_files) spec_.close_files(f);
  }
  void error_exit() override {
    if (spec_.error_exit) spec_.error_exit(f);
  }

 private:
  const ProgramSpec& spec_;
};

ProgramFactory spec_factory(const ProgramSpec& spec) {
  return [&spec](Frame& f) { return std::make_unique<SpecProgram>(f, spec); };
}

}  // namespace

int run_program(const std::string& name, const ProgramFactory& make, int argc, char** argv) {
  if (const std::optional<int> answered = answer_program_options(name, argc, argv)) return *answered;
  Frame f;
  f.program_name = name;
  try {
    f.console = platform::make_console();
  } catch (const std::exception& e) {
    write_stderr(name + ": the console cannot be opened: " + e.what());
    return 1;
  }
  return run(f, name, make, true);
}

int run_program(Frame& f, const std::string& name, const ProgramFactory& make) {
  return run(f, name, make, false);
}

int run_program(const ProgramSpec& spec, int argc, char** argv) {
  return run_program(spec.name, spec_factory(spec), argc, argv);
}

int run_program(Frame& f, const ProgramSpec& spec) { return run_program(f, spec.name, spec_factory(spec)); }

void report_fatal_error(Frame& f, const RuntimeError& error) {
  if (report_to_stderr()) {
    std::string text = f.program_name + ": " + error.what();
    if (auto call = call_line(f, error); !call.empty()) text += " [" + call + "]";
    write_stderr(text);
  }
  if (!f.console) return;
  draw_fatal_box(f, error);
  show_alone_on_message_line(f, "Press any key");
  f.last_key = f.console->read_key_wait();
}

bool exit_error_handler(Frame& f, const std::string& failure) {
  if (report_to_stderr()) write_stderr(f.program_name + ": the error exit failed: " + failure);
  clear_message_lines(f);
  return read_key(f) != esc_key;
}

}  // namespace orbix
