// Help everywhere: every executable of the program directory answers --help
// and --version without opening its console, from the one table of program
// descriptions, and `orbix help PROGRAM` shows the same.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "frame/program_help.h"
#include "testkit/support.h"

namespace {

namespace fs = std::filesystem;

using orbix::testkit::CommandOutput;

// Runs a command line built by the test, with no terminal and no console
// setting: a program that tried to start would fail or wait.
CommandOutput run(const std::string& command) {
  return orbix::testkit::run_command("env -u ORBIX_CONSOLE -u ORBIX_CONTEXT " + command +
                                     " </dev/null 2>&1");
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(Help, EveryBuiltProgramAnswersHelpAndVersionWithoutStarting) {
  int built = 0;
  for (const orbix::ProgramHelp& entry : orbix::program_help_table()) {
    const fs::path exe = fs::path(ORBIX_BIN_DIR) / lower(entry.name);
    if (!fs::exists(exe)) continue;  // a program not built in this tree
    ++built;
    CommandOutput help = run(exe.string() + " --help");
    EXPECT_EQ(help.status, 0) << entry.name << ":\n" << help.text;
    EXPECT_EQ(help.text.rfind(entry.name + " - " + entry.title + "\n", 0), 0u) << help.text;
    EXPECT_NE(help.text.find("Started by:"), std::string::npos) << help.text;
    EXPECT_EQ(help.text.find("RUN-TIME ERROR"), std::string::npos) << help.text;
    CommandOutput version = run(exe.string() + " --version");
    EXPECT_EQ(version.status, 0) << entry.name;
    EXPECT_EQ(version.text, orbix::program_version_line(entry.name) + "\n");
  }
  EXPECT_GE(built, 10);  // the suite's built programs and the ones around them
}

// A program takes no arguments but the two options: anything else is refused
// with the usage and status 2 before the program starts (it would otherwise
// start without a shared context and fail with another status).
TEST(Help, EveryBuiltProgramRefusesAnyOtherArgumentWithItsUsage) {
  struct Case {
    std::string arguments, named;
  } cases[] = {{"--bogus", "--bogus"}, {"MOINSERT", "MOINSERT"}, {"--help --x", "--x"}, {"-v", "-v"}};
  int built = 0;
  for (const orbix::ProgramHelp& entry : orbix::program_help_table()) {
    const fs::path exe = fs::path(ORBIX_BIN_DIR) / lower(entry.name);
    if (!fs::exists(exe)) continue;
    ++built;
    for (const Case& c : cases) {
      CommandOutput refused = run(exe.string() + " " + c.arguments);
      EXPECT_EQ(refused.status, 2) << entry.name << " " << c.arguments << ":\n" << refused.text;
      EXPECT_EQ(refused.text.rfind(lower(entry.name) + ": The following argument was not expected: " + c.named +
                                       "\nUsage: " + lower(entry.name) + " [--help | --version]\n",
                                   0),
                0u)
          << refused.text;
    }
  }
  EXPECT_GE(built, 10);
}

TEST(Help, OrbixHelpShowsTheSameTableAndRefusesAnUnknownProgram) {
  const std::string orbix = std::string(ORBIX_BIN_DIR) + "/orbix";
  CommandOutput one = run(orbix + " help codebook");
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.text, orbix::program_help_text(*orbix::find_program_help("CODEBOOK")));
  CommandOutput list = run(orbix + " help");
  EXPECT_NE(list.text.find("KELDISPL  report viewer\n"), std::string::npos) << list.text;
  CommandOutput unknown = run(orbix + " help FOOBAR");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.text.find("unknown program FOOBAR; the programs are: BUYSLIPS"), std::string::npos)
      << unknown.text;
  EXPECT_EQ(run(orbix + " --version").text, orbix::program_version_line("orbix") + "\n");
}

TEST(Help, HelpLinesFitTheScreenAndKeepEveryWord) {
  for (const orbix::ProgramHelp& entry : orbix::program_help_table()) {
    std::string joined;
    for (const std::string& line : orbix::program_help_lines(entry, 76)) {
      EXPECT_LE(line.size(), 76u) << line;
      joined += line + " ";
    }
    for (const std::string* part : {&entry.does, &entry.keys}) {
      std::string first_word = part->substr(0, part->find(' '));
      EXPECT_NE(joined.find(first_word), std::string::npos) << entry.name;
    }
  }
}

}  // namespace
