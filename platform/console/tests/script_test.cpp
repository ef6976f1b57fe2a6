// The script console: key script notation, how reads with and without
// waiting consume it, exhaustion, snapshots; code page 437 conversion; the
// choice of backend.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "platform/console/console.h"
#include "platform/console/internal/console_cells.h"
#include "platform/console/internal/console_keys.h"
#include "platform/console/internal/console_script.h"
#include "testkit/support.h"

namespace orbix::platform {
namespace {

namespace fs = std::filesystem;
using Kind = KeyStep::Kind;

KeyStep key(std::string text) { return {Kind::key, std::move(text), 1}; }
KeyStep idle(long n) { return {Kind::idle, "", n}; }
const KeyStep wait_step{Kind::wait, "", 1};

TEST(KeyScriptNotation, ParsesEveryKindOfStep) {
  struct Case {
    std::string script;
    std::deque<KeyStep> steps;
  };
  const std::string f1{'\0', 59}, f10{'\0', 68};
  const Case cases[] = {
      {"", {}},
      {"ab 1", {key("a"), key("b"), key(" "), key("1")}},
      {"<Enter><Esc><Backspace><Tab>", {key("\r"), key("\x1b"), key("\b"), key("\t")}},
      {"<F1><f10><ENTER>", {key(f1), key(f10), key("\r")}},
      {"<lt>>", {key("<"), key(">")}},
      {"<x00><xff><x41>", {key(std::string(1, '\0')), key("\xff"), key("A")}},
      {"<Up><Down><Left><Right>", {key({'\0', 72}), key({'\0', 80}), key({'\0', 75}), key({'\0', 77})}},
      {"<Home><End><PgUp><PgDn><Ins><Del>",
       {key({'\0', 71}), key({'\0', 79}), key({'\0', 73}), key({'\0', 81}), key({'\0', 82}), key({'\0', 83})}},
      {"<idle><idle*3><idle*0>", {idle(1), idle(3), idle(0)}},
      {"x<wait><Enter>", {key("x"), wait_step, key("\r")}},
      {"a\nb\r\n", {key("a"), key("b")}},  // line ends only lay the script out
      {"é£", {key("\x82"), key("\x9c")}},  // UTF-8 taken as code page 437
  };
  for (const Case& c : cases) EXPECT_EQ(parse_key_script(c.script), c.steps) << c.script;
}

TEST(KeyScriptNotation, RejectsBadScriptsNamingTheFault) {
  struct Case {
    std::string script;
    std::string message_part;
  };
  const Case cases[] = {
      {"ab<Foo>", "unknown key name <Foo> at position 3"},
      {"<Enter", "'<' without its '>' at position 1"},
      {"<a<lt>", "'<' without its '>'"},
      {"<idle*x>", "needs a count"},
      {"<idle*>", "needs a count"},
      {"<xZZ>", "unknown key name <xZZ>"},
      {"\xe2\x82\xac", "is not in code page 437"},  // the euro sign
  };
  for (const Case& c : cases) {
    try {
      parse_key_script(c.script);
      ADD_FAILURE() << "accepted: " << c.script;
    } catch (const KeyScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

// Reads on a script: 'n' reads without waiting, 'w' waits, 'f' flushes
// (reads without waiting until nothing comes). Each read's result is listed,
// "-" for no key; a flush lists the keys it threw away in brackets.
std::string run_reads(const std::string& script, const std::string& reads) {
  KeyScript keys(parse_key_script(script));
  std::string out;
  for (char r : reads) {
    if (!out.empty()) out += ' ';
    std::string k;
    if (r == 'n') {
      k = keys.read_nowait();
      out += k.empty() ? "-" : key_name(k);
    } else if (r == 'w') {
      out += keys.read_wait(k) ? key_name(k) : "none";
    } else {
      out += '[';
      while (!(k = keys.read_nowait()).empty()) out += key_name(k);
      out += ']';
    }
  }
  return out;
}

TEST(KeyScriptReads, IdleWaitAndFlushFollowTheirRules) {
  struct Case {
    std::string script, reads, expected;
  };
  const Case cases[] = {
      {"", "nnw", "- - none"},                           // empty: no key, a wait finds none
      {"ab", "nnn", "a b -"},
      {"<idle*3><Esc>", "nnnn", "- - - <Esc>"},          // Esc at the fourth poll
      {"<idle*3><Esc>", "w", "<Esc>"},                   // a wait passes over idle reads
      {"<idle*0><Esc>", "n", "<Esc>"},                   // no idle read at all
      {"<wait><Enter>", "nnnnw", "- - - - <Enter>"},     // polls leave <wait> in place
      {"<wait><Enter>", "wn", "<Enter> -"},
      {"ab<wait>c", "fn", "[ab] -"},                     // a flush stops at <wait>
      {"ab<wait>c", "fw", "[ab] c"},
      {"<idle>a<wait><idle>b", "fwnw", "[] a - b"},      // a flush ends at an idle read
      {"<wait><wait>x", "wn", "x -"},
      {"<lt>", "n", "<lt>"},
  };
  for (const Case& c : cases) EXPECT_EQ(run_reads(c.script, c.reads), c.expected) << c.script << " / " << c.reads;
}

class ScriptConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = (dir_ / "screens.log").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string log_text() const {
    std::ifstream in(log_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The event headers of the log in order, e.g. "wait 1,bell,exit".
  std::string log_events() const {
    std::istringstream in(log_text());
    std::string line, events;
    int lines_after = 0;
    while (std::getline(in, line)) {
      if (line.starts_with("=== ")) {
        EXPECT_TRUE(events.empty() || lines_after == screen_rows) << "snapshot of " << lines_after << " lines";
        if (!events.empty()) events += ',';
        events.append(line, 4);
        lines_after = 0;
      } else {
        ++lines_after;
      }
    }
    return events;
  }

  ::orbix::testkit::TempDir dir_{"orbix_console"};
  std::string log_;
};

TEST_F(ScriptConsoleTest, SnapshotsAtEveryWaitBellAndTheEnd) {
  {
    auto c = make_script_console("x<wait>y", log_);
    c->move_cursor(2, 3);
    c->write("\xC9\xCD\xBB caf\x82");
    c->bell();
    EXPECT_EQ(c->read_key_wait(), "x");
    EXPECT_EQ(c->read_key_nowait(), "");
    EXPECT_EQ(c->read_key_wait(), "y");
    c->restore();
    c->restore();  // a second hand-back writes nothing more
  }
  EXPECT_EQ(log_events(), "bell,wait 1,wait 2,exit");
  const std::string text = log_text();
  EXPECT_NE(text.find("\n  ╔═╗ café" + std::string(70, ' ') + "\n"), std::string::npos);
}

// A row left to the console after every record (Console::defer): counts how
// often it is drawn.
class CountRow final : public DeferredDrawing {
 public:
  explicit CountRow(Console& console) : console_(console) {}
  int count = 0;
  int draws = 0;
  void draw() override {
    ++draws;
    console_.set_colors(14, 1);
    console_.move_cursor(21, 1);
    console_.write("count " + std::to_string(count));
  }

 private:
  Console& console_;
};

TEST_F(ScriptConsoleTest, ADeferredDrawingIsDrawnOnlyWhenTheScreenCanBeSeenWithWhatItShowsThen) {
  {
    auto c = make_script_console("<idle*3><wait>a", log_);
    CountRow row(*c);
    for (int i = 1; i <= 1000; ++i) {
      row.count = i;
      c->defer(row);
      EXPECT_EQ(c->read_key_nowait(), "");  // a poll shows nothing
    }
    EXPECT_EQ(row.draws, 0);
    EXPECT_EQ(c->read_key_wait(), "a");  // wait 1 shows count 1000
    EXPECT_EQ(row.draws, 1);
    // Drawn before any other drawing, which goes on from its cursor and colours.
    row.count = 1001;
    c->defer(row);
    c->write("!");
    EXPECT_EQ(row.draws, 2);
    EXPECT_EQ(c->colors_at(21, 11), (std::pair<int, int>{14, 1}));
    // Asking for a cell draws it.
    row.count = 1002;
    c->defer(row);
    EXPECT_EQ(c->char_at(21, 10), '2');
    // So do the bell and the end.
    row.count = 1003;
    c->defer(row);
    c->bell();
    row.count = 1004;
    c->defer(row);
    EXPECT_EQ(row.draws, 4);
  }
  EXPECT_EQ(log_events(), "wait 1,bell,exit");
  const std::vector<std::string> rows = {"count 1000", "count 1003!", "count 1004!"};
  const std::string text = log_text();
  size_t at = 0;
  for (const std::string& r : rows) {
    at = text.find("\n" + r + std::string(80 - r.size(), ' ') + "\n", at);
    EXPECT_NE(at, std::string::npos) << r << "\n" << text;
  }
}

// Every call that draws, moves or asks for the screen draws a row left
// before it first, so that the call acts on the screen as it would be seen:
// a clear wipes the row, a cursor asked for is where the row left it.
TEST_F(ScriptConsoleTest, EveryCallButAPollDrawsTheDeferredRowBeforeItActs) {
  struct Case {
    const char* call;
    std::function<void(Console&)> act;
    const char* row21;  // row 21 afterwards, trailing blanks left off
  } cases[] = {
      {"clear", [](Console& c) { c.clear(); }, ""},
      {"set_colors", [](Console& c) { c.set_colors(7, 0); }, "count 5"},
      {"write", [](Console& c) { c.write("!"); }, "count 5!"},
      {"move_cursor", [](Console& c) { c.move_cursor(1, 1); }, "count 5"},
      {"cursor_row", [](Console& c) { EXPECT_EQ(c.cursor_row(), 21); }, "count 5"},
      {"cursor_col", [](Console& c) { EXPECT_EQ(c.cursor_col(), 8); }, "count 5"},
      {"show_cursor", [](Console& c) { c.show_cursor(21, 1); }, "count 5"},
      {"hide_cursor", [](Console& c) { c.hide_cursor(); }, "count 5"},
      {"snapshot", [](Console& c) { (void)c.snapshot(); }, "count 5"},
  };
  for (const Case& k : cases) {
    auto c = make_script_console("", "");
    CountRow row(*c);
    row.count = 5;
    c->defer(row);
    k.act(*c);
    EXPECT_EQ(row.draws, 1) << k.call;
    std::string shown;
    for (int col = 1; col <= screen_cols; ++col) shown += static_cast<char>(c->char_at(21, col));
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, k.row21) << k.call;
    EXPECT_EQ(row.draws, 1) << k.call;
  }
}

TEST_F(ScriptConsoleTest, WaitWithNoKeyLeftExitsWithStatus3AfterTheLastSnapshot) {
  EXPECT_EXIT(
      {
        auto c = make_script_console("<idle>a", log_);
        c->read_key_wait();
        c->write("waiting");
        c->read_key_wait();
      },
      ::testing::ExitedWithCode(3), "key script exhausted");
  EXPECT_EQ(log_events(), "wait 1,wait 2,exit");
  EXPECT_NE(log_text().find("=== exit\nwaiting"), std::string::npos);
}

TEST_F(ScriptConsoleTest, EndSnapshotIsWrittenWhenTheProgramEndsThroughExit) {
  EXPECT_EXIT(
      {
        auto* c = make_script_console("", log_).release();  // never destroyed
        c->write("bye");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(log_events(), "exit");
  EXPECT_NE(log_text().find("=== exit\nbye "), std::string::npos);
}

TEST_F(ScriptConsoleTest, AScreenLogThatCannotBeOpenedIsAnError) {
  EXPECT_THROW(make_script_console("", (dir_ / "no" / "such" / "dir.log").string()), std::runtime_error);
}

TEST(CellScreen, WritingCutsAtColumn80AndNeverWraps) {
  CellScreen s;
  s.set_colors(14, 1);
  s.move_cursor(25, 78);
  EXPECT_EQ(s.write("abcdef"), 3);
  EXPECT_EQ(s.col(), 81);
  EXPECT_EQ(s.write("g"), 0);
  EXPECT_EQ(s.at(25, 80).byte, 'c');
  EXPECT_EQ(s.at(25, 80).foreground, 14);
  EXPECT_EQ(s.at(25, 80).background, 1);
  EXPECT_EQ(s.at(1, 1).byte, ' ');  // nothing wrapped to another row
  s.move_cursor(99, -5);            // held on the screen
  EXPECT_EQ(s.row(), 25);
  EXPECT_EQ(s.col(), 1);
  s.move_cursor(0, 200);  // at most just past the last column
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.col(), 81);
  for (auto [row, col] : {std::pair{0, 1}, std::pair{26, 1}, std::pair{1, 0}, std::pair{1, 81}})
    EXPECT_EQ(s.at(row, col), Cell{}) << row << "," << col << ": outside the screen reads blank";
  s.move_cursor(25, 1);
  s.write(std::string(1, '\0'));
  const std::string snap = s.snapshot();
  EXPECT_EQ(std::count(snap.begin(), snap.end(), '\n'), 25);
  EXPECT_TRUE(snap.ends_with("\n" + std::string(77, ' ') + "abc\n"));  // byte 0 shows blank
}

// A status row written again: only the cells whose byte or colours changed
// are named for painting.
TEST(CellScreen, WritingNamesTheCellsThatChanged) {
  CellScreen s;
  int first = 0, last = 0;
  s.move_cursor(21, 1);
  EXPECT_EQ(s.write("   12    3", first, last), 10);
  EXPECT_EQ(first, 4);  // the leading blanks were blank already
  EXPECT_EQ(last, 10);
  s.move_cursor(21, 1);
  EXPECT_EQ(s.write("   13    3", first, last), 10);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(last, 5);
  s.move_cursor(21, 1);
  s.write("   13    3", first, last);
  EXPECT_LT(last, first);  // nothing changed
  EXPECT_EQ(s.col(), 11);
  s.set_colors(15, 1);  // the same bytes in other colours change
  s.move_cursor(21, 9);
  s.write(" 3", first, last);
  EXPECT_EQ(first, 9);
  EXPECT_EQ(last, 10);
  EXPECT_EQ(s.at(21, 10).foreground, 15);
  s.move_cursor(21, 79);
  EXPECT_EQ(s.write("xyz", first, last), 2);  // cut at column 80
  EXPECT_EQ(last, 80);
}

TEST(Cp437, EveryByteSurvivesTheRoundTripThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = cp437_to_utf8(all);
  EXPECT_EQ(utf8_to_cp437(utf8), all);
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(one)), one) << b;
  }
}

TEST(Cp437, KnownCharactersBothWays) {
  struct Case {
    std::string bytes, utf8;
  };
  const Case cases[] = {
      {"A z", "A z"},       {"\xC9\xCD\xBB", "╔═╗"}, {"\x82\x9C\xE1", "é£ß"},
      {"\x01\x7F", "☺⌂"},  {"\xB0\xDB\xFE", "░█■"}, {"\xFF", "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_to_utf8(c.bytes), c.utf8);
    EXPECT_EQ(utf8_to_cp437(c.utf8), c.bytes);
  }
  EXPECT_EQ(utf8_to_cp437("\x01\t"), "\x01\t");           // ASCII controls pass as they are
  EXPECT_EQ(utf8_to_cp437("€ \xff"), "? ?");             // not in code page 437; not UTF-8
}

// The environment decides the backend; the previous values come back after.
class EnvironmentTest : public ScriptConsoleTest {
 protected:
  void set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1); else unsetenv(name.c_str());
    }
    ScriptConsoleTest::TearDown();
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(EnvironmentTest, ScriptConsoleTakesItsKeysFromTheEnvironmentOrAFile) {
  set("ORBIX_CONSOLE", "script");
  set("ORBIX_SCREEN_LOG", nullptr);
  set("ORBIX_KEYS", "<F10>");
  EXPECT_EQ(make_console()->read_key_nowait(), std::string({'\0', 68}));

  std::ofstream(dir_ / "keys.txt") << "q<Enter>\n";
  set("ORBIX_KEYS", nullptr);
  set("ORBIX_KEYS_FILE", (dir_ / "keys.txt").c_str());
  auto c = make_console();
  EXPECT_EQ(c->read_key_nowait(), "q");
  EXPECT_EQ(c->read_key_nowait(), "\r");
  EXPECT_EQ(c->read_key_nowait(), "");

  set("ORBIX_KEYS_FILE", (dir_ / "missing.txt").c_str());
  try {
    make_console();
    ADD_FAILURE() << "a missing key file was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("missing.txt"), std::string::npos) << e.what();
  }
}

TEST_F(EnvironmentTest, AConsoleHandedBackHandsItsUnreadKeysOnToTheNextProgram) {
  set("ORBIX_CONSOLE", "script");
  set("ORBIX_SCREEN_LOG", nullptr);
  set("ORBIX_KEYS_FILE", "/nonexistent-keys");
  set("ORBIX_KEYS", "a<Enter><idle*3><wait><lt><F10><x07> ");
  auto c = make_console();
  EXPECT_EQ(c->read_key_nowait(), "a");
  EXPECT_EQ(c->read_key_nowait(), "\r");
  EXPECT_EQ(c->read_key_nowait(), "");  // one of the three idles
  c->restore();
  ASSERT_NE(std::getenv("ORBIX_KEYS"), nullptr);
  EXPECT_STREQ(std::getenv("ORBIX_KEYS"), "<idle*2><wait><lt><F10><x07> ");
  EXPECT_EQ(std::getenv("ORBIX_KEYS_FILE"), nullptr);
  // The next program reads on from there.
  auto next = make_console();
  EXPECT_EQ(next->read_key_wait(), "<");
}

// Started without a terminal and without a key script (cron, ssh without
// -t): said at once, not as a key script run out.
TEST_F(EnvironmentTest, NoTerminalAndNoKeyScriptIsSaidAsSuch) {
  if (isatty(STDIN_FILENO)) GTEST_SKIP() << "standard input is a terminal here";
  set("ORBIX_CONSOLE", nullptr);
  set("ORBIX_KEYS", nullptr);
  set("ORBIX_KEYS_FILE", nullptr);
  try {
    make_console();
    ADD_FAILURE() << "a console without keys was made";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("standard input is not a terminal"), std::string::npos) << e.what();
  }
  // With a key script the script console takes it, as a headless run does.
  set("ORBIX_KEYS", "q");
  set("ORBIX_SCREEN_LOG", nullptr);
  EXPECT_EQ(make_console()->read_key_nowait(), "q");
}

TEST_F(EnvironmentTest, UnknownConsoleKindIsAnError) {
  set("ORBIX_CONSOLE", "vga");
  try {
    make_console();
    ADD_FAILURE() << "an unknown console kind was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ORBIX_CONSOLE must be \"terminal\" or \"script\", not \"vga\"");
  }
}

TEST_F(EnvironmentTest, ScriptConsoleIsChosenByTheEnvironmentOrForLackOfATerminal) {
  set("ORBIX_CONSOLE", "script");
  EXPECT_TRUE(script_console_chosen());
  set("ORBIX_CONSOLE", "terminal");
  EXPECT_FALSE(script_console_chosen());
  set("ORBIX_CONSOLE", nullptr);
  EXPECT_EQ(script_console_chosen(), !isatty(STDIN_FILENO));
}

}  // namespace
}  // namespace orbix::platform
