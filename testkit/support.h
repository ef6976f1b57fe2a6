// The shared test support linked into every test program: a fresh temporary
// directory per test, reading and writing whole files, the output of a shell
// command line, and assertions on the message of an exception
// (EXPECT_THROW_MSG, EXPECT_THROW_HAS).
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace orbix::testkit {

// A new empty directory under the system's temporary directory ($TMPDIR),
// named after `tag` and the running test, unique (mkdtemp); removed with
// everything in it when the object goes, unless ORBIX_KEEP_TEST_DIRS is set
// (to look at a failed run).
class TempDir {
 public:
  explicit TempDir(std::string_view tag = "orbix");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  operator const std::filesystem::path&() const { return path_; }
  std::string string() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // The path with a '/' at the end, as data_path wants it.
  std::string slash() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
};

// The whole file, byte for byte; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Writes `bytes` as the whole file.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// What a shell command line printed on its standard output, and its exit
// status (-1 when it did not exit, or could not be started). The tests build
// every command line themselves; a word from elsewhere goes through
// shell_quoted.
struct CommandOutput {
  int status = -1;
  std::string text;
};
CommandOutput run_command(const std::string& command_line);
// Only the standard output of run_command.
std::string command_output(const std::string& command_line);
// A word for the shell, quoted so that no character in it means anything.
std::string shell_quoted(std::string_view word);

namespace detail {
template <class E, class F>
::testing::AssertionResult throws_with(F&& f, std::string_view expected, bool whole, const char* type) {
  try {
    f();
  } catch (const E& e) {
    const std::string what = e.what();
    if (whole ? what == expected : what.find(expected) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << type << " thrown with \"" << what << "\", expected "
                                         << (whole ? "" : "one containing ") << "\"" << expected << "\"";
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "another exception thrown: " << e.what();
  } catch (...) {
    return ::testing::AssertionFailure() << "something not an exception thrown";
  }
  return ::testing::AssertionFailure() << "nothing thrown, expected " << type;
}
}  // namespace detail

}  // namespace orbix::testkit

// `statement` throws `exception` whose what() is exactly `message`.
#define EXPECT_THROW_MSG(statement, exception, message) \
  EXPECT_TRUE((::orbix::testkit::detail::throws_with<exception>([&] { statement; }, message, true, #exception)))
// `statement` throws `exception` whose what() contains `part`.
#define EXPECT_THROW_HAS(statement, exception, part) \
  EXPECT_TRUE((::orbix::testkit::detail::throws_with<exception>([&] { statement; }, part, false, #exception)))
