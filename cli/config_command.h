// `orbix config`: which configuration file is in force, where the others
// were looked for, and the settings it gives (config/config.h has the search
// and the members).
//
//   orbix config [--data DIR] [--json]
//
// Without --json: the file in force and how it was found, each place of the
// search in order with what was there, the data directory, then the
// settings as a configuration file (every member, defaults filled in), so
// that the output can be kept as a starting point. With --json: only the
// settings. A file in force that cannot be used is reported after the
// search, with exit status 2.
#pragma once

#include <iosfwd>
#include <string>

namespace CLI {
class App;
}

namespace orbix::cli {

// Writes what `orbix config` shows for `data_dir` ("" = none given) to
// `out`, a failure to `err`; returns the exit status (0, or 2 when the file
// in force cannot be used).
int show_config(const std::string& data_dir, bool json_only, std::ostream& out, std::ostream& err);

// Adds `config` to `app`.
void add_config_command(CLI::App& app, int* exit_status);

}  // namespace orbix::cli
