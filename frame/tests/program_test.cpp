// How a program runs and ends: the error handler and the fatal report, the
// error exits and the exit error handler, normal ends, file numbers and the
// open-file limit.
#include "frame/error_exits.h"
#include "frame/file_numbers.h"
#include "frame/program.h"
#include "frame/program_end.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frame/text.h"
#include "platform/chain.h"
#include "platform/file_limit.h"
#include "testkit/support.h"

namespace orbix {
namespace {

namespace fs = std::filesystem;

// The keys of a test ran out: the program waited for a key nobody would press.
struct KeysExhausted {};

// An 80 x 25 screen in memory with a list of keys.
class FakeConsole : public platform::Console {
 public:
  explicit FakeConsole(std::deque<std::string> keys) : keys_(std::move(keys)) {
    // The array starts as empty strings, so each row needs its 80 blanks before write can set a
    // character by index.
    for (auto& line : cells_) line = std::string(80, ' ');
  }
  void set_colors(int, int) override {}
  void clear() override {
    for (auto& line : cells_) line = std::string(80, ' ');
    row_ = col_ = 1;
  }
  // Characters beyond column 80 are dropped while the column keeps counting, and nothing wraps to
  // the next row. The row is not checked, so a caller must have put the cursor on rows 1 to 25.
  void write(std::string_view bytes) override {
    ++writes;
    for (char c : bytes) {
      if (col_ <= 80) cells_[row_ - 1][col_ - 1] = c;
      ++col_;
    }
  }
  void move_cursor(int row, int col) override {
    row_ = row;
    col_ = col;
  }
  int cursor_row() const override { return row_; }
  int cursor_col() const override { return col_; }
  void show_cursor(int, int) override {}
  void hide_cursor() override { cursor_hidden = true; }
  void bell() override {}
  // An empty string means that no key is waiting.
  std::string read_key_nowait() override {
    if (keys_.empty()) return "";
    std::string key = keys_.front();
    keys_.pop_front();
    return key;
  }
  // Throwing instead of waiting keeps a test from hanging when the program asks for more keys than
  // the test planned.
  std::string read_key_wait() override {
    if (keys_.empty()) throw KeysExhausted{};
    return read_key_nowait();
  }
  unsigned char char_at(int row, int col) const override {
    return static_cast<unsigned char>(cells_[row - 1][col - 1]);
  }
  // Each row ends in a newline, so a search in the snapshot finds a text only where it stands
  // within one row.
  std::string snapshot() const override {
    std::string out;
    for (auto& line : cells_) out += line + "\n";
    return out;
  }
  void restore() override { ++restores; }

  std::string row(int r) const { return cells_[r - 1]; }
  size_t keys_left() const { return keys_.size(); }

  int writes = 0;
  int restores = 0;
  bool cursor_hidden = false;

 private:
  std::deque<std::string> keys_;
  std::string cells_[25];
  int row_ = 1, col_ = 1;
};

using orbix::testkit::read_file;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "bin");
    // The environment belongs to the whole process, so a stop or log setting from an earlier test
    // would otherwise change where this one's transfers end.
    for (const char* name : {"ORBIX_CHAIN_STOP", "ORBIX_CHAIN_LOG"}) unsetenv(name);
    // Only the path is set here. The file itself appears when a transfer saves the context, which
    // is why some tests check that it does not exist.
    setenv("ORBIX_CONTEXT", (dir / "ctx.json").c_str(), 1);
    setenv("ORBIX_BIN", (dir / "bin").c_str(), 1);  // no program is there
    setenv("ORBIX_CONSOLE", "script", 1);           // reports also on standard error
  }
  void TearDown() override { fs::remove_all(dir); }

  // A frame as a program of the suite is started: context given, options set.
  std::unique_ptr<Frame> started_frame(std::deque<std::string> keys) {
    auto f = std::make_unique<Frame>();
    f->console = std::make_unique<FakeConsole>(std::move(keys));
    f->ctx.entry_code = "2";
    f->ctx.menu_program = "ORBMENU";
    f->ctx.selection = "SEL";
    f->ctx.data_path = dir.string() + "/";
    f->ctx.system_options = std::string(159, ' ');
    // Tests that go through run_program and look for names such as MOPSTW1 rely on this text
    // reaching options.station_suffix; those that call the routines directly set the suffix
    // themselves.
    set_text_at(f->ctx.system_options, 2, "W1 ");
    f->ctx.system_options[105] = 1;
    return f;
  }
  // The cast is unchecked, so use it only on a frame whose console was set to a FakeConsole.
  static FakeConsole& screen(Frame& f) { return static_cast<FakeConsole&>(*f.console); }
  std::string screen_text(Frame& f) { return screen(f).snapshot(); }
  platform::SharedContext saved_context() { return platform::load_context(dir / "ctx.json"); }

  ::orbix::testkit::TempDir dir{"orbix-program"};
};

// The frame has no context, so the run fails before main. "x" leaves the fatal report, the error
// exit then fails because the menu name is empty, and Esc at the exit error handler ends the run
// with status 1.
TEST_F(ProgramTest, WithoutContextError245IsReportedTheExitFailsAndEscEndsTheProgram) {
  Frame f;
  f.console = std::make_unique<FakeConsole>(std::deque<std::string>{"x", "\x1b"});
  int main_runs = 0, exits = 0;
  ProgramSpec spec{.name = "SKEDPRNT", .main = [&](Frame&) { ++main_runs; }};
  spec.error_exit = [&](Frame& f) {
    ++exits;
    error_exit_to_menu(f);
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_program(f, spec), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(main_runs, 0);
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(screen(f).cursor_hidden);
  EXPECT_NE(screen_text(f).find("RUN-TIME ERROR 245"), std::string::npos) << screen_text(f);
  EXPECT_NE(screen_text(f).find("started without a shared context"), std::string::npos);
  EXPECT_GE(screen(f).restores, 1);
  // Both keys were taken, so the program waited exactly twice: once at the report and once at the
  // handler.
  EXPECT_EQ(screen(f).keys_left(), 0u);
  EXPECT_NE(err.find("SKEDPRNT: error 245"), std::string::npos) << err;
  EXPECT_NE(err.find("the program name is empty"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "ctx.json"));  // nothing transferred, nothing written
  // The message lines were cleared for the key prompt.
  EXPECT_EQ(screen(f).row(25).substr(0, 79), std::string(79, ' '));
}

// "x" answers the fatal report and the error exit runs once; "a" and Enter each run it again,
// which makes three, and Esc ends the program.
TEST_F(ProgramTest, AnyOtherKeyAtTheExitErrorHandlerRunsTheErrorExitAgain) {
  Frame f;
  f.console = std::make_unique<FakeConsole>(std::deque<std::string>{"x", "a", "\r", "\x1b"});
  int exits = 0;
  // No main is needed, because the run fails for want of a context before main would be called.
  ProgramSpec spec{.name = "GRIDPRT2"};
  spec.error_exit = [&](Frame& f) {
    ++exits;
    error_exit_to_menu(f);
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_program(f, spec), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(exits, 3);
}

TEST_F(ProgramTest, FatalErrorInMainIsReportedThenTheErrorExitClosesAndGoesToTheMenu) {
  auto f = started_frame({"x"});
  setenv("ORBIX_CHAIN_STOP", "ORBMENU", 1);
  setenv("ORBIX_CHAIN_LOG", (dir / "chain.log").c_str(), 1);
  ProgramSpec spec{.name = "SKEDPREP"};
  spec.main = [](Frame& f) {
    // As the access routine leaves the parameter block of a call that failed.
    f.pb.rm_file_name = "MOINSERT";
    f.pb.rm_operation = platform::op_get_next;
    f.pb.rm_error_number = 302;
    throw RuntimeError(302, "MOINSERT.DAT: read failed");
  };
  spec.close_files = [](Frame& f) { f.ctx.posting_extra = "closed"; };
  EXPECT_EXIT(run_program(*f, spec), testing::ExitedWithCode(0),
              "SKEDPREP: error 302.*Operation 6 get next  File MOINSERT(.|\n)*next program: ORBMENU");
  platform::SharedContext ctx = saved_context();
  EXPECT_EQ(ctx.posting_extra, "closed");  // close_all ran before the transfer
  EXPECT_EQ(read_file(dir / "chain.log"), "SKEDPREP -> ORBMENU entry_code=2\n");
}

TEST_F(ProgramTest, ExitStatusOfARunThatEndsWithoutATransfer) {
  struct Case {
    const char* what;
    bool fails;
    int status;
  } cases[] = {
      {"a normal end", false, 0},
      {"a fatal error whose error exit ends without a transfer", true, 1},
  };
  for (const Case& c : cases) {
    auto f = started_frame({"x", "x"});
    ProgramSpec spec{.name = "SKEDPREP"};
    spec.main = [&](Frame&) {
      if (c.fails) throw RuntimeError(302, "MOINSERT.DAT: read failed");
    };
    // An error exit that simply returns makes no transfer, so the run ends here and its status
    // shows whether main failed.
    spec.error_exit = [](Frame&) {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_program(*f, spec), c.status) << c.what;
    testing::internal::GetCapturedStderr();
  }
}

TEST_F(ProgramTest, FatalReportShowsNumberMeaningDetailProgramAndStation) {
  auto f = started_frame({"x"});
  f->program_name = "BUYSLIPS";
  f->options.station_suffix = "W1 ";
  f->pb.rm_file_name = "MOPARAMS";
  f->pb.rm_operation = platform::op_get_equal;
  f->pb.status = platform::status_key_not_found;
  testing::internal::CaptureStderr();
  report_fatal_error(*f, RuntimeError(error_missing_definition, "MOPARAMS record PRO is missing"));
  testing::internal::GetCapturedStderr();
  std::string text = screen_text(*f);
  for (const char* expected : {"RUN-TIME ERROR 244", "a required parameter or definition record is missing",
                               "MOPARAMS record PRO is missing", "Program BUYSLIPS  Station W1",
                               "Operation 5 get equal  File MOPARAMS  Status 1", "Press any key"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  EXPECT_EQ(f->last_key, "x");
}

// The box names the call the error came from, never a call the parameter
// block saw last that did not fail (SPOTAUDT's last look-up, MOBCTEXT,
// when the write of MONSPOT.DAT fails).
TEST_F(ProgramTest, FatalReportNamesTheCallThatFailed) {
  struct Case {
    const char* what;
    int status;           // of the parameter block's last call, MOBCTEXT get equal
    int rm_error_number;  // of that call
    RuntimeError error;
    std::vector<std::string> call_lines;  // in the box, one after the other; none: no call line
  } cases[] = {
      {"the record manager's error of the last call", 0, 302, RuntimeError(302, "MOBCTEXT: get equal"),
       {"Operation 5 get equal  File MOBCTEXT"}},
      {"a program's error after a look-up that found nothing", 1, 0,
       RuntimeError(error_missing_definition, "no record"), {"Operation 5 get equal  File MOBCTEXT  Status 1"}},
      {"a direct write after a look-up that succeeded", 0, 0,
       RuntimeError(302, "cannot write MONSPOT.DAT", FailedCall{"MONSPOT.DAT", direct_write}),
       {"Operation 73 write  File MONSPOT.DAT"}},
      {"a direct read after a look-up that found nothing", 1, 0,
       RuntimeError(302, "cannot read MOSPOT.DAT", FailedCall{"MOSPOT.DAT", direct_read}),
       {"Operation 72 read  File MOSPOT.DAT"}},
      {"a rename, with the operation the replacement always showed", 0, 0,
       RuntimeError(302, "cannot rename", FailedCall{"MONSPOT.DAT", direct_rename}),
       {"Operation 78 rename  File MONSPOT.DAT"}},
      {"a sync point over every file", 0, 0, RuntimeError(302, "MOINSERT sync point", FailedCall{"", direct_sync}),
       {"Operation 74 sync to disk"}},
      {"the record manager's number raised by no call of it", 0, 0, RuntimeError(302, "elsewhere"), {}},
      {"the report file's disk full after a look-up that found nothing", 1, 0,
       RuntimeError(error_report_disk_full, "REPORT.001"), {}},
      {"a failed transfer after a failed look-up", 1, 302, RuntimeError(error_transfer, "no program"), {}},
  };
  for (const Case& c : cases) {
    auto f = started_frame({"x"});
    f->pb.rm_file_name = "MOBCTEXT";
    f->pb.rm_operation = platform::op_get_equal;
    f->pb.status = static_cast<int16_t>(c.status);
    f->pb.rm_error_number = static_cast<int16_t>(c.rm_error_number);
    testing::internal::CaptureStderr();
    report_fatal_error(*f, c.error);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string text = screen_text(*f);
    if (c.call_lines.empty()) {
      EXPECT_EQ(text.find("Operation"), std::string::npos) << c.what << "\n" << text;
      EXPECT_EQ(err.find("Operation"), std::string::npos) << c.what << "\n" << err;
      continue;
    }
    // The call line follows the program line, in the box's text column.
    int row = 1;
    while (row < 25 && screen(*f).row(row).find("Program ") == std::string::npos) ++row;
    for (const std::string& line : c.call_lines) {
      EXPECT_EQ(screen(*f).row(++row).substr(12, line.size() + 2), line + "  ") << c.what << "\n" << text;
    }
    EXPECT_NE(err.find("[" + c.call_lines.front()), std::string::npos) << c.what << "\n" << err;
    if (c.error.call()) {
      EXPECT_EQ(text.find("MOBCTEXT"), std::string::npos) << c.what << "\n" << text;
    }
  }
}

TEST_F(ProgramTest, ACallLineWiderThanTheBoxGoesOnAtAPartBoundary) {
  auto f = started_frame({"x"});
  f->pb.rm_file_name = "MOINSERT";
  f->pb.rm_operation = platform::op_get_ge;
  f->pb.status = platform::status_end_of_file;
  f->pb.rm_extended_code = 1234;
  f->pb.rm_error_number = 303;
  testing::internal::CaptureStderr();
  report_fatal_error(*f, RuntimeError(303, "MOINSERT"));
  const std::string err = testing::internal::GetCapturedStderr();
  int row = 1;
  while (row < 25 && screen(*f).row(row).find("Program ") == std::string::npos) ++row;
  auto boxed = [](std::string text) {
    text.resize(56, ' ');
    return "\xBA " + text + " \xBA";
  };
  EXPECT_EQ(screen(*f).row(row + 1).substr(10, 60), boxed("Operation 9 get greater or equal  File MOINSERT"));
  EXPECT_EQ(screen(*f).row(row + 2).substr(10, 60), boxed("Status 2  Code 1234"));
  EXPECT_NE(err.find("[Operation 9 get greater or equal  File MOINSERT  Status 2  Code 1234]"), std::string::npos)
      << err;
}

TEST_F(ProgramTest, PrintingAbandonedGoesThroughTheErrorExitWithoutAFatalReport) {
  auto f = started_frame({});  // no key: a fatal report would wait for one
  // The star stops the chain at whichever program comes next.
  setenv("ORBIX_CHAIN_STOP", "*", 1);
  ProgramSpec spec{.name = "SKEDPRNT", .main = [](Frame&) { throw PrintingAbandoned(); }};
  // The anchors make the pattern cover the whole of standard error, so a fatal report printed
  // before or between these two lines would fail the test.
  EXPECT_EXIT(run_program(*f, spec), testing::ExitedWithCode(0),
              "^SKEDPRNT: printing abandoned by the operator\nnext program: ORBMENU\n$");
}

TEST_F(ProgramTest, AFailedTransferAtTheNormalEndIsError250AndTheErrorExitStillRuns) {
  auto f = started_frame({"x"});
  setenv("ORBIX_CHAIN_STOP", "ORBMENU", 1);  // KELROPTS is not in the program directory
  int closes = 0;
  ProgramSpec spec{.name = "CODEBOOK", .main = [](Frame& f) { end_run(f, NextProgram::options); }};
  spec.close_files = [&](Frame& f) { f.ctx.posting_extra = std::to_string(++closes); };
  EXPECT_EXIT(run_program(*f, spec), testing::ExitedWithCode(0),
              "error 250.*no program .*kelropts.*\\[Operation 80 transfer control  File KELROPTS\\]"
              "(.|\n)*next program: ORBMENU");
  EXPECT_EQ(saved_context().posting_extra, "2");  // closed at the end, and again by the error exit
}

// Attempt 1 closes the files and tries the menu program of the context, attempt 2 closes directly
// and tries ORBMENU, and attempt 3 gives up with the message. "x" leaves the fatal report, and
// each "a" starts the next attempt after a failed transfer.
TEST_F(ProgramTest, CodebookErrorExitEndsWithTheMessageAfterThreeFailedAttempts) {
  auto f = started_frame({"x", "a", "a"});
  f->ctx.menu_program = "NOSUCH";  // and ORBMENU is not there either
  int closes = 0;
  ProgramSpec spec{.name = "CODEBOOK", .main = [](Frame&) { throw RuntimeError(306, "MOSPACE"); },
                   .close_files = [&](Frame&) { ++closes; }, .error_exit = error_exit_with_attempts};
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_program(*f, spec), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(f->exit_attempts, 3);
  EXPECT_EQ(closes, 1);  // attempt 1 only; attempt 2 closes directly
  EXPECT_EQ(f->ctx.return_program, "NOSUCH");
  EXPECT_EQ(screen(*f).row(25).substr(0, cannot_recover_text.size()), cannot_recover_text);
  // The program is looked for under its name in lower case, so NOSUCH is reported as nosuch.
  EXPECT_NE(err.find("no program " + (dir / "bin" / "nosuch").string()), std::string::npos) << err;
  EXPECT_NE(err.find("no program " + (dir / "bin" / "orbmenu").string()), std::string::npos) << err;
  EXPECT_NE(err.find(cannot_recover_text), std::string::npos) << err;
}

TEST_F(ProgramTest, CodebookSecondAttemptClosesDirectlyAndGoesToOrbmenu) {
  auto f = started_frame({"x", "a"});
  f->ctx.menu_program = "NOSUCH";
  // The index is the file number, so numbers 1 and 2 are in use here; the direct close has to free
  // both before the context is saved.
  f->ctx.file_number_table = {0, 1, 1};
  setenv("ORBIX_CHAIN_STOP", "ORBMENU", 1);
  ProgramSpec spec{.name = "CODEBOOK", .main = [](Frame&) { throw RuntimeError(303, "MOCAMP"); },
                   .error_exit = error_exit_with_attempts};
  EXPECT_EXIT(run_program(*f, spec), testing::ExitedWithCode(0), "next program: ORBMENU");
  platform::SharedContext ctx = saved_context();
  EXPECT_EQ(ctx.file_number_table, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(ctx.return_program, "NOSUCH");  // set by attempt 1
}

TEST_F(ProgramTest, PostcopyStyleExitStopsWithTheMessageWhenItsTargetIsEmpty) {
  // One key is enough for the fatal report. Stopping with the message must not ask for another, or
  // the console would throw KeysExhausted.
  auto f = started_frame({"x"});
  std::ofstream(dir / "MOPSTW1 .DAT") << "saved report\n";
  std::string kept_menu;  // what POSTCOPY kept at its start: empty here
  ProgramSpec spec{.name = "POSTCOPY", .main = [](Frame&) { throw RuntimeError(301, "MOPSTW1 .DAT"); }};
  spec.error_exit = [&](Frame& f) {
    // The files are closed before the saved report is deleted, and the transfer comes last because
    // a successful one does not return.
    close_files_directly(f);
    delete_quietly(f.ctx.data_path + "MOPST" + f.options.station_suffix + ".DAT");
    transfer_or_stop(f, kept_menu);
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_program(*f, spec), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fs::exists(dir / "MOPSTW1 .DAT"));
  EXPECT_EQ(screen(*f).row(25).substr(0, cannot_recover_text.size()), cannot_recover_text);
}

TEST_F(ProgramTest, DamagedContextFileIsError251AndMainNeverRuns) {
  // The program builds its own frame here: script console, context from the file.
  std::ofstream(dir / "ctx.json") << R"({"entry_code": "2", "selection": "A\u0100"})";
  setenv("ORBIX_KEYS", "x<Esc>", 1);
  unsetenv("ORBIX_KEYS_FILE");
  unsetenv("ORBIX_SCREEN_LOG");
  bool main_ran = false;
  ProgramSpec spec{.name = "DUEDATES", .main = [&](Frame&) { main_ran = true; },
                   .error_exit = error_exit_direct_to_menu};
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_program(spec), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(main_ran);
  EXPECT_NE(err.find("DUEDATES: error 251"), std::string::npos) << err;
  EXPECT_NE(err.find("field selection holds the character U+0100"), std::string::npos) << err;
  EXPECT_NE(err.find("[Operation 72 read  File ctx.json]"), std::string::npos) << err;
  unsetenv("ORBIX_KEYS");
}

TEST_F(ProgramTest, ARefusedTransferKeepsTheConsoleAndNamesTheProgram) {
  auto f = started_frame({});
  // These are a program that does not exist, a name with a path in it, and an empty name.
  for (const char* to : {"NOSUCH", "../orbmenu", ""}) {
    EXPECT_THROW(transfer(*f, to), platform::TransferError) << to;
    EXPECT_EQ(f->pb.rm_file_name, to);  // shown as the file by a fatal report
  }
  // The transfer is refused before the console is given back or the context is written, so the
  // caller can still show its error on the screen.
  EXPECT_EQ(screen(*f).restores, 0);
  EXPECT_FALSE(fs::exists(dir / "ctx.json"));
}

TEST_F(ProgramTest, NormalEndChoosesTheNextProgramAndSetsTheContext) {
  struct Case {
    NextProgram next;
    std::string first_stage;
    std::string to, selection, return_program, report_program;
  };
  // A first stage, when given, becomes the report program, and for the options program also the
  // return program. With none, both names end as they were set before the run. The options program
  // also gets the selection with the byte 0xFF in front, and menu_clear_selection empties it.
  const Case cases[] = {
      {NextProgram::options, "", "KELROPTS", "\xff" "SEL", "ORBMENU", "SKEDPRNT"},
      {NextProgram::options, "SKEDPREP", "KELROPTS", "\xff" "SEL", "SKEDPREP", "SKEDPREP"},
      {NextProgram::viewer, "GRIDPRT1", "KELDISPL", "SEL", "KELROPTS", "GRIDPRT1"},
      {NextProgram::menu, "", "ORBMENU", "SEL", "ORBMENU", "SKEDPRNT"},
      {NextProgram::menu_clear_selection, "", "ORBMENU", "", "ORBMENU", "SKEDPRNT"},
  };
  setenv("ORBIX_CHAIN_STOP", "*", 1);
  for (const auto& c : cases) {
    auto f = started_frame({});
    // started_frame already gives "2", so starting from "9" shows that the run itself sets the
    // entry code.
    f->ctx.entry_code = "9";
    f->ctx.return_program = "ORBMENU";
    f->ctx.report_program = "SKEDPRNT";
    ProgramSpec spec{.name = "SKEDPRNT", .main = [&](Frame& f) { end_run(f, c.next, c.first_stage); }};
    spec.close_files = [](Frame& f) { f.ctx.posting_extra = "closed"; };
    EXPECT_EXIT(run_program(*f, spec), testing::ExitedWithCode(0), "next program: " + c.to);
    platform::SharedContext ctx = saved_context();
    EXPECT_EQ(ctx.entry_code, "2") << c.to;
    EXPECT_EQ(ctx.selection, c.selection) << c.to;
    EXPECT_EQ(ctx.return_program, c.return_program) << c.to;
    EXPECT_EQ(ctx.report_program, c.report_program) << c.to;
    EXPECT_EQ(ctx.posting_extra, "closed") << c.to;
  }
}

TEST_F(ProgramTest, FileNumbersAreTheLowestFreeAndRunOutWithError246) {
  Frame f;
  // The index is the file number and entry 0 is not handed out. Numbers 1 and 3 are taken, so the
  // first free one is 2, and the next is 4, for which the table has to grow.
  f.ctx.file_number_table = {0, 1, 0, 1};
  EXPECT_EQ(free_file_number(f), 2);
  EXPECT_EQ(free_file_number(f), 4);
  release_file_number(f, 2);
  EXPECT_EQ(free_file_number(f), 2);
  // With 1 to 4 in use, this takes all the remaining numbers in order, so the next request has
  // none left.
  for (int n = 5; n <= file_number_count; ++n) EXPECT_EQ(free_file_number(f), n);
  try {
    free_file_number(f);
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), error_no_file_number);
  }
  release_file_number(f, 0);     // not a file number: ignored
  release_file_number(f, 9999);  // likewise
  release_file_number(f, 100);
  EXPECT_EQ(free_file_number(f), 100);
}

TEST_F(ProgramTest, CloseAllRestoresTheRaisedLimitAndAFailedRestoreIsError111) {
  rlimit before{};
  getrlimit(RLIMIT_NOFILE, &before);
  // The soft limit can be raised only as far as the hard limit, so the check for 40 below could
  // not succeed here.
  if (before.rlim_max < 40) GTEST_SKIP() << "hard limit below 40";
  rlimit low = before;
  // The soft limit is put below 40 so that raise_file_limit really has to change it and close_all
  // has a different value to go back to.
  low.rlim_cur = 24;
  setrlimit(RLIMIT_NOFILE, &low);

  Frame f;
  EXPECT_EQ(set_file_limit(f, 19), 2);
  EXPECT_EQ(set_file_limit(f, 256), 2);
  EXPECT_EQ(set_file_limit(f, 0), 3);
  raise_file_limit(f);
  EXPECT_GE(platform::current_open_file_limit().soft, 40u);
  close_all(f);
  EXPECT_EQ(platform::current_open_file_limit().soft, 24u);

  // The saved limit is kept as text; this one holds no number, so close_all has nothing to
  // restore.
  f.saved_file_limit = "damaged";
  try {
    close_all(f);
    // ADD_FAILURE lets the test go on, where FAIL would return at once and skip putting the limit
    // back at the end.
    ADD_FAILURE();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), error_file_limit);
  }
  // The limit applies to the whole process, so the tests that follow need the old one again.
  setrlimit(RLIMIT_NOFILE, &before);
}

TEST_F(ProgramTest, StationWorkFileIsDeletedQuietly) {
  auto f = started_frame({});
  f->options.station_suffix = "W1 ";
  for (const char* name : {"MOICAW1 .DAT", "MOICAW1 .IDX", "MOICAW1 .IDX-lock", "MOICAW1 .IDX-ok", "MOICAW2 .DAT"}) {
    std::ofstream(dir / name) << "x";
  }
  delete_station_work_file(*f);
  EXPECT_FALSE(fs::exists(dir / "MOICAW1 .DAT"));
  EXPECT_FALSE(fs::exists(dir / "MOICAW1 .IDX"));
  EXPECT_FALSE(fs::exists(dir / "MOICAW1 .IDX-lock"));
  EXPECT_FALSE(fs::exists(dir / "MOICAW1 .IDX-ok"));
  EXPECT_TRUE(fs::exists(dir / "MOICAW2 .DAT"));
  delete_station_work_file(*f);  // nothing there any more: no error
  delete_quietly((dir / "no" / "such" / "file").string());
}

// The suffix is given in lower case but the files carry it in upper case. Where file names are
// case-sensitive, a delete that used the suffix as given would find nothing.
TEST_F(ProgramTest, StationWorkFileWithALowerCaseSuffixIsTheOneTheRecordManagerMade) {
  auto f = started_frame({});
  f->options.station_suffix = "w1 ";
  // The temporary stream creates the file and closes it at the end of the statement, before the
  // record manager opens it.
  std::ofstream(dir / "MOICAW1 .DAT");  // an empty work file, opened as a program does
  ParamBlock& pb = f->pb;
  // The question mark is replaced by the station suffix, so this opens the MOICAW1 file made
  // above.
  pb.rm_file_name = "MOICA?";
  pb.rm_operation = platform::op_open;
  record_manager(*f).call(pb);
  ASSERT_EQ(pb.rm_error_number, 0) << pb.rm_error_message;
  pb.rm_operation = platform::op_close;
  record_manager(*f).call(pb);
  // The open made the index beside the data part. Checking that it exists keeps the later check
  // that it is gone from passing for nothing.
  ASSERT_TRUE(fs::exists(dir / "MOICAW1 .IDX"));

  delete_station_work_file(*f);
  EXPECT_FALSE(fs::exists(dir / "MOICAW1 .DAT"));
  EXPECT_FALSE(fs::exists(dir / "MOICAW1 .IDX"));
  EXPECT_FALSE(fs::exists(dir / "MOICAW1 .IDX-lock"));
}

// The whole box as the operator sees it: the frame, the title centred on its
// first text line, every other line in the text column, a detail of more
// than three lines cut to three at blanks, and a call without a status or
// code named without them.
TEST_F(ProgramTest, TheFatalBoxHoldsEachLineInItsPlace) {
  auto f = started_frame({"x"});
  f->program_name = "BUYSLIPS";
  f->options.station_suffix = "W1 ";
  f->pb.rm_file_name = "MOBCTEXT";
  f->pb.rm_operation = platform::op_get_equal;
  f->pb.rm_error_number = 302;  // a failed call with no status and no code
  std::string detail;
  for (int word = 1; word <= 40; ++word) detail += "word" + std::to_string(word % 10) + " ";
  detail.pop_back();  // 239 characters: more than three lines of the box
  testing::internal::CaptureStderr();
  report_fatal_error(*f, RuntimeError(302, detail));
  const std::string err = testing::internal::GetCapturedStderr();

  const std::string meaning = error_meaning(302);
  const std::vector<std::string> lines = {
      meaning,
      detail.substr(0, 53),    // 9 words of 6 characters and the blanks between them
      detail.substr(54, 53),
      detail.substr(108, 53),  // the rest of the detail is not shown
      "Program BUYSLIPS  Station W1 ",
      "Operation 5 get equal  File MOBCTEXT",
  };
  auto text_row = [](const std::string& text) {
    std::string row = text;
    row.resize(56, ' ');
    return "\xBA " + row + " \xBA";
  };
  const std::string title = "RUN-TIME ERROR 302";
  std::string title_row = "\xBA" + std::string(58, ' ') + "\xBA";
  title_row.replace((60 - title.size()) / 2, title.size(), title);
  const std::vector<std::string> box = [&] {
    std::vector<std::string> rows = {"\xC9" + std::string(58, '\xCD') + "\xBB", text_row(""), title_row};
    for (const std::string& line : lines) rows.push_back(text_row(line));
    rows.push_back(text_row(""));
    rows.push_back("\xC8" + std::string(58, '\xCD') + "\xBC");
    return rows;
  }();
  FakeConsole& screen_of = screen(*f);
  EXPECT_EQ(screen_of.row(7), std::string(80, ' '));
  for (size_t i = 0; i < box.size(); ++i) {
    EXPECT_EQ(screen_of.row(8 + static_cast<int>(i)).substr(10, 60), box[i]) << "row " << 8 + i << "\n"
                                                                             << screen_text(*f);
    EXPECT_EQ(screen_of.row(8 + static_cast<int>(i)).substr(0, 10), std::string(10, ' ')) << "row " << 8 + i;
  }
  EXPECT_EQ(screen_of.row(8 + static_cast<int>(box.size())).substr(0, 79), std::string(79, ' '));
  EXPECT_NE(err.find("BUYSLIPS: error 302: " + meaning + " (" + detail + ") [Operation 5 get equal  File MOBCTEXT]"),
            std::string::npos)
      << err;
}

// A call line names the status and the code each only when it is not 0.
TEST_F(ProgramTest, TheCallLineNamesAStatusOrACodeOnlyWhenItIsNotZero) {
  struct Case {
    int status, code;
    std::string line;
  } cases[] = {
      {0, 0, "Operation 5 get equal  File MOBCTEXT]"},
      {1, 0, "Operation 5 get equal  File MOBCTEXT  Status 1]"},
      {0, 77, "Operation 5 get equal  File MOBCTEXT  Code 77]"},
      {4, 77, "Operation 5 get equal  File MOBCTEXT  Status 4  Code 77]"},
  };
  for (const Case& c : cases) {
    auto f = started_frame({"x"});
    f->pb.rm_file_name = "MOBCTEXT";
    f->pb.rm_operation = platform::op_get_equal;
    f->pb.rm_error_number = 302;
    f->pb.status = static_cast<int16_t>(c.status);
    f->pb.rm_extended_code = c.code;
    testing::internal::CaptureStderr();
    report_fatal_error(*f, RuntimeError(302, "MOBCTEXT"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[" + c.line), std::string::npos) << err;
  }
}

// The detail wraps at the last blank that fits the box's 56 columns, a word
// longer than that at the edge; an empty detail and a missing call take no
// line, and nothing runs past the box, whatever the program's name.
TEST_F(ProgramTest, TheDetailWrapsAtBlanksAndTheBoxTakesOnlyTheLinesItHas) {
  const std::string x56 = std::string(20, 'x') + " " + std::string(35, 'y');  // 56 characters
  struct Case {
    std::string name, detail;
    std::vector<std::string> detail_lines;
  } cases[] = {
      {"exactly the width", x56, {x56}},
      {"a blank just past the width", x56 + " more", {x56, "more"}},
      {"a word longer than the box", "a " + std::string(70, 'b'), {"a", std::string(56, 'b'), std::string(14, 'b')}},
      {"a blank first", " " + std::string(70, 'b'), {" " + std::string(55, 'b'), std::string(15, 'b')}},
      {"no detail", "", {}},
  };
  for (const Case& c : cases) {
    auto f = started_frame({"x"});
    f->program_name = "CODEBOOK";
    f->options.station_suffix = "W1 ";
    testing::internal::CaptureStderr();
    report_fatal_error(*f, RuntimeError(error_file_not_found, c.detail));  // names no call
    testing::internal::GetCapturedStderr();
    std::vector<std::string> lines = {error_meaning(error_file_not_found)};
    lines.insert(lines.end(), c.detail_lines.begin(), c.detail_lines.end());
    lines.push_back("Program CODEBOOK  Station W1 ");
    const int height = static_cast<int>(lines.size()) + 5;  // the title, two blank rows and the frame
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string text = lines[i];
      text.resize(56, ' ');
      EXPECT_EQ(screen(*f).row(11 + static_cast<int>(i)).substr(10, 60), "\xBA " + text + " \xBA") << c.name;
    }
    EXPECT_EQ(screen(*f).row(8 + height - 1).substr(10, 60), "\xC8" + std::string(58, '\xCD') + "\xBC") << c.name;
    EXPECT_EQ(screen(*f).row(8 + height).substr(0, 79), std::string(79, ' ')) << c.name;
  }

  // A name too long for the box is cut at its edge.
  auto f = started_frame({"x"});
  f->program_name = std::string(60, 'N');
  testing::internal::CaptureStderr();
  report_fatal_error(*f, RuntimeError(error_file_not_found, "x"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(screen(*f).row(13).substr(10, 60), "\xBA Program " + std::string(48, 'N') + " \xBA");
}

// A title of an odd length is centred with the odd column to the right.
TEST_F(ProgramTest, TheTitleOfATwoDigitErrorIsCentredToo) {
  auto f = started_frame({"x"});
  testing::internal::CaptureStderr();
  report_fatal_error(*f, RuntimeError(error_device_fault, "LPT1:"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(screen(*f).row(10).substr(10, 60),
            "\xBA" + std::string(20, ' ') + "RUN-TIME ERROR 25" + std::string(21, ' ') + "\xBA");
}

// Errors that never come from a record-manager call name no call, whatever
// the parameter block's last call did; the others name that call when it
// failed, and none without a file.
TEST_F(ProgramTest, OnlyErrorsOfARecordManagerCallNameTheParameterBlocksCall) {
  struct Case {
    int number;
    bool named;
  } cases[] = {
      {error_device_timeout, false},  {error_device_fault, false},       {error_out_of_paper, false},
      {error_file_not_found, false},  {error_report_file_io, false},     {error_report_disk_full, false},
      {error_printer_setup, false},   {error_report_file_access, false}, {error_file_limit, false},
      {error_no_context, false},      {error_options_too_short, false},  {error_mark_shared, false},
      {error_bad_station_suffix, false}, {error_transfer, false},        {error_bad_context, false},
      {error_missing_definition, true}, {error_no_file_number, true},    {error_unexpected, true},
      {300, true},
  };
  for (const Case& c : cases) {
    for (const bool with_file : {true, false}) {
      auto f = started_frame({"x"});
      f->pb.rm_file_name = with_file ? "MOINSERT" : "";
      f->pb.rm_operation = 99;  // an operation without a name
      f->pb.status = platform::status_key_not_found;
      testing::internal::CaptureStderr();
      report_fatal_error(*f, RuntimeError(c.number, "detail"));
      const std::string err = testing::internal::GetCapturedStderr();
      if (c.named && with_file) {
        EXPECT_NE(err.find("[Operation 99  File MOINSERT  Status 1]"), std::string::npos) << c.number << ": " << err;
      } else {
        EXPECT_EQ(err.find("Operation"), std::string::npos) << c.number << ": " << err;
      }
    }
  }
  // A call of the program's own without a file names none.
  auto f = started_frame({"x"});
  testing::internal::CaptureStderr();
  report_fatal_error(*f, RuntimeError(302, "MOINSERT sync point", FailedCall{"", direct_sync}));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[Operation 74 sync to disk]\n"), std::string::npos) << err;
}

// A call line of exactly the box's width stays on one line.
TEST_F(ProgramTest, ACallLineOfTheBoxsWidthStaysOnOneLine) {
  auto f = started_frame({"x"});
  f->pb.rm_file_name = "MOINSERT";
  f->pb.rm_operation = platform::op_get_equal;
  f->pb.status = platform::status_key_not_found;
  f->pb.rm_extended_code = 123;
  f->pb.rm_error_number = 303;
  testing::internal::CaptureStderr();
  report_fatal_error(*f, RuntimeError(303, "MOINSERT"));
  testing::internal::GetCapturedStderr();
  const std::string line = "Operation 5 get equal  File MOINSERT  Status 1  Code 123";
  ASSERT_EQ(line.size(), 56u);
  int row = 1;
  while (row < 25 && screen(*f).row(row).find("Program ") == std::string::npos) ++row;
  EXPECT_EQ(screen(*f).row(row + 1).substr(10, 60), "\xBA " + line + " \xBA");
  EXPECT_EQ(screen(*f).row(row + 3).substr(10, 60), "\xC8" + std::string(58, '\xCD') + "\xBC");
}

// An error exit that fails and the operator's Esc: the program ends saying so.
TEST_F(ProgramTest, EscAfterAFailedErrorExitEndsTheProgramSayingWhy) {
  auto f = started_frame({"\x1b"});
  ProgramSpec spec{.name = "CODEBOOK", .main = [](Frame&) { throw RuntimeError(error_unexpected, "boom"); }};
  spec.error_exit = [](Frame&) { throw std::runtime_error("the menu is gone"); };
  f->console = std::make_unique<FakeConsole>(std::deque<std::string>{"x", "\x1b"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_program(*f, spec), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("CODEBOOK: stopped at the operator's request; the error exit failed: the menu is gone\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("CODEBOOK: the error exit failed: the menu is gone\n"), std::string::npos) << err;
}

// What reaches the handler from the program is numbered by its kind: a
// damaged context 251, any other failure 252; a handler that fails itself
// ends the program saying so under the program's name.
TEST_F(ProgramTest, FailuresOfEveryKindAreNumberedAndAFailingHandlerStillEndsThePrograms) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    std::string said;
  } cases[] = {
      {"a damaged context", [] { throw platform::ContextError("ctx.json: field x"); }, "error 251"},
      {"any other failure", [] { throw std::runtime_error("out of memory"); }, "error 252"},
  };
  for (const Case& c : cases) {
    auto f = started_frame({"x"});
    ProgramSpec spec{.name = "SKEDPRNT", .main = [&](Frame&) { c.raise(); }};
    spec.error_exit = [](Frame&) {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_program(*f, spec), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("SKEDPRNT: " + c.said), std::string::npos) << c.what << ": " << err;
  }

  // A frame that has its program's name keeps it.
  auto named = started_frame({"x"});
  named->program_name = "CODEBOOK";
  ProgramSpec other{.name = "OTHER", .main = [](Frame&) { throw std::runtime_error("x"); }};
  other.error_exit = [](Frame&) {};
  testing::internal::CaptureStderr();
  run_program(*named, other);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("CODEBOOK: error 252"), std::string::npos);

  // The console fails while the error is reported.
  class GoneConsole : public FakeConsole {
   public:
    GoneConsole() : FakeConsole({}) {}
    std::string read_key_wait() override { throw std::runtime_error("the terminal is gone"); }
  };
  auto gone = started_frame({});
  gone->console = std::make_unique<GoneConsole>();
  ProgramSpec failing{.name = "DUEDATES", .main = [](Frame&) { throw RuntimeError(error_unexpected, "x"); }};
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_program(*gone, failing), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("DUEDATES: the terminal is gone\n"), std::string::npos);

  // Without a console the report goes to standard error alone, naming no call it has not.
  Frame bare;
  bare.program_name = "HOLDSLIP";
  testing::internal::CaptureStderr();
  report_fatal_error(bare, RuntimeError(error_file_not_found, "MOPRTEXT"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "HOLDSLIP: error 53: " + error_meaning(error_file_not_found) + " (MOPRTEXT)\n");
}

// The command line is answered before the console opens, and a console that
// cannot be opened ends the program with status 1, saying why.
TEST_F(ProgramTest, TheCommandLineIsAnsweredFirstAndAConsoleThatCannotOpenIsNamed) {
  int mains = 0;
  ProgramSpec spec{.name = "CODEBOOK", .main = [&](Frame&) { ++mains; }};
  std::string program = "codebook", bogus = "--bogus", version = "--version";
  char* refused[] = {program.data(), bogus.data(), nullptr};
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_program(spec, 2, refused), 2);
  testing::internal::GetCapturedStderr();
  char* asked[] = {program.data(), version.data(), nullptr};
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_program(spec, 2, asked), 0);
  testing::internal::GetCapturedStdout();
  setenv("ORBIX_CONSOLE", "nonsense", 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_program(spec, 0, nullptr), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  setenv("ORBIX_CONSOLE", "script", 1);
  EXPECT_EQ(err.rfind("CODEBOOK: the console cannot be opened: ", 0), 0u) << err;
  EXPECT_EQ(mains, 0);
}

}  // namespace
}  // namespace orbix
