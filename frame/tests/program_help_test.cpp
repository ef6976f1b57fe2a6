// The programs' help (frame/program_help.h): what an executable answers to
// its command line before it starts, and how one entry of the table is laid
// out in lines of a given width.
#include "frame/program_help.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace orbix {
namespace {

struct Answer {
  std::optional<int> result;
  std::string out, err;
};

Answer answer(const std::string& name, std::vector<std::string> arguments) {
  std::vector<char*> argv;
  std::string program = "/opt/orbix/bin/" + name;
  argv.push_back(program.data());
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Answer a;
  a.result = answer_program_options(name, static_cast<int>(argv.size()) - 1, argv.data());
  a.out = testing::internal::GetCapturedStdout();
  a.err = testing::internal::GetCapturedStderr();
  return a;
}

const std::string by_hand =
    "It takes no arguments: another program starts it with the shared context\n"
    "(ORBIX_CONTEXT). See orbix(1); a program of the suite runs by hand as\n"
    "orbix run CODEBOOK.\n";

TEST(ProgramOptions, HelpAndVersionAreAnsweredAndTheProgramDoesNotStart) {
  const std::string help = program_help_text(*find_program_help("CODEBOOK")) + "\n" + by_hand;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"--help", "-h"}, {"--version", "--help"}}) {
    const Answer a = answer("CODEBOOK", args);
    EXPECT_EQ(a.result, std::optional<int>(0)) << args.front();
    EXPECT_EQ(a.out, help) << args.front();
    EXPECT_EQ(a.err, "");
  }
  const Answer version = answer("CODEBOOK", {"--version"});
  EXPECT_EQ(version.result, std::optional<int>(0));
  EXPECT_EQ(version.out, program_version_line("CODEBOOK") + "\n");
  EXPECT_EQ(program_version_line("CODEBOOK").rfind("CODEBOOK (ORBIX media ordering) ", 0), 0u);

  // A program missing from the table still answers, with its name.
  const Answer unknown = answer("NEWPROG", {"-h"});
  EXPECT_EQ(unknown.result, std::optional<int>(0));
  EXPECT_EQ(unknown.out.rfind("NEWPROG\n\nIt takes no arguments", 0), 0u) << unknown.out;
}

TEST(ProgramOptions, WithoutArgumentsTheProgramStartsAndAnyOtherIsRefused) {
  EXPECT_EQ(answer("CODEBOOK", {}).result, std::nullopt);
  EXPECT_EQ(answer_program_options("CODEBOOK", 0, nullptr), std::nullopt);
  struct Case {
    std::vector<std::string> args;
    std::string named;
  } cases[] = {{{"-x"}, "-x"}, {{"--help", "extra"}, "extra"}, {{"extra", "--help"}, "extra"}, {{"-H"}, "-H"},
               {{"--version", "extra"}, "extra"}, {{"-x", "-y"}, "-x"},
               {{""}, ""}};
  for (const Case& c : cases) {
    const Answer a = answer("CODEBOOK", c.args);
    EXPECT_EQ(a.result, std::optional<int>(2)) << c.named;
    EXPECT_EQ(a.out, "") << c.named;
    EXPECT_EQ(a.err, "codebook: The following argument was not expected: " + c.named +
                         "\nUsage: codebook [--help | --version]\n" + by_hand);
  }
}

TEST(ProgramHelpTable, EveryProgramOnceFoundInAnyCase) {
  std::set<std::string> names;
  for (const ProgramHelp& h : program_help_table()) {
    EXPECT_TRUE(names.insert(h.name).second) << h.name;
    EXPECT_EQ(find_program_help(h.name), &h);
  }
  for (const char* name : {"BUYSLIPS", "HOLDSLIP", "SKEDPREP", "SKEDPRNT", "GRIDPRT2", "DUEDATES", "CODEBOOK",
                           "SPOTAUDT", "POSTCOPY", "ORBMENU", "KELROPTS", "KELDISPL", "GRIDPRT1", "KELREIDX",
                           "POSTRUN"}) {
    EXPECT_EQ(names.count(name), 1u) << name;
  }
  EXPECT_EQ(names.size(), 15u);
  ASSERT_NE(find_program_help("keldispl"), nullptr);
  EXPECT_EQ(find_program_help("KelDispl")->name, "KELDISPL");
  EXPECT_EQ(find_program_help("KELDISP"), nullptr);
  EXPECT_EQ(find_program_help(""), nullptr);
}

TEST(ProgramHelpLines, TheTitleWhatItDoesThenEachPartUnderItsHeadingWrappedAtBlanks) {
  const ProgramHelp help{"TESTPROG", "a test",  "Does one thing and then another thing.",
                         "The menu.", "",       "The printer.",
                         "Esc ends.", {{"Option", "one or two"}}};
  EXPECT_EQ(program_help_lines(help, 20, {{"Client", "its code"}}),
            (std::vector<std::string>{"TESTPROG - a test",
                                      "  Does one thing and",
                                      "  then another",
                                      "  thing.",
                                      "What to fill in:",
                                      "  Option: one or two",
                                      "  Client: its code",
                                      "Keys:",
                                      "  Esc ends.",
                                      "Started by:",
                                      "  The menu.",
                                      "Writes:",
                                      "  The printer."}));
  // Without fields there is no heading for them; a word too long for the
  // width is cut at it; a width too narrow for the indent wraps without it.
  const ProgramHelp bare{"P", "t", "Abcdefghijklmnop qr", "", "", "", "", {}};
  EXPECT_EQ(program_help_lines(bare, 13), (std::vector<std::string>{"P - t", "  Abcdefghijk", "  lmnop qr"}));
  EXPECT_EQ(program_help_lines(bare, 12), (std::vector<std::string>{"P - t", "  Abcdefghijkl", "  mnop qr"}));
  EXPECT_EQ(program_help_text(bare, 10), "P - t\n  Abcdefghij\n  klmnop qr\n");
  // Several blanks at a wrap are all dropped.
  const ProgramHelp spaced{"P", "t", "aaaa    bbbb", "", "", "", "", {}};
  EXPECT_EQ(program_help_lines(spaced, 14), (std::vector<std::string>{"P - t", "  aaaa    bbbb"}));
  const ProgramHelp wide_gap{"P", "t", std::string(10, 'a') + std::string(10, ' ') + "bbbb", "", "", "", "", {}};
  const std::vector<std::string> wrapped = program_help_lines(wide_gap, 13);
  ASSERT_EQ(wrapped.size(), 3u);
  EXPECT_EQ(wrapped[2], "  bbbb");
  // A blank right after the first letter is a place to wrap too; an empty
  // text takes no line.
  const ProgramHelp early{"P", "t", "a " + std::string(12, 'b'), "", "", "", "", {}};
  EXPECT_EQ(program_help_lines(early, 13), (std::vector<std::string>{"P - t", "  a", "  " + std::string(11, 'b'), "  b"}));
  const ProgramHelp empty{"P", "t", "", "", "", "", "", {}};
  EXPECT_EQ(program_help_lines(empty, 13), (std::vector<std::string>{"P - t"}));
}

}  // namespace
}  // namespace orbix
