// The closing list's whole road, headless, one program after the other with
// the context each hands on: the menu's job 5 -> KELROPTS and its form ->
// DUEDATES to the screen -> KELDISPL showing the list -> KELROPTS again with
// the last criteria.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "cli/demo_data.h"
#include "host/tests/host_station.h"

namespace orbix::host {
namespace {

using test::Station;

std::string fixture(const std::string& name) {
  return test::read_file(std::string(ORBIX_SOURCE_DIR) + "/closing/tests/fixtures/" + name + ".csv");
}

TEST(DuedatesRoad, MenuOptionsClosingListViewerAndBackToTheOptions) {
  Station s;
  for (const char* name : {"MOINSERT", "MOPRTEXT", "MOPUBL", "CLIENT", "ADVENDOR", "MOIOCTRL", "MOCAMP", "MOPROD"})
    s.load(name, fixture(name));

  auto menu = s.run("orbmenu", "5");
  ASSERT_EQ(menu.exit_status, 0) << menu.err;
  ASSERT_EQ(menu.next_program, "KELROPTS") << menu.screens;
  EXPECT_EQ(menu.context.report_program, "DUEDATES");

  // The form opens with today, 03-16-26; client C002, the screen.
  s.context = menu.context;
  auto options = s.run("kelropts", "<Tab><Tab><Tab>c002<Tab><Tab>S<Enter>");
  ASSERT_EQ(options.exit_status, 0) << options.err;
  ASSERT_EQ(options.next_program, "DUEDATES");
  EXPECT_EQ(options.context.selection, "031626C002    S");

  s.context = options.context;
  auto list = s.run("duedates", "");
  ASSERT_EQ(list.exit_status, 0) << list.err;
  ASSERT_EQ(list.next_program, "KELDISPL");
  const std::string report = test::read_file(s.data_path + "REPORT.001");
  EXPECT_NE(report.find("AD MATERIAL CLOSING LIST THRU 03-16-26"), std::string::npos) << report;
  EXPECT_NE(report.find("Total for C002"), std::string::npos) << report;
  EXPECT_EQ(report.find("Total for C001"), std::string::npos) << report;

  s.context = list.context;
  auto viewer = s.run("keldispl", "<Esc>");
  ASSERT_EQ(viewer.exit_status, 0) << viewer.err;
  EXPECT_NE(viewer.screens.find("Only insertions for client C002 included."), std::string::npos) << viewer.screens;
  ASSERT_EQ(viewer.next_program, "KELROPTS");

  // The options open again with the criteria of the list, and say what the
  // list did.
  s.context = viewer.context;
  auto again = s.run("kelropts", "<Esc>");
  EXPECT_NE(again.screens.find("C002"), std::string::npos) << again.screens;
  EXPECT_NE(again.screens.find("Report shown on the screen (2 pages)."), std::string::npos) << again.screens;
  EXPECT_EQ(again.next_program, "ORBMENU");
}

// A list printed comes back to its form with the pages and the printer it
// went to; the note is told once, and the form shows the keys' line after
// the first key.
TEST(DuedatesRoad, TheFormSaysWhatThePrintedListDidOnce) {
  Station s;
  for (const char* name : {"MOINSERT", "MOPRTEXT", "MOPUBL", "CLIENT", "ADVENDOR", "MOIOCTRL", "MOCAMP", "MOPROD"})
    s.load(name, fixture(name));
  s.context.report_program = "DUEDATES";
  s.context.entry_code = "1";
  s.context.selection = "031626C002    P";
  auto list = s.run("duedates", "");
  ASSERT_EQ(list.exit_status, 0) << list.err;
  ASSERT_EQ(list.next_program, "KELROPTS");

  // Two pages, each with its heading and a page eject after it.
  const std::string printed = test::read_file(s.root + "/printer.prn");
  ASSERT_EQ(std::count(printed.begin(), printed.end(), '\f'), 2) << printed;
  s.context = list.context;
  const std::string said = "2 pages to " + s.root + "/printer.prn.";
  auto form = s.run("kelropts", "<Tab><Esc>");
  ASSERT_EQ(form.exit_status, 0) << form.err;
  EXPECT_NE(form.screens.find(said), std::string::npos) << form.screens;
  EXPECT_NE(form.screens.rfind("Esc: back"), std::string::npos) << form.screens;

  auto later = s.run("kelropts", "<Esc>");
  EXPECT_EQ(later.screens.find(said), std::string::npos) << later.screens;
}

TEST(DuedatesRoad, TheDemoDataSetGivesAListOfSeveralFullPages) {
  Station s;
  ::setenv("ORBIX_TODAY", "2026-03-16 09:30", 1);
  cli::write_demo_data(s.data_path, cli::default_demo_scale, false);
  s.context.selection = "031626        P";
  auto list = s.run("duedates", "");
  ASSERT_EQ(list.exit_status, 0) << list.err;
  EXPECT_EQ(list.next_program, "ORBMENU");
  const std::string printed = test::read_file(s.root + "/printer.prn");
  int pages = 0;
  int lines = 0;
  for (size_t i = 0; i < printed.size(); ++i) {
    if (printed[i] == '\x0C') {
      EXPECT_LE(lines, 60) << "page " << pages + 1;
      lines = 0;
      ++pages;
    }
    if (printed.compare(i, 2, "\r\n") == 0) ++lines;
  }
  EXPECT_GE(pages, 5);
  EXPECT_NE(printed.find("*** Total Listed ***"), std::string::npos);
}

}  // namespace
}  // namespace orbix::host
