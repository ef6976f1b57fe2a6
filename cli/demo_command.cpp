// `orbix demo`, `orbix menu`, `orbix data demo` (cli/demo_command.h).
#include "cli/demo_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "cli/counted.h"
#include "cli/data_tool.h"
#include "config/config.h"
#include "cli/demo_data.h"
#include "config/program_name.h"
#include "frame/station_files.h"
#include "platform/chain.h"
#include "platform/devices/lpt1.h"
#include "platform/station_lock.h"

namespace orbix::cli {

namespace {

// Makes the demo data set; its exit status. Stopped by a signal, it ends the
// process as that signal would have, the half-made set removed.
int make_demo_data(const std::string& command, const std::string& data_dir, int scale, bool replace) {
  try {
    write_demo_data(data_dir, scale, replace);
  } catch (const DemoInterrupted& e) {
    std::cerr << "\n" << command << ": " << e.what() << "; nothing of the demo data set was left in " << data_dir
              << "\n";
    std::signal(e.signal, SIG_DFL);
    std::raise(e.signal);
    return 128 + e.signal;
  } catch (const std::exception& e) {
    std::cerr << command << ": " << e.what() << "\n";
    return 1;
  }
  std::cerr << command << ": the demo data set (about " << counted(scale, "insertion") << ") is in " << data_dir
            << "\n";
  return 0;
}

// What a valid configuration still does otherwise than it seems to, said
// before the session starts (config::config_warnings).
void warn_about_configuration(const config::Config& config, const std::string& command) {
  for (const std::string& warning : config::config_warnings(config)) {
    std::cerr << command << ": warning: " << warning << "\n";
  }
}

}  // namespace

int open_menu(const std::string& data_dir, const std::string& command) {
  try {
    config::Config config = config::load_installation_config(data_dir);
    // A menu whose every job would fail at its first file is refused here,
    // with what to do instead.
    check_data_directory(config.data_directory);
    DataOptions files;
    files.data_path = config::data_path_of(config);
    files.station_suffix = config.station_suffix;
    if (data_files_in(files).empty()) {
      throw DataDirectoryError(no_data_files_message(config.data_directory) + "; `orbix demo` makes a demo set");
    }
    const std::string program = config::program_path(config.menu_program);
    if (::access(program.c_str(), X_OK) != 0) {
      std::cerr << command << ": the menu program " << config.menu_program
                << " is not built yet: there is no program " << program << "\n";
      return 2;
    }
    warn_about_configuration(config, command);
    platform::SharedContext context = config::build_context(config, "1", "");
    // The session holds its station from here on: the menu inherits the held
    // lock across the execv. Taken before the station's context file is
    // written, so that a refused second session leaves it alone.
    const platform::StationLock station = platform::hold_station(context.data_path, config.station_suffix);
    // The menu's session keeps one context file per workstation in the data
    // directory, used again by the next session, rather than a new file in
    // the temporary directory each time.
    const std::string context_file =
        std::getenv("ORBIX_CONTEXT") ? platform::context_file_path()
                                     : station_file(context.data_path, config.station_suffix, menu_context_pattern);
    platform::save_context(context_file, context);
    // The menu and every program after it start from this environment.
    const platform::Lpt1Route printer =
        platform::lpt1_route(context.data_path, config.printer, "configuration " + config.source + ": printer");
    ::setenv("ORBIX_CONTEXT", context_file.c_str(), 1);
    ::setenv("ORBIX_BIN", platform::program_directory().c_str(), 1);
    if (!printer.setting.empty()) ::setenv("ORBIX_LPT1", printer.setting.c_str(), 1);
    if (!config.network_print_command.empty()) ::setenv("ORBIX_NETPRINT", config.network_print_command.c_str(), 1);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execv(program.c_str(), argv);
    std::cerr << command << ": the menu program " << program << " cannot be started: " << std::strerror(errno) << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << command << ": " << e.what() << "\n";
    return 2;
  }
}

void add_demo_commands(CLI::App& app, int* exit_status) {
  auto demo_dir = std::make_shared<std::string>("demo-data");
  CLI::App* demo = app.add_subcommand("demo", "make the demo data set if it is missing, then open the menu on it");
  demo->add_option("DIR", *demo_dir, "the demo data directory (default demo-data)");
  demo->callback([demo_dir, exit_status]() {
    if (!demo_data_present(*demo_dir)) {
      *exit_status = make_demo_data("orbix demo", *demo_dir, default_demo_scale, false);
      if (*exit_status != 0) return;
    }
    // The demo directory's own configuration, whatever ORBIX_CONFIG says.
    ::unsetenv("ORBIX_CONFIG");
    *exit_status = open_menu(*demo_dir, "orbix demo");
  });

  auto menu_dir = std::make_shared<std::string>();
  CLI::App* menu = app.add_subcommand("menu", "open the installation's menu in this terminal");
  menu->add_option("--data", *menu_dir, "the data directory (default: the configuration's)");
  menu->callback([menu_dir, exit_status]() { *exit_status = open_menu(*menu_dir, "orbix menu"); });

  CLI::App* data = nullptr;
  try {
    data = app.get_subcommand("data");
  } catch (const CLI::OptionNotFound&) {
    data = nullptr;
  }
  if (data == nullptr) return;
  auto scale = std::make_shared<int>(default_demo_scale);
  auto data_dir = std::make_shared<std::string>("demo-data");
  auto replace = std::make_shared<bool>(false);
  CLI::App* verb = data->add_subcommand("demo", "write the demo data set into a directory without data files");
  verb->add_option("--scale", *scale, "about how many insertions (default 200)")->check(CLI::Range(1, max_demo_scale));
  verb->add_option("--data", *data_dir, "data directory (default demo-data, as for orbix demo)");
  verb->add_flag("--replace", *replace, "write over data files already there");
  verb->callback([scale, data_dir, replace, exit_status]() {
    *exit_status = make_demo_data("orbix data demo", *data_dir, *scale, *replace);
  });
}

}  // namespace orbix::cli
