// The terminal console on a real terminal: console_probe runs in a tmux pane
// of 80 x 25; keys sent as a terminal sends them must arrive as PC key
// texts, the screen must show code page 437 as UTF-8, a resize must be
// repainted, and the terminal must be handed back on exit and on SIGTERM.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/support.h"

namespace {

namespace fs = std::filesystem;

using orbix::testkit::command_output;

class TerminalConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    probe_ = fs::path(ORBIX_BIN_DIR) / "console_probe";
    ASSERT_TRUE(fs::exists(probe_)) << probe_ << " is not built";
    socket_ = "orbix-console-test-" + std::to_string(getpid());
  }
  void TearDown() override {
    if (started_) command_output(tmux("kill-server") + " 2>/dev/null");
  }

  std::string tmux(const std::string& args) const {
    return "LANG=C.UTF-8 LC_ALL=C.UTF-8 tmux -L " + socket_ + " -f /dev/null " + args;
  }
  // The probe runs under a shell that shows its exit status and keeps the
  // pane open, so that the screen after the probe can be seen.
  void start(const std::string& environment = "", const std::string& size = "-x 80 -y 25",
             const std::string& argument = "") {
    started_ = true;
    command_output(tmux("new-session -d -s probe " + size + " \"env ORBIX_CONSOLE=terminal LANG=C.UTF-8 LC_ALL=C.UTF-8 " +
                   environment + " sh -c '" + probe_.string() + argument + "; echo exit status \\$?; sleep 60'\""));
    ASSERT_TRUE(wait_for("probe ready")) << screen();
  }
  std::string screen() const { return command_output(tmux("capture-pane -p -t probe")); }
  bool wait_for(const std::string& text, bool present = true) const {
    for (int i = 0; i < 100; ++i) {
      if ((screen().find(text) != std::string::npos) == present) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void keys(const std::vector<std::string>& names) const {
    for (const std::string& k : names) {
      command_output(tmux("send-keys -t probe " + k));
      std::this_thread::sleep_for(std::chrono::milliseconds(60));  // Esc must not merge with the next key
    }
  }
  // Polls until the row shows the text: a repaint may be under way.
  bool wait_for_line(int row, const std::string& text) const {
    for (int i = 0; i < 100; ++i) {
      if (line(row) == text) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string line(int row) const {
    std::istringstream in(screen());
    std::string text;
    for (int r = 1; r <= row; ++r)
      if (!std::getline(in, text)) return "";
    return text;
  }

  fs::path probe_;
  std::string socket_;
  bool started_ = false;
};

TEST_F(TerminalConsoleTest, KeysArriveAsPcKeyTextsAndCp437ShowsAsUtf8) {
  start();
  EXPECT_EQ(line(2), "╔═╗ ☺ é ░ ■ ß £");
  EXPECT_EQ(line(25), std::string(74, ' ') + "end.");
  keys({"F1", "F10", "Escape", "a", "Up", "Home", "PageDown", "DC", "BSpace", "Enter", "'<'"});
  const std::string expected = "<F1> <F10> <Esc> a <Up> <Home> <PgDn> <Del> <Backspace> <Enter> <lt>";
  EXPECT_TRUE(wait_for("count 11")) << screen();
  EXPECT_EQ(line(4).substr(0, expected.size()), expected) << screen();

  keys({"q"});
  EXPECT_TRUE(wait_for("exit status 0")) << screen();
  EXPECT_EQ(screen().find("probe ready"), std::string::npos) << "the terminal was not handed back:\n" << screen();
}

TEST_F(TerminalConsoleTest, RawFunctionKeySequencesOfOtherTerminalsAreKnown) {
  start();
  // PuTTY's ESC[11~, the Linux console's ESC[[A, VT100's ESC O P.
  keys({"-H 1b 5b 31 31 7e", "-H 1b 5b 5b 42", "-H 1b 4f 52", "-H 1b 5b 32 31 7e"});
  EXPECT_TRUE(wait_for("count 4")) << screen();
  EXPECT_EQ(line(4).substr(0, 19), "<F1> <F2> <F3> <F10") << screen();
}

TEST_F(TerminalConsoleTest, ASmallTerminalSaysWhatItNeedsTakesNoKeysAndIsRepaintedWhenLarger) {
  start();
  command_output(tmux("resize-window -t probe -x 50 -y 12"));
  EXPECT_TRUE(wait_for("needs 80 x 25, now 50 x 12")) << screen();
  EXPECT_EQ(screen().find("probe ready"), std::string::npos) << screen();
  keys({"a"});  // nobody can see what it would do: dropped
  command_output(tmux("resize-window -t probe -x 100 -y 30"));
  EXPECT_TRUE(wait_for_line(25, std::string(74, ' ') + "end.")) << "not repainted:\n" << screen();
  EXPECT_EQ(line(1), "probe ready");
  keys({"b"});
  EXPECT_TRUE(wait_for("count 1")) << screen();
  EXPECT_EQ(line(4), "b") << screen();
}

// Esc or q at the size message ends the program, with the terminal handed
// back and the reason said; another key is still dropped.
TEST_F(TerminalConsoleTest, EscOrQAtTheSizeMessageEndsTheProgram) {
  const std::string first_socket = socket_;
  for (const char* key : {"Escape", "q"}) {
    // A server of its own for each key: a new one on the socket of one just
    // killed may find it still going away.
    socket_ = first_socket + "-" + key;
    start();
    command_output(tmux("resize-window -t probe -x 50 -y 12"));
    EXPECT_TRUE(wait_for("Esc or q ends the program.")) << screen();
    keys({"a", key});
    EXPECT_TRUE(wait_for("exit status 1")) << key << "\n" << screen();
    std::string shown;  // the pane of 50 columns wraps the reason
    for (char c : screen())
      if (c != '\n') shown += c;
    EXPECT_NE(shown.find("ended at the size message: the terminal is 50 x 12, the screens need 80 x 25"),
              std::string::npos)
        << screen();
    EXPECT_EQ(screen().find("count"), std::string::npos) << "a key went through:\n" << screen();
    command_output(tmux("kill-server") + " 2>/dev/null");
    started_ = false;
  }
}

// A row left to the console after every record (Console::defer) is painted
// by the keyboard polls alone: the terminal shows its last count although
// nothing waits for a key or draws anything more.
TEST_F(TerminalConsoleTest, ARowLeftToTheConsoleIsPaintedByThePollsWithItsLastCount) {
  start("", "-x 80 -y 25", " defer");
  EXPECT_TRUE(wait_for_line(21, "count 2000000")) << screen();
  keys({"q"});
  EXPECT_TRUE(wait_for("exit status 0")) << screen();
}

// Where the operator types: the terminal's cursor stands on the console's
// cursor cell, shown or hidden as the program says (also when it moves while
// hidden, and on the last column after a write up to it). Interrupt keys
// leave output that is on its way alone (the tty's noflsh).
TEST_F(TerminalConsoleTest, TheTerminalCursorIsWhereAndAsTheProgramPutsIt) {
  start("", "-x 80 -y 25", " cursor");
  // x y shown, counted from 0
  auto cursor = [&](const std::string& want) {
    std::string got;
    for (int i = 0; i < 100; ++i) {
      got = command_output(tmux("display -p -t probe '#{cursor_x} #{cursor_y} #{cursor_flag}'"));
      while (!got.empty() && got.back() == '\n') got.pop_back();
      if (got == want) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return got;
  };
  EXPECT_EQ(cursor("19 9 1"), "19 9 1");
  const std::string tty = command_output(tmux("display -p -t probe '#{pane_tty}'"));
  const std::string modes = command_output("stty -a -F " + tty.substr(0, tty.find('\n')) + " 2>&1");
  EXPECT_NE(modes.find(" noflsh"), std::string::npos) << modes;
  keys({"h"});
  EXPECT_EQ(cursor("19 9 0"), "19 9 0");
  keys({"m", "s"});
  EXPECT_EQ(cursor("29 11 1"), "29 11 1");
  keys({"e"});
  EXPECT_EQ(cursor("79 12 1"), "79 12 1");
  keys({"h"});
  EXPECT_EQ(cursor("79 12 0"), "79 12 0");
  keys({"b"});
  EXPECT_EQ(cursor("79 12 1"), "79 12 1") << "the block cursor stays hidden";
  keys({"q"});
  EXPECT_TRUE(wait_for("exit status 0")) << screen();
}

// The report viewer's screen: the whole of a larger terminal, drawn anew at
// its new size when the terminal is resized.
TEST_F(TerminalConsoleTest, TheWholeTerminalFollowsItsSize) {
  start("", "-x 120 -y 40", " whole");
  EXPECT_TRUE(wait_for("probe ready 120 x 40")) << screen();
  EXPECT_TRUE(wait_for_line(40, std::string(114, ' ') + "bottom")) << screen();
  command_output(tmux("resize-window -t probe -x 90 -y 26"));
  EXPECT_TRUE(wait_for("probe ready 90 x 26")) << screen();
  EXPECT_TRUE(wait_for_line(26, std::string(84, ' ') + "bottom")) << screen();
  keys({"q"});
  EXPECT_TRUE(wait_for("exit status 0")) << screen();
}

// Terminals of 8 colours and 64 colour pairs show the PC colours too: the
// probe's first line is bright white on blue (bold white), the keys line
// black on light grey.
TEST_F(TerminalConsoleTest, EightColourTerminalsShowThePcColours) {
  const std::string base = socket_;
  for (const std::string term : {"xterm", "linux", "screen"}) {
    socket_ = base + "-" + term;  // a server of its own: the last one may still be ending
    start("TERM=" + term);
    const std::string coloured = command_output(tmux("capture-pane -e -p -t probe"));
    EXPECT_NE(coloured.find("\033[44mprobe ready"), std::string::npos) << term << ":\n" << coloured;
    EXPECT_NE(coloured.find("\033[47mkeys:"), std::string::npos) << term << ":\n" << coloured;
    command_output(tmux("kill-server") + " 2>/dev/null");
  }
}

// Without colours (NO_COLOR, a terminal of none) text on a coloured
// background is shown in reverse video, bright text bold: the probe's first
// line is bright white on blue.
TEST_F(TerminalConsoleTest, WithoutColoursTextOnAColouredBackgroundIsReverse) {
  const std::string base = socket_;
  for (const std::string environment : {"NO_COLOR=1", "TERM=vt100"}) {
    socket_ = base + "-" + environment.substr(0, environment.find('='));
    start(environment);
    const std::string shown = command_output(tmux("capture-pane -e -p -t probe"));
    EXPECT_NE(shown.find("\033[1;7mprobe ready"), std::string::npos) << environment << ":\n" << shown;
    command_output(tmux("kill-server") + " 2>/dev/null");
  }
}

// A terminal that cannot move the cursor is refused with its name, before
// anything is drawn.
TEST_F(TerminalConsoleTest, ATerminalWithoutCursorAddressingIsRefused) {
  started_ = true;
  command_output(tmux("new-session -d -s probe -x 80 -y 25 \"env ORBIX_CONSOLE=terminal TERM=dumb sh -c '" +
                      probe_.string() + "; echo exit status \\$?; sleep 60'\""));
  EXPECT_TRUE(wait_for("exit status 1")) << screen();
  EXPECT_NE(screen().find("(TERM=dumb) cannot be used: it cannot move the"), std::string::npos) << screen();
}

TEST_F(TerminalConsoleTest, NoColorStillWorksAndTermSignalHandsTheTerminalBack) {
  start("NO_COLOR=1");
  keys({"F5"});
  EXPECT_TRUE(wait_for("<F5>")) << screen();
  const std::string pid = line(6).substr(4);
  ASSERT_FALSE(pid.empty()) << screen();
  // Only the probe is sent the signal, never a number misread off the
  // screen (-1 or another process).
  ASSERT_EQ(pid.find_first_not_of("0123456789"), std::string::npos) << "not a process number: " << pid;
  ASSERT_NE(orbix::testkit::read_file("/proc/" + pid + "/cmdline").find("console_probe"), std::string::npos)
      << "process " << pid << " is not the probe";
  command_output("kill -TERM " + pid);
  EXPECT_TRUE(wait_for("exit status 143")) << screen();
  EXPECT_EQ(screen().find("probe ready"), std::string::npos) << "the terminal was not handed back:\n" << screen();
}

}  // namespace
