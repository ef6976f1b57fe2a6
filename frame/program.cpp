// How a program runs and ends (frame/program.h, which holds the tables).
#include "frame/program.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "frame/report_output.h"
#include "frame/screen.h"
#include "frame/startup.h"
#include "platform/file_limit.h"

namespace orbix {

namespace {

// The program running in this process; one per process, set by run_program,
// so that close_all finds the program's own closes.
const ProgramSpec* running_program = nullptr;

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

std::string call_line(const Frame& f) {
  if (f.pb.rm_file_name.empty()) return "";
  return "Operation " + std::to_string(f.pb.rm_operation) + "  File " + f.pb.rm_file_name + "  Status " +
         std::to_string(f.pb.status) + "  Code " + std::to_string(f.pb.rm_extended_code);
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
  if (auto call = call_line(f); !call.empty()) lines.push_back(call.substr(0, box_text_width));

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

// `text` alone on the message lines (rows 24-25), in the message colours.
void show_alone_on_message_line(Frame& f, const std::string& text) {
  platform::Console& console = *f.console;
  console.set_colors(f.options.message_colors.foreground, f.options.message_colors.background);
  put_at(console, 24, 1, blank_line);
  put_at(console, 25, 1, blank_line);
  put_at(console, 25, 1, text);
}

void write_stderr(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// Runs the error exit until it transfers control or the program stops.
int run_error_exit(Frame& f, const ProgramSpec& spec, std::string& stop_message) {
  for (;;) {
    try {
      if (spec.error_exit) spec.error_exit(f);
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
int fatal(Frame& f, const ProgramSpec& spec, const RuntimeError& error, std::string& stop_message) {
  report_fatal_error(f, error);
  return run_error_exit(f, spec, stop_message);
}

int run_guarded(Frame& f, const ProgramSpec& spec, bool load_context, std::string& stop_message) {
  try {
    if (load_context) f.ctx = platform::load_own_context();
    start_up(f);
    if (spec.main) spec.main(f);
    return 0;
  } catch (const ProgramStop& stop) {
    stop_message = stop.message;
    return stop.status;
  } catch (const PrintingAbandoned&) {
    return run_error_exit(f, spec, stop_message);
  } catch (const RuntimeError& e) {
    return fatal(f, spec, e, stop_message);
  } catch (const platform::TransferError& e) {
    return fatal(f, spec, RuntimeError(error_transfer, e.what()), stop_message);
  } catch (const platform::ContextError& e) {
    return fatal(f, spec, RuntimeError(error_bad_context, e.what()), stop_message);
  } catch (const std::exception& e) {
    return fatal(f, spec, RuntimeError(error_unexpected, e.what()), stop_message);
  }
}

int run(Frame& f, const ProgramSpec& spec, bool load_context) {
  running_program = &spec;
  if (f.program_name.empty()) f.program_name = spec.name;
  std::string stop_message;
  int status = 1;
  try {
    status = run_guarded(f, spec, load_context, stop_message);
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
  running_program = nullptr;
  return status;
}

}  // namespace

int run_program(const ProgramSpec& spec) {
  Frame f;
  f.program_name = spec.name;
  try {
    f.console = platform::make_console();
  } catch (const std::exception& e) {
    write_stderr(spec.name + ": the console cannot be opened: " + e.what());
    return 1;
  }
  return run(f, spec, true);
}

int run_program(Frame& f, const ProgramSpec& spec) { return run(f, spec, false); }

void report_fatal_error(Frame& f, const RuntimeError& error) {
  if (report_to_stderr()) {
    std::string text = f.program_name + ": " + error.what();
    if (auto call = call_line(f); !call.empty()) text += " [" + call + "]";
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

int set_file_limit(Frame& f, int n) { return platform::raise_open_file_limit(n, f.saved_file_limit); }

void raise_file_limit(Frame& f) {
  int status = set_file_limit(f, program_file_limit);
  if (status != 0) {
    auto limit = platform::current_open_file_limit();
    throw RuntimeError(error_file_limit, "raising the open-file limit to " + std::to_string(program_file_limit) +
                                             " failed with status " + std::to_string(status) + " (hard limit " +
                                             std::to_string(limit.hard) + ")");
  }
}

void close_all(Frame& f) {
  f.pb.rm_operation = platform::op_close;
  if (running_program && running_program->close_files) running_program->close_files(f);
  // A program that never raised the limit (one stopped before it opened
  // anything, or one that keeps its limit) has nothing to restore.
  if (f.saved_file_limit.empty()) return;
  int status = set_file_limit(f, 0);
  if (status != 0) {
    throw RuntimeError(error_file_limit, "restoring the open-file limit failed with status " + std::to_string(status));
  }
}

void close_files_directly(Frame& f) {
  f.report.reset();
  if (f.rm) f.rm->close_all_files();
  std::fill(f.ctx.file_number_table.begin(), f.ctx.file_number_table.end(), 0);
}

void delete_quietly(const std::string& path) { std::remove(path.c_str()); }

void delete_station_work_file(Frame& f) {
  // The names the record manager gives the file, so that a suffix in lower
  // case removes the file it made.
  const platform::RecordManagerOptions options = record_manager_options(f);
  const std::string index = platform::index_part_path(options, "MOICA?");
  delete_quietly(index);
  delete_quietly(index + "-lock");
  delete_quietly(platform::data_part_path(options, "MOICA?"));
}

int free_file_number(Frame& f) {
  auto& table = f.ctx.file_number_table;
  if (table.size() < static_cast<size_t>(file_number_count) + 1) table.resize(file_number_count + 1, 0);
  for (int number = 1; number <= file_number_count; ++number) {
    if (table[number] == 0) {
      table[number] = 1;
      return number;
    }
  }
  throw RuntimeError(error_no_file_number, "all " + std::to_string(file_number_count) + " file numbers are in use");
}

void release_file_number(Frame& f, int number) {
  auto& table = f.ctx.file_number_table;
  if (number >= 1 && static_cast<size_t>(number) < table.size()) table[number] = 0;
}

void transfer(Frame& f, const std::string& to) {
  f.pb.rm_file_name = to;
  platform::check_transfer_target(to);
  // Nothing of this program stays open in the next one.
  f.rm.reset();
  if (f.console) f.console->restore();
  platform::transfer_control(f.program_name, to, f.ctx);
}

void end_run(Frame& f, NextProgram next, const std::string& first_stage) {
  close_all(f);
  f.ctx.entry_code = "2";
  if (!first_stage.empty()) f.ctx.report_program = first_stage;
  switch (next) {
    case NextProgram::options:
      f.ctx.selection.insert(f.ctx.selection.begin(), '\xff');
      if (!first_stage.empty()) f.ctx.return_program = first_stage;
      transfer(f, options_program);
    case NextProgram::viewer:
      f.ctx.return_program = options_program;
      transfer(f, viewer_program);
    case NextProgram::menu_clear_selection:
      f.ctx.selection.clear();
      transfer(f, f.ctx.menu_program);
    case NextProgram::menu:
      break;
  }
  transfer(f, f.ctx.menu_program);
}

void error_exit_to_menu(Frame& f) {
  close_all(f);
  transfer(f, f.ctx.menu_program);
}

void error_exit_direct_to_menu(Frame& f) {
  close_files_directly(f);
  transfer(f, f.ctx.menu_program);
}

void error_exit_with_attempts(Frame& f) {
  ++f.exit_attempts;
  if (f.exit_attempts == 1) {
    close_all(f);
    f.ctx.return_program = f.ctx.menu_program;
    transfer(f, f.ctx.menu_program);
  }
  if (f.exit_attempts == 2) {
    close_files_directly(f);
    transfer(f, fallback_menu_program);
  }
  stop_cannot_recover(f);
}

void stop_cannot_recover(Frame& f) {
  if (f.console) show_alone_on_message_line(f, cannot_recover_text);
  throw ProgramStop{1, f.program_name + ": " + cannot_recover_text};
}

void transfer_or_stop(Frame& f, const std::string& to) {
  if (to.empty()) stop_cannot_recover(f);
  transfer(f, to);
}

}  // namespace orbix
