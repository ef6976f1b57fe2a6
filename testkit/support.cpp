// The shared test support (testkit/support.h).
#include "testkit/support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <sstream>

namespace orbix::testkit {

// Gives tests temporary directories, whole-file access and shell commands. A directory is made by
// the constructor and normally removed by the destructor, so paths taken from a TempDir hold only
// during its life. run_command hands its text to the shell, so words with special characters go
// through shell_quoted first.
TempDir::TempDir(std::string_view tag) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name(tag);
  if (test) name += std::string("-") + test->name();
  // A parameterized test's name has a slash, as in Prints/0, which would name a subdirectory; it
  // becomes Prints_0.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory " + pattern + ": " + std::strerror(errno));
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  const char* keep = std::getenv("ORBIX_KEEP_TEST_DIRS");
  if (keep && *keep) return;
  std::error_code ignored;
  // The error_code overload reports a failure without throwing, as an exception must not leave a
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

CommandOutput run_command(const std::string& command_line) {
  CommandOutput out;
  std::FILE* p = ::popen(command_line.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.text.append(buf, n);
  const int status = ::pclose(p);
  // An exit with code 3 gives 3; a shell ended by a signal gives -1.
  out.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string command_output(const std::string& command_line) {
  return run_command(command_line).text;
}

std::string shell_quoted(std::string_view word) {
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // reopens them: it's becomes 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace orbix::testkit
