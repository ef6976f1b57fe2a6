// What each program of the installation is for, in one table: what
// `PROGRAM --help`, `orbix help PROGRAM` and F1 in the menu and the forms
// show. Every executable answers `--help` and `--version` without starting
// (run_program, frame/program.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orbix {

struct ProgramHelp {
  std::string name;        // upper case, e.g. "CODEBOOK"
  std::string title;       // one line
  std::string does;        // what it does
  std::string started_by;  // which form or program starts it
  std::string reads;       // the files it reads
  std::string writes;      // what it writes
  std::string keys;        // the keys it answers to
};

// Every program: the nine of the suite, then the programs around them.
const std::vector<ProgramHelp>& program_help_table();
// The entry of `name` (any case), or nullptr.
const ProgramHelp* find_program_help(const std::string& name);
// The help as lines of at most `width` characters: the title, then each part
// under its heading ("Started by:", "Reads:", ...), wrapped at blanks.
std::vector<std::string> program_help_lines(const ProgramHelp& help, size_t width = 78);
// The lines joined, each ending in a line feed.
std::string program_help_text(const ProgramHelp& help, size_t width = 78);

// "NAME (ORBIX media ordering) VERSION", what --version prints.
std::string program_version_line(const std::string& name);

// The answer to the command line of a program's executable. A program takes
// no arguments of its own (another program starts it with the shared
// context), so the command line is empty, or one of:
//
//   arguments          answer                                    result
//   -----------------  ----------------------------------------  ------------
//   (none)             none: the program starts                  nullopt
//   --help, -h         its help on standard output               0
//   --version          its version line on standard output       0
//   anything else      what is wrong and the usage on standard   2
//                      error
//
// With a result the program ends with it as its exit status, without
// opening its console.
std::optional<int> answer_program_options(const std::string& name, int argc, char** argv);

}  // namespace orbix
