// The `orbix` command as a user meets it from the shell: one answer to a
// data directory that cannot be used, the menu refused where it could only
// fail, the demo set made in demo-data and never left half made, and the
// data verbs on every file of a directory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/demo_data.h"
#include "testkit/support.h"

namespace orbix::cli {
namespace {

namespace fs = std::filesystem;

using testkit::CommandOutput;
using testkit::read_file;
using testkit::shell_quoted;

const std::string orbix = std::string(ORBIX_BIN_DIR) + "/orbix";

class CommandsTest : public ::testing::Test {
 protected:
  // `arguments` run by orbix in the test's directory, with no configuration
  // but the directory's own; standard error and output together.
  CommandOutput run(const std::string& arguments, const std::string& environment = "") const {
    return testkit::run_command("cd " + shell_quoted(dir_.string()) + " && env -u ORBIX_CONFIG -u ORBIX_CONTEXT " +
                                "ORBIX_TODAY=2026-03-16 ORBIX_DURABLE=0 " + environment + " " + orbix + " " +
                                arguments + " </dev/null 2>&1");
  }
  testkit::TempDir dir_{"orbix-commands"};
};

// The same mistake, one answer: every command that works in a data
// directory says what is wrong with it in the same words, with status 2.
TEST_F(CommandsTest, ADataDirectoryThatCannotBeUsedIsExitStatusTwoWithOneMessageEverywhere) {
  std::ofstream(dir_ / "plain") << "not a directory";
  fs::create_directories(dir_ / "backup");
  struct Dir {
    std::string given, message;
  } dirs[] = {{"nowhere", "no such data directory: nowhere"},
              {"plain", "the data directory plain is not a directory"}};
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"orbix menu", "menu --data DIR"},
      {"orbix run", "run CODEBOOK --data DIR"},
      {"orbix data create", "data create MOSPACE --data DIR"},
      {"orbix data import", "data import MOSPACE --data DIR --csv /dev/null"},
      {"orbix data export", "data export MOSPACE --data DIR"},
      {"orbix data dump", "data dump MOSPACE --data DIR"},
      {"orbix data check", "data check MOSPACE --data DIR"},
      {"orbix data check", "data check --data DIR"},
      {"orbix data rebuild", "data rebuild MOSPACE --data DIR"},
      {"orbix data rebuild", "data rebuild --all --data DIR"},
      {"orbix data repair", "data repair MOSPACE --data DIR"},
      {"orbix data list", "data list --data DIR"},
      {"orbix data backup", "data backup backup/copy --data DIR"},
  };
  for (const Dir& d : dirs) {
    for (const auto& [command, arguments] : commands) {
      std::string line = arguments;
      line.replace(line.find("DIR"), 3, d.given);
      const CommandOutput out = run(line);
      EXPECT_EQ(out.status, 2) << line << ":\n" << out.text;
      EXPECT_EQ(out.text, command + ": " + d.message + "\n") << line;
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  EXPECT_FALSE(fs::exists(dir_ / "backup" / "copy"));
}

TEST_F(CommandsTest, TheMenuRefusesADirectoryWithoutDataFilesAndSaysHowToMakeASet) {
  fs::create_directories(dir_ / "empty");
  std::ofstream(dir_ / "empty" / "orbix.json") << "{}";
  const CommandOutput out = run("menu --data empty");
  EXPECT_EQ(out.status, 2) << out.text;
  EXPECT_EQ(out.text, "orbix menu: no data files in empty; `orbix demo` makes a demo set\n");
}

// What the configuration does otherwise than it seems is said before the
// menu opens.
TEST_F(CommandsTest, TheMenuWarnsOfAPostingReprintThatWouldMissTheNetworkQueue) {
  write_demo_data((dir_ / "demo").string(), 20);
  std::ofstream(dir_ / "demo" / "orbix.json")
      << R"({"network_mode": 1, "network_print_command": "lp -d orbix{printer}"})";
  const CommandOutput out = run("menu --data demo", "ORBIX_CONSOLE=script 'ORBIX_KEYS=<Esc>'");
  EXPECT_EQ(out.status, 0) << out.text;
  EXPECT_EQ(out.text.rfind("orbix menu: warning: configuration demo/orbix.json: network_mode is 1 and a "
                           "network_print_command is set, but posting.printer is empty",
                           0),
            0u)
      << out.text;
}

// `orbix data demo` without --data writes where `orbix demo` does, not into
// the current directory.
TEST_F(CommandsTest, TheDemoSetGoesIntoDemoDataUnlessToldOtherwise) {
  const CommandOutput out = run("data demo --scale 30");
  EXPECT_EQ(out.status, 0) << out.text;
  EXPECT_EQ(out.text, "orbix data demo: the demo data set (about 30 insertions) is in demo-data\n");
  EXPECT_TRUE(demo_data_present((dir_ / "demo-data").string()));
  std::vector<std::string> here;
  for (const auto& entry : fs::directory_iterator(dir_)) here.push_back(entry.path().filename().string());
  EXPECT_EQ(here, std::vector<std::string>{"demo-data"});
  EXPECT_EQ(run("data demo --scale 1 --data one").text,
            "orbix data demo: the demo data set (about 1 insertion) is in one\n");
}

// Ctrl-C at the command line while a large set is built: the command ends
// as Ctrl-C ends a command, and no part of the set is left.
TEST_F(CommandsTest, CtrlCWhileTheDemoSetIsBuiltLeavesNothing) {
  const fs::path demo = dir_ / "big";
  const std::string data = demo.string();
  std::vector<std::string> args = {orbix, "data", "demo", "--scale", "200000", "--data", data};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, orbix.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Once the new set's directory is there the signal is caught; wait for its
  // first data part, so that the set is half made.
  auto building = [&]() {
    if (!fs::exists(demo)) return false;
    for (const auto& entry : fs::directory_iterator(demo))
      if (entry.path().filename().string().rfind(".demo-", 0) == 0 && !fs::is_empty(entry.path())) return true;
    return false;
  };
  int status = 0;
  for (int i = 0; i < 6000 && !building() && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(10000);
  ASSERT_TRUE(building()) << read_file(dir_ / "err");
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
  EXPECT_FALSE(fs::exists(demo));
  EXPECT_NE(read_file(dir_ / "err").find("orbix data demo: interrupted (Interrupt); nothing of the demo data set was "
                                         "left in " + data + "\n"),
            std::string::npos)
      << read_file(dir_ / "err");
}

// Every file of a directory at once: list with record counts, check and
// rebuild without a name.
TEST_F(CommandsTest, ListCheckAndRebuildDoEveryFileOfTheDirectory) {
  write_demo_data((dir_ / "demo").string(), 40);
  CommandOutput list = run("data list --data demo");
  EXPECT_EQ(list.status, 0) << list.text;
  EXPECT_EQ(list.text.rfind("FILE         RECORDS  LENGTH         BYTES\n"
                            "ADIDX              1     379           379\n",
                            0),
            0u)
      << list.text;
  EXPECT_NE(list.text.find("\nMOINSERT          40     196          7840\n"), std::string::npos) << list.text;
  EXPECT_NE(list.text.find("\n18 files, "), std::string::npos) << list.text;

  CommandOutput check = run("data check --data demo");
  EXPECT_EQ(check.status, 0) << check.text;
  EXPECT_NE(check.text.find("MOINSERT: data and index agree (40 records) in demo/\n"), std::string::npos);
  EXPECT_NE(check.text.find("\n18 files checked in demo/: data and index agree in every one\n"), std::string::npos)
      << check.text;

  {  // another program changes a key in the data part behind the index
    std::fstream dat((dir_ / "demo" / "MOCOLORS.DAT").string(), std::ios::in | std::ios::out | std::ios::binary);
    dat.write("ZZ", 2);
  }
  std::ofstream(dir_ / "demo" / "MOSPACE.DAT", std::ios::app | std::ios::binary) << "HP";
  // A data part planted as a symbolic link is never opened through it.
  fs::rename(dir_ / "demo" / "MOCAMP.DAT", dir_ / "MOCAMP.DAT");
  fs::create_symlink(dir_ / "MOCAMP.DAT", dir_ / "demo" / "MOCAMP.DAT");
  list = run("data list --data demo");
  EXPECT_NE(list.text.find("\nMOSPACE            9      27           245  and a partial record of 2 bytes "
                           "(orbix data repair MOSPACE)\n"),
            std::string::npos)
      << list.text;
  check = run("data check --all --data demo");
  EXPECT_EQ(check.status, 1) << check.text;
  EXPECT_NE(check.text.find("MOCAMP: the data part demo/MOCAMP.DAT is a symbolic link"), std::string::npos);
  EXPECT_NE(check.text.find("MOCOLORS: data and index differ"), std::string::npos) << check.text;
  EXPECT_NE(check.text.find("MOSPACE: the data part ends in a partial record of 2 bytes"), std::string::npos);
  EXPECT_NE(check.text.find("\ndata and index differ in 3 of 18 files checked in demo/: MOCAMP MOCOLORS MOSPACE\n"),
            std::string::npos)
      << check.text;

  fs::remove(dir_ / "demo" / "MOCAMP.DAT");
  ASSERT_EQ(run("data repair MOSPACE --data demo").status, 0);
  check = run("data check --data demo");
  EXPECT_EQ(check.status, 1) << check.text;
  const CommandOutput rebuild = run("data rebuild --data demo");
  EXPECT_EQ(rebuild.status, 0) << rebuild.text;
  EXPECT_NE(rebuild.text.find("MOCOLORS: index part made anew from 5 records in demo/\n"), std::string::npos)
      << rebuild.text;
  EXPECT_EQ(run("data check --data demo").status, 0);

  const CommandOutput both = run("data check MOINSERT --all --data demo");
  EXPECT_EQ(both.status, 2) << both.text;
  fs::create_directories(dir_ / "empty");
  EXPECT_EQ(run("data list --data empty").text, "no data files in empty\n");
  EXPECT_EQ(run("data check --data empty").text, "orbix data check: no data files in empty\n");
}

}  // namespace
}  // namespace orbix::cli
