// The menu on a real terminal (tmux): the chosen job, and only its title,
// stands in the message colours, and moving on gives the job before its
// normal colours back; the posting run's warning stands in the highlight.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "testkit/support.h"

namespace orbix::host {
namespace {

namespace fs = std::filesystem;
using testkit::command_output;
using testkit::shell_quoted;

// SetUp only prepares a demo data directory, a tmux configuration, a start script and a socket
// choice. Each test calls start() itself, so it can still change orbix.json first. From then on
// keys go in through send-keys, and row_once_it_holds() reads the screen back.
class MenuColours : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    const std::string bin = ORBIX_BIN_DIR;
    // The command's own output is thrown away, so the exit status from echo is all that is left to
    // compare.
    ASSERT_EQ(command_output(bin + "/orbix data demo --scale 5 --data " + shell_quoted((dir_ / "data").string()) +
                             " >/dev/null 2>&1; echo $?"),
              "0\n");
    // The status line would take one of the 25 rows the menu is given.
    std::ofstream(dir_ / "tmux.conf") << "set -g status off\n";
    const char* path = std::getenv("PATH");
    // With env -i the menu gets only the variables listed here, so ORBIX_ settings or a TERM from
    // the tester's shell cannot change its colours or its printer.
    std::ofstream(dir_ / "menu.sh") << "env -i PATH=" << shell_quoted(path ? path : "/usr/bin:/bin")
                                    << " HOME=" << shell_quoted(dir_.string()) << " TMPDIR=" << shell_quoted(dir_.string())
                                    << " TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 ORBIX_CONSOLE=terminal"
                                    << " ORBIX_LPT1=" << shell_quoted((dir_ / "lpt1").string()) << " "
                                    << shell_quoted(bin + "/orbix") << " menu --data "
                                    << shell_quoted((dir_ / "data").string()) << "\n";
    const std::string socket_path = (dir_ / "tmux").string();
    // A Unix socket path has room for only about a hundred bytes. Under a longer temporary
    // directory a short name is used, with the process id keeping parallel runs apart.
    socket_ = socket_path.size() < 100 ? "-S " + shell_quoted(socket_path) : "-L orbix-colours-" + std::to_string(getpid());
  }
  void start() {
    // Set before tmux runs, so TearDown also kills a server whose start went wrong halfway.
    started_ = true;
    command_output(tmux("new-session -d -s menu -x 80 -y 25 " + shell_quoted("sh " + shell_quoted((dir_ / "menu.sh").string()))));
  }
  void TearDown() override {
    if (started_) command_output(tmux("kill-server") + " 2>/dev/null");
  }
  std::string tmux(const std::string& args) const {
    return "env -u TMUX LANG=C.UTF-8 LC_ALL=C.UTF-8 tmux " + socket_ + " -f " + shell_quoted((dir_ / "tmux.conf").string()) +
           " " + args;
  }
  // Row `row` (1-25) with its colour sequences, once it holds `text` (or
  // as it last was).
  std::string row_once_it_holds(int row, const std::string& text) {
    std::string line;
    // 100 tries with 50 ms between them give the menu at least 5 seconds. After that the last row
    // read is returned, and the caller's check fails with it in the message.
    for (int i = 0; i < 100; ++i) {
      std::istringstream shown(command_output(tmux("capture-pane -p -e -t menu 2>&1")));
      for (int r = 1; r <= row; ++r) std::getline(shown, line);
      if (line.find(text) != std::string::npos) return line;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return line;
  }
  static int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  testkit::TempDir dir_{"orbix-menu-colours"};
  std::string socket_;
  bool started_ = false;
};

TEST_F(MenuColours, OnlyTheChosenJobsTitleStandsOut) {
  start();
  const std::string message_colours = "\x1B[93m\x1B[41m";  // the default message colours: yellow on red
  const std::string first = row_once_it_holds(5, message_colours + " 1  Print Insertion Orders");
  EXPECT_EQ(count(first, message_colours), 1) << first;
  // The colours must change back right after the title's padding, not at the end of the row.
  EXPECT_NE(first.find(message_colours + " 1  Print Insertion Orders          \x1B[37m\x1B[40m"), std::string::npos)
      << first;

  command_output(tmux("send-keys -t menu Down"));
  // Jobs stand two rows apart: job 1 on row 5, job 2 on row 7. Waiting for row 7 first means Down
  // has been handled before row 5 is read again.
  const std::string second = row_once_it_holds(7, message_colours + " 2  Print Space Reservation Orders");
  EXPECT_EQ(count(second, message_colours), 1) << second;
  const std::string back = row_once_it_holds(5, " 1  Print Insertion Orders");
  EXPECT_EQ(count(back, "\x1B[41m"), 0) << back;
  command_output(tmux("send-keys -t menu Escape"));
}

// The posting run's warning of a reprint on the local printer stands out
// in the highlight colours.
TEST_F(MenuColours, ThePostingRunsWarningStandsOut) {
  // A network queue without a posting printer digit is what makes the posting run stop and warn.
  std::ofstream(dir_ / "data" / "orbix.json") << R"({"data_directory": ".", "network_mode": 1,
                                                     "network_print_command": "lp -d orbix{printer}"})";
  start();
  // Waits until the menu is drawn before the 8 is sent.
  row_once_it_holds(5, "Print Insertion Orders");
  command_output(tmux("send-keys -t menu 8"));
  const std::string warning = row_once_it_holds(9, "No network printer is set for the posting run");
  const std::string highlight = "\x1B[96m";  // the default highlight colour: bright cyan
  EXPECT_NE(warning.find(highlight + "No network printer is set for the posting run"), std::string::npos) << warning;
  command_output(tmux("send-keys -t menu Escape"));
}

}  // namespace
}  // namespace orbix::host
