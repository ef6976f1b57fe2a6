// The order page engine and the order run as the order programs print with
// them: BUYSLIPS over the agency of orders/tests/fixtures (MOPARAMS "PRO":
// page length 40, headings on lines 3 and 7, "To:" on line 9, column
// headings from line 19, footer on line 42) with the order texts,
// insertions and parameters each case needs, and HOLDSLIP over
// reservations/tests/fixtures.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frame/file_access.h"
#include "frame/layouts.h"
#include "orderpage/order_page.h"
#include "orderpage/order_run.h"
#include "testkit/golden.h"

namespace {

namespace tk = orbix::testkit;
using namespace orbix::orderpage;

const std::string text_head =
    "client_code,media_type,vendor_code,publication_code,reservation_number,campaign_code,market,product_code,"
    "remarks_1,remarks_2,remarks_3,remarks_4,remarks_5,remarks_6,commission_percent\n";
const std::string insertion_head =
    "client_code,media_type,vendor_code,publication_code,reservation_number,insertion_month,insertion_day,"
    "insertion_year,end_month,end_day,end_year,closing_month,closing_day,closing_year,ad_number,caption,space_code,"
    "columns,depth,depth_unit,color_code,bleed,position,times,rate,order_number\n";

// An insertion of one order, closing 03-01-26, half a page of 500.00.
std::string insertion(const std::string& key, const std::string& day, const std::string& ad,
                      const std::string& caption = "") {
  return key + ",03," + day + ",26,,,,03,01,26," + ad + "," + caption + ",HP,,,,BW,,,1,500.00,\n";
}

// The "PRO" parameters of the fixture with the heading 2 line and the footer as given.
std::string parameters(const std::string& heading2_line, const std::string& footer_line, const std::string& footer_1,
                       const std::string& footer_2) {
  return "param_id,first_print_line,page_length,heading1_line,heading2_line,address_block_line,column_heading_line,"
         "heading1_text_1,heading1_text_2,heading1_text_3,heading1_text_4,heading1_text_5,heading2_text_1,"
         "heading2_text_2,heading2_text_3,column_heading_1,column_heading_2,column_heading_3,next_order_number,"
         "footer_line,footer_text_1,footer_text_2\n"
         "PRO, 2,40, 3," +
         heading2_line + ", 9,19,ORBIX TEST AGENCY,,,,,INSERTION ORDER,,,     Date     Period       Ad No.,"
         "     --------,,00300," +
         footer_line + "," + footer_1 + "," + footer_2 + "\n";
}

// BUYSLIPS for `client`, cut-off 12-31-26, over the orders fixture with the
// files of `own` (name -> CSV) in place of the fixture's.
tk::RunSpec buyslips(const std::map<std::string, std::string>& own, const std::string& client = "C001",
                     const std::string& keys = "<wait><Enter>") {
  tk::RunSpec spec;
  spec.program = "BUYSLIPS";
  std::string sel(40, ' ');
  sel.replace(0, 6, "123126");
  sel.replace(19, client.size(), client);
  spec.selection = sel;
  spec.keys = keys;
  for (const char* name : {"CLIENT", "ADVENDOR", "MOPUBL", "MOCAMP", "MOPROD", "MOSPACE", "MOCOLORS", "MOPARAMS",
                           "MOPRTEXT", "MOINSERT", "MOIOCTRL"}) {
    const auto it = own.find(name);
    if (it == own.end()) {
      spec.csv.push_back({name, std::string("orders/tests/fixtures/") + name + ".csv", ""});
    } else {
      spec.csv.push_back({name, "", it->second});
    }
  }
  return spec;
}

// The printed lines, CR LF ended, without the control strings.
std::vector<std::string> lines_of(const std::string& printed) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < printed.size(); ++i) {
    if (printed.compare(i, 2, "\r\n") == 0) {
      lines.push_back(line);
      line.clear();
      ++i;
    } else if (printed[i] != '\x0C' && printed[i] != '\x1B' && printed[i] != '\x12') {
      line += printed[i];
    }
  }
  return lines;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The first line from `from` on that starts with `start`; lines.size() when none.
size_t find_line(const std::vector<std::string>& lines, const std::string& start, size_t from = 0) {
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i].compare(0, start.size(), start) == 0) return i;
  }
  return lines.size();
}

const std::string v002 = "C001,NEWSPAPER,V002,,00002";
const std::string v009 = "C001,NEWSPAPER,V009,,00003";

TEST(OrderPageAddressee, AVendorNotOnFileGetsAnOrderWithoutNameOrAddress) {
  // C001's order to V002 (on file, no publication: the vendor's address),
  // then one to V009, which ADVENDOR does not hold.
  const tk::GoldenRun run = tk::run_program(buyslips(
      {{"MOPRTEXT", text_head + v002 + ",,,,,,,,,,10.00\n" + v009 + ",,,,,,,,,,10.00\n"},
       {"MOINSERT", insertion_head + insertion(v002, "22", "OD-1") + insertion(v009, "23", "OD-9")}}));
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  const std::vector<std::string> lines = lines_of(run.printer);
  const size_t first = find_line(lines, "To: ");
  const size_t second = find_line(lines, "To: ", first + 1);
  ASSERT_LT(second + 2, lines.size()) << run.printer;
  // The first order: V002's name, its two address lines and its discount.
  EXPECT_NE(lines[first].find("Outdoor Signs Co"), std::string::npos) << lines[first];
  EXPECT_EQ(count_of(run.printer, "PO Box 77"), 1u) << run.printer;
  EXPECT_EQ(count_of(run.printer, "Shelbyville"), 1u) << run.printer;
  EXPECT_EQ(count_of(run.printer, "Cash Discount:       1.50%"), 1u) << run.printer;
  // The second: the "no address" form, an empty line and then the order
  // date alone; no discount.
  EXPECT_EQ(lines[second].find("Outdoor"), std::string::npos) << lines[second];
  EXPECT_EQ(lines[second + 1], "");
  EXPECT_EQ(lines[second + 2].find_first_not_of(' '), lines[second + 2].find("Order date:")) << lines[second + 2];
  EXPECT_EQ(count_of(run.printer, "Cash Discount:       0.00%"), 1u) << run.printer;
}

TEST(OrderPageAddressee, AClientNotOnFileAndAPublicationNotSoldInStandardUnits) {
  // C009 is not in CLIENT. Its orders go to P001 (standard units) and P002,
  // whose record leaves standard units blank.
  const std::string p001 = "C009,NEWSPAPER,V001,P001,00001";
  const std::string p002 = "C009,NEWSPAPER,V001,P002,00002";
  const std::string publications =
      "vendor_code,publication_code,publication_name,address_line_1,address_line_2,city_line,attention,"
      "circulation,std_adv_units\n"
      "V001,P001,Springfield Daily Herald,200 News Plaza,,\"Springfield, IL 62702\",,125000,Y\n"
      "V001,P002,Shelbyville Weekly,9 Elm Street,,\"Shelbyville, IL 62565\",,8000,\n";
  const tk::GoldenRun run = tk::run_program(
      buyslips({{"MOPUBL", publications},
                {"MOPRTEXT", text_head + p001 + ",,,,,,,,,,15.00\n" + p002 + ",,,,,,,,,,15.00\n"},
                {"MOINSERT", insertion_head + insertion(p001, "02", "W-1") + insertion(p002, "03", "W-2")}},
               "C009"));
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  const std::vector<std::string> lines = lines_of(run.printer);
  // The client line of each order without a name.
  size_t client_lines = 0;
  for (const std::string& l : lines) {
    if (l.rfind(" Client:", 0) != 0) continue;
    ++client_lines;
    EXPECT_EQ(l.substr(0, 53), " Client:" + std::string(45, ' ')) << l;
  }
  EXPECT_EQ(client_lines, 2u) << run.printer;
  EXPECT_EQ(count_of(run.printer, "Std Adv Units"), 1u) << run.printer;
  const size_t weekly = run.printer.find("Shelbyville Weekly");
  ASSERT_NE(weekly, std::string::npos) << run.printer;
  EXPECT_EQ(run.printer.find("Std Adv Units", weekly), std::string::npos) << run.printer;
}

TEST(OrderPageParameters, HeadingAndFooterLinesFollowTheParameterRecord) {
  struct Case {
    const char* what;
    std::string params;
    std::vector<std::string> printed;
    std::vector<std::string> not_printed;
  } cases[] = {
      {"heading 2 on line 0: none", parameters(" 0", "42", "Footer one.", ""), {"ORBIX TEST AGENCY", "Footer one."},
       {"INSERTION ORDER"}},
      {"no footer line: no footer", parameters(" 7", "", "Footer one.", ""), {"INSERTION ORDER"}, {"Footer one."}},
      {"only the second footer text", parameters(" 7", "42", "", "Footer two."), {"Footer two."}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tk::GoldenRun run = tk::run_program(buyslips({{"MOPARAMS", c.params},
                                                        {"MOPRTEXT", text_head + v002 + ",,,,,,,,,,10.00\n"},
                                                        {"MOINSERT", insertion_head + insertion(v002, "22", "OD-1")}}));
    ASSERT_EQ(run.exit_status, 0) << run.summary();
    for (const std::string& text : c.printed) EXPECT_NE(run.printer.find(text), std::string::npos) << text;
    for (const std::string& text : c.not_printed) EXPECT_EQ(run.printer.find(text), std::string::npos) << text;
  }
}

TEST(OrderPageRoom, AnInsertionThatEndsOnTheLastLineStaysOnThePage) {
  // The first insertion block has a caption (5 lines), the others 4: the
  // fourth starts on line 35 of 40 and fits; the totals go over.
  const tk::GoldenRun run = tk::run_program(buyslips(
      {{"MOPRTEXT", text_head + v002 + ",,,,,,,,,,10.00\n"},
       {"MOINSERT", insertion_head + insertion(v002, "02", "R-1", "With a caption") + insertion(v002, "03", "R-2") +
                        insertion(v002, "04", "R-3") + insertion(v002, "05", "R-4")}}));
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  const size_t continued = run.printer.find(pictures::continued_text);
  ASSERT_NE(continued, std::string::npos) << run.printer;
  EXPECT_LT(run.printer.find("R-4"), continued) << run.printer;
  EXPECT_GT(run.printer.find("Total Cost:"), continued) << run.printer;
}

TEST(OrderPageTexts, TheSpaceOfAnInsertionWithoutASpaceCode) {
  orbix::Frame f;
  orbix::FileAccess mospace(f, orbix::mospace::layout);
  struct Case {
    const char* unit;
    const char* shown;
  } cases[] = {{"I", "2 columns by 5.5 inches"}, {"L", "2 columns by 5.5 lines"}, {" ", "2 columns by 5.5 lines"}};
  for (const Case& c : cases) {
    orbix::Record ins(orbix::moinsert::layout);
    ins.set(orbix::moinsert::columns, "2");
    ins.set(orbix::moinsert::depth, "5.5");
    ins.set(orbix::moinsert::depth_unit, c.unit);
    EXPECT_EQ(space_text(ins, mospace), c.shown) << "unit '" << c.unit << "'";
  }
}

TEST(OrderRunEnd, EscBeforeTheFirstOrderStillEndsThePrinterJob) {
  // Esc at the first record's poll (the print prompt's flush takes the idle
  // read before it): nothing printed but the termination line and the end
  // of the job, the printer left in normal print with the page ejected.
  tk::RunSpec holdslip;
  holdslip.program = "HOLDSLIP";
  holdslip.selection = "      ";
  for (const char* name : {"MOPARAMS", "ADVENDOR", "MOPUBL", "CLIENT", "MOCAMP", "MOPROD", "MOSPACE", "MOCOLORS",
                           "MOINSERT", "MOPRTEXT"})
    holdslip.csv.push_back({name, std::string("reservations/tests/fixtures/") + name + ".csv", ""});
  for (tk::RunSpec spec : {buyslips({}), holdslip}) {
    SCOPED_TRACE(spec.program);
    spec.keys = "<idle><Esc>";
    const tk::GoldenRun run = tk::run_program(spec);
    ASSERT_EQ(run.exit_status, 0) << run.summary();
    EXPECT_EQ(run.next_program, "KELROPTS");
    EXPECT_EQ(run.printer.find("To: "), std::string::npos) << run.printer;
    EXPECT_EQ(run.printer.rfind(terminated_line + "\r\n", 0), 0u) << tk::visible(run.printer);
    const std::string end = "\x1B\x12\x0C\r\n";
    ASSERT_GE(run.printer.size(), end.size());
    EXPECT_EQ(run.printer.substr(run.printer.size() - end.size()), end) << tk::visible(run.printer);
  }
}

}  // namespace
