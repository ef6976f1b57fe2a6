// One workstation for the tests of the programs around the suite: a fresh
// data directory, a shared context built from the installation's defaults,
// and a way to run one program of the program directory on it with the
// script console, stopped at its transfer of control.
//
//   Station s;                           // data dir, context (station "001")
//   s.load("MOINSERT", "client_code,...\nACME,...\n");
//   s.context.report_program = "CODEBOOK";
//   auto run = s.run("kelropts", "N<Tab>...<Enter>");
//   run.context.selection, run.screens, run.next_program ...
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "platform/chain.h"
#include "testkit/csv_load.h"
#include "testkit/process.h"
#include "testkit/support.h"

namespace orbix::host::test {

namespace fs = std::filesystem;

using orbix::testkit::read_file;

using orbix::testkit::write_file;

struct Run {
  int exit_status = -1;
  std::string next_program;  // from "next program: NAME"; "" = none
  platform::SharedContext context;
  std::string screens;  // the screen log
  std::string err;
};

class Station {
 public:
  Station() {
    std::string pattern = (fs::temp_directory_path() / "orbix-host-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw std::runtime_error("cannot make a temporary directory");
    root = buffer.data();
    fs::create_directory(root + "/data");
    data_path = root + "/data/";
    config::Config config;
    config.data_directory = root + "/data";
    // Two-byte control strings, so that a test sees each one go.
    config.wide_print_codes = "\x1B\x0F";
    config.normal_print_codes = "\x1B\x12";
    context = config::build_context(config, "1", "");
  }
  ~Station() {
    const char* keep = std::getenv("ORBIX_KEEP_TEST_DIRS");
    if (keep && *keep) return;
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Imports CSV text into the record-manager file `name`.
  void load(const std::string& name, const std::string& csv) {
    testkit::load_csv_text(data_path, "001", name, csv);
  }

  // Runs program `program` (lower case) of the program directory with the
  // context and `keys`; stops at the first transfer unless `chain_stop` says
  // otherwise.
  Run run(const std::string& program, const std::string& keys, const std::string& chain_stop = "*",
          std::vector<std::pair<std::string, std::string>> env = {}) {
    const std::string context_path = root + "/context.json";
    const std::string screen_log = root + "/screens.log";
    const std::string err_path = root + "/stderr.txt";
    fs::remove(screen_log);
    platform::save_context(context_path, context);
    const std::string path = std::string(ORBIX_BIN_DIR) + "/" + program;
    std::vector<std::string> own = {"ORBIX_CONTEXT=" + context_path,
                                    "ORBIX_CONSOLE=script",
                                    "ORBIX_KEYS=" + keys,
                                    "ORBIX_SCREEN_LOG=" + screen_log,
                                    std::string("ORBIX_BIN=") + ORBIX_BIN_DIR,
                                    "ORBIX_CHAIN_STOP=" + chain_stop,
                                    "ORBIX_TODAY=2026-03-16 09:30",
                                    "ORBIX_DURABLE=0",
                                    "ORBIX_LPT1=" + root + "/printer.prn"};
    // A setting of the caller's replaces the default of the same name.
    for (auto& [name, value] : env) {
      std::erase_if(own, [&name](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
      own.push_back(name + "=" + value);
    }
    testkit::ProcessSpec spec;
    spec.argv = {path};
    spec.env = testkit::environment_without_orbix(own);
    spec.stderr_path = err_path;
    const pid_t child = testkit::start_process(spec);
    const int status = testkit::wait_process(child);
    Run r;
    r.exit_status = testkit::exit_status(status);
    r.context = platform::load_context(context_path);
    r.screens = read_file(screen_log);
    r.err = read_file(err_path);
    const std::string marker = "next program: ";
    if (auto at = r.err.rfind(marker); at != std::string::npos) {
      r.next_program = r.err.substr(at + marker.size());
      r.next_program = r.next_program.substr(0, r.next_program.find('\n'));
    }
    return r;
  }

  std::string root;
  std::string data_path;
  platform::SharedContext context;
};

}  // namespace orbix::host::test
