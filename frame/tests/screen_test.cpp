// The frame's screen and keyboard routines on the script console: the
// program screen, the message lines, the key waits and line input.
#include "frame/screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testkit/support.h"

namespace orbix {
namespace {

namespace fs = std::filesystem;

// Runs the screen routines on a script console and checks three things: the cells and colours now
// on the screen, the key left in last_key, and the log of bells and waits.
class ScreenTest : public ::testing::Test {
 protected:
  // Normal, message, highlight and frame colours are four different pairs, so text drawn with the
  // wrong pair is noticed. The station suffix keeps its blank, which shows up in the title row.
  void SetUp() override {
    f_.ctx.normal_colors = {7, 1};
    f_.options.message_colors = {14, 4};
    f_.options.highlight_colors = {15, 3};
    f_.options.frame_colors = {11, 1};
    f_.options.station_suffix = "A1 ";
    f_.ctx.program_title = "Print Insertion Orders";
  }
  void TearDown() override {
    f_.console.reset();
  }

  // The log path is the same for every console, so tests that run several scripts remove the file
  // between them.
  void keys(const std::string& script) {
    f_.console = platform::make_script_console(script, (dir_ / "screens.log").string());
  }
  std::string row(int r) const {
    std::string s;
    for (int c = 1; c <= platform::screen_cols; ++c) s += static_cast<char>(f_.console->char_at(r, c));
    return s;
  }
  // Counts only lines that equal the header in full: "=== wait 2" does not match "=== wait 20".
  int count_in_log(const std::string& header) const {
    std::ifstream in(dir_ / "screens.log");
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line == header;
    return n;
  }
  std::pair<int, int> colors(int r, int c) const { return f_.console->colors_at(r, c); }

  ::orbix::testkit::TempDir dir_{"orbix_screen"};
  Frame f_;
};

// Text put on row 20 beforehand proves that the drawing clears the screen below the box. The box
// uses the double-line characters of code page 437.
TEST_F(ScreenTest, ProgramScreenShowsTitleAndStationInRowsOneToThreeOnly) {
  keys("");
  set_cursor(f_, 20, 1);
  put_text(f_, 20, 1, "old");
  draw_program_screen(f_);
  EXPECT_EQ(row(1), "\xC9" + std::string(78, '\xCD') + "\xBB");
  EXPECT_EQ(row(3), "\xC8" + std::string(78, '\xCD') + "\xBC");
  const std::string r2 = row(2);
  EXPECT_EQ(r2.substr(0, 7), "\xBA ORBIX");
  // The title has 22 characters, which leaves 58 of 80 columns, 29 on each side; it starts at
  // offset 29.
  EXPECT_EQ(r2.substr(29, 22), "Print Insertion Orders");  // centred: columns 30-51
  // "Station ", the three-character suffix, a blank and the border make 13 characters, which fill
  // columns 68 to 80.
  EXPECT_EQ(r2.substr(67, 13), "Station A1  \xBA");
  for (int r = 4; r <= 25; ++r) EXPECT_EQ(row(r), std::string(80, ' ')) << "row " << r;
  EXPECT_EQ(colors(2, 30), std::make_pair(11, 1));
  EXPECT_EQ(colors(10, 1), std::make_pair(7, 1));  // cleared in normal colours
  put_text(f_, 5, 1, "x");
  EXPECT_EQ(colors(5, 1), std::make_pair(7, 1));   // and normal colours current after
}

// Of 70 characters 57 are kept, in columns 10 to 66. Name and station must stand exactly where
// they do with a short title.
TEST_F(ScreenTest, LongTitleIsCutAndKeepsClearOfNameAndStation) {
  keys("");
  f_.ctx.program_title = std::string(70, 'T');
  draw_program_screen(f_);
  const std::string r2 = row(2);
  EXPECT_EQ(r2.substr(0, 9), "\xBA ORBIX  ");
  EXPECT_EQ(r2.substr(9, 57), std::string(57, 'T'));
  EXPECT_EQ(r2.substr(67, 13), "Station A1  \xBA");
}

// Both rows are filled to column 80 first, so the surviving X and Y show where the clearing stops.
TEST_F(ScreenTest, ClearMessageLinesWrites79BlanksAndLeavesColumn80) {
  keys("");
  put_text(f_, 24, 1, std::string(80, 'X'));
  put_text(f_, 25, 1, std::string(80, 'Y'));
  clear_message_lines(f_);
  EXPECT_EQ(row(24), std::string(79, ' ') + "X");
  EXPECT_EQ(row(25), std::string(79, ' ') + "Y");
  EXPECT_EQ(colors(24, 1), std::make_pair(7, 1));
  // The cursor is left at the start of row 25, and that is why the message shown next appears
  // there without a set_cursor.
  EXPECT_EQ(f_.console->cursor_row(), 25);
  EXPECT_EQ(f_.console->cursor_col(), 1);

  f_.message_text = "Printing.";
  show_message_line(f_);
  EXPECT_EQ(row(25).substr(0, 10), "Printing. ");
  EXPECT_EQ(colors(25, 1), std::make_pair(14, 4));  // in the message colours
}

// The row comes from the cursor and is not fixed at 25, so a caller has to place the cursor first.
TEST_F(ScreenTest, ShowMessageWritesOnTheCursorRow) {
  keys("");
  set_cursor(f_, 6, 1);
  f_.message_text = "*** PROCESSING STATUS ***";
  show_message_line(f_);
  EXPECT_EQ(row(6).substr(0, 25), "*** PROCESSING STATUS ***");
}

TEST_F(ScreenTest, WaitEnterOrEscRingsOnceForF1ThenTakesEnter) {
  keys("<F1><Enter>");
  wait_enter_or_esc(f_);
  EXPECT_EQ(f_.last_key, enter_key);
  EXPECT_EQ(count_in_log("=== bell"), 1);
  EXPECT_EQ(count_in_log("=== wait 2"), 1);  // the wait went on after the bell
}

// An empty poll is not a key: five of them pass before "a" is taken. Function keys are two
// characters, a zero and a code; 59 for F1 and 68 for F10 both fit 58 plus the key's number.
TEST_F(ScreenTest, WaitKeyWaitsPastIdlePolls) {
  keys("<idle*5>a");
  wait_key(f_);
  EXPECT_EQ(f_.last_key, "a");
  EXPECT_EQ(function_key(10), std::string({'\0', 68}));
  EXPECT_EQ(function_key(1), std::string({'\0', 59}));
}

// <wait> holds back the keys after it until the program really waits. The flush and the poll
// without waiting therefore stop before "d", and wait_key gets it.
TEST_F(ScreenTest, FlushKeyboardThrowsAwayOnlyKeysTypedAhead) {
  keys("abc<wait>d");
  flush_keyboard(f_);
  EXPECT_EQ(f_.console->read_key_nowait(), "");
  wait_key(f_);
  EXPECT_EQ(f_.last_key, "d");
}

// Keys ahead of <wait> were typed before the question and must neither answer it nor ring. In the
// second script Esc and x vanish silently, q rings once and Enter answers.
TEST_F(ScreenTest, MessageAndConfirmDiscardsKeysTypedBeforeTheQuestion) {
  struct Case {
    std::string script, last_key;
    int bells;
  };
  const Case cases[] = {
      {"<Enter><wait><Esc>", esc_key, 0},      // the Enter typed ahead does not answer
      {"<Esc>x<wait>q<Enter>", enter_key, 1},  // after the question: q rings, Enter answers
  };
  for (const Case& c : cases) {
    keys(c.script);
    f_.message_text = "Is the printer ready?";
    message_and_confirm(f_);
    EXPECT_EQ(f_.last_key, c.last_key) << c.script;
    EXPECT_EQ(row(25), std::string(80, ' ')) << c.script;  // cleared again after the answer
    // The console is let go before its log is read and removed, so that the bells of one case are
    // not counted in the next.
    f_.console.reset();
    EXPECT_EQ(count_in_log("=== bell"), c.bells) << c.script;
    std::ifstream in(dir_ / "screens.log");
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("=== wait 1\n"), std::string::npos);
    EXPECT_NE(log.str().find("\nIs the printer ready?"), std::string::npos);  // shown while waiting
    fs::remove(dir_ / "screens.log");
  }
}

// The field holds one character. In "12<Backspace><Backspace>3<Enter>" the 2 rings because the
// field is full, the first Backspace takes back the 1, the second rings on the empty field, and 3
// is returned after two bells.
TEST_F(ScreenTest, LineInputTakesOneCharacterWithBackspaceAndEnter) {
  struct Case {
    std::string script, text;
    int bells;
  };
  const Case cases[] = {
      {"<Enter>", "", 0},
      {"2<Enter>", "2", 0},
      {"12<Backspace><Backspace>3<Enter>", "3", 2},  // 2 is beyond the field; nothing to take back
      {"<Backspace><F1>y<Enter>", "y", 2},
  };
  for (const Case& c : cases) {
    keys(c.script);
    set_cursor(f_, 12, 30);
    show_text_cursor(f_);
    EXPECT_EQ(read_line_input(f_, 1), c.text) << c.script;
    hide_text_cursor(f_);
    // Checks the field at column 30 and the column after it: a refused or erased character must
    // leave nothing on the screen.
    EXPECT_EQ(row(12).substr(29, 2), (c.text + "  ").substr(0, 2)) << c.script;
    f_.console.reset();
    EXPECT_EQ(count_in_log("=== bell"), c.bells) << c.script;
    fs::remove(dir_ / "screens.log");
  }
  // Esc is a bell in the plain line input, and leaves the one that takes it.
  keys("<Esc>1<Enter>2<Esc>");
  set_cursor(f_, 12, 30);
  EXPECT_EQ(read_line_input(f_, 1), "1");
  // The 2 typed before Esc is discarded: the result is no value, which differs from the empty text
  // that Enter alone gives. This Esc does not ring, so the log holds one bell.
  EXPECT_EQ(read_line_input_or_esc(f_, 1), std::nullopt);
  f_.console.reset();
  EXPECT_EQ(count_in_log("=== bell"), 1);
  fs::remove(dir_ / "screens.log");
}

// Each call changes the colours for text put later; the H already on the screen keeps its own.
TEST_F(ScreenTest, HighlightAndNormalSetTheirColours) {
  keys("");
  set_highlight(f_);
  put_text(f_, 10, 1, "H");
  set_normal(f_);
  put_text(f_, 10, 2, "N");
  EXPECT_EQ(colors(10, 1), std::make_pair(15, 3));
  EXPECT_EQ(colors(10, 2), std::make_pair(7, 1));
}

}  // namespace
}  // namespace orbix
