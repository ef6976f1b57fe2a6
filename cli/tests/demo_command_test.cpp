// `orbix demo` from the shell: the demo set made once where it is missing,
// and the menu opened on it with the demo directory's own configuration,
// whatever configuration the user's ORBIX_CONFIG names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/demo_data.h"
#include "testkit/support.h"

namespace orbix::cli {
namespace {

namespace fs = std::filesystem;

using testkit::CommandOutput;
using testkit::shell_quoted;

const std::string orbix = std::string(ORBIX_BIN_DIR) + "/orbix";

class DemoCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user's own configuration: a menu program that is not there and a
    // data directory of its own, neither of which the demo may take.
    fs::create_directories(dir_ / "own-data");
    std::ofstream(dir_ / "own.json") << R"({"menu_program": "OWNMENU", "data_directory": ")"
                                     << (dir_ / "own-data").string() << R"("})";
  }
  // `arguments` run by orbix in the test's directory with the user's
  // ORBIX_CONFIG set; the menu leaves at its first key.
  CommandOutput run(const std::string& arguments) const {
    return testkit::run_command("cd " + shell_quoted(dir_.string()) + " && env -u ORBIX_CONTEXT ORBIX_CONFIG=" +
                                shell_quoted((dir_ / "own.json").string()) +
                                " ORBIX_TODAY=2026-03-16 ORBIX_DURABLE=0 ORBIX_CONSOLE=script 'ORBIX_KEYS=<Esc>' " +
                                orbix + " " + arguments + " </dev/null 2>&1");
  }
  testkit::TempDir dir_{"orbix-demo-command"};
};

TEST_F(DemoCommandTest, MakesTheSetOnceAndOpensTheMenuOnItsOwnConfiguration) {
  const CommandOutput first = run("demo");
  EXPECT_EQ(first.status, 0) << first.text;
  EXPECT_EQ(first.text, "orbix demo: the demo data set (about 200 insertions) is in demo-data\n");
  EXPECT_TRUE(demo_data_present((dir_ / "demo-data").string()));
  EXPECT_TRUE(fs::is_empty(dir_ / "own-data")) << "the session was held in the user's data directory";

  // There already: opened as it is, not made again.
  const CommandOutput again = run("demo");
  EXPECT_EQ(again.status, 0) << again.text;
  EXPECT_EQ(again.text, "");

  write_demo_data((dir_ / "small").string(), 10);
  const CommandOutput named = run("demo small");
  EXPECT_EQ(named.status, 0) << named.text;
  EXPECT_EQ(named.text, "");
  EXPECT_TRUE(fs::is_empty(dir_ / "own-data"));
}

}  // namespace
}  // namespace orbix::cli
