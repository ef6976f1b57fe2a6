// `cmake --install build --prefix DIR` gives a working installation: the
// programs, the front command, the man page and an example configuration
// that the command accepts; the installed orbix makes a data set and runs a
// program of the suite from there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/config.h"
#include "testkit/support.h"

namespace {

namespace fs = std::filesystem;

using orbix::testkit::CommandOutput;

CommandOutput run(const std::string& command) {
  return orbix::testkit::run_command(command + " </dev/null 2>&1");
}

TEST(Install, APrefixGetsTheProgramsTheManPageAndAConfigurationThatWorks) {
  if (std::system("cmake --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "cmake is not installed";
  const fs::path build = fs::path(ORBIX_BIN_DIR).parent_path();
  const orbix::testkit::TempDir root("orbix-install");
  const fs::path prefix = root / "opt";
  CommandOutput installed = run("cmake --install '" + build.string() + "' --prefix '" + prefix.string() + "'");
  ASSERT_EQ(installed.status, 0) << installed.text;

  for (const char* file : {"bin/orbix", "bin/orbmenu", "bin/kelropts", "bin/keldispl", "share/man/man1/orbix.1",
                           "share/orbix/orbix.json"}) {
    EXPECT_TRUE(fs::exists(prefix / file)) << file;
  }
  for (const auto& entry : fs::directory_iterator(fs::path(ORBIX_BIN_DIR))) {
    const std::string name = entry.path().filename().string();
    if (name == "console_probe" || !entry.is_regular_file()) continue;  // a test tool, not a program
    EXPECT_TRUE(fs::exists(prefix / "bin" / name)) << name << " is built but not installed";
  }
  // The example configuration is one the command takes.
  EXPECT_NO_THROW(orbix::config::load_config_file((prefix / "share/orbix/orbix.json").string()));

  // From anywhere: a data set, then a report printed by a program of the suite.
  const std::string orbix = (prefix / "bin" / "orbix").string();
  const fs::path work = root / "work";
  fs::create_directories(work);
  CommandOutput made = run("cd '" + work.string() + "' && env -u ORBIX_BIN -u ORBIX_CONFIG " + orbix +
                           " data demo --data data");
  ASSERT_EQ(made.status, 0) << made.text;
  if (fs::exists(prefix / "bin" / "codebook")) {
    CommandOutput printed = run("cd '" + work.string() + "' && env -u ORBIX_BIN -u ORBIX_CONFIG " + orbix +
                                " run CODEBOOK --data data --selection 'YNNNNNNNNNNNNNNNNNP'"
                                " --keys '<wait><Enter>' --printer codes.prn");
    EXPECT_EQ(printed.status, 0) << printed.text;
    EXPECT_TRUE(fs::exists(work / "codes.prn")) << printed.text;
    EXPECT_GT(fs::file_size(work / "codes.prn"), 0u);
  }
}

}  // namespace
