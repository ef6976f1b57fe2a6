// `orbix demo [DIR]`, `orbix menu` and `orbix data demo`: make the demo data
// set, and open the installation's menu in this terminal.
//
//   orbix demo [DIR]                     makes the demo data set in DIR
//                                        (default demo-data) unless it is
//                                        there, then opens the menu on it
//   orbix menu [--data DIR]              opens the menu with the
//                                        installation's configuration
//   orbix data demo [--scale N] [--data DIR] [--replace]
//                                        writes the demo data set with
//                                        about N insertions (default 200)
//                                        into DIR (default demo-data)
//
// Opening the menu: the context is built from the configuration
// (config/config.h) with entry_code "1", written to the context file
// (ORBIX_CONTEXT, or a new file in $TMPDIR), and the menu program
// (menu_program, lower-cased, from the program directory) replaces this
// process. ORBIX_LPT1 and ORBIX_NETPRINT are set from the configuration
// when it names them. Refused first, with exit status 2: a data directory
// that is not there or cannot be read, or that holds no data file ("no data
// files in DIR; `orbix demo` makes a demo set"), and a station that another
// live session holds ("orbix menu: station 001 is in use (process N)"). What
// in the configuration does not do what it seems to is said as a warning
// (config::config_warnings).
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace orbix::cli {

// Replaces this process with the menu program on the data directory
// `data_dir` ("" = the configuration's). Returns only on failure, with the
// exit status, after saying what is wrong on standard error after
// "`command`: ".
int open_menu(const std::string& data_dir, const std::string& command = "orbix menu");

// Adds `demo` and `menu` to `app`, and the verb `demo` to its `data`
// subcommand when that exists.
void add_demo_commands(CLI::App& app, int* exit_status);

}  // namespace orbix::cli
