// `orbix run` (host/run_command.h): one program of the suite, headless.
#include "cli/run_command.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "cli/config.h"
#include "cli/program_name.h"
#include "platform/chain.h"
#include "platform/station_lock.h"

namespace orbix::host {

namespace {

struct FileMark {
  bool exists = false;
  off_t size = 0;
  struct timespec mtime = {0, 0};

  bool operator==(const FileMark& o) const {
    return exists == o.exists && size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

FileMark mark_of(const std::string& path) {
  FileMark m;
  struct stat st;
  if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
    m.exists = true;
    m.size = st.st_size;
    m.mtime = st.st_mtim;
  }
  return m;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string make_temp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orbix-run-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory " + pattern + ": " + std::strerror(errno));
  }
  return buffer.data();
}

// The frame writes a fatal error as "NAME: error N: ..." on standard error.
bool is_fatal_error_line(const std::string& line) {
  auto colon = line.find(": error ");
  if (colon == std::string::npos || colon == 0) return false;
  if (!is_program_name(line.substr(0, colon))) return false;
  std::size_t i = colon + 8;
  std::size_t digits = 0;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i, ++digits;
  return digits > 0 && i < line.size() && line[i] == ':';
}

std::string stop_list(const Config& config, bool follow) {
  if (!follow) return "*";
  std::string list = config.menu_program;
  for (const std::string& name : outside_programs()) list += "," + name;
  return list;
}

// Where the report went: the printer file or the report file, whichever the
// run wrote.
std::string report_line(const std::string& printer_path, bool printer_is_pipe, const FileMark& printer_before,
                        const std::string& report_path, const FileMark& report_before) {
  std::string line;
  FileMark printer_after = mark_of(printer_path);
  if (!printer_is_pipe && !printer_path.empty() && !(printer_after == printer_before) && printer_after.exists) {
    line = "printer " + printer_path + " (" + std::to_string(printer_after.size - printer_before.size) +
           " bytes added)";
  }
  FileMark report_after = mark_of(report_path);
  if (!(report_after == report_before) && report_after.exists) {
    if (!line.empty()) line += "; ";
    line += "report file " + report_path + " (" + std::to_string(report_after.size) + " bytes)";
  }
  if (line.empty()) line = printer_is_pipe ? "printer pipe " + printer_path + " (not watched)" : "nothing printed";
  return line;
}

}  // namespace

const std::vector<std::string>& suite_programs() {
  static const std::vector<std::string> names = {"BUYSLIPS", "HOLDSLIP", "SKEDPREP", "SKEDPRNT", "GRIDPRT2",
                                                 "DUEDATES", "CODEBOOK", "SPOTAUDT", "POSTCOPY"};
  return names;
}

const std::vector<std::string>& outside_programs() {
  static const std::vector<std::string> names = {"ORBMENU",  "ORBIX",    "KELROPTS", "KELDISPL",
                                                 "GRIDPRT1", "KELREIDX", "POSTRUN"};
  return names;
}

RunResult run_program_headless(const RunOptions& options, std::ostream& out, std::ostream& err) {
  const std::string program = upper(options.program);
  if (!is_program_name(program)) {
    throw std::invalid_argument("\"" + options.program + "\" is not a program name (letters and digits only)");
  }
  const std::string bin_dir = platform::program_directory();
  const std::string program_path = host::program_path(program);
  if (::access(program_path.c_str(), X_OK) != 0) {
    const auto& known = suite_programs();
    if (std::find(known.begin(), known.end(), program) != known.end()) {
      throw std::invalid_argument(program + " is not installed: there is no program " + program_path);
    }
    std::string list;
    for (const std::string& name : known) list += " " + name;
    throw std::invalid_argument("unknown program " + program + "; the programs of the suite are:" + list);
  }

  Config config = load_installation_config(options.data_dir);
  const std::string selection = decode_escapes(options.selection, "--selection");
  platform::SharedContext context = build_context(config, options.entry_code, selection);
  // The run is a session of its station: refused while another holds it;
  // the program started below inherits the held lock.
  const platform::StationLock station = platform::hold_station(context.data_path, config.station_suffix);

  RunResult result;
  result.context_file = options.context_file.empty() ? make_temp_dir() + "/context.json" : options.context_file;
  platform::save_context(result.context_file, context);

  // Where printed output lands, as the printer device will choose it.
  std::string printer = options.printer;
  if (printer.empty()) printer = config.printer;
  std::string printer_watch = printer;
  if (printer_watch.empty()) {
    const char* env_printer = std::getenv("ORBIX_LPT1");
    printer_watch = env_printer && *env_printer ? env_printer : context.data_path + "LPT1.PRN";
  }
  const bool printer_is_pipe = !printer_watch.empty() && printer_watch.front() == '|';
  const std::string report_path = context.data_path + "REPORT." + config.station_suffix;
  const FileMark printer_before = printer_is_pipe ? FileMark{} : mark_of(printer_watch);
  const FileMark report_before = mark_of(report_path);

  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  out.flush();
  err.flush();
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    throw std::runtime_error(std::string("cannot start ") + program + ": " + std::strerror(error));
  }
  if (child == 0) {
    ::close(pipe_fds[0]);
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::close(pipe_fds[1]);
    ::setenv("ORBIX_CONTEXT", result.context_file.c_str(), 1);
    ::setenv("ORBIX_CONSOLE", "script", 1);
    ::setenv("ORBIX_BIN", bin_dir.c_str(), 1);
    ::setenv("ORBIX_CHAIN_STOP", stop_list(config, options.follow).c_str(), 1);
    if (options.keys_given) {
      ::setenv("ORBIX_KEYS", options.keys.c_str(), 1);
      ::unsetenv("ORBIX_KEYS_FILE");
    }
    if (!options.screen_log.empty()) ::setenv("ORBIX_SCREEN_LOG", options.screen_log.c_str(), 1);
    if (!printer.empty()) ::setenv("ORBIX_LPT1", printer.c_str(), 1);
    if (!config.network_print_command.empty()) ::setenv("ORBIX_NETPRINT", config.network_print_command.c_str(), 1);
    char* argv[] = {const_cast<char*>(program_path.c_str()), nullptr};
    ::execv(program_path.c_str(), argv);
    std::string message = program + ": cannot be started: " + std::strerror(errno) + "\n";
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, message.data(), message.size());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);

  // Pass the program's standard error through, and read what it says.
  std::string pending;
  char buffer[4096];
  auto take_line = [&](const std::string& line) {
    // The next program is said once, in the summary on standard output.
    if (line.rfind("next program: ", 0) == 0) {
      result.next_program = line.substr(14);
      return;
    }
    err << line << "\n";
    if (is_fatal_error_line(line)) result.fatal_error = true;
    if (line.find(": printing abandoned by the operator") != std::string::npos) result.printing_abandoned = true;
  };
  for (;;) {
    ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      take_line(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
  }
  if (!pending.empty()) take_line(pending);
  ::close(pipe_fds[0]);
  err.flush();

  int wait_status = 0;
  while (::waitpid(child, &wait_status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error(std::string("waiting for ") + program + ": " + std::strerror(errno));
  }
  if (WIFEXITED(wait_status)) {
    result.exit_status = WEXITSTATUS(wait_status);
  } else {
    result.exit_status = 128 + (WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0);
  }
  if (result.exit_status == 0 && (result.fatal_error || result.printing_abandoned)) result.exit_status = 1;

  result.report = report_line(printer_watch, printer_is_pipe, printer_before, report_path, report_before);
  if (result.printing_abandoned) result.report += " (printing abandoned)";
  out << "report: " << result.report << "\n";
  out << "next program: " << (result.next_program.empty() ? "(none)" : result.next_program) << "\n";
  out << "context: " << result.context_file << "\n";
  out << "exit status: " << result.exit_status << "\n";
  return result;
}

void add_run_command(CLI::App& app, int* exit_status) {
  auto options = std::make_shared<RunOptions>();
  CLI::App* run = app.add_subcommand("run", "run one program headless with the script console");
  run->add_option("PROGRAM", options->program, "the program, e.g. POSTCOPY")->required();
  run->add_option("--data", options->data_dir, "the data directory (default: the configuration's)");
  run->add_option("--selection", options->selection, "the selection text; \\xHH is the byte HH");
  run->add_option("--entry", options->entry_code, "entry_code (default 1)");
  run->add_option("--keys", options->keys, "the key script");
  run->add_option("--printer", options->printer, "where LPT1: output goes (file, or |program args)");
  run->add_option("--screen", options->screen_log, "screen log file");
  run->add_option("--context", options->context_file, "where the context file is written and left");
  run->add_flag("--follow", options->follow, "go on through the suite's programs; stop at the first outside it");
  std::string footer = "Suite programs:";
  for (const std::string& name : suite_programs()) footer += " " + name;
  run->footer(footer);
  run->callback([run, options, exit_status]() {
    options->keys_given = run->count("--keys") > 0;
    try {
      *exit_status = run_program_headless(*options, std::cout, std::cerr).exit_status;
    } catch (const std::exception& e) {
      std::cerr << "orbix run: " << e.what() << "\n";
      *exit_status = 2;
    }
  });
}

}  // namespace orbix::host
