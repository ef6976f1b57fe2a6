// KELROPTS: the report forms refuse what a selection layout cannot hold,
// write the selection at the report's positions, open again with the last
// criteria after a report handed back, and go where the report owner says.
#include <gtest/gtest.h>

#include "host/entry_form.h"
#include "host/report_forms.h"
#include "testkit/golden.h"
#include "host/tests/host_station.h"

namespace orbix::host {
namespace {

using test::Station;

// Whether some snapshot of the screen log shows `text`.
bool screen_showed(const std::string& screens, const std::string& text) {
  return screens.find(text) != std::string::npos;
}

TEST(Kelropts, RefusesMonth13AndALetterInANumberAndWritesTheInsertionOrderSelection) {
  Station s;
  s.context.report_program = "BUYSLIPS";
  // The form opens with today, 03-16-26. Month 13 is refused at the field,
  // so is the letter in the SR#; the client is upper-cased; the SR# gets its
  // leading zeros.
  auto run = s.run("kelropts",
                   "<Backspace><Backspace>13<Tab>"
                   "<Backspace><Backspace>4<Tab><Tab><Tab>"
                   "trib<Tab><Tab>4A2<Tab>scmo<Tab><Tab><Enter>");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(screen_showed(run.screens, "Month must be 1 to 12.")) << run.screens;
  EXPECT_TRUE(screen_showed(run.screens, "SR# takes digits only.")) << run.screens;
  EXPECT_EQ(run.next_program, "BUYSLIPS");
  EXPECT_EQ(run.context.entry_code, "1");
  EXPECT_EQ(run.context.selection, "041626TRIB    00042SCMO" + std::string(17, ' '));
}

// A schedule for a client that is not on file is refused on the form, at the
// client field, before the report runs; a client on file goes on.
TEST(Kelropts, AScheduleForAClientNotOnFileIsRefusedOnTheForm) {
  Station s;
  s.load("CLIENT", "client_code,client_name\nACME,Acme Tools\n");
  s.context.report_program = "SKEDPREP";
  auto run = s.run("kelropts", "<Tab>qqqq<F10><Esc>");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(screen_showed(run.screens, "No client QQQQ in the client file.")) << run.screens;
  // Every hint ends inside the row, its bracket closed.
  EXPECT_TRUE(screen_showed(run.screens, "(M media type, C campaign, P product)     \n")) << run.screens;
  EXPECT_EQ(run.next_program, "ORBMENU");

  run = s.run("kelropts", "<Tab>acme<F10>");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.next_program, "SKEDPREP");
  EXPECT_EQ(run.context.selection.substr(0, 5), "PACME");
}

TEST(Kelropts, WritesTheCodeListSelectionAtItsPositions) {
  Station s;
  s.context.report_program = "CODEBOOK";
  auto run = s.run("kelropts", "Y<Tab>N<Tab>Y<Tab>trib<Tab>Y<Tab><Tab>N<Tab><Tab>Y<Tab>S<Enter>");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.next_program, "CODEBOOK");
  // 1 colours, 2 spaces, 3 publications, 4-7 vendor, 8 campaigns, 9-12
  // client, 13 products, 14-17 client, 18 dayparts, 19 output.
  EXPECT_EQ(run.context.selection, "YNYTRIBY    N    YS");
}

TEST(Kelropts, WritesTheClosingListSelectionInFifteenCharacters) {
  // 1-6 cut-off (today, 03-16-26), 7-10 client, 11-14 vendor, 15 output.
  struct Case {
    std::string keys, selection;
  } cases[] = {
      {"<F10>", "031626        P"},
      {"<Tab><Tab><Tab>c001<Tab><Tab>S<Enter>", "031626C001    S"},
      {"<Tab><Tab><Tab><Tab>v1<Tab><Enter>", "031626    V1  P"},
  };
  for (const Case& c : cases) {
    Station s;
    s.context.report_program = "DUEDATES";
    auto run = s.run("kelropts", c.keys);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.next_program, "DUEDATES") << c.keys;
    EXPECT_EQ(run.context.entry_code, "1");
    EXPECT_EQ(run.context.selection, c.selection) << c.keys;
  }
}

TEST(Kelropts, AFieldTakesNoMoreThanItsWidthAndTabAtTheLastFieldGoesToTheFirst) {
  Station s;
  s.context.report_program = "CODEBOOK";
  auto run = s.run("kelropts", "Y<Tab>N<Tab>Y<Tab>tribz<Tab>Y<Tab><Tab>N<Tab><Tab>Y<Tab>S<Tab>N<F10>");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(screen_showed(run.screens, " holds at most 4 characters.")) << run.screens;
  EXPECT_EQ(run.context.selection, "NNYTRIBY    N    YS");
  // Up at the first field goes to the last (the output, printer at first).
  run = s.run("kelropts", "Y<Up>S<F10>");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  ASSERT_EQ(run.context.selection.size(), 19u) << run.context.selection;
  EXPECT_EQ(run.context.selection[0], 'Y');
  EXPECT_EQ(run.context.selection[18], 'S');
}

TEST(Kelropts, OpensWithTheLastCriteriaWhenTheReportHandsBack) {
  // With the byte 255 in front (the usual hand-back), and unchanged with
  // entry_code "2" (CODEBOOK after the screen, through KELDISPL).
  for (const std::string& last : {std::string("\xffYNYTRIBY    N    YS"), std::string("YNYTRIBY    N    YS")}) {
    Station s;
    s.context.report_program = "CODEBOOK";
    s.context.entry_code.assign(1, '2');  // = "2" draws a false -Wrestrict alarm from g++ 12 at -O3
    s.context.selection = last;
    auto run = s.run("kelropts", "<F10>");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.context.selection, "YNYTRIBY    N    YS");  // the 255 is gone
    auto shots = testkit::snapshots(run.screens);
    ASSERT_FALSE(shots.empty());
    EXPECT_NE(shots.front().lines[8 - 1].find("TRIB"), std::string::npos) << run.screens;
  }
}

TEST(Kelropts, TheFirstKeyReplacesAFilledFieldAndTheEditingKeysWorkInsideIt) {
  Station s;
  s.context.report_program = "CODEBOOK";
  s.context.entry_code = "2";
  s.context.selection = "YNYTRIBY    N    YS";
  // The vendor TRIB is replaced by the first key typed; back on the field,
  // Home, Del, End, Backspace, Left and Right edit it where the cursor is.
  auto run = s.run("kelropts",
                   "<Tab><Tab><Tab>acme<Up><Down>"
                   "<Home><Del>z<End><Backspace>q<Left><Left><Right><Del><F1>x<F10>");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.context.selection, "YNYZCM Y    N    YS") << run.screens;
  // F1 on the way showed the report's help; the form came back as it was.
  EXPECT_NE(run.screens.find("CODEBOOK - code lists"), std::string::npos) << run.screens;
}

TEST(Kelropts, RefusesADayTheMonthHasNotAndAFormWithoutAnyList) {
  Station s;
  s.context.report_program = "DUEDATES";
  // April has 30 days: the whole-form check sends the operator back to the day.
  auto run = s.run("kelropts", "<Backspace>4<Tab><Backspace><Backspace>31<F10><Backspace>0<F10>");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(screen_showed(run.screens, "Day must be 1 to 30 in month 4.")) << run.screens;
  EXPECT_EQ(run.context.selection.substr(0, 6), "043026");

  s.context.report_program = "CODEBOOK";
  s.context.selection.clear();
  run = s.run("kelropts", "<F10><Esc>");
  EXPECT_TRUE(screen_showed(run.screens, "Choose at least one list (Y).")) << run.screens;
  EXPECT_EQ(run.next_program, "ORBMENU");
}

TEST(Kelropts, GoesWhereTheReportOwnerSays) {
  struct Case {
    std::string report_program, keys, next, entry_code;
  } cases[] = {
      {"SPOTAUDT", "", "SPOTAUDT", "1"},     // no form: SPOTAUDT again with "1"
      {"GRIDPRT1", "", "GRIDPRT1", "2"},     // the calendar keeps its own form
      {"HOLDSLIP", "<Esc>", "ORBMENU", "2"},  // Esc: back to the menu
  };
  for (const Case& c : cases) {
    Station s;
    s.context.entry_code.assign(1, '2');  // = "2" draws a false -Wrestrict alarm from g++ 12 at -O3
    s.context.report_program = c.report_program;
    auto run = s.run("kelropts", c.keys);
    EXPECT_EQ(run.exit_status, 0) << c.report_program << run.err;
    EXPECT_EQ(run.next_program, c.next) << c.report_program;
    EXPECT_EQ(run.context.entry_code, c.entry_code) << c.report_program;
  }
}

TEST(EntryForm, StoresEachKindOfFieldInItsSelectionForm) {
  const ReportForm* skedprep = find_report_form("SKEDPREP");
  ASSERT_NE(skedprep, nullptr);
  std::vector<std::string> v = {"C", "ACME", "SPRG", "NEWSPAPER", "", "", "N", "B", "3", "11", "25", "S"};
  std::string sel = selection_from_values(skedprep->form, v);
  EXPECT_EQ(sel, "CACMESPRGNEWSPAPER           NB031125S");
  EXPECT_EQ(values_from_selection(skedprep->form, sel), (std::vector<std::string>{
                                                            "C", "ACME", "SPRG", "NEWSPAPER", "", "", "N", "B", "03",
                                                            "11", "25", "S"}));
  EXPECT_EQ(check_date("02", "29", "24"), "");
  EXPECT_EQ(check_date("02", "29", "25"), "Day must be 1 to 28 in month 2.");
}

}  // namespace
}  // namespace orbix::host
