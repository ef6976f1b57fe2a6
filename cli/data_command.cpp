// The command wiring of the data tool (cli/data_tool.h): `orbix data VERB`,
// its options, and how a verb's failure becomes a message and an exit status.
// The verbs themselves are in data_files.cpp (create, check, rebuild, list,
// repair), data_import.cpp, data_export.cpp (export, dump) and
// data_backup.cpp; `data demo` is added by cli/demo_command.h.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>

#include "cli/counted.h"
#include "cli/data_tool.h"
#include "cli/output_file.h"
#include "config/config.h"
#include "platform/names.h"

namespace orbix::cli {

namespace {

struct DataArgs {
  std::string name;
  std::string data_dir;  // "" = the configuration's
  std::string station;   // "" = the configuration's
  std::string csv;
  int key = 0;
  bool file_order = false;
  bool replace = false;
  bool all = false;
};

// The data directory and station suffix: as given, else the installation's
// configuration's (config/config.h), so that a command run from anywhere works
// on the files the stations use.
DataOptions options_of(const DataArgs& a) {
  if (!a.station.empty() && !platform::valid_station_suffix(a.station)) {
    throw CLI::ValidationError("--station", "the station suffix \"" + a.station + "\" is not " +
                                                platform::station_suffix_rule);
  }
  DataOptions o;
  if (a.data_dir.empty() || a.station.empty()) {
    const config::Config config = config::load_installation_config(a.data_dir);
    o.data_path = config.data_directory;
    o.station_suffix = config.station_suffix;
  }
  if (!a.data_dir.empty()) o.data_path = a.data_dir;
  if (!a.station.empty()) o.station_suffix = a.station;
  o.station_suffix.resize(3, ' ');
  if (o.data_path.empty()) o.data_path = ".";
  if (o.data_path.back() != '/') o.data_path.push_back('/');
  return o;
}

// How a verb's failure ends the command: its message on standard error
// after "orbix data VERB: ", and the exit status. A command line, a
// configuration or a data directory that cannot be used is 2, as for every
// command; any other failure `failed`.
int failure_status(const std::string& verb, const std::exception& e, int failed) {
  std::cerr << "orbix data " << verb << ": " << e.what() << "\n";
  if (dynamic_cast<const DataDirectoryError*>(&e) || dynamic_cast<const config::ConfigError*>(&e)) return 2;
  return failed;
}

// The `data` subcommand as the verbs are added to it: the options they share
// and the exit status they report.
struct DataCommand {
  CLI::App* data;
  std::shared_ptr<DataArgs> args;
  int* exit_status;

  // Adds a verb on a file NAME: its run gets the data directory (checked:
  // there, a directory, readable) and station, and a failure is said on
  // standard error with exit status 1 (check: 2). With `every_file` the NAME
  // may be left out (or --all given) for every file of the data directory.
  CLI::App* add_file_verb(const std::string& verb_name, const std::string& help,
                          std::function<int(const DataOptions&)> run, bool every_file = false) const {
    CLI::App* sub = data->add_subcommand(verb_name, help);
    CLI::Option* name =
        sub->add_option("NAME", args->name, "record-manager file name, e.g. MOINSERT or MOICA?" +
                                                std::string(every_file ? " (none: every file)" : ""));
    if (every_file) {
      sub->add_flag("--all", args->all, "every file of the data directory (as when no NAME is given)")
          ->excludes(name);
    } else {
      name->required();
    }
    sub->add_option("--data", args->data_dir, "data directory (default: the configuration's)");
    sub->add_option("--station", args->station,
                    "station suffix (1-3 letters or digits) for a name ending in '?' (default: the configuration's)");
    // check answers as cmp does: 0 agree, 1 differ, 2 could not check.
    const int failed = verb_name == "check" ? 2 : 1;
    sub->callback([args = args, exit_status = exit_status, run, failed, verb_name]() {
      try {
        DataOptions options = options_of(*args);
        check_data_directory(options.data_path);
        *exit_status = run(options);
      } catch (const CLI::Error&) {
        throw;
      } catch (const std::exception& e) {
        *exit_status = failure_status(verb_name, e, failed);
      }
    });
    return sub;
  }
};

// A verb on every file of the data directory, one after the other: a file
// that fails is said and the others go on. The exit status: the highest of
// the files', a file that failed counting as `failed`; a directory without
// data files is refused as one that cannot be used.
int every_file(const DataOptions& o, const std::string& verb, int failed,
               const std::function<int(const DataFileEntry&)>& run) {
  const std::vector<DataFileEntry> files = data_files_in(o);
  if (files.empty()) throw DataDirectoryError(no_data_files_message(o.data_path));
  int status = 0;
  for (const DataFileEntry& file : files) {
    try {
      status = std::max(status, run(file));
    } catch (const std::exception& e) {
      std::cerr << "orbix data " << verb << ": " << e.what() << "\n";
      status = std::max(status, failed);
    }
  }
  return status;
}

void add_create_verb(const DataCommand& command) {
  auto args = command.args;
  CLI::App* create = command.add_file_verb(
      "create", "make the file empty (a file that holds records only with --replace)", [args](const DataOptions& o) {
        create_file(o, args->name, args->replace);
        return 0;
      });
  create->add_flag("--replace", args->replace, "empty a file that holds records");
}

void add_import_verb(const DataCommand& command) {
  auto args = command.args;
  CLI::App* imp = command.add_file_verb("import", "append the rows of a CSV file", [args](const DataOptions& o) {
    long n = args->csv.empty() || args->csv == "-" ? import_csv_stream(o, args->name, std::cin, args->replace)
                                                   : import_csv(o, args->name, args->csv, args->replace);
    std::cerr << args->name << ": " << counted(n, "record") << " imported into " << o.data_path
              << (args->replace ? " in the place of its records\n" : "\n");
    return 0;
  });
  imp->add_option("--csv", args->csv, "CSV file to read (default: standard input)");
  imp->add_flag("--replace", args->replace, "the file's records replaced by the CSV's, all or none");
}

// The export to a file is written beside it and put in its place when whole
// (cli/output_file.h).
void export_to_file(const DataOptions& o, const DataArgs& args, int key) {
  try {
    OutputFile out(args.csv);
    export_csv(o, args.name, out.stream(), key);
    out.commit();
  } catch (const DataToolError&) {
    throw;
  } catch (const std::exception& e) {
    throw DataToolError(args.name + ": " + e.what());
  }
}

void add_export_verb(const DataCommand& command) {
  auto args = command.args;
  CLI::App* exp = command.add_file_verb("export", "write the records as CSV, in key order", [args](const DataOptions& o) {
    const int key = args->file_order ? -1 : args->key;
    if (!args->csv.empty() && args->csv != "-") {
      export_to_file(o, *args, key);
      return 0;
    }
    export_csv(o, args->name, std::cout, key);
    std::cout.flush();
    if (!std::cout) throw DataToolError(args->name + ": cannot write the standard output");
    return 0;
  });
  exp->add_option("--csv", args->csv, "CSV file to write (default: standard output)");
  exp->add_option("--key", args->key, "key number whose order the records follow (default 0)");
  exp->add_flag("--file-order", args->file_order, "the records in the order of the data part");
}

void add_dump_verb(const DataCommand& command) {
  auto args = command.args;
  CLI::App* dump = command.add_file_verb("dump", "list the records in key order, fields labelled",
                                         [args](const DataOptions& o) {
                                           dump_file(o, args->name, args->key, std::cout);
                                           return 0;
                                         });
  dump->add_option("--key", args->key, "key number (default 0)");
}

void add_check_verb(const DataCommand& command) {
  auto args = command.args;
  command.add_file_verb(
      "check", "compare data part and index part (no NAME: every file)",
      [args](const DataOptions& o) {
        if (!args->name.empty()) return check_data_file(o, args->name, std::cout) ? 0 : 1;
        std::vector<std::string> differ;
        long checked = 0;
        long failed = 0;
        const int status = every_file(o, "check", 2, [&](const DataFileEntry& file) {
          bool agree = false;
          try {
            agree = check_data_file(o, file.name, std::cout);
          } catch (const std::exception& e) {
            std::cerr << "orbix data check: " << e.what() << "\n";
            ++failed;
            return 2;
          }
          ++checked;
          if (!agree) differ.push_back(file.file_name);
          return agree ? 0 : 1;
        });
        if (differ.empty()) {
          std::cout << counted(checked, "file") << " checked in " << o.data_path
                    << ": data and index agree in every one\n";
        } else {
          std::cout << "data and index differ in " << differ.size() << " of " << counted(checked, "file")
                    << " checked in " << o.data_path << ":";
          for (const std::string& name : differ) std::cout << " " << name;
          std::cout << "\n";
        }
        if (failed > 0) std::cout << counted(failed, "file") << " could not be checked\n";
        return status;
      },
      true);
}

void add_rebuild_verb(const DataCommand& command) {
  auto args = command.args;
  command.add_file_verb(
      "rebuild", "make the index part anew from the data part (no NAME: every file)",
      [args](const DataOptions& o) {
        auto rebuild = [&](const std::string& name, const std::string& shown) {
          const long records = rebuild_file(o, name);
          std::cout << shown << ": index part made anew from " << counted(records, "record") << " in " << o.data_path
                    << "\n";
          return 0;
        };
        if (!args->name.empty()) return rebuild(args->name, args->name);
        return every_file(o, "rebuild", 1, [&](const DataFileEntry& file) { return rebuild(file.name, file.file_name); });
      },
      true);
}

// list: the files of the data directory; it names no file.
void add_list_verb(const DataCommand& command) {
  auto args = command.args;
  int* exit_status = command.exit_status;
  CLI::App* list = command.data->add_subcommand("list", "the files of the data directory with their record counts");
  list->add_option("--data", args->data_dir, "data directory (default: the configuration's)");
  list->add_option("--station", args->station, "station suffix of the work files (default: the configuration's)");
  list->callback([args, exit_status]() {
    try {
      const DataOptions options = options_of(*args);
      check_data_directory(options.data_path);
      list_data_files(options, std::cout);
      *exit_status = 0;
    } catch (const CLI::Error&) {
      throw;
    } catch (const std::exception& e) {
      *exit_status = failure_status("list", e, 1);
    }
  });
}

// backup DIR: every file of the data directory at one moment, while the
// stations work. It names no file, so it is wired apart from the file verbs.
void add_backup_verb(const DataCommand& command) {
  auto args = command.args;
  int* exit_status = command.exit_status;
  auto backup_dir = std::make_shared<std::string>();
  CLI::App* backup = command.data->add_subcommand("backup", "copy every file at one moment into DIR, indexes made anew");
  backup->add_option("DIR", *backup_dir, "the backup directory (made when missing; must hold no data file)")
      ->required();
  backup->add_option("--data", args->data_dir, "data directory (default: the configuration's)");
  backup->callback([args, backup_dir, exit_status]() {
    try {
      DataOptions options = options_of(*args);
      check_data_directory(options.data_path);
      const std::string done = backup_data(options, *backup_dir);
      std::cerr << "orbix data backup: " << done << "\n";
      *exit_status = 0;
    } catch (const CLI::Error&) {
      throw;
    } catch (const std::exception& e) {
      *exit_status = failure_status("backup", e, 1);
    }
  });
}

void add_repair_verb(const DataCommand& command) {
  auto args = command.args;
  command.add_file_verb("repair", "move a partial record at the end of the data part to NAME.TAIL",
                        [args](const DataOptions& o) {
                          std::cout << repair_file(o, args->name) << "\n";
                          return 0;
                        });
}

}  // namespace

void add_data_command(CLI::App& app, int* exit_status) {
  CLI::App* data = app.add_subcommand("data", "Make, fill, list and check the files of a data directory");
  data->require_subcommand(1);
  const DataCommand command{data, std::make_shared<DataArgs>(), exit_status};
  // In the order `orbix data --help` lists them.
  add_create_verb(command);
  add_import_verb(command);
  add_export_verb(command);
  add_dump_verb(command);
  add_check_verb(command);
  add_rebuild_verb(command);
  add_backup_verb(command);
  add_repair_verb(command);
  add_list_verb(command);
}

int run_data_command(int argc, char** argv) {
  CLI::App app{"orbix"};
  int status = 0;
  add_data_command(app, &status);
  std::vector<std::string> args = {"orbix"};
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  std::vector<char*> av;
  for (std::string& a : args) av.push_back(a.data());
  try {
    app.parse(static_cast<int>(av.size()), av.data());
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  return status;
}

}  // namespace orbix::cli
