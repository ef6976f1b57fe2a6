// What each program of the installation is for, in one table: what
// `PROGRAM --help`, `orbix help PROGRAM` and F1 in the menu and the forms
// show. Every executable answers `--help` and `--version` without starting
// (run_program, frame/program.h).
#pragma once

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

// The answer to the command line of a program's executable: `--help` or
// `-h` print its help, `--version` its version line on standard output, and
// the result is true (the program then ends with status 0 without starting).
// Anything else: false, the program starts.
bool answer_program_options(const std::string& name, int argc, char** argv);

}  // namespace orbix
