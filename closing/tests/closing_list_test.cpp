// The closing list on small data sets made for each case: which insertions
// of an SR# are on a printed order, the items that must start a new page
// when the page has exactly one line too few for them, the list of a single
// insertion, and the status row at the moment the reading ends. The fixture
// files of closing/tests/fixtures give the names; MOINSERT, MOPRTEXT and
// MOIOCTRL are written here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "closing/closing_list.h"
#include "testkit/golden.h"

namespace {

namespace tk = orbix::testkit;
using namespace orbix::closing;

const std::string insertion_head =
    "client_code,media_type,vendor_code,publication_code,reservation_number,insertion_month,insertion_day,"
    "insertion_year,closing_month,closing_day,closing_year,ad_number,caption,space_code,times,rate,order_number,"
    "material_status\n";
const std::string text_head =
    "client_code,media_type,vendor_code,publication_code,reservation_number,order_type,billing_level,remarks_1,"
    "remarks_2\n";
const std::string control_head =
    "client_code,media_type,vendor_code,publication_code,reservation_number,order_number,print_month,print_day,"
    "print_year,printed\n";

// A selection as KELROPTS lays it out, cut-off 03-16-26, to the printer.
std::string selection(std::string client = "", std::string vendor = "") {
  client.resize(4, ' ');
  vendor.resize(4, ' ');
  return "031626" + client + vendor + "P";
}

// DUEDATES over the fixture files, with MOINSERT, MOPRTEXT and MOIOCTRL
// as given ("" keeps the fixture's).
tk::RunSpec duedates(const std::string& sel, const std::string& insertions = "", const std::string& texts = "",
                     const std::string& controls = "", const std::string& keys = "") {
  tk::RunSpec spec;
  spec.program = "DUEDATES";
  spec.selection = sel;
  spec.keys = keys;
  for (const char* name : {"MOINSERT", "MOPRTEXT", "MOPUBL", "CLIENT", "ADVENDOR", "MOIOCTRL", "MOCAMP", "MOPROD"}) {
    const std::string own = std::string(name) == "MOINSERT" ? insertions
                            : std::string(name) == "MOPRTEXT" ? texts
                            : std::string(name) == "MOIOCTRL" ? controls
                                                              : "";
    if (own.empty()) {
      spec.csv.push_back({name, std::string("closing/tests/fixtures/") + name + ".csv", ""});
    } else {
      spec.csv.push_back({name, "", own});
    }
  }
  return spec;
}

void expect_clean_run(const tk::GoldenRun& run) {
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.err.find(": error "), std::string::npos) << run.err;
}

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The printed pages, split at the page ejects, each as its lines.
std::vector<std::vector<std::string>> pages_of(const std::string& printed) {
  std::vector<std::vector<std::string>> pages(1);
  size_t start = 0;
  for (size_t i = 0; i < printed.size(); ++i) {
    if (printed[i] == '\x0C') {
      pages.emplace_back();
      start = i + 1;
    } else if (printed.compare(i, 2, "\r\n") == 0) {
      pages.back().push_back(printed.substr(start, i - start));
      start = i + 2;
      ++i;
    }
  }
  // The final eject's own line end.
  if (pages.back().size() == 1 && pages.back()[0].empty()) pages.pop_back();
  return pages;
}

TEST(ClosingListOrders, EachOrderOfAnSrIsCheckedForItsOwnControlRecord) {
  // One SR# of C001 with insertions on three orders, one after the other:
  // 00050 is printed, 00051 and 00052 are not; SR 00002 has a control
  // record with no order number, which puts no insertion on a printed order.
  struct Case {
    const char* ad;
    const char* sr;
    const char* order;
    bool listed;
  } cases[] = {
      {"A-51A", "00001", "00051", true},  {"A-50A", "00001", "00050", false}, {"A-50B", "00001", "00050", false},
      {"A-51B", "00001", "00051", true},  {"A-52", "00001", "00052", true},   {"A-50C", "00001", "00050", false},
      {"A-NONE", "00001", "", true},      {"B-NONE", "00002", "", true},
  };
  std::string insertions = insertion_head;
  int day = 1;
  for (const Case& c : cases) {
    insertions += std::string("C001,NEWSPAPER,V001,P001,") + c.sr + ",04," + two(day++) + ",26,03,10,26," + c.ad +
                  ",Caption,FP,1,100.00," + c.order + ",Y\n";
  }
  const std::string texts =
      text_head + "C001,NEWSPAPER,V001,P001,00001,1,S,,\nC001,NEWSPAPER,V001,P001,00002,1,S,,\n";
  const std::string controls = control_head +
                               "C001,NEWSPAPER,V001,P001,00001,00050,02,15,26,Y\n"
                               "C001,NEWSPAPER,V001,P001,00002,,02,15,26,Y\n";
  tk::GoldenRun run = tk::run_program(duedates(selection(), insertions, texts, controls));
  expect_clean_run(run);
  for (const Case& c : cases) {
    EXPECT_EQ(run.printer.find(std::string("Ad: ") + c.ad + " ") != std::string::npos, c.listed)
        << c.ad << "\n" << run.printer;
  }
  EXPECT_NE(run.printer.find("Total Listed ***               500.00"), std::string::npos) << run.printer;
}

// The groups of a made-up list, in key order, each with its order text of
// `remarks` remark lines and `insertions` insertions of 100.00.
struct Group {
  const char *client, *vendor, *publication, *sr;
  int remarks;
  int insertions;
};

TEST(ClosingListPages, AnItemThatIsOneLineTooLongForThePageStartsTheNext) {
  // Each list fills its first page so that the item after the first group
  // needs one line more than is left: it opens the second page.
  struct Case {
    const char* item;
    std::vector<Group> groups;
    std::string first_on_page_2;  // the first line of page 2 after its heading
  } cases[] = {
      // A client heading (6 lines tested) at line 55.
      {"client heading",
       {{"C001", "V001", "P001", "00001", 2, 7}, {"C002", "V001", "P001", "00002", 0, 1}},
       "C002 Beta Motors Corporation"},
      // A vendor heading (4) after a publication total, at line 57.
      {"vendor heading",
       {{"C001", "V001", "P001", "00001", 2, 8}, {"C001", "V001", "P002", "00002", 0, 1}},
       "  V001 Herald Newspaper Group"},
      // The order block of the next SR# (3 lines tested) at line 58.
      {"order block",
       {{"C001", "V001", "P001", "00001", 1, 9}, {"C001", "V001", "P001", "00002", 0, 1}},
       "    Sp. res. no.= 00002  Media type = NEWSPAPER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    std::string insertions = insertion_head;
    std::string texts = text_head;
    for (const Group& g : c.groups) {
      const std::string key = std::string(g.client) + ",NEWSPAPER," + g.vendor + "," + g.publication + "," + g.sr;
      texts += key + ",1,S," + (g.remarks >= 1 ? "First remark" : "") + "," + (g.remarks >= 2 ? "Second remark" : "") +
               "\n";
      for (int i = 1; i <= g.insertions; ++i) {
        insertions += key + ",04," + two(i) + ",26,03,10,26,AD-" + two(i) + ",Caption,FP,1,100.00,,Y\n";
      }
    }
    tk::GoldenRun run = tk::run_program(duedates(selection(), insertions, texts));
    expect_clean_run(run);
    const auto pages = pages_of(run.printer);
    ASSERT_EQ(pages.size(), 2u) << run.printer;
    for (const auto& page : pages) EXPECT_LE(page.size(), 60u) << run.printer;
    // Below the heading of page 2 (normal codes, two heading lines, three
    // empty lines and the three column lines) the first line with text.
    size_t first = 9;
    while (first < pages[1].size() && pages[1][first].empty()) ++first;
    ASSERT_LT(first, pages[1].size()) << run.printer;
    EXPECT_EQ(pages[1][first].find(c.first_on_page_2), 0u) << pages[1][first] << "\n" << run.printer;
  }
}

TEST(ClosingListTotals, AListOfOneInsertionHasItsTotalsAndTheGrandTotal) {
  // C001's one OUTDOOR insertion of vendor V002: 2 x 1,500.00.
  tk::GoldenRun run = tk::run_program(duedates(selection("C001", "V002")));
  expect_clean_run(run);
  EXPECT_NE(run.printer.find("Ad: AD-301"), std::string::npos) << run.printer;
  EXPECT_NE(run.printer.find("Total Listed ***             3,000.00"), std::string::npos) << run.printer;
  EXPECT_EQ(run.printer.find(no_records_line), std::string::npos) << run.printer;
}

TEST(ClosingListStatus, TheStatusRowShowsWhereTheReadingStopped) {
  // The status row shows the last insertion handled: reading ends at the
  // first insertion of a later client, and at the one Esc came at; the
  // reading starts at the client given.
  struct Case {
    const char* what;
    std::string sel;
    std::string keys;
    size_t snapshot;  // 0: the first, else the last
    std::string row;
  } cases[] = {
      {"client given: C002's first insertion ends it unshown", selection("C001"), "", 1,
       "                       C001   OUTDOOR        V002                              "},
      {"Esc at the fourth insertion", selection(), "<idle*4><Esc>", 1,
       "                       C001   NEWSPAPER      V001   P001                       "},
      {"a suspend at C002's second insertion shows its first", selection("C002"), "<idle*3><F10><wait><F10>", 0,
       "                       C002   MAGAZINE       V001   P001                       "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tk::GoldenRun run = tk::run_program(duedates(c.sel, "", "", "", c.keys));
    expect_clean_run(run);
    const std::vector<tk::Snapshot> shots = tk::snapshots(run.screens);
    ASSERT_FALSE(shots.empty()) << run.screens;
    const tk::Snapshot& shot = c.snapshot == 0 ? shots.front() : shots.back();
    EXPECT_EQ(shot.lines.at(status_line_row - 1).substr(0, 79), c.row) << run.screens;
  }
}

TEST(ClosingListSelection, AClosingDateOfOnlyAYearIsUnreadable) {
  EXPECT_EQ(closing_date_kind("  ", "  ", "26", 2026), ClosingDate::unreadable);
  EXPECT_EQ(closing_date_kind("03", "  ", "  ", 2026), ClosingDate::unreadable);
}

}  // namespace
