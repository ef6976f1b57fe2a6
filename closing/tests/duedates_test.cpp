// DUEDATES end to end: the closing list printed from the fixture data set
// (closing/tests/fixtures, one CSV per file) and compared with the golden
// files beside this test, the program it hands on to with the context, and
// the texts of the list's columns.
//
// The fixture data set (cut-off 03-16-26 unless a test says otherwise)
//
//   client / media type / vendor / publ. / SR#   insertions
//   -------------------------------------------  -------------------------------------------------
//   C001 NEWSPAPER V001 P001 00001               closing 03-10, 03-16 (the cut-off), 03-17 (not
//     order text: campaign, product, market,     listed), blank (listed), material "N" (not),
//     remarks 2 and 5                            two on the printed order 00050 (not), 12-20-99
//   C001 NEWSPAPER V001 P002 00001               the same SR# in another publication: its own
//     order text: unknown campaign, remarks 1    order text
//   C001 OUTDOOR V002 (no publ.) 00003           an end date; order type 3, billing level "X"
//   C002 MAGAZINE V001 P001 00007                order number 00050 too, but C002's order is
//     order type "7", unknown product            not printed: listed
//   C002 MAGAZINE V001 P002 00008                no order text: the message line once
//   C002 RADIO V009 P009 00009                   vendor and publication not on file
//   C003 NEWSPAPER V001 P001 00020               client not on file; one material "N" (the
//                                                first of C003's insertions read)
//
// The list runs over three pages. The page fixtures (fixtures/full_page/,
// missing_text/, totals_break/) each bring a page to its last line just
// before an item.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "closing/closing_list.h"
#include "frame/record.h"
#include "testkit/golden.h"

namespace {

namespace tk = orbix::testkit;
using namespace orbix::closing;
using orbix::Picture;

const std::vector<std::string> fixture_files = {"MOINSERT", "MOPRTEXT", "MOPUBL", "CLIENT",
                                                "ADVENDOR", "MOIOCTRL", "MOCAMP", "MOPROD"};

// The eight files from fixtures/, with the files of `folder` (a subfolder of
// fixtures/) in place of those it holds.
std::vector<tk::CsvFixture> fixtures(const std::vector<std::string>& replaced = {}, const std::string& folder = "") {
  std::vector<tk::CsvFixture> csv;
  for (const std::string& name : fixture_files) {
    bool own = false;
    for (const std::string& r : replaced) own = own || r == name;
    csv.push_back({name, "closing/tests/fixtures/" + (own ? folder + "/" : "") + name + ".csv", ""});
  }
  return csv;
}

// A selection as KELROPTS lays it out.
std::string selection(const std::string& cutoff, const std::string& client = "", const std::string& vendor = "",
                      char output = 'P') {
  auto code = [](std::string c) {
    c.resize(4, ' ');
    return c;
  };
  return cutoff + code(client) + code(vendor) + output;
}

tk::RunSpec duedates(const std::string& sel, const std::string& keys = "") {
  tk::RunSpec spec;
  spec.program = "DUEDATES";
  spec.selection = sel;
  spec.keys = keys;
  spec.csv = fixtures();
  return spec;
}

std::string golden(const std::string& name) { return "closing/tests/golden/" + name; }

void expect_clean_run(const tk::GoldenRun& run) {
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.err.find(": error "), std::string::npos) << run.err;
  EXPECT_EQ(run.context.entry_code, "2");
  EXPECT_EQ(run.context.program_title, "Print Ad Material Closing List");
}

// The printed lines of each page: pages are split at the page eject, lines
// end at CR LF.
std::vector<int> lines_per_page(const std::string& printed) {
  std::vector<int> pages(1, 0);
  for (size_t i = 0; i < printed.size(); ++i) {
    if (printed[i] == '\x0C') pages.push_back(0);
    if (printed.compare(i, 2, "\r\n") == 0) ++pages.back();
  }
  pages.pop_back();  // the final eject's own line end
  return pages;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The 25 lines of the last screen snapshot.
std::vector<std::string> last_screen(const tk::GoldenRun& run) {
  auto shots = tk::snapshots(run.screens);
  return shots.empty() ? std::vector<std::string>{} : shots.back().lines;
}

TEST(Duedates, ListOnThePrinterWithTotalsOverThreePagesAndOnToTheMenu) {
  tk::GoldenRun run = tk::run_program(duedates(selection("031626")));
  expect_clean_run(run);
  EXPECT_GOLDEN(run.printer, golden("full_list.prn"));
  EXPECT_EQ(run.report_file, "");
  // Neither client nor vendor: the menu, with the selection emptied.
  EXPECT_EQ(run.next_program, "ORBMENU");
  EXPECT_EQ(run.context.selection, "");
  EXPECT_EQ(run.context.return_program, "ORBMENU");
  for (int lines : lines_per_page(run.printer)) EXPECT_LE(lines, 60);
}

TEST(Duedates, DayFirstDatesToTheScreenGoOnToTheViewerWithTheSelectionKept) {
  tk::RunSpec spec = duedates(selection("031626", "", "", 'S'));
  spec.config = {{"date_order", "dd-mm-yy"}};
  tk::GoldenRun run = tk::run_program(spec);
  expect_clean_run(run);
  // The title says THRU 16-03-26; 30-06-style dates in every column.
  EXPECT_GOLDEN(run.report_file, golden("day_first.rpt"));
  EXPECT_EQ(run.printer, "");
  EXPECT_EQ(run.next_program, "KELDISPL");
  EXPECT_EQ(run.context.return_program, "KELROPTS");
  EXPECT_EQ(run.context.selection, "\xff" + selection("031626", "", "", 'S'));
}

TEST(Duedates, ClientAndVendorGivenListOnlyTheirsAndReadingStopsAtTheNextClient) {
  tk::GoldenRun run = tk::run_program(duedates(selection("031626", "C002", "V001")));
  expect_clean_run(run);
  // Two criteria lines under the heading; C002's V009 insertion left out.
  EXPECT_GOLDEN(run.printer, golden("client_vendor.prn"));
  EXPECT_EQ(run.next_program, "KELROPTS");
  EXPECT_EQ(run.context.selection, "\xff" + selection("031626", "C002", "V001"));
  // The status line shows the last insertion handled. C003's first one,
  // material "N", is left out without ending the reading; the next, which
  // passes the material, date and order tests, ends it before its status.
  auto screen = last_screen(run);
  ASSERT_EQ(screen.size(), 25u);
  // The status display: its title on row 17, a blank row, the column heads
  // on row 19, row 20 untouched and the insertion's codes on row 21.
  EXPECT_EQ(screen[17 - 1].substr(0, 25), "*** PROCESSING STATUS ***");
  EXPECT_EQ(screen[18 - 1], std::string(80, ' '));
  EXPECT_EQ(screen[19 - 1].substr(0, 79),
            "                      CLIENT  MEDIA TYPE    VENDOR  PUBL                       ");
  EXPECT_EQ(screen[20 - 1], std::string(80, ' '));
  EXPECT_EQ(screen[21 - 1].substr(0, 79),
            "                       C003   NEWSPAPER      V001   P001                       ");
}

// The status row is drawn only when the screen can be seen, yet each screen
// shows the insertion of its moment: a suspend at the poll of the ninth
// insertion (the first of P002) or the eleventh (C001's OUTDOOR) shows the
// one read before it, and the end shows C003's last.
TEST(Duedates, TheStatusRowAtEveryScreenShownHasTheInsertionOfThatMoment) {
  const std::string c003 = "                       C003   NEWSPAPER      V001   P001                       ";
  struct Case {
    std::string keys;
    std::string at_suspend;
  } cases[] = {
      {"<idle*9><F10><wait><F10>", "                       C001   NEWSPAPER      V001   P001                       "},
      {"<idle*11><F10><wait><F10>", "                       C001   NEWSPAPER      V001   P002                       "},
  };
  for (const Case& c : cases) {
    tk::GoldenRun run = tk::run_program(duedates(selection("031626"), c.keys));
    expect_clean_run(run);
    EXPECT_GOLDEN(run.printer, golden("full_list.prn"));
    const std::vector<tk::Snapshot> shots = tk::snapshots(run.screens);
    ASSERT_EQ(shots.size(), 2u) << run.screens;
    EXPECT_EQ(shots[0].event, "wait 1");
    EXPECT_EQ(shots[0].lines.at(status_line_row - 1).substr(0, 79), c.at_suspend) << c.keys;
    EXPECT_EQ(shots[0].lines.at(24).substr(0, 33), "Press <F10> to continue printing.");
    EXPECT_EQ(shots[1].event, "exit");
    EXPECT_EQ(shots[1].lines.at(status_line_row - 1).substr(0, 79), c003) << c.keys;
  }
}

TEST(Duedates, VendorGivenAloneIsListedForEveryClient) {
  tk::GoldenRun run = tk::run_program(duedates(selection("031626", "", "V001")));
  expect_clean_run(run);
  EXPECT_GOLDEN(run.printer, golden("vendor_only.prn"));
  EXPECT_EQ(run.next_program, "KELROPTS");
}

TEST(Duedates, NothingToListPrintsTheFirstPageAndTheNoRecordsLine) {
  tk::GoldenRun run = tk::run_program(duedates(selection("031626", "C009")));
  expect_clean_run(run);
  EXPECT_GOLDEN(run.printer, golden("empty.prn"));
  EXPECT_EQ(run.next_program, "KELROPTS");
}

TEST(Duedates, EscEndsTheListWithTheTerminatedLineAndGoesBackToTheOptions) {
  // The print prompt's flush takes one idle read, each insertion's poll one:
  // Esc comes at the poll of the fourth insertion, after three were tested.
  tk::GoldenRun run = tk::run_program(duedates(selection("031626"), "<idle*4><Esc>"));
  expect_clean_run(run);
  EXPECT_GOLDEN(run.printer, golden("terminated.prn"));
  EXPECT_EQ(run.next_program, "KELROPTS");
  EXPECT_EQ(run.context.selection, "\xff" + selection("031626"));

  // To the screen as well: a terminated list goes back to the options, not
  // on to the viewer.
  run = tk::run_program(duedates(selection("031626", "", "", 'S'), "<idle*4><Esc>"));
  expect_clean_run(run);
  EXPECT_GOLDEN(run.report_file, golden("terminated.prn"));
  EXPECT_EQ(run.next_program, "KELROPTS");
  EXPECT_EQ(run.context.return_program, "ORBMENU");
  EXPECT_EQ(run.context.selection, "\xff" + selection("031626", "", "", 'S'));
}

TEST(Duedates, APrinterErrorRetriedGivesTheSameBytesAsACleanRun) {
  tk::RunSpec spec = duedates(selection("031626"), "<wait><Enter>");
  spec.env = {{"ORBIX_LPT1_FAULTS", "30:27"}};
  tk::GoldenRun run = tk::run_program(spec);
  expect_clean_run(run);
  EXPECT_NE(run.screens.find("Printer not ready."), std::string::npos);
  EXPECT_GOLDEN(run.printer, golden("full_list.prn"));
  EXPECT_EQ(run.next_program, "ORBMENU");
}

TEST(Duedates, EscAtAPrinterErrorAbandonsTheListAtTheMenu) {
  tk::RunSpec spec = duedates(selection("031626", "C001"), "<wait><Esc>");
  spec.env = {{"ORBIX_LPT1_FAULTS", "30:27"}};
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 1) << run.summary();
  EXPECT_EQ(run.err.find(": error "), std::string::npos) << "no fatal error report: " << run.err;
  EXPECT_EQ(run.next_program, "ORBMENU");
  EXPECT_EQ(run.printer.find("TERMINATED"), std::string::npos);
  EXPECT_EQ(run.printer.find("Total Listed"), std::string::npos);
}

TEST(Duedates, AFatalErrorIsReportedAndTheRunEndsAtTheMenu) {
  // MOPROD, the last file opened, is not there.
  tk::RunSpec spec = duedates(selection("031626", "C001"), "<wait><Enter>");
  spec.csv.pop_back();
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 1) << run.summary();
  EXPECT_NE(run.err.find("DUEDATES: error"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("MOPROD"), std::string::npos) << run.err;
  EXPECT_EQ(run.next_program, "ORBMENU");
  EXPECT_EQ(run.printer, "");
}

TEST(Duedates, ACutOffThatIsNotADateIsRefusedAndTheOptionsComeBack) {
  // The cut-offs that used to reach the title's picture, and dates that
  // are none.
  for (const std::string cutoff : {"0&3#26", "063#26", "0630_6", "023026", "130126", "      "}) {
    tk::GoldenRun run = tk::run_program(duedates(selection(cutoff), "<wait><Enter>"));
    EXPECT_EQ(run.exit_status, 0) << cutoff << run.summary();
    EXPECT_EQ(run.printer, "") << cutoff;
    EXPECT_NE(run.screens.find("is not a date.  Press <Enter> to change it."), std::string::npos) << run.screens;
    EXPECT_EQ(run.next_program, "KELROPTS") << cutoff;
    std::string expected(1, '\xff');  // appended: g++ 12 warns falsely on literal + string at -O3
    expected += selection(cutoff);
    EXPECT_EQ(run.context.selection, expected) << cutoff;
  }
}

TEST(Duedates, AShortSelectionReadsAsBlanksPastItsEnd) {
  // 10 characters: cut-off and client, no vendor, printer.
  tk::GoldenRun run = tk::run_program(duedates("031626C002"));
  expect_clean_run(run);
  EXPECT_NE(run.printer.find("Only insertions for client C002 included."), std::string::npos);
  EXPECT_EQ(run.printer.find("vendor"), std::string::npos);
  EXPECT_EQ(run.next_program, "KELROPTS");
  // The selection handed back is the padded one.
  EXPECT_EQ(run.context.selection, "\xff" "031626C002     ");
}

TEST(Duedates, ClosingDatesCompareAcrossTheTurnOfTheCentury) {
  // Cut-off 01-15-00: the closing date 12-20-99 is before it, every 2026
  // one after it; the blank closing date is listed whatever the cut-off.
  tk::GoldenRun run = tk::run_program(duedates(selection("011500")));
  expect_clean_run(run);
  EXPECT_GOLDEN(run.printer, golden("century.prn"));
}

TEST(Duedates, NoPageRunsPastSixtyLines) {
  // Each fixture ends a page on its last line just before the next item:
  // the grand total and the missing order text, which used to be printed
  // without a page test, and a publication total, whose rule stays at the
  // foot of the page and whose total line opens the next.
  for (const std::string folder : {"full_page", "missing_text", "totals_break"}) {
    tk::RunSpec spec = duedates(selection("031626"));
    spec.csv = fixtures({"MOINSERT", "MOPRTEXT"}, folder);
    tk::GoldenRun run = tk::run_program(spec);
    expect_clean_run(run);
    EXPECT_GOLDEN(run.printer, golden(folder + ".prn"));
    const std::vector<int> pages = lines_per_page(run.printer);
    EXPECT_EQ(pages.size(), 2u) << folder;
    for (int lines : pages) EXPECT_LE(lines, 60) << folder;
  }
}

TEST(Duedates, AClosingDateThatIsNoDateIsListedAndItsLineMarked) {
  // One order of C001; each insertion's ad number names its case. Cut-off
  // 03-16-26.
  struct Case {
    const char* ad;
    const char *month, *day, *year;
    bool listed;
    bool marked;
  } cases[] = {
      {"AD-EQ", "03", "16", "26", true, false},    // the cut-off itself
      {"AD-LATE", "03", "17", "26", false, false},  // a day after it
      {"AD-M13", "13", "01", "26", true, true},
      {"AD-M99", "99", "01", "26", true, true},  // was taken as later than every cut-off
      {"AD-D32", "03", "32", "26", true, true},
      {"AD-FEB", "02", "29", "25", true, true},  // 2025 has no 29 February
      {"AD-LEAP", "02", "29", "24", true, false},
      {"AD-ABC", "AB", "CD", "EF", true, true},
      {"AD-PART", "03", "", "26", true, true},
      {"AD-NONE", "", "", "", true, false},  // no closing date given: listed as always
  };
  std::string csv =
      "client_code,media_type,vendor_code,publication_code,reservation_number,insertion_month,insertion_day,"
      "insertion_year,closing_month,closing_day,closing_year,ad_number,caption,space_code,times,rate,"
      "material_status\n";
  int day = 1;
  for (const Case& c : cases) {
    const std::string dd = (day < 10 ? "0" : "") + std::to_string(day);
    ++day;
    csv += std::string("C001,NEWSPAPER,V001,P001,00001,04,") + dd + ",26," + c.month + "," + c.day + "," + c.year +
           "," + c.ad + ",Caption,FP,1,100.00,Y\n";
  }
  tk::RunSpec spec = duedates(selection("031626"));
  spec.csv[0] = {"MOINSERT", "", csv};
  tk::GoldenRun run = tk::run_program(spec);
  expect_clean_run(run);

  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = run.printer.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(run.printer.substr(start, end - start));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ad);
    size_t at = 0;
    while (at < lines.size() && lines[at].find(std::string("Ad: ") + c.ad + " ") == std::string::npos) ++at;
    ASSERT_EQ(at < lines.size(), c.listed) << run.printer;
    if (!c.listed) continue;
    const std::string& first = lines[at - 1];
    // The mark in columns 1-5; the closing date as stored in columns 7-14,
    // every other column where it always is.
    EXPECT_EQ(first.substr(0, 6), c.marked ? "DATE? " : "      ") << first;
    auto two = [](std::string field) {
      field.resize(2, ' ');
      return field;
    };
    EXPECT_EQ(first.substr(6, 8), two(c.month) + "-" + two(c.day) + "-" + two(c.year)) << first;
    EXPECT_EQ(first.substr(15, 8), "04-" + std::string(first.substr(18, 2)) + "-26") << first;
    EXPECT_EQ(first.size(), 79u) << first;
  }
  // Nine insertions of 100.00 listed.
  EXPECT_NE(run.printer.find("Total Listed ***               900.00"), std::string::npos) << run.printer;
}

TEST(Duedates, AnAmountTooWideForItsColumnIsPrintedWholeAndMovesTheLine) {
  // 999 times 99,999,999.99: 11 digits before the point, one more than the
  // column has; the second insertion's amount too, its closing date no date.
  const std::string csv =
      "client_code,media_type,vendor_code,publication_code,reservation_number,insertion_month,insertion_day,"
      "insertion_year,end_month,end_day,end_year,closing_month,closing_day,closing_year,ad_number,caption,"
      "space_code,times,rate,material_status\n"
      "C001,NEWSPAPER,V001,P001,00001,04,01,26,04,30,26,03,10,26,AD-WIDE,Caption,FP,999,99999999.99,Y\n"
      "C001,NEWSPAPER,V001,P001,00001,04,02,26,,,,13,01,26,AD-MARK,Caption,FP,-1,99999999999.9,Y\n";
  tk::RunSpec spec = duedates(selection("031626"));
  spec.csv[0] = {"MOINSERT", "", csv};
  tk::GoldenRun run = tk::run_program(spec);
  expect_clean_run(run);
  // Line 1 of each as its picture formats it, the mark over its first columns.
  const Picture line_1(insertion_line_1_picture);
  const std::string wide = line_1.format({"03-10-26", "04-01 to 04-30-26", "FP", "  ", "", 999.0, 999 * 99999999.99});
  std::string marked = line_1.format({"13-01-26", "04-02-26", "FP", "  ", "", -1.0, -99999999999.9});
  marked.replace(0, 5, unreadable_date_mark);
  EXPECT_NE(wide.find("%99899999990.01"), std::string::npos) << wide;
  EXPECT_NE(run.printer.find("\r\n" + wide + "\r\n               Ad: AD-WIDE "), std::string::npos) << run.printer;
  EXPECT_NE(run.printer.find("\r\n" + marked + "\r\n               Ad: AD-MARK "), std::string::npos) << run.printer;
}

// The order texts are read in step with the insertions: each one on file is
// found whatever came before it (a text not on file, orders with nothing
// listed, more orders between than the reading takes in one go).
TEST(Duedates, EveryOrderTextOnFileIsFoundBesideOnesMissingOrPassedOver) {
  std::string texts = "client_code,media_type,vendor_code,publication_code,reservation_number,remarks_1\n";
  std::string insertions =
      "client_code,media_type,vendor_code,publication_code,reservation_number,insertion_month,insertion_day,"
      "insertion_year,closing_month,closing_day,closing_year,ad_number,caption,space_code,times,rate,"
      "material_status\n";
  // SR# 1-12: no order text for 2 and 9; the insertions of 4-8 are past the
  // cut-off, so their texts are passed over.
  for (int sr = 1; sr <= 12; ++sr) {
    const std::string number = (sr < 10 ? "0000" : "000") + std::to_string(sr);
    if (sr != 2 && sr != 9) texts += "C001,NEWSPAPER,V001,P001," + number + ",Text of " + number + "\n";
    const std::string closing = sr >= 4 && sr <= 8 ? "04,01,26" : "03,01,26";
    insertions += "C001,NEWSPAPER,V001,P001," + number + ",04,01,26," + closing + ",AD" + number +
                  ",Caption,FP,1,1.00,Y\n";
  }
  tk::RunSpec spec = duedates(selection("031626"));
  spec.csv[0] = {"MOINSERT", "", insertions};
  spec.csv[1] = {"MOPRTEXT", "", texts};
  tk::GoldenRun run = tk::run_program(spec);
  expect_clean_run(run);
  for (const char* listed : {"00001", "00003", "00010", "00011", "00012"})
    EXPECT_NE(run.printer.find(std::string("Rmks: Text of ") + listed), std::string::npos) << listed << run.printer;
  for (const char* passed : {"00004", "00008"}) EXPECT_EQ(run.printer.find(passed), std::string::npos) << passed;
  EXPECT_EQ(count_of(run.printer, missing_order_text_line), 2u) << run.printer;
}

// --- The texts of the columns ---------------------------------------------

// A line filled in place is the line its picture formats: the texts cut or
// padded to their fields, the numbers in theirs, a & field's text after it.
TEST(ClosingListTexts, LinesFilledInPlace) {
  const FilledLine line(insertion_line_1_picture);
  std::string filled(line.blank());
  const std::string_view texts[] = {"03-10-26", "04-01 to 04-30-26 and more", "FP", "", "Bleed"};
  for (size_t i = 0; i < 5; ++i) line.fill_text(filled.data(), i, texts[i]);
  ASSERT_TRUE(line.fill_number(filled.data(), 5, 12));
  ASSERT_TRUE(line.fill_number(filled.data(), 6, 12 * 345.675));
  EXPECT_EQ(filled, line.picture().format({texts[0], texts[1], texts[2], texts[3], texts[4], 12, 12 * 345.675}));
  EXPECT_FALSE(line.fill_number(filled.data(), 5, 1000));
  EXPECT_FALSE(line.ends_with_whole_text());

  const FilledLine text_line(order_text_picture);
  ASSERT_TRUE(text_line.ends_with_whole_text());
  std::string order_line(text_line.blank());
  text_line.fill_text(order_line.data(), 0, "Camp:");
  EXPECT_EQ(order_line + "C1 Spring", text_line.picture().format({"Camp:", "C1 Spring"}));
  EXPECT_THROW(text_line.fill_text(order_line.data(), 1, "x"), std::logic_error);
  // A field after a & field has no column of its own.
  EXPECT_THROW(FilledLine("& \\\\"), std::logic_error);
}

TEST(ClosingListTexts, DepthAndSpace) {
  struct Case {
    const char *space_code, *columns, *depth, *unit, *shown;
  } cases[] = {
      {"", "12", "0003.50", "L", "12Col x 3.5Ln"},
      {"", "2 ", "0010.50", "I", "2 Col x 10.5In"},
      {"", "3 ", "0003.00", " ", "3 Col x 3In"},  // a blank unit is inches
      {"", "1 ", " 12.00 ", "X", "1 Col x 12In"},
      {"", "4 ", "100    ", "L", "4 Col x 100    Ln"},  // blanks after the digits stay
      {"", "  ", "       ", " ", "  Col x In"},
      {"FP", "12", "0003.50", "L", "FP"},
  };
  for (const Case& c : cases) EXPECT_EQ(space_text(c.space_code, c.columns, c.depth, c.unit), c.shown) << c.depth;
}

// The times and amount reckoned in hundredths show what the picture shows
// for the double the totals add up, and are left to the picture where that
// is not certain.
TEST(ClosingListTexts, TimesAndAmountInHundredthsAreThoseOfTheDouble) {
  const Picture line(insertion_line_1_picture);
  const std::vector<Picture::Place> places = line.fixed_places();
  const Picture::Place& times_place = places.at(5);
  const Picture::Place& amount_place = places.at(6);
  std::vector<std::string> rates = {"0",      "0.00",  "-0.00", "  1.5", "1.",  "+2.25", "-12.34", "100", "-000", "-",
                                    "2.675",  "12x.5", "",      "  ",    "-",   ".5",    "999999999.99",
                                    "1e5",    "0.01",  "0.005", "9999999999999"};
  // Rates of two, one and no decimals over the whole range of the field.
  for (std::uint64_t cents = 1; cents < 10'000'000'000'000; cents = cents * 7 + 3) {
    rates.push_back(std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) + std::to_string(cents % 10));
    rates.push_back(std::to_string(cents / 10) + "." + std::to_string(cents % 10));
    rates.push_back(std::to_string(cents));
  }
  for (int cents = 0; cents < 100000; cents += 7)
    rates.push_back(std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) + std::to_string(cents % 10));
  size_t reckoned = 0;
  for (const char* times : {"  1", "  3", " 17", "999", "-99", "  0", "-0 ", "+5 ", "1 2", "   ", "2.5", "x"}) {
    // Read once, a number is the value text_value gives, to the bit.
    const StoredNumber t = read_stored_number(times);
    ASSERT_TRUE(t.read);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(t.value()), std::bit_cast<std::uint64_t>(orbix::numeric_value(times)))
        << times;
    for (const std::string& rate : rates) {
      const double amount = orbix::numeric_value(times) * orbix::numeric_value(rate);
      if (const StoredNumber r = read_stored_number(rate); r.read) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(r.value()), std::bit_cast<std::uint64_t>(orbix::numeric_value(rate)))
            << rate;
      }
      const std::string shown = line.format({"", "", "", "", "", orbix::numeric_value(times), amount});
      std::string filled = shown;
      const bool done = fill_times_and_amount(filled.data() + times_place.column, times_place,
                                              filled.data() + amount_place.column, amount_place, times, rate);
      if (done) {
        ++reckoned;
        EXPECT_EQ(filled, shown) << times << " x " << rate;
      }
      // Left to the picture: a fractional times or rate past two decimals.
      if (std::string_view(times) == "2.5" || rate == "2.675" || rate == "0.005") {
        EXPECT_FALSE(done) << rate;
      }
    }
  }
  EXPECT_GT(reckoned, rates.size() * 6) << "most of them reckoned in hundredths";
  // An amount too wide for its field is left to the picture.
  std::string filled(80, ' ');
  EXPECT_TRUE(fill_times_and_amount(&filled[0], times_place, &filled[10], amount_place, "  1", "9999999999.99"));
  EXPECT_FALSE(fill_times_and_amount(&filled[0], times_place, &filled[10], amount_place, "  1", "10000000000"));
  EXPECT_FALSE(fill_times_and_amount(&filled[0], times_place, &filled[10], amount_place, "999", "99999999.99"));
  EXPECT_FALSE(fill_times_and_amount(&filled[0], times_place, &filled[10], amount_place, "-99", "99999999999.9"));
}

TEST(ClosingListTexts, InsertionDatesAndCodeTexts) {
  EXPECT_EQ(insertion_dates_text("06-01-89", "30", "06-30-89"), "06-01 to 06-30-89");
  EXPECT_EQ(insertion_dates_text("06-01-89", "  ", "06-  -89"), "06-01-89");
  EXPECT_EQ(order_type_text("1"), "Normal billing & paying.");
  EXPECT_EQ(order_type_text("2"), "Agency bills markup only.");
  EXPECT_EQ(order_type_text("3"), "Agency doesn't bill client.");
  EXPECT_EQ(order_type_text(" "), "Unknown order type.");
  EXPECT_EQ(billing_level_text("S"), "Summary billing.");
  EXPECT_EQ(billing_level_text("D"), "Detail billing.");
  EXPECT_EQ(billing_level_text("s"), "Billing level?");
}

TEST(ClosingListSelection, AClosingDateIsNoneADateOrUnreadable) {
  struct Case {
    const char *month, *day, *year;
    ClosingDate kind;
  } cases[] = {
      {"03", "16", "26", ClosingDate::date},       {"02", "29", "24", ClosingDate::date},
      {"  ", "  ", "  ", ClosingDate::none},       {"02", "29", "25", ClosingDate::unreadable},
      {"13", "01", "26", ClosingDate::unreadable}, {"99", "99", "99", ClosingDate::unreadable},
      {"00", "10", "26", ClosingDate::unreadable}, {"03", "00", "26", ClosingDate::unreadable},
      {"04", "31", "26", ClosingDate::unreadable}, {"AB", "CD", "EF", ClosingDate::unreadable},
      {"  ", "15", "26", ClosingDate::unreadable}, {"3 ", "15", "26", ClosingDate::unreadable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(closing_date_kind(c.month, c.day, c.year, 2026), c.kind) << c.month << "-" << c.day << "-" << c.year;
  }
}

TEST(ClosingListSelection, ReadsByPositionAndKnowsARealDate) {
  ClosingSelection s = read_selection("063089C001V002S");
  EXPECT_EQ(s.thru_month + s.thru_day + s.thru_year, "063089");
  EXPECT_EQ(s.client_code, "C001");
  EXPECT_EQ(s.vendor_code, "V002");
  EXPECT_TRUE(s.to_screen);
  EXPECT_FALSE(s.unrestricted());
  EXPECT_TRUE(s.cutoff_is_date());

  s = read_selection("0630");
  EXPECT_EQ(s.thru_year, "  ");
  EXPECT_TRUE(s.unrestricted());
  EXPECT_FALSE(s.to_screen);
  EXPECT_FALSE(s.cutoff_is_date());

  for (const char* cutoff : {"022924", "123199", "010100", "043026"}) EXPECT_TRUE(read_selection(cutoff).cutoff_is_date()) << cutoff;
  for (const char* cutoff : {"022925", "043126", "000126", "010026", "13012 ", " 60126", "0&3#26"})
    EXPECT_FALSE(read_selection(cutoff).cutoff_is_date()) << cutoff;
}

}  // namespace
