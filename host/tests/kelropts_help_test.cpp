// F1 on a report form: the report's help with what each field of the form
// takes and the form's keys first, in the pager, which calls it the help.
#include <gtest/gtest.h>

#include <string>

#include "host/tests/host_station.h"
#include "testkit/golden.h"

namespace orbix::host {
namespace {

using test::Station;

TEST(KelroptsHelp, F1ShowsTheReportsHelpWithTheFormsFieldsAndKeys) {
  Station s;
  s.context.report_program = "CODEBOOK";
  s.context.entry_code = "MENU";
  auto run = s.run("kelropts", "<F1><wait>500g<wait>q<wait><Esc>");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.next_program, "ORBMENU");
  std::string all;
  for (const auto& shot : testkit::snapshots(run.screens))
    for (const std::string& line : shot.lines) all += line + "\n";
  EXPECT_NE(all.find(" Help on CODEBOOK  line 1 of "), std::string::npos) << run.screens;
  EXPECT_NE(all.find(" The help has "), std::string::npos) << run.screens;
  EXPECT_NE(all.find("On the form: "), std::string::npos) << run.screens;
  EXPECT_NE(all.find("Colour code list: one of Y or N; it must be filled in."), std::string::npos) << run.screens;
  // Back on the form after q, which is drawn again.
  const auto shots = testkit::snapshots(run.screens);
  ASSERT_GE(shots.size(), 2u);
  EXPECT_NE(shots[shots.size() - 2].lines[4].find("Colour code list"), std::string::npos) << run.screens;
}

}  // namespace
}  // namespace orbix::host
