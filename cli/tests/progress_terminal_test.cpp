// On a terminal the long data verbs draw their progress line at once, before
// the first record is done ("0 of N"), so that a long import, check,
// rebuild or export shows at the start that it is under way; then the total.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testkit/support.h"

namespace {

TEST(ProgressOnATerminal, EveryLongVerbShowsItsLineBeforeTheFirstRecord) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) to give a terminal";
  const orbix::testkit::TempDir dir("orbix-progress-tty");
  orbix::testkit::write_file(dir / "spaces.csv", "space_code\nHP\nFP\n");
  const std::string orbix = std::string(ORBIX_BIN_DIR) + "/orbix";
  const std::string d = " MOSPACE --data " + (dir / "data").string();
  const std::string verbs = orbix + " data create" + d + "; " + orbix + " data import" + d + " --csv " +
                            (dir / "spaces.csv").string() + "; " + orbix + " data check" + d + "; " + orbix +
                            " data rebuild" + d + "; " + orbix + " data export" + d + " --csv " +
                            (dir / "out.csv").string();
  const orbix::testkit::CommandOutput shown = orbix::testkit::run_command(
      "mkdir -p " + (dir / "data").string() + " && env -u ORBIX_CONFIG ORBIX_DURABLE=0 script -qec '" + verbs +
      "' /dev/null </dev/null 2>&1");
  for (const std::string verb : {"import", "check", "rebuild", "export"}) {
    SCOPED_TRACE(verb);
    const size_t first = shown.text.find("\rMOSPACE " + verb + ": ");
    ASSERT_NE(first, std::string::npos) << shown.text;
    const std::string at_once = "\rMOSPACE " + verb + ": 0 of 2 records, 0% (";
    EXPECT_EQ(shown.text.substr(first, at_once.size()), at_once) << shown.text;
    EXPECT_NE(shown.text.find("\rMOSPACE " + verb + ": 2 records in "), std::string::npos) << shown.text;
  }
}

}  // namespace
