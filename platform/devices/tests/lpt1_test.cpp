// Where LPT1: goes: the caller's setting before ORBIX_LPT1 before the file
// LPT1.PRN of the data directory, and what each form of a setting names.
#include "platform/devices/lpt1.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace orbix::platform {
namespace {

using Kind = Lpt1Route::Kind;

// ORBIX_LPT1 belongs to the whole process, so it is cleared before and after each test: neither
// the shell's value nor one left by an earlier case can decide a route.
class Lpt1RouteTest : public ::testing::Test {
 protected:
  void SetUp() override { ::unsetenv("ORBIX_LPT1"); }
  void TearDown() override { ::unsetenv("ORBIX_LPT1"); }
};

TEST_F(Lpt1RouteTest, TheGivenSettingBeforeTheEnvironmentBeforeTheDefault) {
  struct Case {
    std::string name;
    const char* environment;  // nullptr: unset
    std::string setting;
    Kind kind;
    std::string file;
    bool in_data_directory;
    std::vector<std::string> program;
    std::string source;
  } cases[] = {
      {"nothing set: LPT1.PRN, no links", nullptr, "", Kind::file, "/data/LPT1.PRN", true, {}, ""},
      {"an empty variable is none", "", "", Kind::file, "/data/LPT1.PRN", true, {}, ""},
      {"the variable's file", "/dev/lp0", "", Kind::file, "/dev/lp0", false, {}, "ORBIX_LPT1"},
      {"the variable's program, split on blanks", "|lp -d\toffice  -o raw", "", Kind::program, "", false,
       {"lp", "-d", "office", "-o", "raw"}, "ORBIX_LPT1"},
      {"the given setting wins over the variable", "/dev/lp0", "|lp", Kind::program, "", false, {"lp"}, "--printer"},
      {"a given file", nullptr, "out.prn", Kind::file, "out.prn", false, {}, "--printer"},
      {"a pipe without a program names none", nullptr, "|  ", Kind::program, "", false, {}, "--printer"},
  };
  // Each case sets or clears the variable itself, so the cases do not depend on their order.
  for (const Case& c : cases) {
    if (c.environment) {
      ::setenv("ORBIX_LPT1", c.environment, 1);
    } else {
      ::unsetenv("ORBIX_LPT1");
    }
    // The third argument is only a label: it comes back as the source when the given setting is
    // chosen, while the variable reports its own name and the default an empty source.
    const Lpt1Route route = lpt1_route("/data/", c.setting, "--printer");
    EXPECT_EQ(route.kind, c.kind) << c.name;
    EXPECT_EQ(route.file, c.file) << c.name;
    EXPECT_EQ(route.in_data_directory, c.in_data_directory) << c.name;
    EXPECT_EQ(route.program, c.program) << c.name;
    EXPECT_EQ(route.source, c.source) << c.name;
    // The route keeps the text it was chosen from, "|" included. A case with a source needs a
    // setting or an environment value, as a null environment would be turned into a string here.
    EXPECT_EQ(route.setting, c.source.empty() ? "" : (c.setting.empty() ? c.environment : c.setting)) << c.name;
  }
}

// An empty program list is a valid route, as the last case above shows, so the error is expected
// once the route is opened. Its text must hold both the label and the setting.
TEST_F(Lpt1RouteTest, APipeWithoutAProgramIsRefusedNamingTheSetting) {
  try {
    open_lpt1(lpt1_route("/data/", "|", "printer of /etc/orbix.json"));
    FAIL() << "opened";
  } catch (const PrinterSetupError& e) {
    EXPECT_STREQ(e.what(), "printer of /etc/orbix.json is \"|\" without a program to pipe into");
  }
}

}  // namespace
}  // namespace orbix::platform
