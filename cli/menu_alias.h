// The menu under its other names. A program that hands control to the menu
// as ORBIX starts the program `orbix` of the program directory, which is also
// the front command; started that way (no arguments, a context file in
// ORBIX_CONTEXT) the front command hands over to the menu `orbmenu` at once,
// with the context untouched. ORBMENU is the menu's own name; a configured
// menu_program of another name is a link to it in the program directory
// (host/programs.cmake, ORBIX_MENU_PROGRAM).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "config/program_name.h"

namespace orbix::cli {

// True when the front command was started as the transfer target ORBIX.
inline bool started_as_menu_target(int argc) {
  const char* context = std::getenv("ORBIX_CONTEXT");
  return argc == 1 && context && *context;
}

// Replaces this process with the menu; returns only when it cannot be
// started (the caller says so).
inline void exec_menu(char** argv) {
  std::string menu = config::program_path("ORBMENU");
  argv[0] = menu.data();
  ::execv(menu.c_str(), argv);
}

}  // namespace orbix::cli
