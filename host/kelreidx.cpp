// KELREIDX, the re-index program: rebuilds the index part of every file named
// in a parameter file from the file's data part, then starts `return_program`
// with entry_code "AUTO".
//
// Parameter file: data_path + `reindex_parameter_file` (a plain name, no
// directory). Text, one record-manager name per line:
//
//   line                   meaning
//   ---------------------  -----------------------------------------------------
//   NAME                   rebuild the index of NAME (letters, digits and '?',
//                          at most 8 characters; '?' at the end stands for the
//                          station suffix); blanks and a CR around it are dropped
//   empty                  ignored
//
// Every line is checked before any index is touched: a parameter file that
// names no file, a bad name, a missing parameter file or a file whose data
// part is missing is a run-time error 244 naming what is wrong (the fatal
// report, then the menu), and then no index is rebuilt.
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/screen.h"
#include "frame/file_access.h"

namespace {

using namespace orbix;

constexpr size_t longest_name = 8;

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

bool valid_file_name(const std::string& name) {
  if (name.empty() || name.size() > longest_name) return false;
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '?') return false;
  }
  return true;
}

// The parameter file name may hold the station suffix with its blanks, but
// never a directory.
bool valid_parameter_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '.' && c != ' ') return false;
  }
  return true;
}

std::vector<std::string> read_names(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RuntimeError(error_missing_definition, "the re-index parameter file " + path + " is not there");
  std::vector<std::string> names;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string name = trim(line);
    if (name.empty()) continue;
    if (!valid_file_name(name))
      throw RuntimeError(error_missing_definition, "line " + std::to_string(number) + " of " + path + " (\"" + name +
                                                       "\") is not a file name (letters, digits and ?)");
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    names.push_back(name);
  }
  if (names.empty()) throw RuntimeError(error_missing_definition, "the re-index parameter file " + path + " names no file");
  return names;
}

class Kelreidx : public Program {
 public:
  using Program::Program;
  void main() override;
};

void Kelreidx::main() {
  f.ctx.program_title = "Rebuild File Indexes";
  draw_program_screen(f);

  const std::string& parameter = f.ctx.reindex_parameter_file;
  if (!valid_parameter_name(parameter))
    throw RuntimeError(error_missing_definition, "the re-index parameter file name \"" + parameter + "\" is not valid");
  const std::vector<std::string> names = read_names(f.ctx.data_path + parameter);

  for (const std::string& name : names) {
    const std::string data_part = data_part_path(f, name);
    if (::access(data_part.c_str(), F_OK) != 0)
      throw RuntimeError(error_missing_definition, "the data part " + data_part + " of " + name + " is not there");
  }
  set_highlight(f);
  show_message(f, 8, "*** REBUILDING INDEXES ***");
  set_normal(f);
  int row = 10;
  for (const std::string& name : names) {
    put_text(f, row, 10, name + std::string(10 - std::min<size_t>(name.size(), 9), ' ') + "rebuilding ...");
    f.pb.rm_file_name = name;
    try {
      rebuild_index(f, name);
    } catch (const std::exception& e) {
      throw RuntimeError(error_missing_definition, "the index of " + name + " cannot be rebuilt: " + e.what());
    }
    put_text(f, row, 20, "done.         ");
    if (row < 22) ++row;
  }
  f.ctx.entry_code = "AUTO";
  transfer(f, f.ctx.return_program.empty() ? f.ctx.menu_program : f.ctx.return_program);
}

}  // namespace

int main(int argc, char** argv) { return orbix::run_program<Kelreidx>("KELREIDX", argc, argv); }
