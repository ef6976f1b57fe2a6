// The front command itself: without a verb it does nothing but say one is
// needed, and an unknown program for `orbix help` gets the whole list of
// programs on one line of its own.
#include <gtest/gtest.h>

#include <string>

#include "frame/program_help.h"
#include "testkit/support.h"

namespace {

using orbix::testkit::CommandOutput;

const std::string orbix_path = std::string(ORBIX_BIN_DIR) + "/orbix";

CommandOutput run(const std::string& arguments) {
  return orbix::testkit::run_command("env -u ORBIX_CONSOLE -u ORBIX_CONTEXT " + orbix_path + " " + arguments +
                                     " </dev/null 2>&1");
}

TEST(OrbixCommand, WithoutAVerbItSaysOneIsNeeded) {
  const CommandOutput none = run("");
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.text, "A subcommand is required\nRun with --help for more information.\n");
}

TEST(OrbixCommand, AnUnknownProgramGetsTheListOfProgramsOnALineOfItsOwn) {
  std::string expected = "orbix help: unknown program NOSUCH; the programs are:";
  for (const orbix::ProgramHelp& e : orbix::program_help_table()) expected += " " + e.name;
  const CommandOutput unknown = run("help NOSUCH");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.text, expected + "\n");
}

}  // namespace
