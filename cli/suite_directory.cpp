// The program directory of the front command (cli/suite_directory.h).
#include "cli/suite_directory.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/chain.h"

#if !defined(ORBIX_SUITE_FROM_BIN) || !defined(ORBIX_BUILD_PROGRAM_DIR)
#error "ORBIX_SUITE_FROM_BIN and ORBIX_BUILD_PROGRAM_DIR are set by cli/CMakeLists.txt"
#endif

namespace orbix::cli {

namespace {

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool same_directory(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::string suite_directory_beside(const std::string& own_directory) {
  // The command the build made runs the programs the build made, whatever
  // is installed.
  if (same_directory(own_directory, ORBIX_BUILD_PROGRAM_DIR)) return own_directory;
  const std::string from_bin = ORBIX_SUITE_FROM_BIN;
  const std::string installed = from_bin.front() == '/' ? from_bin : own_directory + "/" + from_bin;
  return is_directory(installed) ? installed : own_directory;
}

void find_the_suite() {
  const char* set = std::getenv("ORBIX_BIN");
  if (set && *set) return;
  // With ORBIX_BIN unset, the program directory is this executable's own.
  ::setenv("ORBIX_BIN", suite_directory_beside(platform::program_directory()).c_str(), 1);
}

}  // namespace orbix::cli
