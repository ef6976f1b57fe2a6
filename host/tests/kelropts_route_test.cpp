// KELROPTS handed a report it has no form for: it says so in words and goes
// back to the menu after Enter.
#include <gtest/gtest.h>

#include <string>

#include "host/tests/host_station.h"

namespace orbix::host {
namespace {

using test::Station;

TEST(KelroptsRoute, AReportWithoutAFormIsSaidAndTheMenuFollows) {
  struct Case {
    std::string report_program, said;
  } cases[] = {
      {"FOOBAR", "There are no report options for FOOBAR.  Press <Enter> for the menu."},
      {"", "No report was chosen.  Press <Enter> for the menu."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report_program);
    Station s;
    s.context.report_program = c.report_program;
    s.context.return_program = "KELROPTS";
    auto run = s.run("kelropts", "<wait><Enter>");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.next_program, "ORBMENU");
    EXPECT_NE(run.screens.find(c.said), std::string::npos) << run.screens;
    EXPECT_NE(run.screens.find("Report Options"), std::string::npos) << run.screens;
  }
}

}  // namespace
}  // namespace orbix::host
