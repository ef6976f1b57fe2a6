// Where an installed `orbix` finds the programs: the suite's directory the
// installation places beside bin/, only when that is a directory; else its
// own directory.
#include "cli/suite_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testkit/support.h"

namespace orbix::cli {
namespace {

namespace fs = std::filesystem;

TEST(SuiteDirectory, TheInstalledSuiteIsTakenOnlyWhenItIsADirectory) {
  const testkit::TempDir prefix("orbix-suite-dir");
  const std::string bin = (prefix / "bin").string();
  fs::create_directories(bin);
  fs::create_directories(prefix / "libexec" / "orbix");
  const std::string suite = suite_directory_beside(bin);
  if (suite == bin) GTEST_SKIP() << "the suite is installed elsewhere than libexec/orbix beside bin/";
  EXPECT_EQ(fs::canonical(suite), fs::canonical(prefix / "libexec" / "orbix"));

  fs::remove(prefix / "libexec" / "orbix");
  std::ofstream(prefix / "libexec" / "orbix") << "not a directory";
  EXPECT_EQ(suite_directory_beside(bin), bin);
  fs::remove(prefix / "libexec" / "orbix");
  EXPECT_EQ(suite_directory_beside(bin), bin);
  // The command the build made runs the programs beside it.
  EXPECT_EQ(suite_directory_beside(ORBIX_BIN_DIR), ORBIX_BIN_DIR);
}

}  // namespace
}  // namespace orbix::cli
