// The whole road on a real terminal, the way an operator walks it: `orbix
// demo` in a tmux pane of 80 x 25 makes the demo data set and opens the menu;
// the keys go in as a terminal sends them and the screen is read back.
//
//   posting road:    menu -> 8 posting run (prints, saves MOPST001.DAT) ->
//                    POSTCOPY "printed?" N, "reprint?" Y (reprints the saved
//                    copy) -> "printed?" Y -> menu (saved copy gone) -> Esc
//   code lists road: menu -> 6 KELROPTS form, lists chosen, output S ->
//                    CODEBOOK -> KELDISPL shows the lists -> Esc KELROPTS
//                    (the form as it was) -> Esc menu -> Esc
//
// Both end with the pane's command ending with status 0. Every step waits
// for the screen it expects (bounded, generous for a loaded machine), never
// for a fixed time. The printer is a file in the test's own directory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long one step may take before the test gives up on it: a program start
// plus a record file open, on a busy two-core machine, with room to spare.
constexpr auto step_limit = std::chrono::seconds(20);

using orbix::testkit::command_output;
using orbix::testkit::read_file;
using orbix::testkit::shell_quoted;

// The saved posting report as the printer gets it: every line ended by CR LF.
std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class TerminalRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    bin_ = ORBIX_BIN_DIR;
    for (const char* program : {"orbix", "orbmenu", "kelropts", "keldispl", "postrun", "postcopy"})
      ASSERT_TRUE(fs::exists(bin_ / program)) << bin_ / program << " is not built";
    std::string pattern = (fs::temp_directory_path() / "orbix-road-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    data_ = dir_ / "demo";
    printer_ = dir_ / "lpt1";
    chain_log_ = dir_ / "chain.log";
    // The server's socket in the test's directory, so that it goes with it
    // (tmux leaves its socket behind); a name in tmux's own directory when
    // that path would be too long for a socket.
    const std::string socket_path = (dir_ / "tmux").string();
    socket_ = socket_path.size() < 100 ? "-S " + shell_quoted(socket_path)
                                       : "-L orbix-road-" + std::to_string(getpid());
  }

  void TearDown() override {
    if (started_) command_output(tmux("kill-server") + " 2>/dev/null");
    if (dir_.empty()) return;
    if (HasFailure() || std::getenv("ORBIX_KEEP_TEST_DIRS")) {
      std::printf("the road's files are kept in %s\n", dir_.c_str());
    } else {
      std::error_code ec;
      fs::remove_all(dir_, ec);
    }
  }

  std::string tmux(const std::string& args) const {
    return "env -u TMUX LANG=C.UTF-8 LC_ALL=C.UTF-8 tmux " + socket_ + " -f " +
           shell_quoted((dir_ / "tmux.conf").string()) + " " + args;
  }

  // `orbix demo` in a pane of its own, with nothing of this process's
  // environment but the path: the terminal console, UTF-8, a fixed today,
  // the printer and the context file in the test's directory.
  void start() {
    std::ofstream(dir_ / "tmux.conf") << "set -g status off\n";
    const char* path = std::getenv("PATH");
    std::ofstream(dir_ / "road.sh")
        << "env -i PATH=" << shell_quoted(path ? path : "/usr/bin:/bin")
        << " HOME=" << shell_quoted(dir_.string()) << " TMPDIR=" << shell_quoted(dir_.string())
        << " TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8"
        << " ORBIX_CONSOLE=terminal ORBIX_TODAY='2026-03-16 09:30'"
        << " ORBIX_LPT1=" << shell_quoted(printer_.string())
        << " ORBIX_CHAIN_LOG=" << shell_quoted(chain_log_.string()) << " "
        << shell_quoted((bin_ / "orbix").string()) << " demo " << shell_quoted(data_.string())
        << "\n"
        << "echo $? >" << shell_quoted((dir_ / "status.new").string()) << " && mv "
        << shell_quoted((dir_ / "status.new").string()) << " "
        << shell_quoted((dir_ / "exit-status").string()) << "\n";
    started_ = true;
    command_output(tmux("new-session -d -s road -x 80 -y 25 " +
                        shell_quoted("sh " + shell_quoted((dir_ / "road.sh").string()))));
  }

  std::string screen() const { return command_output(tmux("capture-pane -p -t road 2>&1")); }

  // Row `row` (1-25) of the screen, trailing blanks removed.
  static std::string row_of(const std::string& shown, int row) {
    std::istringstream in(shown);
    std::string text;
    for (int r = 1; r <= row; ++r)
      if (!std::getline(in, text)) return "";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  // Waits until every text is on the screen; the screen seen last is kept
  // for the failure message.
  bool wait_for(const std::vector<std::string>& texts) {
    const auto deadline = Clock::now() + step_limit;
    for (;;) {
      last_ = screen();
      bool all = true;
      for (const std::string& t : texts) all = all && last_.find(t) != std::string::npos;
      if (all) return true;
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  bool wait_for_text(const std::string& text) { return wait_for(std::vector<std::string>{text}); }

  bool wait_for_file_size(const fs::path& path, uintmax_t size) const {
    const auto deadline = Clock::now() + step_limit;
    std::error_code ec;
    while (fs::file_size(path, ec) != size || ec) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }

  // The exit status of `orbix demo` once it has ended, or -1 when it did not
  // end in time. The pane's shell writes it down: the tmux server may reap
  // its pane's process late (a SIGCHLD it misses), so #{pane_dead_status}
  // cannot be waited for.
  int wait_for_end() {
    const auto deadline = Clock::now() + step_limit;
    for (;;) {
      std::istringstream in(read_file(dir_ / "exit-status"));
      int status = -1;
      if (in >> status) return status;
      if (Clock::now() > deadline) {
        last_ = screen();
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  void keys(const std::vector<std::string>& names) const {
    for (const std::string& k : names) command_output(tmux("send-keys -t road " + k));
  }

  // The menu as it opens: every job, the printer file, the help line (or
  // what the job that came back did, until the first key).
  void expect_menu(const std::string& message = "<Esc> leaves.") {
    ASSERT_TRUE(wait_for({"ORBIX Media Ordering", "9  Show the Printer Output", message}))
        << last_;
    EXPECT_EQ(row_of(last_, 5), "                        1  Print Insertion Orders") << last_;
    EXPECT_EQ(row_of(last_, 19), "                        8  Posting Run") << last_;
  }

  // Nothing on the screen that the terminal could not show.
  void expect_clean_screen() const {
    EXPECT_EQ(last_.find("\xEF\xBF\xBD"), std::string::npos)
        << "a character the terminal could not show:\n"
        << last_;
  }

  std::vector<std::string> chain() const {
    std::vector<std::string> hops;
    std::istringstream in(read_file(chain_log_));
    for (std::string line; std::getline(in, line);)
      hops.push_back(line.substr(0, line.find(" entry_code")));
    return hops;
  }

  fs::path bin_, dir_, data_, printer_, chain_log_;
  std::string socket_;  // the tmux option naming the server
  std::string last_;    // the screen seen last
  bool started_ = false;
};

TEST_F(TerminalRoad, PostingRunIntoPostcopyReprintsUntilConfirmedAndReturnsToTheMenu) {
  start();
  ASSERT_NO_FATAL_FAILURE(expect_menu());
  // The demo printer is the test's file, so nothing prints for real.
  // The note and the path share row 23 when they fit; otherwise the note
  // stands on row 22 and the whole path on row 23.
  EXPECT_NE((row_of(last_, 22) + row_of(last_, 23)).find("Printer output goes to the file"),
            std::string::npos)
      << last_;
  EXPECT_NE(row_of(last_, 23).find(printer_.string()), std::string::npos) << last_;
  expect_clean_screen();

  keys({"8"});
  ASSERT_TRUE(wait_for(
      {"Posting Report Reprint", "Has the Posting Report printed successfully?", "( Y/N ) N"}))
      << last_;
  expect_clean_screen();
  const fs::path saved = data_ / "MOPST001.DAT";
  ASSERT_TRUE(fs::exists(saved)) << "the posting run kept no copy for POSTCOPY";
  const std::string report = read_file(saved);
  ASSERT_NE(report.find("*** END OF POSTING REPORT ***"), std::string::npos) << report;
  // The posting run printed the report: its lines, then the page eject.
  const std::string first_print = read_file(printer_);
  EXPECT_NE(first_print.find(with_crlf(report)), std::string::npos) << first_print;
  EXPECT_EQ(first_print.back(), '\x0C');

  keys({"N", "Enter"});
  ASSERT_TRUE(wait_for({"Do you want to REPRINT the Posting Report?", "( Y/N ) N"})) << last_;
  keys({"Y"});
  ASSERT_TRUE(wait_for_text("( Y/N ) Y")) << last_;
  keys({"Enter"});
  // The reprint adds the saved copy to the printer, and the next pass asks again.
  ASSERT_TRUE(wait_for_file_size(printer_, first_print.size() + with_crlf(report).size()))
      << "printer file " << fs::file_size(printer_) << " bytes, expected " << first_print.size()
      << " + " << with_crlf(report).size();
  ASSERT_TRUE(wait_for({"Has the Posting Report printed successfully?", "( Y/N ) N"})) << last_;
  EXPECT_EQ(read_file(printer_).substr(first_print.size()), with_crlf(report));
  EXPECT_TRUE(fs::exists(saved)) << "the saved copy went before the operator was done";

  keys({"Y"});
  ASSERT_TRUE(wait_for_text("( Y/N ) Y")) << last_;
  keys({"Enter"});
  // The menu says where the reprint went.
  ASSERT_NO_FATAL_FAILURE(expect_menu("1 page to " + printer_.string() + "."));
  // The note under the jobs now offers the printer file.
  const std::string note = row_of(last_, 22) + row_of(last_, 23);
  EXPECT_EQ(note.find("(nothing printed"), std::string::npos) << last_;
  EXPECT_NE(note.find("(9 shows it, E empties it)"), std::string::npos) << last_;
  EXPECT_FALSE(fs::exists(saved))
      << "the saved posting report is still there after the operator confirmed";

  keys({"Escape"});
  EXPECT_EQ(wait_for_end(), 0) << last_;
  EXPECT_EQ(chain(), (std::vector<std::string>{"ORBMENU -> POSTRUN", "POSTRUN -> POSTCOPY",
                                               "POSTCOPY -> POSTCOPY", "POSTCOPY -> ORBMENU"}));
}

TEST_F(TerminalRoad, CodeListsOnTheScreenInKeldisplAndBackThroughTheForm) {
  if (!fs::exists(bin_ / "codebook")) GTEST_SKIP() << "CODEBOOK is not built";
  start();
  ASSERT_NO_FATAL_FAILURE(expect_menu());

  keys({"6"});
  ASSERT_TRUE(wait_for({"Print Lists", "Colour code list", "F10: done"})) << last_;
  expect_clean_screen();
  // The colour, space and daypart lists, to the screen.
  keys({"Y", "Tab", "Y", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Y", "Tab", "S"});
  const std::vector<std::string> filled = {
      "Colour code list................ Y", "Space code list................. Y",
      "Publication list................ N", "Daypart list.................... Y",
      "Output to screen or printer..... S"};
  ASSERT_TRUE(wait_for(filled)) << last_;
  keys({"Enter"});

  ASSERT_TRUE(wait_for({"REPORT.001  line 1 of", "COLOR CODE LIST", "SPACE CODE LIST", "(q: back, /: search, p: print)"}))
      << last_;
  expect_clean_screen();
  EXPECT_EQ(row_of(last_, 1).substr(0, 14), "16MAR26  09:30") << "the heading is not dated today:\n"
                                                              << last_;
  EXPECT_NE(last_.find("BW     Black and white"), std::string::npos) << last_;
  EXPECT_NE(last_.find("── page break ──"), std::string::npos) << last_;
  const std::string report = read_file(data_ / "REPORT.001");
  for (const char* list : {"PUBLICATION", "CAMPAIGN", "PRODUCT"})
    EXPECT_EQ(report.find(list), std::string::npos) << list << " was not chosen:\n" << report;
  keys({"NPage"});
  ASSERT_TRUE(wait_for({"DAYPART CODE LIST", "MORN  Morning drive"})) << last_;

  // Back to the form, which keeps what was chosen; then the menu.
  keys({"Escape"});
  ASSERT_TRUE(wait_for(filled)) << last_;
  keys({"Escape"});
  ASSERT_NO_FATAL_FAILURE(expect_menu());
  keys({"Escape"});
  EXPECT_EQ(wait_for_end(), 0) << last_;
  EXPECT_EQ(chain(), (std::vector<std::string>{"ORBMENU -> KELROPTS", "KELROPTS -> CODEBOOK",
                                               "CODEBOOK -> KELDISPL", "KELDISPL -> KELROPTS",
                                               "KELROPTS -> ORBMENU"}));
}

}  // namespace
