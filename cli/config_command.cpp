// `orbix config` (cli/config_command.h).
#include "cli/config_command.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "config/config.h"

namespace orbix::cli {

namespace {

// True for anything stat can reach, a directory included. A dangling link or a path that cannot be
// searched counts as not there.
bool is_there(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// One place of the search, as the list shows it.
std::string place_line(const config::ConfigPlace& place, const config::ConfigPlace& in_force, bool past_in_force) {
  std::string what = config::origin_name(place.origin);
  if (place.origin == config::ConfigOrigin::named) {
    if (place.path.empty()) return "ORBIX_CONFIG: not set";
    what = "ORBIX_CONFIG=" + place.path;
  } else if (place.path.empty()) {
    return what + ": no home directory (HOME and XDG_CONFIG_HOME are not set)";
  } else {
    what = place.path + " (" + what + ")";
  }
  // Places are matched by origin, not by path. An empty in_force.path means that no file is in
  // force, so its origin must not match then. This test comes before the one for existence, so the
  // place in force is never shown as "not there".
  if (place.origin == in_force.origin && !in_force.path.empty()) return what + ": in force";
  if (!is_there(place.path)) return what + ": not there";
  return what + (past_in_force ? ": there, not read (an earlier file is in force)" : ": there");
}

}  // namespace

int show_config(const std::string& data_dir, bool json_only, std::ostream& out, std::ostream& err) {
  const std::vector<config::ConfigPlace> places = config::config_places(data_dir);
  const config::ConfigPlace in_force = config::place_in_force(places);
  if (!json_only) {
    if (in_force.path.empty()) {
      out << "Configuration in force: none; the built-in defaults\n";
    } else {
      out << "Configuration in force: " << in_force.path << " (" << config::origin_name(in_force.origin) << ")\n";
    }
    out << "Looked for, in order:\n";
    bool past = false;
    for (const config::ConfigPlace& place : places) {
      out << "  " << place_line(place, in_force, past) << "\n";
      // Set only after the place's own line is written, so that "not read" falls on later places
      // alone: with the second of three in force, just the third can get it.
      if (place.origin == in_force.origin && !in_force.path.empty()) past = true;
    }
  }
  config::Config config;
  // Loaded after the search is listed, so that a file that cannot be used still leaves the list to
  // find it by. With json_only a failure here writes nothing to `out`.
  try {
    config = config::load_installation_config(data_dir);
  } catch (const std::exception& e) {
    // Keeps the list ahead of the message when both streams go to one terminal.
    out.flush();
    err << "orbix config: " << e.what() << "\n";
    return 2;
  }
  if (!json_only) {
    out << "Data directory: " << config.data_directory
        << (data_dir.empty() ? "" : " (--data)") << "\n";
    out << "Settings:\n";
  }
  out << config::config_to_json(config);
  return 0;
}

void add_config_command(CLI::App& app, int* exit_status) {
  // The options write into these strings and flags, and the callback reads them, during parsing,
  // after this function has returned; the callback's copies of the pointers keep them alive.
  // `exit_status` is a plain pointer, so the caller's int must outlive the parse.
  auto data_dir = std::make_shared<std::string>();
  auto json_only = std::make_shared<bool>(false);
  CLI::App* command = app.add_subcommand("config", "which configuration file is in force, and its settings");
  command->add_option("--data", *data_dir, "the data directory (default: the configuration's)");
  command->add_flag("--json", *json_only, "only the settings, as a configuration file");
  command->callback([data_dir, json_only, exit_status]() {
    *exit_status = show_config(*data_dir, *json_only, std::cout, std::cerr);
  });
}

}  // namespace orbix::cli
