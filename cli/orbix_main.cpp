// The `orbix` command: the one front command of the installation. Each verb
// group adds its subcommand to the app here; `orbix --help` lists them.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>

#include "cli/config_command.h"
#include "cli/data_tool.h"
#include "cli/demo_command.h"
#include "cli/menu_alias.h"
#include "cli/pdf_report.h"
#include "cli/run_command.h"
#include "cli/send_command.h"
#include "cli/suite_directory.h"
#include "frame/program_help.h"

namespace {

// `orbix help [PROGRAM]`: the programs' one table of descriptions.
void add_help_command(CLI::App& app, int* exit_status) {
  auto program = std::make_shared<std::string>();
  CLI::App* help = app.add_subcommand("help", "what a program does, which form starts it, its files and keys");
  help->add_option("PROGRAM", *program, "a program, e.g. CODEBOOK (none: the list)");
  help->callback([program, exit_status]() {
    if (program->empty()) {
      for (const orbix::ProgramHelp& entry : orbix::program_help_table())
        std::cout << entry.name << std::string(10 - std::min<size_t>(9, entry.name.size()), ' ') << entry.title
                  << "\n";
      return;
    }
    const orbix::ProgramHelp* entry = orbix::find_program_help(*program);
    if (!entry) {
      std::cerr << "orbix help: unknown program " << *program << "; the programs are:";
      for (const orbix::ProgramHelp& e : orbix::program_help_table()) std::cerr << " " << e.name;
      std::cerr << "\n";
      *exit_status = 2;
      return;
    }
    std::cout << orbix::program_help_text(*entry);
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Installed, the programs are not beside this command: every verb, and
  // every program started from here, takes them from the suite's directory.
  orbix::cli::find_the_suite();
  // A transfer of control to ORBIX lands here: the menu answers.
  if (orbix::cli::started_as_menu_target(argc)) {
    orbix::cli::exec_menu(argv);
    std::cerr << "orbix: the menu orbmenu cannot be started\n";
    return 1;
  }
  CLI::App app{"orbix: media ordering for the agency"};
  app.require_subcommand(1);
  app.set_version_flag("--version", orbix::program_version_line("orbix"));
  app.footer("orbix help PROGRAM tells what a program does; man orbix has the rest.");
  int exit_status = 0;
  add_help_command(app, &exit_status);
  orbix::cli::add_data_command(app, &exit_status);
  orbix::cli::add_run_command(app, &exit_status);
  orbix::cli::add_demo_commands(app, &exit_status);
  orbix::cli::add_pdf_command(app, &exit_status);
  orbix::cli::add_send_command(app, &exit_status);
  orbix::cli::add_config_command(app, &exit_status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  return exit_status;
}
