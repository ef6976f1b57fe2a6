// Program names as the `orbix` command and the configuration take them: a
// name holds only letters and digits, so that it can never lead out of the
// program directory, and it stands for the executable of that name in lower
// case there (the rule of a transfer of control, platform/chain.h).
#pragma once

#include <cctype>
#include <string>
#include <string_view>

#include "platform/chain.h"

namespace orbix::config {

// True when `name` is not empty and holds only letters and digits.
inline bool is_program_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!std::isalnum(c)) return false;
  }
  return true;
}

// The executable program `name` stands for: the program directory and the
// name in lower case. `name` must be a program name (is_program_name).
inline std::string program_path(std::string_view name) {
  std::string path = platform::program_directory() + "/";
  for (unsigned char c : name) path.push_back(static_cast<char>(std::tolower(c)));
  return path;
}

}  // namespace orbix::config
