// The context file and the transfer of control between programs.
#include "platform/chain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testkit/support.h"

namespace orbix::platform {
namespace {

namespace fs = std::filesystem;

using orbix::testkit::read_file;

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// the caller goes on. An existing file is replaced.
void write_all(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These variables steer context_file_path, transfer_control and program_directory. Tests set
    // them in this process, so each test starts by clearing what the shell or an earlier test
    // left.
    for (const char* name : {"ORBIX_CONTEXT", "ORBIX_CHAIN_STOP", "ORBIX_CHAIN_LOG", "ORBIX_BIN"}) unsetenv(name);
  }
  void TearDown() override { fs::remove_all(dir); }
  ::orbix::testkit::TempDir dir{"orbix-chain"};
};

// A context whose fields hold values that are hard to carry through a text file: control
// characters, a zero byte, bytes above 127, negative numbers. Tests compare it whole with what was
// loaded.
SharedContext full_context() {
  SharedContext c;
  c.entry_code = "2";
  c.program_title = "Print Insertion Orders";
  c.report_program = "GRIDPRT1";
  c.return_program = "KELROPTS";
  // Puts each of the 256 byte values in the selection once, among them zero, the quote and the
  // backslash, which JSON cannot hold unescaped.
  for (int b = 0; b < 256; ++b) c.selection.push_back(static_cast<char>(b));
  c.printer_error_text = "Printer not ready \x07";
  c.data_path = "/srv/agency/data/";
  c.media_type_file_flag = -1;
  c.cursor_stop_line = 13;
  c.cursor_start_line = 12;
  c.reindex_parameter_file = "SPOTIDX.PRM";
  // The length 3 is given because a string made from the literal alone would end at the zero byte,
  // after "x".
  c.selection_extra = std::string("x\0y", 3);
  c.system_options = std::string(159, 'O');
  c.system_options[0] = '\x01';
  c.menu_program = "ORBMENU";
  c.page_eject_codes = "\x0c";
  c.wide_print_codes = "\x1b\x0f";
  c.normal_print_codes = "\x1b\x12";
  c.posting_extra = "\xff\xfe";
  c.spare_colors = {1, 2};
  c.normal_colors = {15, 1};
  c.spare_colors_2 = {3, 4};
  c.file_number_table = {0, 1, 0, 1};
  c.order_outbox = "/srv/agency/outbox/";
  return c;
}

TEST_F(ChainTest, ContextFileRoundTripKeepsEveryFieldAndEveryByte) {
  const SharedContext c = full_context();
  save_context(dir / "ctx.json", c);
  EXPECT_EQ(load_context(dir / "ctx.json"), c);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // The byte 255 at the front of a selection is written as the character U+00FF.
  SharedContext s;
  // The literal is in two pieces because a hex escape takes every hex digit that follows: written
  // as one, A, B and C would become part of the escape.
  s.selection = "\xff" "ABC";
  EXPECT_NE(context_to_json(s).find(R"("selection": "ÿABC")"), std::string::npos);
  EXPECT_EQ(context_from_json(R"({"selection": "\u00ffABC"})", "t").selection, "\xff" "ABC");
}

TEST_F(ChainTest, MissingOrEmptyContextGivesEmptyEntryCode) {
  EXPECT_EQ(load_context(dir / "none.json"), SharedContext{});
  write_all(dir / "empty.json", "");
  EXPECT_EQ(load_context(dir / "empty.json").entry_code, "");
  EXPECT_EQ(load_own_context(), SharedContext{});  // ORBIX_CONTEXT unset
  // A member that is missing keeps its default.
  SharedContext partial = context_from_json(R"({"entry_code": "2"})", "t");
  EXPECT_EQ(partial.entry_code, "2");
  EXPECT_EQ(partial.cursor_stop_line, 7);
}

TEST_F(ChainTest, DamagedContextFileIsAClearErrorNamingFileAndField) {
  // Each row pairs a damaged text with a piece of the message it must cause. U+0100 is 256, the
  // first character past what one byte can hold.
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"selection": "AB\u0100"})", "field selection holds the character U+0100"},
      {R"({"system_options": "€"})", "field system_options holds the character U+20AC"},
      {R"({"entry_code": 2})", "field entry_code is not a text"},
      {R"({"cursor_stop_line": 70000})", "field cursor_stop_line holds 70000"},
      {R"({"normal_colors": [1]})", "field normal_colors is not a pair"},
      {R"({"file_number_table": [1, "x"]})", "field file_number_table is not a whole number"},
      {R"([1, 2])", "not a JSON object"},
      {R"({"entry_code": )", "not a valid context file"},
  };
  for (const auto& c : cases) {
    write_all(dir / "bad.json", c.text);
    try {
      load_context(dir / "bad.json");
      // Reached only when the load did not throw. ADD_FAILURE does not end the test, so the
      // remaining rows are still tried.
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const ContextError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find((dir / "bad.json").string()), std::string::npos) << e.what();
    }
  }
}

TEST_F(ChainTest, SaveNeverWritesThroughALinkPlantedAtItsTemporaryName) {
  const fs::path target = dir / "victim";
  write_all(target, "keep");
  // The link must stand at the very name the save would use for its temporary file, or the test
  // proves nothing. That name ends in the process id, so it is built at run time.
  fs::create_symlink(target, dir / ("ctx.json.new-" + std::to_string(getpid())));
  SharedContext c;
  c.entry_code = "2";
  save_context(dir / "ctx.json", c);
  EXPECT_EQ(read_file(target), "keep");
  EXPECT_EQ(load_context(dir / "ctx.json"), c);
  // A matching load does not show that ctx.json is a file of its own, so the directory entry
  // itself is looked at.
  EXPECT_FALSE(fs::is_symlink(dir / "ctx.json"));
}

TEST_F(ChainTest, SaveIntoAMissingDirectoryFails) {
  EXPECT_THROW(save_context(dir / "no" / "such" / "ctx.json", SharedContext{}), ContextError);
}

TEST_F(ChainTest, TransferWithChainStopWritesContextAndLogsTheTransfer) {
  setenv("ORBIX_CONTEXT", (dir / "ctx.json").c_str(), 1);
  setenv("ORBIX_CHAIN_STOP", "SKEDPRNT ,\t kelropts ", 1);  // blanks and tabs around the names
  setenv("ORBIX_CHAIN_LOG", (dir / "chain.log").c_str(), 1);
  SharedContext c = full_context();
  // EXPECT_EXIT runs the statement in a child process, because transfer_control ends the process
  // that calls it. The context file and the log it leaves on disk are then checked here. The stop
  // list names this program in lower case, so case does not matter.
  EXPECT_EXIT(transfer_control("BUYSLIPS", "KELROPTS", c), ::testing::ExitedWithCode(0),
              "next program: KELROPTS");
  EXPECT_EQ(load_context(dir / "ctx.json"), c);
  c.entry_code = "1";
  EXPECT_EXIT(transfer_control("POSTCOPY", "SKEDPRNT", c), ::testing::ExitedWithCode(0), "next program: SKEDPRNT");
  // Two lines from two separate processes show that the log is added to, not begun anew.
  EXPECT_EQ(read_file(dir / "chain.log"), "BUYSLIPS -> KELROPTS entry_code=2\nPOSTCOPY -> SKEDPRNT entry_code=1\n");
}

TEST_F(ChainTest, TransferWithoutContextVariableMakesAFileInTmpdir) {
  // SetUp does not clear TMPDIR, so this test unsets it again at its end.
  setenv("TMPDIR", dir.path().c_str(), 1);
  setenv("ORBIX_CHAIN_STOP", "*", 1);
  SharedContext c;
  c.entry_code = "2";
  // The child reports the path it chose through the context variable it set.
  EXPECT_EXIT(
      {
        std::string expected = (dir / ("orbix-context-" + std::to_string(getpid()) + ".json")).string();
        if (context_file_path() != expected) std::_Exit(9);
        transfer_control("CODEBOOK", "ORBMENU", c);
      },
      ::testing::ExitedWithCode(0), "next program: ORBMENU");
  // The file's name carries the child's process id, which is not known here, so it is looked for
  // by its prefix.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with("orbix-context-")) {
      ++files;
      EXPECT_EQ(load_context(entry.path()).entry_code, "2");
    }
  }
  EXPECT_EQ(files, 1);
  unsetenv("TMPDIR");
}

TEST_F(ChainTest, TransferStartsTheProgramFromTheProgramDirectoryWithTheContext) {
  // A stand-in for the next program: it copies the context it was given.
  const fs::path next = dir / "kelropts";
  // The shell expands ORBIX_CONTEXT when the script runs, while the path of seen.json is written
  // in now. The script ends with the status of cp, so exit code 0 also means that the context file
  // was there to copy.
  write_all(next, "#!/bin/sh\ncp \"$ORBIX_CONTEXT\" \"" + (dir / "seen.json").string() + "\"\n");
  fs::permissions(next, fs::perms::owner_all);
  setenv("ORBIX_BIN", dir.path().c_str(), 1);
  setenv("ORBIX_CONTEXT", (dir / "ctx.json").c_str(), 1);
  SharedContext c = full_context();
  // SetUp cleared ORBIX_CHAIN_STOP, so the program is really started. Its file is named in lower
  // case though the transfer says KELROPTS. The empty pattern accepts whatever is printed.
  EXPECT_EXIT(transfer_control("CODEBOOK", "KELROPTS", c), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(load_context(dir / "seen.json"), c);
}

TEST_F(ChainTest, TransferToABadOrMissingProgramFailsBeforeAnythingIsWritten) {
  setenv("ORBIX_BIN", dir.path().c_str(), 1);
  setenv("ORBIX_CONTEXT", (dir / "ctx.json").c_str(), 1);
  // The file is made without execute permission, so NOTEXEC must be refused just like ORBMENU,
  // which has no file at all.
  write_all(dir / "notexec", "data");
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"", "the program name is empty"},
      {"../bin/sh", "only letters and digits"},
      {"KEL ROPTS", "only letters and digits"},
      {"ORBMENU", "no program"},
      {"NOTEXEC", "no program"},
  };
  for (const auto& c : cases) {
    try {
      // Called in the test's own process, without EXPECT_EXIT: a bad target must throw and return
      // control here. A row with a startable program would replace or end the test run.
      transfer_control("BUYSLIPS", c.name, SharedContext{});
      ADD_FAILURE() << c.name;
    } catch (const TransferError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
  EXPECT_FALSE(fs::exists(dir / "ctx.json"));
  // A bad name is refused even when the chain would stop there.
  setenv("ORBIX_CHAIN_STOP", "*", 1);
  EXPECT_THROW(check_transfer_target("a/b"), TransferError);
  // ORBMENU has no file in ORBIX_BIN and was refused above. With the chain stopping at every
  // program it need not exist, so only the form of the name counts.
  EXPECT_NO_THROW(check_transfer_target("ORBMENU"));
}

TEST_F(ChainTest, ProgramDirectoryIsOrbixBinOrTheExecutablesDirectory) {
  // With ORBIX_BIN cleared by SetUp, the answer is the directory of the running test program,
  // which Linux gives through the link /proc/self/exe.
  EXPECT_EQ(program_directory(), fs::canonical("/proc/self/exe").parent_path().string());
  setenv("ORBIX_BIN", "/opt/orbix/bin", 1);
  // The test does not make this directory: the value of the variable comes back as it was set.
  EXPECT_EQ(program_directory(), "/opt/orbix/bin");
}

}  // namespace
}  // namespace orbix::platform
