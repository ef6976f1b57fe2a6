// `cmake --install build --prefix DIR` gives a working installation: the
// front command alone in bin/, the programs in libexec/orbix/, the man page,
// an example configuration that the command accepts, the backup with its
// systemd files, and an uninstall script that takes it all away again. The
// installed orbix finds its programs, makes a data set, runs a program of
// the suite and says which configuration is in force; the installed backup
// makes checked copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "config/config.h"
#include "testkit/support.h"

namespace {

namespace fs = std::filesystem;

using orbix::testkit::CommandOutput;
using orbix::testkit::read_file;
using orbix::testkit::shell_quoted;

CommandOutput run(const std::string& command) {
  return orbix::testkit::run_command(command + " </dev/null 2>&1");
}

// Writes a whole file, making the directories it is in.
void put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  orbix::testkit::write_file(path, text);
}

// One installation for the tests of this file, made once.
class Install : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::system("cmake --version >/dev/null 2>&1") != 0) return;
    root_ = new orbix::testkit::TempDir("orbix-install");
    // A program an installation of the earlier layout left in bin/.
    put(prefix() / "bin" / "postrun", "#!/bin/sh\n");
    installed_ = new CommandOutput(run("cmake --install " + shell_quoted(build().string()) + " --prefix " +
                                       shell_quoted(prefix().string())));
  }
  static void TearDownTestSuite() {
    delete installed_;
    delete root_;
    installed_ = nullptr;
    root_ = nullptr;
  }
  void SetUp() override {
    if (!root_) GTEST_SKIP() << "cmake is not installed";
    ASSERT_EQ(installed_->status, 0) << installed_->text;
  }

  static fs::path build() { return fs::path(ORBIX_BIN_DIR).parent_path(); }
  static fs::path prefix() { return root_->path() / "opt"; }
  static fs::path suite() { return prefix() / "libexec" / "orbix"; }
  // A command line run in `dir` with the installed orbix first on PATH and
  // nothing of the build's or the caller's configuration in the environment;
  // HOME is the test's own.
  static std::string in(const fs::path& dir, const std::string& command) {
    fs::create_directories(dir);
    return "cd " + shell_quoted(dir.string()) + " && env -u ORBIX_BIN -u ORBIX_CONFIG -u XDG_CONFIG_HOME HOME=" +
           shell_quoted((root_->path() / "home").string()) + " PATH=" +
           shell_quoted((prefix() / "bin").string()) + ":/usr/bin:/bin " + command;
  }

  static orbix::testkit::TempDir* root_;
  static CommandOutput* installed_;
};

orbix::testkit::TempDir* Install::root_ = nullptr;
CommandOutput* Install::installed_ = nullptr;

TEST_F(Install, OnlyOrbixIsInBinAndEveryProgramIsInTheSuitesDirectory) {
  std::set<std::string> in_bin;
  for (const auto& entry : fs::directory_iterator(prefix() / "bin")) in_bin.insert(entry.path().filename().string());
  // postrun was there before the install, which leaves it and says so.
  EXPECT_EQ(in_bin, (std::set<std::string>{"orbix", "postrun"}));
  EXPECT_NE(installed_->text.find("left postrun in " + (prefix() / "bin").string()), std::string::npos)
      << installed_->text;

  for (const auto& entry : fs::directory_iterator(fs::path(ORBIX_BIN_DIR))) {
    const std::string name = entry.path().filename().string();
    if (name == "orbix" || name == "console_probe" || !entry.is_regular_file()) continue;  // a test tool, not a program
    EXPECT_TRUE(fs::is_regular_file(suite() / name)) << name << " is built but not installed";
  }
  // A program that hands control to ORBIX finds the front command beside it.
  EXPECT_TRUE(fs::is_symlink(suite() / "orbix"));
  EXPECT_TRUE(fs::equivalent(suite() / "orbix", prefix() / "bin" / "orbix"));

  for (const char* file : {"share/man/man1/orbix.1", "share/orbix/orbix.json", "share/orbix/systemd/backup.env",
                           "share/orbix/systemd/orbix-backup.timer"}) {
    EXPECT_TRUE(fs::exists(prefix() / file)) << file;
  }
  // The service names the installed backup.
  EXPECT_NE(read_file(prefix() / "share/orbix/systemd/orbix-backup.service")
                .find("ExecStart=" + (suite() / "orbix-backup").string() + "\n"),
            std::string::npos);
  // The example configuration is one the command takes.
  EXPECT_NO_THROW(orbix::config::load_config_file((prefix() / "share/orbix/orbix.json").string()));
}

TEST_F(Install, TheInstalledOrbixRunsTheInstalledSuiteFromAnywhere) {
  const fs::path work = root_->path() / "work";
  CommandOutput made = run(in(work, "orbix data demo --data data"));
  ASSERT_EQ(made.status, 0) << made.text;
  CommandOutput printed = run(in(work,
                                 "orbix run CODEBOOK --data data --selection 'YNNNNNNNNNNNNNNNNNP'"
                                 " --keys '<wait><Enter>' --printer codes.prn"));
  EXPECT_EQ(printed.status, 0) << printed.text;
  ASSERT_TRUE(fs::exists(work / "codes.prn")) << printed.text;
  EXPECT_GT(fs::file_size(work / "codes.prn"), 0u);
  // The menu the run stops at is named, and was found: in the suite's directory.
  EXPECT_NE(printed.text.find("next program: ORBMENU"), std::string::npos) << printed.text;
}

// Each file is put in place from the last of the search to the first, and
// `orbix config` then names it as the one in force.
TEST_F(Install, OrbixConfigNamesTheFileInForceInTheOrderOfTheSearch) {
  const fs::path home = root_->path() / "home";
  const fs::path work = root_->path() / "config-work";
  fs::create_directories(work / "data");
  auto shown = [&](const std::string& settings) {
    CommandOutput out = run(in(work, settings + " orbix config --data data"));
    EXPECT_EQ(out.status, 0) << out.text;
    return out.text;
  };
  auto in_force = [&](const std::string& text) {
    const auto line = text.find("Configuration in force: ");
    return line == std::string::npos ? text : text.substr(line, text.find('\n', line) - line);
  };

  EXPECT_EQ(in_force(shown("")), "Configuration in force: none; the built-in defaults");

  put(home / ".config/orbix/orbix.json", R"({"company_name": "In Home"})");
  const std::string at_home = shown("");
  EXPECT_EQ(in_force(at_home), "Configuration in force: " + (home / ".config/orbix/orbix.json").string() +
                                   " (the user's)");
  EXPECT_NE(at_home.find("\"company_name\": \"In Home\""), std::string::npos) << at_home;

  put(root_->path() / "xdg/orbix/orbix.json", R"({"company_name": "In Xdg"})");
  const std::string xdg = "XDG_CONFIG_HOME=" + shell_quoted((root_->path() / "xdg").string());
  EXPECT_EQ(in_force(shown(xdg)), "Configuration in force: " + (root_->path() / "xdg/orbix/orbix.json").string() +
                                      " (the user's)");

  put(work / "data/orbix.json", R"({"company_name": "In Data"})");
  const std::string in_data = shown(xdg);
  EXPECT_EQ(in_force(in_data), "Configuration in force: data/orbix.json (the data directory's)");
  EXPECT_NE(in_data.find((root_->path() / "xdg/orbix/orbix.json").string() +
                         " (the user's): there, not read (an earlier file is in force)"),
            std::string::npos)
      << in_data;

  put(work / "named.json", R"({"company_name": "Named"})");
  EXPECT_EQ(in_force(shown(xdg + " ORBIX_CONFIG=named.json")),
            "Configuration in force: named.json (ORBIX_CONFIG)");
  CommandOutput json = run(in(work, "ORBIX_CONFIG=named.json orbix config --json"));
  EXPECT_EQ(orbix::config::parse_config(json.text, "out").company_name, "Named") << json.text;

  // A file in force that cannot be used is named after the search, exit 2.
  put(work / "data/orbix.json", R"({"company_nmae": "Typo"})");
  CommandOutput bad = run(in(work, "orbix config --data data"));
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.text.find("company_nmae"), std::string::npos) << bad.text;
}

TEST_F(Install, TheBackupMakesCheckedCopiesAndKeepsTheNewest) {
  const fs::path work = root_->path() / "backup-work";
  ASSERT_EQ(run(in(work, "orbix data demo --data data")).status, 0);
  const fs::path backups = root_->path() / "backups";
  const std::string backup = "ORBIX_BACKUP_DIR=" + shell_quoted(backups.string()) + " ORBIX_BACKUP_DATA=data " +
                             shell_quoted((suite() / "orbix-backup").string());
  // What a killed copy leaves (orbix data backup writes COPY.part as
  // COPY.part.partial until it is whole) goes at the next run.
  put(backups / "2026-01-01-023000.part.partial" / "BACKUP.PARTIAL", "");
  CommandOutput first = run(in(work, "ORBIX_BACKUP_KEEP=1 " + backup));
  ASSERT_EQ(first.status, 0) << first.text;
  EXPECT_FALSE(fs::exists(backups / "2026-01-01-023000.part.partial"));
  // A copy named by the second: the next one is a second later.
  run("sleep 1");
  CommandOutput second = run(in(work, "ORBIX_BACKUP_KEEP=1 " + backup));
  ASSERT_EQ(second.status, 0) << second.text;
  EXPECT_NE(second.text.find("removed the old copy"), std::string::npos) << second.text;

  std::set<std::string> copies;
  for (const auto& entry : fs::directory_iterator(backups)) {
    const std::string name = entry.path().filename().string();
    if (name != "latest" && name != ".lock") copies.insert(name);
  }
  ASSERT_EQ(copies.size(), 1u) << "one copy kept";
  const fs::path latest = backups / "latest";
  ASSERT_TRUE(fs::is_symlink(latest));
  EXPECT_TRUE(fs::exists(latest / "MOINSERT.DAT"));
  EXPECT_EQ(run(in(work, "orbix data check MOINSERT --data " + shell_quoted(latest.string()))).status, 0);

  // Settings that cannot be used are refused before anything is copied.
  for (const std::string setting : {"ORBIX_BACKUP_KEEP=seven", "ORBIX_BACKUP_DIR=relative"}) {
    CommandOutput refused = run(in(work, setting + " " + shell_quoted((suite() / "orbix-backup").string())));
    EXPECT_EQ(refused.status, 2) << setting << ": " << refused.text;
    EXPECT_NE(refused.text.find(setting.substr(0, setting.find('='))), std::string::npos) << refused.text;
  }
  // A data directory without data files gives no copy.
  fs::create_directories(work / "empty");
  CommandOutput empty = run(in(work, "ORBIX_BACKUP_DIR=" + shell_quoted(backups.string()) +
                                         " ORBIX_BACKUP_DATA=empty " + shell_quoted((suite() / "orbix-backup").string())));
  EXPECT_EQ(empty.status, 1) << empty.text;
  EXPECT_EQ(fs::canonical(latest), fs::canonical(backups / *copies.begin()));

  // With a standby, the backup directory is mirrored to it after the copy
  // (an rsync that writes down what it was asked).
  put(work / "fake/rsync", "#!/bin/sh\necho \"$@\" >" + shell_quoted((work / "rsync.txt").string()) + "\n");
  fs::permissions(work / "fake/rsync", fs::perms::owner_all);
  run("sleep 1");
  CommandOutput mirrored = run(in(work, "PATH=" + shell_quoted((work / "fake").string()) +
                                            ":/usr/bin:/bin ORBIX_STANDBY=standby:/var/backups/orbix " + backup));
  ASSERT_EQ(mirrored.status, 0) << mirrored.text;
  EXPECT_NE(read_file(work / "rsync.txt").find(backups.string() + "/ standby:/var/backups/orbix/"), std::string::npos)
      << read_file(work / "rsync.txt");
  EXPECT_NE(read_file(work / "rsync.txt").find("--exclude=*.part.partial"), std::string::npos)
      << read_file(work / "rsync.txt");
}

// Last in this file: it takes the installation away.
TEST_F(Install, TheUninstallRemovesEveryInstalledFileAndLeavesOthersAlone) {
  put(prefix() / "share/orbix/notes.txt", "the administrator's own\n");
  CommandOutput dry = run(shell_quoted((suite() / "orbix-uninstall").string()) + " --dry-run");
  ASSERT_EQ(dry.status, 0) << dry.text;
  EXPECT_TRUE(fs::exists(prefix() / "bin" / "orbix"));

  CommandOutput removed = run(shell_quoted((suite() / "orbix-uninstall").string()));
  ASSERT_EQ(removed.status, 0) << removed.text;
  std::set<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(prefix())) {
    if (!entry.is_directory()) left.insert(fs::relative(entry.path(), prefix()).string());
  }
  EXPECT_EQ(left, (std::set<std::string>{"bin/postrun", "share/orbix/notes.txt"}));
  EXPECT_FALSE(fs::exists(suite()));
  EXPECT_FALSE(fs::exists(prefix() / "share/orbix/systemd"));
}

}  // namespace
