// The `orbix` command: the one front command of the installation. Each verb
// group adds its subcommand to the app here; `orbix --help` lists them.
#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/data_tool.h"
#include "cli/demo_command.h"
#include "cli/menu_alias.h"
#include "cli/run_command.h"

int main(int argc, char** argv) {
  // A transfer of control to ORBIX lands here: the menu answers.
  if (orbix::host::started_as_menu_target(argc)) {
    orbix::host::exec_menu(argv);
    std::cerr << "orbix: the menu orbmenu cannot be started\n";
    return 1;
  }
  CLI::App app{"orbix: media ordering for the agency"};
  app.require_subcommand(1);
  int exit_status = 0;
  orbix::host::add_data_command(app, &exit_status);
  orbix::host::add_run_command(app, &exit_status);
  orbix::host::add_demo_commands(app, &exit_status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  return exit_status;
}
