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

// `orbix menu` hands the menu program its context and printer: the
// station's own context file in the data directory unless ORBIX_CONTEXT
// names one, LPT1: and the network queue as the configuration says.
TEST_F(DemoCommandTest, TheMenuStartsWithTheContextAndPrinterOfTheConfiguration) {
  write_demo_data((dir_ / "data").string(), 5);
  std::ofstream(dir_ / "data" / "orbix.json")
      << R"({"menu_program": "FAKEMENU", "station_suffix": "7", "printer": "office.prn",
            "network_print_command": "lp -d q{printer}"})";
  fs::create_directories(dir_ / "bin");
  std::ofstream(dir_ / "bin" / "fakemenu") << "#!/bin/sh\nenv | grep '^ORBIX_' | sort > \"$NOTES\"\n";
  fs::permissions(dir_ / "bin" / "fakemenu", fs::perms::owner_all);
  auto menu = [&](const std::string& settings) {
    return testkit::run_command("cd " + shell_quoted(dir_.string()) + " && env -u ORBIX_CONFIG -u ORBIX_CONTEXT -u ORBIX_LPT1 " +
                                "NOTES=" + shell_quoted((dir_ / "notes").string()) +
                                " ORBIX_BIN=" + shell_quoted((dir_ / "bin").string()) + " " + settings + " " + orbix +
                                " menu --data data </dev/null 2>&1");
  };
  const CommandOutput out = menu("");
  EXPECT_EQ(out.status, 0) << out.text;
  const std::string notes = testkit::read_file(dir_ / "notes");
  const std::string context = (dir_ / "data").string() + "/CONTEXT.7  .json";
  EXPECT_NE(notes.find("ORBIX_CONTEXT=data/CONTEXT.7  .json\n"), std::string::npos) << notes;
  EXPECT_TRUE(fs::exists(context));
  EXPECT_NE(notes.find("ORBIX_LPT1=office.prn\n"), std::string::npos) << notes;
  EXPECT_NE(notes.find("ORBIX_NETPRINT=lp -d q{printer}\n"), std::string::npos) << notes;

  const std::string own = (dir_ / "own-context.json").string();
  EXPECT_EQ(menu("ORBIX_CONTEXT=" + shell_quoted(own)).status, 0);
  EXPECT_NE(testkit::read_file(dir_ / "notes").find("ORBIX_CONTEXT=" + own + "\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(own));

  // A menu program that is not there is said, exit status 2.
  std::ofstream(dir_ / "data" / "orbix.json") << R"({"menu_program": "NOMENU"})";
  const CommandOutput missing = menu("");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.text, "orbix menu: the menu program NOMENU is not built yet: there is no program " +
                              (dir_ / "bin").string() + "/nomenu\n");
}

}  // namespace
}  // namespace orbix::cli
