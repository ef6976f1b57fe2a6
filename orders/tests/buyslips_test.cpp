// BUYSLIPS end to end on a small fixture agency (orders/tests/fixtures):
// new orders over a page break, reprints with revise and cancel banners, a
// duplicate next number, Esc in the middle of an order, a retried printer
// error, the early stop with an order number criterion, and two
// workstations drawing numbers from one MOPARAMS at once.
//
// The fixture, by client:
//   C001  order A (V001/P001, SR 00001): four new insertions, a publication
//         with its own address and attention, standard units, runs over a
//         page break; order B (V002, no publication, SR 00002): a vendor
//         whose address line 1 is blank, remark lines 1 and 3; its second
//         insertion closes one day after the cutoff 03-25-26.
//   C002  X (SR 00010, order 00050: revision C after B, reprint requested),
//         Y (SR 00011, order 00051: cancelled, B after A, reprint requested),
//         W (SR 00012, order 00052: no reprint), Z (SR 00013: one new
//         insertion, one numbered 00060 without a control record).
//   C003  E (SR 00020): insertions numbered 00200 and then 00150, in date order.
// MOPARAMS "PRO": page length 40, footer on line 42, next number 00300.
#include "orders/buyslips.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "cli/csv.h"
#include "cli/data_tool.h"
#include "testkit/golden.h"
#include "testkit/order_set.h"
#include "testkit/stations.h"
#include "testkit/support.h"
#include "orderpage/order_key.h"
#include "orderpage/order_page.h"


namespace orbix::orders {
namespace {

namespace tk = orbix::testkit;

const std::vector<std::string> fixture_files = {"CLIENT", "ADVENDOR", "MOPUBL",   "MOCAMP",   "MOPROD",  "MOSPACE",
                                                "MOCOLORS", "MOPARAMS", "MOPRTEXT", "MOINSERT", "MOIOCTRL"};

std::vector<tk::CsvFixture> fixtures() {
  std::vector<tk::CsvFixture> out;
  for (const std::string& name : fixture_files) {
    out.push_back({.name = name, .csv_path = "orders/tests/fixtures/" + name + ".csv", .csv_text = ""});
  }
  return out;
}

// selection: cutoff mmddyy (1-6), vendor (7-10), publication (11-14), SR#
// (15-19), client (20-23), media type (24-35), order number (36-40).
std::string selection(const std::string& cutoff, const std::string& client, const std::string& vendor = "",
                      const std::string& publication = "", const std::string& sr = "",
                      const std::string& media = "", const std::string& order = "") {
  std::string s(40, ' ');
  auto put = [&](size_t pos, const std::string& v) { s.replace(pos - 1, v.size(), v); };
  put(1, cutoff);
  put(7, vendor);
  put(11, publication);
  put(15, sr);
  put(20, client);
  put(24, media);
  put(36, order);
  return s;
}

// The final "press any key" of a normal end.
const std::string final_key = "<wait><Enter>";

tk::RunSpec buyslips(const std::string& sel, const std::string& keys = final_key) {
  tk::RunSpec spec;
  spec.program = program_name;
  spec.selection = sel;
  spec.keys = keys;
  spec.csv = fixtures();
  return spec;
}

// The last screen of the run.
std::string final_screen(const tk::GoldenRun& run) {
  const std::vector<tk::Snapshot> shots = tk::snapshots(run.screens);
  if (shots.empty()) return "(no snapshot)\n";
  std::string out;
  for (const std::string& line : shots.back().lines) out += line + "\n";
  return out;
}

// What the run wrote back: every control record, the order number of every
// insertion (with its key and date), and the next order number of "PRO".
std::string written_back(const tk::GoldenRun& run) {
  std::string out = "MOIOCTRL\n" + run.export_csv("MOIOCTRL") + "MOINSERT\n";
  const auto rows = cli::parse_csv(run.export_csv("MOINSERT"));
  const std::vector<std::string>& head = rows.at(0).cells;
  auto col = [&](const std::string& name) {
    return static_cast<size_t>(std::find(head.begin(), head.end(), name) - head.begin());
  };
  const std::vector<size_t> cols = {col("client_code"),     col("media_type"),      col("vendor_code"),
                                    col("publication_code"), col("reservation_number"), col("insertion_month"),
                                    col("insertion_day"),    col("order_number")};
  for (const cli::CsvRow& row : rows) {
    std::vector<std::string> cells;
    for (size_t c : cols) cells.push_back(c < row.cells.size() ? row.cells[c] : "");
    out += cli::csv_line(cells);
  }
  const auto params = cli::parse_csv(run.export_csv("MOPARAMS"));
  const auto& ph = params.at(0).cells;
  const size_t next = static_cast<size_t>(std::find(ph.begin(), ph.end(), "next_order_number") - ph.begin());
  out += "PRO next_order_number " + params.at(1).cells.at(next) + "\n";
  return out;
}

std::string read_source(const std::string& relative) {
  std::ifstream in(tk::source_path(relative), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string kelropts = "KELROPTS";

TEST(BuyslipsRun, NewOrdersOverSeveralPublicationsWithAPageBreak) {
  const tk::GoldenRun run = tk::run_program(buyslips(selection("032526", "C001")));
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, kelropts);
  EXPECT_EQ(run.context.selection, "\xff" + selection("032526", "C001"));
  EXPECT_EQ(run.context.return_program, kelropts);
  EXPECT_EQ(run.context.entry_code, "2");
  EXPECT_GOLDEN(run.printer, "orders/tests/golden/new_orders.prn");
  EXPECT_GOLDEN(final_screen(run), "orders/tests/golden/new_orders.screen");
  EXPECT_GOLDEN(written_back(run), "orders/tests/golden/new_orders.data");
}

TEST(BuyslipsRun, APrinterErrorInTheMiddleOfAnOrderIsRetriedWithoutLosingALine) {
  tk::RunSpec spec = buyslips(selection("032526", "C001"), "<wait><Enter>" + final_key);
  spec.env = {{"ORBIX_LPT1_FAULTS", "20:27"}};
  const tk::GoldenRun run = tk::run_program(spec);
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.printer, read_source("orders/tests/golden/new_orders.prn"));
  EXPECT_NE(run.screens.find("Printer not ready."), std::string::npos);
  EXPECT_GOLDEN(written_back(run), "orders/tests/golden/new_orders.data");
}

TEST(BuyslipsRun, EscAtAPrinterErrorAbandonsTheRunAtTheMenuWithoutAFatalError) {
  // The printer fails on write 20, in the middle of the first order; the
  // operator gives up at the printer message.
  tk::RunSpec spec = buyslips(selection("032526", "C001"), "<wait><Esc>");
  spec.env = {{"ORBIX_LPT1_FAULTS", "20:27"}};
  const tk::GoldenRun run = tk::run_program(spec);
  ASSERT_EQ(run.exit_status, 1) << run.summary();  // a headless run that gave up printing
  EXPECT_EQ(run.next_program, "ORBMENU");
  EXPECT_EQ(run.err.find(": error "), std::string::npos) << run.err;
  EXPECT_NE(run.screens.find("Printer not ready."), std::string::npos);
  // What reached the printer is the start of the clean run, nothing more.
  const std::string clean = read_source("orders/tests/golden/new_orders.prn");
  EXPECT_LT(run.printer.size(), clean.size());
  EXPECT_EQ(clean.substr(0, run.printer.size()), run.printer);
}

TEST(BuyslipsRun, ReprintsCarryReviseAndCancelBannersAndANewOrderNone) {
  const tk::GoldenRun run = tk::run_program(buyslips(selection("123126", "C002")));
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, kelropts);
  EXPECT_GOLDEN(run.printer, "orders/tests/golden/reprints.prn");
  EXPECT_GOLDEN(written_back(run), "orders/tests/golden/reprints.data");
}

TEST(BuyslipsRun, ADuplicateNextNumberStopsBeforeThatOrderAndLeavesTheNumber) {
  tk::RunSpec spec = buyslips(selection("123126", "C002"));
  // A printed order of another client already holds the next number.
  spec.csv.push_back({.name = "MOIOCTRL",
                      .csv_path = "",
                      .csv_text = "client_code,media_type,vendor_code,order_number,printed,cancel_flag,pos044,"
                                  "reprint_requested\nC009,RADIO,V009,00300,Y,N,000,N\n"});
  const tk::GoldenRun run = tk::run_program(spec);
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, kelropts);
  EXPECT_NE(run.screens.find("=== bell"), std::string::npos) << run.screens;
  EXPECT_GOLDEN(run.printer, "orders/tests/golden/duplicate.prn");
  EXPECT_GOLDEN(final_screen(run), "orders/tests/golden/duplicate.screen");
  EXPECT_GOLDEN(written_back(run), "orders/tests/golden/duplicate.data");
}

TEST(BuyslipsRun, EscAfterTheSecondInsertionLeavesTheOpenOrderWithoutControlRecord) {
  // The print prompt's flush takes the first poll; then one poll per record.
  const tk::GoldenRun run = tk::run_program(buyslips(selection("032526", "C001"), "<idle*3><Esc>"));
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, kelropts);
  EXPECT_EQ(run.context.selection, "\xff" + selection("032526", "C001"));
  EXPECT_EQ(run.context.return_program, "ORBMENU");
  EXPECT_GOLDEN(run.printer, "orders/tests/golden/terminated.prn");
  EXPECT_GOLDEN(written_back(run), "orders/tests/golden/terminated.data");
}

TEST(BuyslipsRun, OnlyTheCutoffDateGivenGoesBackToTheMenuWithTheSelectionEmptied) {
  const tk::GoldenRun run = tk::run_program(buyslips("123126"));
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, "ORBMENU");
  EXPECT_EQ(run.context.selection, "");
  EXPECT_EQ(run.context.entry_code, "2");
  EXPECT_GOLDEN(final_screen(run), "orders/tests/golden/cutoff_only.screen");
  EXPECT_GOLDEN(written_back(run), "orders/tests/golden/cutoff_only.data");
}

TEST(BuyslipsRun, AnOrderNumberCriterionFindsItsInsertionBehindAHigherNumberOfTheGroup) {
  // Group E holds 00200 and then, later in date order, 00150.
  const tk::GoldenRun run =
      tk::run_program(buyslips(selection("123126", "C003", "V001", "P001", "00020", "TV", "00150")));
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_NE(run.printer.find("Order number:      P150"), std::string::npos) << run.printer;
  EXPECT_NE(run.printer.find("T-2"), std::string::npos);
  EXPECT_EQ(run.printer.find("T-1"), std::string::npos);
  const std::string ctrl = run.export_csv("MOIOCTRL");
  EXPECT_NE(ctrl.find("C003,TV,V001,P001,00020,00150,03,16,26,Y,,N,000,N,"), std::string::npos) << ctrl;
  EXPECT_NE(ctrl.find("C003,TV,V001,P001,00020,00200,01,15,26,Y,,N,000,N,"), std::string::npos) << ctrl;
}

// One group (client, media type, vendor, publication, SR#) of two
// insertions whose stored numbers differ: the order takes the number of its
// first insertion (a new one when that is blank or has no control record),
// prints every taken insertion of the group and writes that number into
// each; a numbered insertion is taken only when its control record asks for
// a print.
TEST(BuyslipsGroups, EveryTakenInsertionOfAGroupIsPrintedAndWrittenWithTheNumberOfItsFirst) {
  enum Control { none, reprint, printed };
  struct Insertion {
    std::string number;  // as stored
    Control control;
  };
  struct Case {
    std::string name;
    Insertion first, second;
    std::string order;                 // as printed after "Order number:"
    std::string first_after, second_after;
    bool second_printed;
  };
  const std::vector<Case> cases = {
      {"both blank", {"", none}, {"", none}, "P300", "00300", "00300", true},
      {"a reprint, then another stored number due", {"00103", reprint}, {"00104", reprint}, "P103", "00103", "00103", true},
      {"a reprint, then a blank", {"00103", reprint}, {"", none}, "P103", "00103", "00103", true},
      {"a reprint, then a number without control record", {"00103", reprint}, {"00060", none}, "P103", "00103", "00103", true},
      {"a reprint, then a number not due", {"00103", reprint}, {"00104", printed}, "P103", "00103", "00104", false},
      {"a blank, then a stored number due", {"", none}, {"00104", reprint}, "P300", "00300", "00300", true},
      {"a number without control record, then one due", {"00060", none}, {"00104", reprint}, "P300", "00300", "00300", true},
  };
  const std::string group = "C004,TV,V001,P001,00030";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string inserts =
        "client_code,media_type,vendor_code,publication_code,reservation_number,insertion_month,insertion_day,"
        "insertion_year,closing_month,closing_day,closing_year,ad_number,times,rate,order_number\n";
    std::string controls =
        "client_code,media_type,vendor_code,publication_code,reservation_number,order_number,print_month,"
        "print_day,print_year,printed,cancel_flag,pos044,reprint_requested\n";
    int day = 1;
    for (const Insertion* i : {&c.first, &c.second}) {
      const std::string ad = day == 1 ? "G-ONE" : "G-TWO";
      inserts += group + ",04," + (day == 1 ? "01" : "08") + ",26,03,01,26," + ad + ",1,100.00," + i->number + "\n";
      if (i->control != none)
        controls += group + "," + i->number + ",01,15,26,Y,N,000," + (i->control == reprint ? "Y" : "N") + "\n";
      ++day;
    }
    tk::RunSpec spec = buyslips(selection("123126", "C004"));
    spec.csv.push_back({.name = "CLIENT", .csv_path = "", .csv_text = "client_code,client_name\nC004,Delta Dairy\n"});
    spec.csv.push_back({.name = "MOPRTEXT",
                        .csv_path = "",
                        .csv_text = "client_code,media_type,vendor_code,publication_code,reservation_number,"
                                    "commission_percent\n" + group + ",15.00\n"});
    spec.csv.push_back({.name = "MOINSERT", .csv_path = "", .csv_text = inserts});
    spec.csv.push_back({.name = "MOIOCTRL", .csv_path = "", .csv_text = controls});
    const tk::GoldenRun run = tk::run_program(spec);
    ASSERT_EQ(run.exit_status, 0) << run.summary();

    // One order, with the first insertion and (when taken) the second.
    int orders = 0;
    for (size_t at = run.printer.find("Order number:"); at != std::string::npos;
         at = run.printer.find("Order number:", at + 1)) {
      const size_t value = run.printer.find_first_not_of(' ', at + 13);
      EXPECT_EQ(run.printer.substr(value, c.order.size()), c.order);
      if (run.printer.compare(at - 8, 4, "Page") != 0) ++orders;
    }
    EXPECT_EQ(orders, 1) << run.printer;
    EXPECT_NE(run.printer.find("G-ONE"), std::string::npos);
    EXPECT_EQ(run.printer.find("G-TWO") != std::string::npos, c.second_printed) << run.printer;

    std::map<std::string, std::string> number_of;
    const auto rows = cli::parse_csv(run.export_csv("MOINSERT"));
    const auto& head = rows.at(0).cells;
    const auto col = [&](const std::string& name) {
      return static_cast<size_t>(std::find(head.begin(), head.end(), name) - head.begin());
    };
    for (const cli::CsvRow& row : rows) {
      if (row.cells.at(0) == "C004") number_of[row.cells.at(col("ad_number"))] = row.cells.at(col("order_number"));
    }
    EXPECT_EQ(number_of["G-ONE"], c.first_after);
    EXPECT_EQ(number_of["G-TWO"], c.second_after);
    // The order's control record printed today; a new order's inserted.
    const std::string ctrl = run.export_csv("MOIOCTRL");
    EXPECT_NE(ctrl.find(group + "," + c.first_after + ",03,16,26,Y,"), std::string::npos) << ctrl;
  }
}

// The status row is formatted only when the screen can be seen, yet every
// screen that is shown has the counts of its moment: at a suspend in the
// middle of the pass, at the end after Esc, at a printer error as the first
// order closes (the row as last shown, without that order's totals yet), and
// at the final screen of a pass that prints nothing.
TEST(BuyslipsRun, TheStatusRowAtEveryScreenShownHasTheCountsOfThatMoment) {
  struct Case {
    std::string selection, keys, printer_faults;
    std::vector<std::pair<std::string, std::string>> rows;  // snapshot event, row 21
  } cases[] = {
      {"123126",
       "<idle*4><F10><wait><F10><idle*3><Esc>",
       "",
       {{"wait 1", "       3        1       1            2              0.00                0.00    "},
        {"exit", "       6        2       3            5          4,225.34            4,970.99    "}}},
      {selection("032526", "C001"),
       "<wait><Enter>" + final_key,
       "100:27",
       {{"wait 1", "       5        1       2            4              0.00                0.00    "},
        {"wait 2", "       7        2       3            5          4,675.34            5,470.99    "},
        {"exit", "       7        2       3            5          4,675.34            5,470.99    "}}},
      {selection("123126", "", "", "", "", "", "99998"),
       final_key,
       "",
       {{"wait 1", "      14        0       0            0              0.00                0.00    "},
        {"exit", "      14        0       0            0              0.00                0.00    "}}},
  };
  for (const Case& c : cases) {
    tk::RunSpec spec = buyslips(c.selection, c.keys);
    if (!c.printer_faults.empty()) spec.env = {{"ORBIX_LPT1_FAULTS", c.printer_faults}};
    const tk::GoldenRun run = tk::run_program(spec);
    ASSERT_EQ(run.exit_status, 0) << run.summary();
    const std::vector<tk::Snapshot> shots = tk::snapshots(run.screens);
    ASSERT_EQ(shots.size(), c.rows.size()) << run.screens;
    for (size_t i = 0; i < shots.size(); ++i) {
      EXPECT_EQ(shots[i].event, c.rows[i].first);
      EXPECT_EQ(shots[i].lines.at(orderpage::status_row - 1), c.rows[i].second) << c.keys << "\n" << run.screens;
    }
  }
}

// A total wider than its field is shown whole on the status row, in the
// blanks before it, and the row keeps its width (the order page prints it
// by its own picture).
TEST(BuyslipsRun, TotalsTooWideForTheStatusRowAreShownWhole) {
  tk::RunSpec spec = buyslips(selection("123126", "C001"));
  for (tk::CsvFixture& file : spec.csv) {
    if (file.name != "MOINSERT") continue;
    const std::string all = tk::read_file(tk::source_path(file.csv_path));
    file.csv_path = "";
    file.csv_text = all.substr(0, all.find('\n') + 1) +
                    "C001,NEWSPAPER,V001,P001,00001,03,20,26,,,,03,10,26,AD-101,Big,FP,,,,BW,,,999,9999999.00,\n";
  }
  const tk::GoldenRun run = tk::run_program(spec);
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  const std::vector<tk::Snapshot> shots = tk::snapshots(run.screens);
  ASSERT_FALSE(shots.empty());
  const std::string row = shots.back().lines.at(orderpage::status_row - 1);
  EXPECT_NE(row.find(" 9,989,999,001.00"), std::string::npos) << row;
  EXPECT_EQ(row.find('%'), std::string::npos) << row;
  EXPECT_EQ(row.substr(0, 30), "       1        1       1     ") << row;
}

TEST(BuyslipsRun, RemarksThatExactlyFitTheLastPageTakeNoPageMore) {
  // Order B alone (vendor V002): at page length 40 its closing block, three
  // remark lines, follows the totals after three spare lines. At 37 it fits
  // exactly; at 36 it needs a page of its own.
  struct Case {
    int page_length;
    size_t pages;
  } cases[] = {{37, 1}, {36, 2}};
  for (const Case& c : cases) {
    tk::RunSpec spec = buyslips(selection("032526", "C001", "V002"));
    std::string params = read_source("orders/tests/fixtures/MOPARAMS.csv");
    params.replace(params.find("PRO, 2,40,"), 10, "PRO, 2," + std::to_string(c.page_length) + ",");
    params.replace(params.find(",42,\"Send"), 4, "," + std::to_string(c.page_length + 2) + ",");
    for (tk::CsvFixture& fx : spec.csv)
      if (fx.name == "MOPARAMS") fx = {.name = "MOPARAMS", .csv_path = "", .csv_text = params};
    const tk::GoldenRun run = tk::run_program(spec);
    ASSERT_EQ(run.exit_status, 0) << run.summary();
    size_t pages = 0;
    for (size_t at = run.printer.find("INSERTION ORDER"); at != std::string::npos;
         at = run.printer.find("INSERTION ORDER", at + 1))
      ++pages;
    EXPECT_EQ(pages, c.pages) << "page length " << c.page_length << "\n" << run.printer;
    if (c.pages == 1) {
      EXPECT_NE(run.printer.find("Total  Net:        450.00\r\n\r\n\r\nRemarks:"), std::string::npos)
          << "the closing block follows the totals at once\n" << run.printer;
    }
  }
}

TEST(BuyslipsRun, AMissingOrderParameterRecordIsError244AndEndsAtTheMenu) {
  tk::RunSpec spec = buyslips(selection("032526", "C001"), "<wait><Enter>");
  for (tk::CsvFixture& fx : spec.csv) {
    if (fx.name == "MOPARAMS") fx = {.name = "MOPARAMS", .csv_path = "", .csv_text = "param_id\n"};
  }
  const tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 1) << run.summary();
  EXPECT_NE(run.err.find("error 244"), std::string::npos) << run.err;
  EXPECT_EQ(run.next_program, "ORBMENU");
  EXPECT_EQ(run.context.entry_code, "2");
  EXPECT_EQ(run.context.selection, "\xff" + selection("032526", "C001"));
  EXPECT_EQ(run.printer, "");
  EXPECT_EQ(run.export_csv("MOIOCTRL"), read_source("orders/tests/fixtures/MOIOCTRL.csv"));
}

// Two workstations at once. The data set: two clients with `groups` new
// one-insertion orders each; "PRO" starts just below the wrap at 99999.
TEST(BuyslipsConcurrency, TwoWorkstationsAtOnceDrawDistinctNumbers) {
  const int groups = 25;
  const tk::TempDir root("buyslips-two");
  std::filesystem::create_directories(root / "data");
  const cli::DataOptions data{.data_path = (root / "data").string() + "/", .station_suffix = "001"};
  tk::load_order_set(data, {.clients = {"C001", "C002"}, .orders = groups}, fixture_files, "orders/tests/fixtures");
  // Start "PRO" at 99990 so that the wrap to 1000 happens under the race.
  std::string params = read_source("orders/tests/fixtures/MOPARAMS.csv");
  params.replace(params.find("00300"), 5, "99990");
  cli::create_file(data, "MOPARAMS", true);
  cli::import_csv_text(data, "MOPARAMS", params);

  std::vector<int> pids;
  for (const std::string station : {"001", "002"}) {
    pids.push_back(tk::start_station({.program = "BUYSLIPS",
                                      .station = station,
                                      .data_dir = (root / "data").string(),
                                      .work_dir = root.string(),
                                      .selection = selection("123126", station == "001" ? "C001" : "C002"),
                                      .keys = final_key,
                                      .printer = (root / ("lpt" + station + ".prn")).string(),
                                      .screen = ""}));
  }
  for (int pid : pids) {
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  // Every order its own number, every insertion its order's number.
  std::ostringstream inserts, controls;
  cli::export_csv(data, "MOINSERT", inserts);
  cli::export_csv(data, "MOIOCTRL", controls);
  std::set<std::string> insertion_numbers, control_numbers;
  for (const cli::CsvRow& row : cli::parse_csv(inserts.str())) insertion_numbers.insert(row.cells.at(30));
  for (const cli::CsvRow& row : cli::parse_csv(controls.str())) control_numbers.insert(row.cells.at(5));
  insertion_numbers.erase("order_number");
  control_numbers.erase("order_number");
  std::set<std::string> expected;
  for (int i = 0; i < 2 * groups; ++i) {
    const int n = 99990 + i <= 99999 ? 99990 + i : 1000 + (99990 + i - 100000);
    expected.insert(five_digits(n));
  }
  EXPECT_EQ(insertion_numbers, expected);
  EXPECT_EQ(control_numbers, expected);
  std::ostringstream p;
  cli::export_csv(data, "MOPARAMS", p);
  EXPECT_NE(p.str().find(five_digits(1000 + 2 * groups - 10)), std::string::npos) << p.str();
}

// Starts station `station` of the data directory root/data on client C001,
// printing to `printer`; returns its process group.
pid_t start_buyslips(const tk::TempDir& root, const std::string& station, const std::string& printer) {
  return tk::start_station({.program = "BUYSLIPS",
                            .station = station,
                            .data_dir = (root / "data").string(),
                            .work_dir = root.string(),
                            .selection = selection("123126", "C001"),
                            .keys = final_key,
                            .printer = printer,
                            .screen = ""});
}

// Two stations on the same client. One data directory with one client of
// `groups` orders of `per_group` new insertions each; each station is
// `orbix run BUYSLIPS` in a process group of its own.
class TwoStations : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ / "data");
    data_ = cli::DataOptions{.data_path = (root_ / "data").string() + "/", .station_suffix = "001"};
    tk::load_order_set(data_, {.orders = groups, .insertions = per_group, .first_day = 10}, fixture_files,
                       "orders/tests/fixtures");
  }
  static constexpr int groups = 200;
  static constexpr int per_group = 2;

  pid_t start(const std::string& station, const std::string& printer) { return start_buyslips(root_, station, printer); }

  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  struct OnFile {
    std::map<std::string, int> insertions_of;  // order number -> insertions carrying it
    std::set<std::string> controls;            // order numbers with a control record
    int unnumbered = 0;
    std::string next_number;
  };
  OnFile on_file() {
    OnFile out;
    std::ostringstream inserts, controls, params;
    cli::export_csv(data_, "MOINSERT", inserts);
    cli::export_csv(data_, "MOIOCTRL", controls);
    cli::export_csv(data_, "MOPARAMS", params);
    const auto rows = cli::parse_csv(inserts.str());
    for (size_t r = 1; r < rows.size(); ++r) {
      const std::string& number = rows[r].cells.at(30);
      if (number.find_first_not_of(' ') == std::string::npos) ++out.unnumbered;
      else ++out.insertions_of[number];
    }
    const auto ctrl = cli::parse_csv(controls.str());
    for (size_t r = 1; r < ctrl.size(); ++r) out.controls.insert(ctrl[r].cells.at(5));
    const auto p = cli::parse_csv(params.str());
    const auto& head = p.at(0).cells;
    out.next_number = p.at(1).cells.at(static_cast<size_t>(
        std::find(head.begin(), head.end(), "next_order_number") - head.begin()));
    return out;
  }

  tk::TempDir root_{"buyslips-stations"};
  cli::DataOptions data_;
};

// Station 001 is held on its printer in the middle of the client while
// station 002 runs the same client to its end; then 001 goes on. Every
// insertion is printed once in all, on one order; every order printed has a
// control record carried by its insertions.
TEST_F(TwoStations, LiveStationsPrintEveryInsertionOnceOnExactlyOneOrder) {
  tk::HeldPrinter held((root_ / "lpt001.fifo").string());
  const pid_t first = start("001", held.path());
  ASSERT_GT(first, 0);
  ASSERT_TRUE(held.read_at_least(8192));

  const std::string second_printer = (root_ / "lpt002.prn").string();
  const pid_t second = start("002", second_printer);
  ASSERT_GT(second, 0);
  // 001 is still held: the two runs overlap.
  const int second_status = tk::wait_station(second);
  EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0) << second_status;
  held.drain();
  const int first_status = tk::wait_station(first);
  EXPECT_TRUE(WIFEXITED(first_status) && WEXITSTATUS(first_status) == 0) << first_status;

  const std::string second_text = tk::read_file(second_printer);
  const int first_insertions = count(held.text(), "Space:");
  const int second_insertions = count(second_text, "Space:");
  EXPECT_GT(first_insertions, 0);
  EXPECT_GT(second_insertions, 0);
  EXPECT_EQ(first_insertions + second_insertions, groups * per_group);

  const OnFile result = on_file();
  EXPECT_EQ(result.unnumbered, 0);
  std::set<std::string> carried;
  for (const auto& [number, n] : result.insertions_of) carried.insert(number);
  EXPECT_EQ(carried, result.controls);
  // The order 001 was held in is not split: 002 leaves its whole group.
  EXPECT_EQ(result.controls.size(), static_cast<size_t>(groups));
  EXPECT_EQ(count(held.text(), "Order number:") + count(second_text, "Order number:"),
            static_cast<int>(result.controls.size()));
}

// Station 001 is killed while held in the middle of an order: the insertions
// it numbered for that order have no control record. A normal run then takes
// them as new, and leaves 001's finished orders alone.
TEST_F(TwoStations, AKilledStationsUnfinishedOrderIsTakenAsNewByTheNextRun) {
  {
    tk::HeldPrinter held((root_ / "lpt001.fifo").string());
    const pid_t first = start("001", held.path());
    ASSERT_GT(first, 0);
    ASSERT_TRUE(held.read_at_least(8192));
    // The station goes on until the pipe is full, and waits there in a write.
    usleep(200000);
    tk::kill_station(first);
  }
  const OnFile before = on_file();
  int left_over = 0, finished = 0;
  for (const auto& [number, n] : before.insertions_of) {
    if (before.controls.count(number)) finished += n;
    else left_over += n;
  }
  EXPECT_GT(left_over, 0) << "the killed station left no insertion numbered without its control record";
  EXPECT_GT(finished, 0);

  const std::string printer = (root_ / "lpt002.prn").string();
  const pid_t second = start("002", printer);
  ASSERT_GT(second, 0);
  const int status = tk::wait_station(second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const std::string text = tk::read_file(printer);
  EXPECT_EQ(count(text, "Space:"), groups * per_group - finished);
  const OnFile after = on_file();
  EXPECT_EQ(after.unnumbered, 0);
  std::set<std::string> carried;
  for (const auto& [number, n] : after.insertions_of) {
    carried.insert(number);
    EXPECT_EQ(n, per_group) << "order " << number;
  }
  EXPECT_EQ(carried, after.controls);
  EXPECT_EQ(after.controls.size(), static_cast<size_t>(groups));
  EXPECT_EQ(count(text, "Order number:"), groups - finished / per_group);
}

// Stations on one client of a generated set that mixes groups of one
// insertion, groups of four, and existing orders due for a reprint (three
// insertions numbered with the order's number, and one new insertion).
class StationsOnOneClient : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ / "data");
    data_ = cli::DataOptions{.data_path = (root_ / "data").string() + "/", .station_suffix = "001"};
    tk::load_order_set(data_,
                       {.orders = groups,
                        .insertions_of = [](int n) { return kind(n - 1) == single ? 1 : 4; },
                        .ad_number = [](int n, int i) { return ad(n - 1, i); },
                        .order_number = [](int n, int i) { return kind(n - 1) == reprint && i < 3 ? existing(n - 1) : ""; },
                        .first_day = 10},
                       fixture_files, "orders/tests/fixtures", control_records());
  }
  static constexpr int groups = 240;
  enum Kind { single, four, reprint };
  static Kind kind(int g) { return static_cast<Kind>(g % 3); }
  static std::string sr(int g) { return five_digits(g + 1); }
  // The existing order of a reprint group.
  static std::string existing(int g) { return five_digits(20000 + g); }
  // A unique ad number per insertion: group and place in it.
  static std::string ad(int g, int i) {
    std::string text(1, 'A');
    text.append(five_digits(g), 1);
    text += std::to_string(i);
    return text;
  }

  // The control records of the reprint groups' orders, due for a print.
  static std::string control_records() {
    std::string csv =
        "client_code,media_type,vendor_code,publication_code,reservation_number,order_number,print_month,"
        "print_day,print_year,printed,previous_revision,cancel_flag,pos044,reprint_requested,revision_letter\n";
    for (int g = 0; g < groups; ++g)
      if (kind(g) == reprint) csv += "C001,NEWSPAPER,V001,P001," + sr(g) + "," + existing(g) + ",01,15,26,Y,A,N,000,Y,B\n";
    return csv;
  }
  static int insertions() {
    int n = 0;
    for (int g = 0; g < groups; ++g) n += kind(g) == single ? 1 : 4;
    return n;
  }

  pid_t start(const std::string& station, const std::string& printer) { return start_buyslips(root_, station, printer); }

  // What the stations printed: for every ad number the orders it was
  // printed on, and for every order the stations that started it.
  struct Printed {
    std::map<std::string, std::vector<std::string>> orders_of_ad;
    std::map<std::string, int> starts_of_order;
  };
  static void read_printout(const std::string& text, Printed& out) {
    std::istringstream in(text);
    std::string line, order;
    while (std::getline(in, line)) {
      const size_t at = line.find("Order number:");
      if (at != std::string::npos) {
        std::istringstream value(line.substr(at + 13));
        value >> order;
        if (line.find("Page") == std::string::npos) ++out.starts_of_order[order];
        continue;
      }
      for (size_t a = line.find(" A"); a != std::string::npos; a = line.find(" A", a + 1)) {
        const std::string word = line.substr(a + 1, 6);
        if (word.size() == 6 && word.find_first_not_of("A0123456789") == std::string::npos && word[1] != 'A')
          out.orders_of_ad[word].push_back(order);
      }
    }
  }

  // With `hold`, station 001 is held on its printer in the middle of the
  // run while the others run to the end; without, all start at once.
  void run_and_check(int stations, bool hold) {
    tk::HeldPrinter held((root_ / "lpt001.fifo").string());
    const pid_t first = start("001", held.path());
    ASSERT_GT(first, 0);
    // It prints: its printer is open (a drain before that would end at once).
    ASSERT_TRUE(held.read_at_least(hold ? 4096 : 1));
    std::vector<pid_t> others;
    std::vector<std::string> printers;
    for (int s = 2; s <= stations; ++s) {
      const std::string station = "00" + std::to_string(s);
      printers.push_back((root_ / ("lpt" + station + ".prn")).string());
      others.push_back(start(station, printers.back()));
      ASSERT_GT(others.back(), 0);
    }
    if (hold) {
      for (pid_t pid : others) {
        const int status = tk::wait_station(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      }
    }
    held.drain();
    if (!hold) {
      for (pid_t pid : others) {
        const int status = tk::wait_station(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      }
    }
    const int status = tk::wait_station(first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    Printed printed;
    read_printout(held.text(), printed);
    EXPECT_GT(printed.orders_of_ad.size(), 0u) << "station 001 printed nothing";
    for (const std::string& p : printers) read_printout(tk::read_file(p), printed);

    // Every insertion printed once in all.
    EXPECT_EQ(printed.orders_of_ad.size(), static_cast<size_t>(insertions()));
    for (const auto& [ad_number, orders] : printed.orders_of_ad) EXPECT_EQ(orders.size(), 1u) << ad_number;
    // Every order started once, at one station: no revision printed twice.
    for (const auto& [order, starts] : printed.starts_of_order) EXPECT_EQ(starts, 1) << order;
    // Every group on one order: a reprint group on its own number.
    std::set<std::string> numbers_printed;
    for (int g = 0; g < groups; ++g) {
      const int n = kind(g) == single ? 1 : 4;
      const std::vector<std::string>& orders = printed.orders_of_ad[ad(g, 0)];
      if (orders.empty()) continue;
      for (int i = 1; i < n; ++i) {
        EXPECT_EQ(printed.orders_of_ad[ad(g, i)], orders) << "group " << g;
      }
      if (kind(g) == reprint) {
        EXPECT_EQ(orders.front(), "P" + std::to_string(20000 + g) + "-B") << "group " << g;
      }
      numbers_printed.insert(orders.front());
    }
    EXPECT_EQ(numbers_printed.size(), static_cast<size_t>(groups));

    // On file: every insertion numbered, and the numbers the insertions
    // carry are exactly those with a control record, one per group.
    std::ostringstream inserts, controls;
    cli::export_csv(data_, "MOINSERT", inserts);
    cli::export_csv(data_, "MOIOCTRL", controls);
    const auto rows = cli::parse_csv(inserts.str());
    const auto& head = rows.at(0).cells;
    const size_t number_col =
        static_cast<size_t>(std::find(head.begin(), head.end(), "order_number") - head.begin());
    std::set<std::string> carried, with_control;
    for (size_t r = 1; r < rows.size(); ++r) {
      EXPECT_NE(rows[r].cells.at(number_col), "") << "row " << r;
      carried.insert(rows[r].cells.at(number_col));
    }
    const auto ctrl = cli::parse_csv(controls.str());
    for (size_t r = 1; r < ctrl.size(); ++r) {
      with_control.insert(ctrl[r].cells.at(5));
      EXPECT_EQ(ctrl[r].cells.at(13), "N") << "order " << ctrl[r].cells.at(5) << " still asks for a print";
    }
    EXPECT_EQ(carried, with_control);
    EXPECT_EQ(carried.size(), static_cast<size_t>(groups));
  }

  tk::TempDir root_{"buyslips-many"};
  cli::DataOptions data_;
};

TEST_F(StationsOnOneClient, TwoStationsAtOncePrintEveryInsertionOnceEveryGroupOnOneOrderNoRevisionTwice) {
  run_and_check(2, false);
}

TEST_F(StationsOnOneClient, EightStationsBesideAHeldOnePrintEveryInsertionOnceEveryGroupOnOneOrder) {
  run_and_check(8, true);
}

TEST_F(StationsOnOneClient, EightStationsAtOncePrintEveryInsertionOnceEveryGroupOnOneOrderNoRevisionTwice) {
  run_and_check(8, false);
}

// The pieces of the page that are pure rules.
TEST(OrderPage, HeadingsAreCentredWithHalvesToTheEvenNumber) {
  struct Case {
    std::string text, centred;
  };
  const Case cases[] = {
      {"ORBIX TEST AGENCY", std::string(32, ' ') + "ORBIX TEST AGENCY"},   // (80 - 17) / 2 = 31.5 -> 32
      {"INSERTION ORDER", std::string(32, ' ') + "INSERTION ORDER"},       // 32.5 -> 32
      {"  AB  ", std::string(39, ' ') + "AB"},                             // 39, trimmed first
      {"    ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(orderpage::centred_heading(c.text), c.centred) << c.text;
}

TEST(OrderPage, DisplayNumbersAreRightAlignedInNineCharacters) {
  EXPECT_EQ(orderpage::display_number("P", 123, "B"), "   P123-B");
  EXPECT_EQ(orderpage::display_number("P", 300, " "), "     P300");
  EXPECT_EQ(orderpage::display_number("", 42, "B"), "     42-B");
  EXPECT_EQ(orderpage::display_number("P", 99999, ""), "   P99999");
}

TEST(BuyslipsCriteria, BlankCriteriaSelectEverythingAndTheNumberFollowsOn) {
  const Criteria c = read_criteria(selection("032526", "C001", "", "", "", "", "00150"));
  EXPECT_EQ(c.low[crit_client], "C001");
  EXPECT_EQ(c.high[crit_client], "C001");
  EXPECT_EQ(c.low[crit_vendor], "    ");
  EXPECT_EQ(c.high[crit_vendor], "\xff");
  EXPECT_EQ(c.high[crit_order], "00150");
  EXPECT_FALSE(c.codes_blank);
  EXPECT_EQ(group_high_bound(c), "C001\xff\xff\xff\xff");
  EXPECT_TRUE(read_criteria("123126").codes_blank);
  EXPECT_EQ(following_order_number(99998), 99999);
  EXPECT_EQ(following_order_number(99999), 1000);
  EXPECT_EQ(five_digits(1000), "01000");
}

// The selection's quick tests (the first byte deciding most values) against
// the plain comparisons they stand for, over the bytes where they differ:
// blanks, bytes below and above them, 255, equal first bytes, prefixes.
TEST(BuyslipsCriteria, SelectionTestsAgreeWithPlainComparison) {
  const std::vector<std::string> texts = {"",        " ",      "    ",     "   A",   std::string("\0", 1),
                                          "\x1f   ", "A",      "AB",       "ABC ",   "C001",
                                          "C002",    "\xfe",   "\xff",     "\xff\xff", "\xff "};
  for (const std::string& low : texts) {
    for (const std::string& high : texts) {
      for (const std::string& value : texts) {
        EXPECT_EQ(within_bounds(value, low, high), value >= low && value <= high)
            << "value \"" << value << "\" from \"" << low << "\" to \"" << high << "\"";
      }
    }
  }
  // The group key: client, media type, vendor, publication and SR#, each
  // padded to its width.
  Record ins(moinsert::layout);
  for (const std::string& client : texts) {
    ins.blank();
    ins.set(moinsert::client_code, client);
    ins.set(moinsert::reservation_number, client);
    const std::string key = orderpage::group_key(ins, orderpage::insertion_group);
    for (const std::string& bound :
         {std::string("\xff"), std::string("C001\xff\xff\xff\xff"), key, key.substr(0, 7), key + " ", std::string("C001")}) {
      EXPECT_EQ(group_after(ins, bound), key > bound) << "client \"" << client << "\" against \"" << bound << "\"";
    }
  }
}

}  // namespace
}  // namespace orbix::orders
