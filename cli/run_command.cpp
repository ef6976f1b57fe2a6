// `orbix run` (cli/run_command.h): one program of the suite, headless.
#include "cli/run_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "cli/counted.h"
#include "cli/data_tool.h"
#include "config/config.h"
#include "config/program_name.h"
#include "frame/station_files.h"
#include "platform/chain.h"
#include "platform/devices/lpt1.h"
#include "platform/station_lock.h"

namespace orbix::cli {

namespace {

// Runs one program as a child process with a scripted console and sums up what came of it.
// run_program_headless checks the name, saves the context file, marks the printer and report
// files, and forks; the child gets its settings through environment variables alone. The parent
// reads the child's standard error to its end, then waits for it, then marks the files again to
// see which of them changed. The first marks must therefore be taken before the fork. The run verb
// fills the RunOptions and turns the result or an exception into the exit status.
struct FileMark {
  bool exists = false;
  off_t size = 0;
  struct timespec mtime = {0, 0};

  // The modification time catches a file rewritten at the same length. Two missing files compare
  // equal, since their other fields keep the defaults.
  bool operator==(const FileMark& o) const {
    return exists == o.exists && size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// An empty path or a failing stat gives the default mark, the same as a missing file.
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
  // toupper is undefined for negative values, hence the cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The run's own temporary directory, for the context file when --context
// names none: made only then, and removed with what the programs left in it
// when the run ends, unless --keep.
class RunDirectory {
 public:
  explicit RunDirectory(const RunOptions& options) : keep_(options.keep) {
    if (!options.context_file.empty()) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orbix-run-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a temporary directory " + pattern + ": " + std::strerror(errno));
    }
    path_ = pattern;
  }
  ~RunDirectory() {
    if (path_.empty() || keep_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;

  const std::string& path() const { return path_; }

 private:
  bool keep_;
  std::string path_;
};

// The frame writes a fatal error as "NAME: error N: ..." on standard error.
bool is_fatal_error_line(const std::string& line) {
  auto colon = line.find(": error ");
  if (colon == std::string::npos || colon == 0) return false;
  if (!config::is_program_name(line.substr(0, colon))) return false;
  std::size_t i = colon + 8;
  std::size_t digits = 0;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i, ++digits;
  return digits > 0 && i < line.size() && line[i] == ':';
}

std::string stop_list(const config::Config& config, bool follow) {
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
    line = "printer " + printer_path + " (" + counted(printer_after.size - printer_before.size, "byte") + " added)";
  }
  FileMark report_after = mark_of(report_path);
  if (!(report_after == report_before) && report_after.exists) {
    if (!line.empty()) line += "; ";
    line += "report file " + report_path + " (" + counted(report_after.size, "byte") + ")";
  }
  if (line.empty()) line = printer_is_pipe ? "printer pipe " + printer_path + " (not watched)" : "nothing printed";
  return line;
}

// The program of the program directory that `name` stands for; refuses a
// name that is none, a program of the suite that is not built, and any
// other program.
std::string program_to_run(const std::string& name_as_typed, std::string& program) {
  program = upper(name_as_typed);
  if (!config::is_program_name(program)) {
    throw std::invalid_argument("\"" + name_as_typed + "\" is not a program name (letters and digits only)");
  }
  const std::string path = config::program_path(program);
  if (::access(path.c_str(), X_OK) != 0) {
    const auto& known = suite_programs();
    if (std::find(known.begin(), known.end(), program) != known.end()) {
      throw std::invalid_argument(program + " is not installed: there is no program " + path);
    }
    std::string list;
    for (const std::string& name : known) list += " " + name;
    throw std::invalid_argument("unknown program " + program + "; the programs of the suite are:" + list);
  }
  return path;
}

// Where LPT1: goes for the run, decided as the program's printer device
// will decide it once it is handed the setting: --printer, else the
// configuration's printer, else ORBIX_LPT1, else LPT1.PRN of the data
// directory. A pipe that names no program is refused before the start.
platform::Lpt1Route printer_of_run(const RunOptions& options, const config::Config& config,
                                   const std::string& data_path) {
  const bool given = !options.printer.empty();
  platform::Lpt1Route route =
      platform::lpt1_route(data_path, given ? options.printer : config.printer,
                           given ? std::string("--printer") : "configuration " + config.source + ": printer");
  if (route.kind == platform::Lpt1Route::Kind::program && route.program.empty()) {
    throw std::invalid_argument(route.source + " is \"|\" without a program to pipe into");
  }
  return route;
}

// What the run wrote is told by the printer file and the report file as they
// were before it started.
struct OutputWatch {
  std::string printer_path;  // the printer file, or the pipe's setting
  bool printer_is_pipe = false;
  FileMark printer_before;
  std::string report_path;
  FileMark report_before;
};

OutputWatch watch_outputs(const platform::Lpt1Route& printer, const std::string& report_path) {
  OutputWatch w;
  w.printer_is_pipe = printer.kind == platform::Lpt1Route::Kind::program;
  w.printer_path = w.printer_is_pipe ? printer.setting : printer.file;
  w.printer_before = w.printer_is_pipe ? FileMark{} : mark_of(w.printer_path);
  w.report_path = report_path;
  w.report_before = mark_of(report_path);
  return w;
}

// The environment the program starts with (the table in the header): this
// process's own, with the run's settings in place.
std::vector<std::string> program_environment(const RunOptions& options, const config::Config& config,
                                             const platform::Lpt1Route& printer, const std::string& context_file) {
  std::vector<std::pair<std::string, std::string>> set = {
      {"ORBIX_CONTEXT", context_file},
      {"ORBIX_CONSOLE", "script"},
      {"ORBIX_BIN", platform::program_directory()},
      {"ORBIX_CHAIN_STOP", stop_list(config, options.follow)},
  };
  std::vector<std::string> unset;
  if (options.keys_given) {
    set.emplace_back("ORBIX_KEYS", options.keys);
    unset.push_back("ORBIX_KEYS_FILE");
  }
  if (!options.screen_log.empty()) set.emplace_back("ORBIX_SCREEN_LOG", options.screen_log);
  if (!printer.setting.empty()) set.emplace_back("ORBIX_LPT1", printer.setting);
  if (!config.network_print_command.empty()) set.emplace_back("ORBIX_NETPRINT", config.network_print_command);

  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = name_of(entry);
    const bool replaced = std::any_of(set.begin(), set.end(), [&](const auto& s) { return s.first == name; }) ||
                          std::find(unset.begin(), unset.end(), name) != unset.end();
    if (!replaced) environment.push_back(entry);
  }
  for (const auto& [name, value] : set) environment.push_back(name + "=" + value);
  return environment;
}

// Starts the program with `environment`, its standard error into a pipe;
// returns its process and sets `error_fd` to the pipe's reading end. The
// program is spawned (the child shares this process's memory until the exec,
// as vfork does), not forked: a copy of this process's mappings, which hold
// every library of the orbix command, would only be thrown away by the exec.
pid_t start_program(const std::string& program, const std::string& path, const std::vector<std::string>& environment,
                    int& error_fd) {
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copy: the program keeps its standard
  // error, and neither end of the pipe itself.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  std::fflush(nullptr);
  pid_t child = -1;
  const int error = ::posix_spawn(&child, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (error != 0) {
    ::close(pipe_fds[0]);
    throw std::runtime_error(program + ": cannot be started: " + std::strerror(error));
  }
  error_fd = pipe_fds[0];
  return child;
}

// Passes the program's standard error through to `err` until it ends, and
// takes from it the next program, a fatal error and a print the operator
// gave up.
void pass_error_output_through(int error_fd, std::ostream& err, RunResult& result) {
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
  std::string pending;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(error_fd, buffer, sizeof buffer);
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
  ::close(error_fd);
  err.flush();
}

// The program's exit status; a signal that ended it as 128 + its number.
int wait_for_exit(pid_t child, const std::string& program) {
  int wait_status = 0;
  while (::waitpid(child, &wait_status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error(std::string("waiting for ") + program + ": " + std::strerror(errno));
  }
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return 128 + (WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0);
}

void write_summary(const RunResult& result, std::ostream& out) {
  out << "report: " << result.report << "\n";
  out << "next program: " << (result.next_program.empty() ? "(none)" : result.next_program) << "\n";
  if (result.context_kept) {
    out << "context: " << result.context_file << "\n";
  } else {
    out << "context: not kept (--keep keeps it, --context FILE writes it there)\n";
  }
  out << "exit status: " << result.exit_status << "\n";
}

}  // namespace

// Serves the error messages and the help footer. It does not limit what may run: another installed
// program is started as well.
const std::vector<std::string>& suite_programs() {
  static const std::vector<std::string> names = {"BUYSLIPS", "HOLDSLIP", "SKEDPREP", "SKEDPRNT", "GRIDPRT2",
                                                 "DUEDATES", "CODEBOOK", "SPOTAUDT", "POSTCOPY"};
  return names;
}

// With --follow these names end the chain, together with the configured menu.
const std::vector<std::string>& outside_programs() {
  static const std::vector<std::string> names = {"ORBMENU",  "ORBIX",    "KELROPTS", "KELDISPL",
                                                 "GRIDPRT1", "KELREIDX", "POSTRUN"};
  return names;
}

RunResult run_program_headless(const RunOptions& options, std::ostream& out, std::ostream& err) {
  std::string program;
  const std::string program_path = program_to_run(options.program, program);

  const config::Config config = config::load_installation_config(options.data_dir);
  const std::string selection = config::decode_escapes(options.selection, "--selection");
  const platform::SharedContext context = config::build_context(config, options.entry_code, selection);
  check_data_directory(context.data_path);
  const platform::Lpt1Route printer = printer_of_run(options, config, context.data_path);
  // The run is a session of its station: refused while another holds it;
  // the program started below inherits the held lock.
  const platform::StationLock station = platform::hold_station(context.data_path, config.station_suffix);
  for (const std::string& warning : config::config_warnings(config)) err << "orbix run: warning: " << warning << "\n";

  RunResult result;
  const RunDirectory run_directory(options);
  result.context_file = options.context_file.empty() ? run_directory.path() + "/context.json" : options.context_file;
  platform::save_context(result.context_file, context);

  const OutputWatch watch = watch_outputs(printer, station_file(context.data_path, config.station_suffix, report_file_pattern));
  const std::vector<std::string> environment = program_environment(options, config, printer, result.context_file);
  out.flush();
  err.flush();
  int error_fd = -1;
  const pid_t child = start_program(program, program_path, environment, error_fd);
  pass_error_output_through(error_fd, err, result);
  result.exit_status = wait_for_exit(child, program);
  if (result.exit_status == 0 && (result.fatal_error || result.printing_abandoned)) result.exit_status = 1;

  result.report = report_line(watch.printer_path, watch.printer_is_pipe, watch.printer_before, watch.report_path,
                              watch.report_before);
  if (result.printing_abandoned) result.report += " (printing abandoned)";
  result.context_kept = !options.context_file.empty() || options.keep;
  write_summary(result, out);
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
  run->add_flag("--keep", options->keep, "keep the temporary directory with the context file (no --context)");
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

}  // namespace orbix::cli
