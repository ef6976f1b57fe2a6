// The menu's e-mail job and the `orbix` it finds: beside the programs, else
// on PATH; what that says shown on the screen, long lines broken at a
// blank, the latest lines kept when there are more than the screen holds,
// and whether every order went said on the message line.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/tests/host_station.h"
#include "testkit/golden.h"

namespace orbix::host {
namespace {

using test::Station;
namespace fs = std::filesystem;

class MenuSend : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin_);
    fs::create_directories(path_dir_);
    s_.context.order_outbox = s_.data_path + "outbox";
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
  }
  void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }
  // A stand-in `orbix` at `where`: notes its arguments, says `words`, ends
  // with `status`.
  void put_orbix(const std::string& words, int status, const std::string& where = "") {
    const std::string path = where.empty() ? path_dir_ + "/orbix" : where;
    fs::create_directories(fs::path(path).parent_path());
    test::write_file(path, "#!/bin/sh\necho \"$@\" > " + s_.root + "/args\nprintf '" + words + "'\nexit " +
                               std::to_string(status) + "\n");
    fs::permissions(path, fs::perms::owner_all);
  }
  // The menu, its program directory without `orbix`, PATH searched first
  // in a directory that is not there.
  test::Run run(const std::string& keys) {
    ::setenv("PATH", ("/nonexistent/orbix-dir:" + path_dir_ + ":/usr/bin:/bin").c_str(), 1);
    test::Run r = s_.run("orbmenu", keys, "*", {{"ORBIX_BIN", bin_}});
    ::setenv("PATH", saved_path_.c_str(), 1);
    return r;
  }
  // The screen shown while the menu waited for the key after the job.
  std::vector<std::string> result_screen(const test::Run& r) {
    const auto shots = testkit::snapshots(r.screens);
    for (const auto& shot : shots) {
      if (shot.lines[24].find("Press any key to continue") != std::string::npos) return shot.lines;
    }
    return {};
  }

  Station s_;
  const std::string bin_ = s_.root + "/prefix/libexec/orbix";
  std::string saved_path_;
  const std::string path_dir_ = s_.root + "/path";
};

TEST_F(MenuSend, RunsTheOrbixOnPathAndShowsWhatItSaid) {
  put_orbix("sent     1  to ads@herald.example\\n\\tdone\\n", 0);
  const auto r = run("0<wait><Enter><Esc>");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  std::string data = s_.data_path;
  data.pop_back();
  EXPECT_EQ(test::read_file(s_.root + "/args"), "send --data " + data + "\n");
  const auto screen = result_screen(r);
  ASSERT_FALSE(screen.empty()) << r.screens;
  EXPECT_EQ(screen[4].substr(0, 36), " sent     1  to ads@herald.example  ");
  EXPECT_EQ(screen[5].substr(0, 8), "  done  ") << "a tab is shown as a blank";
  EXPECT_NE(screen[24].find("Every order waiting was sent."), std::string::npos);
}

TEST_F(MenuSend, ALongLineBreaksAtABlankAndOnlyTheLatestLinesAreKept) {
  std::string words;
  for (int n = 1; n <= 20; ++n) words += "line " + std::to_string(n) + "\\n";
  const std::string long_line = std::string(70, 'a') + " " + std::string(20, 'b') + " end";
  // A line whose only blank comes early is cut at the edge instead.
  words += long_line + "\\n" + std::string(90, 'c') + "\\n" + "early " + std::string(80, 'e') + "\\n";
  put_orbix(words, 1);
  const auto r = run("0<wait><Enter><Esc>");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto screen = result_screen(r);
  ASSERT_FALSE(screen.empty()) << r.screens;
  // 26 lines in all: the last 18 on rows 5 to 22.
  EXPECT_EQ(screen[4].substr(0, 10), " line 9   ");
  EXPECT_EQ(screen[15].substr(0, 10), " line 20  ");
  EXPECT_EQ(screen[16], " " + std::string(70, 'a') + std::string(9, ' '));
  EXPECT_EQ(screen[17].substr(0, 31), "     " + std::string(20, 'b') + " end  ");
  EXPECT_EQ(screen[18], " " + std::string(78, 'c') + " ");
  EXPECT_EQ(screen[19].substr(0, 20), "     " + std::string(12, 'c') + "   ");
  EXPECT_EQ(screen[20], " early " + std::string(72, 'e') + " ");
  EXPECT_EQ(screen[21].substr(0, 16), "     " + std::string(8, 'e') + "   ");
  EXPECT_NE(screen[24].find("Not every order was sent (see above)."), std::string::npos) << screen[24];
}

TEST_F(MenuSend, WithoutAnOrbixCommandTheJobIsShownNotInstalledAndRefused) {
  const auto r = run("0<wait><Esc>");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.screens.find(" 0  Send orders by e-mail            (not installed)"), std::string::npos) << r.screens;
  EXPECT_NE(r.screens.find("The orbix command is not installed: orders cannot be sent from here."), std::string::npos)
      << r.screens;
}

// An installation: `orbix` in bin/ beside libexec/orbix/, before PATH.
TEST_F(MenuSend, TheInstalledOrbixBesideTheProgramsComesFirst) {
  put_orbix("from the installation\\n", 0, s_.root + "/prefix/bin/orbix");
  put_orbix("from PATH\\n", 0);
  const auto r = run("0<wait><Enter><Esc>");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto screen = result_screen(r);
  ASSERT_FALSE(screen.empty()) << r.screens;
  EXPECT_EQ(screen[4].substr(0, 24), " from the installation  ");
}

}  // namespace
}  // namespace orbix::host
