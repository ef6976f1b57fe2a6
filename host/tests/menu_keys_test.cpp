// The menu's E key: the printer file emptied only after a yes, in either
// case of the letter, and kept on a no, on Esc, or when there is none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/tests/host_station.h"

namespace orbix::host {
namespace {

using test::Station;
namespace fs = std::filesystem;

TEST(MenuKeys, EEmptiesThePrinterFileOnlyAfterAYes) {
  struct Case {
    std::string keys;
    bool emptied;
  } cases[] = {
      {"Ey<Esc>", true},  {"eY<Esc>", true},   {"Ex?y<Esc>", true}, {"En<Esc>", false},
      {"EN<Esc>", false}, {"e<Esc><Esc>", false}, {"<Esc>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Station s;
    test::write_file(s.root + "/printer.prn", "PRINTED\r\n");
    const auto run = s.run("orbmenu", c.keys);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(test::read_file(s.root + "/printer.prn"), c.emptied ? "" : "PRINTED\r\n");
    EXPECT_EQ(run.screens.find("The printer file is empty.") != std::string::npos, c.emptied) << run.screens;
    EXPECT_EQ(run.screens.find("Empty the printer file") != std::string::npos, c.keys != "<Esc>") << run.screens;
  }
}

// With nothing printed there is nothing to empty: E asks nothing and makes
// no file.
TEST(MenuKeys, EWithoutAPrinterFileAsksNothing) {
  Station s;
  const auto run = s.run("orbmenu", "Ey<Esc>");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.screens.find("Empty the printer file"), std::string::npos) << run.screens;
  EXPECT_FALSE(fs::exists(s.root + "/printer.prn"));
  EXPECT_NE(run.screens.find("(nothing printed yet)"), std::string::npos) << run.screens;
}

}  // namespace
}  // namespace orbix::host
