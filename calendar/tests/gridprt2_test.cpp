// GRIDPRT2 end to end: the calendar printed from the fixture data set
// (calendar/tests/fixtures), either through GRIDPRT1's form and work file
// (`orbix run GRIDPRT1 --follow`) or from a work file the test writes as
// GRIDPRT1 would, compared with the golden files beside this test; then the
// files left behind and the program handed on to.
//
// The fixture data set, client ACME
//
//   publication      SR#    order text              insertions
//   ---------------  -----  ----------------------  ------------------------------
//   TRIB DAIL        30001  SPRG/SOAP, type 1, 15%  03-05 and 03-19 (two rows in
//                                                   March), 04-02, 08-08 on a
//                                                   cancelled order
//   TRIB SUND        30002  SPRG/SOAP, type 2, 15%  03-10; name full of picture
//                                                   characters, circulation 0
//   PEAK OUTD        30003  FALL (no MOCAMP)/WAX 0% 05-00, 06-01 (no ad)
//   TRIB DAIL        30004  none                    07-07
//
//   NEWSPAPER is media class C with 10% markup, MAGAZINE class O with 5%.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/golden.h"

namespace {

namespace tk = orbix::testkit;

std::string golden(const std::string& name) { return "calendar/tests/golden/" + name; }

std::vector<tk::CsvFixture> fixtures() {
  std::vector<tk::CsvFixture> csv;
  for (const char* name :
       {"CLIENT", "MBTYPE", "ADVENDOR", "MOPUBL", "MOCAMP", "MOPROD", "MOPRTEXT", "MOINSERT", "MOIOCTRL"})
    csv.push_back({name, std::string("calendar/tests/fixtures/") + name + ".csv", ""});
  return csv;
}

// The 490-character selection as GRIDPRT1 writes it.
std::string selection(const std::string& first_nine, char destination) {
  std::string s = first_nine;
  s.resize(489, ' ');
  return s + destination;
}

// As `orbix run --selection` takes it: a backslash doubled.
std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// GRIDPRT2 on a work file written by the test.
tk::RunSpec gridprt2(const std::string& first_nine, char destination, const std::string& work_csv) {
  tk::RunSpec spec;
  spec.program = "GRIDPRT2";
  spec.selection = escaped(selection(first_nine, destination));
  spec.csv = fixtures();
  spec.csv.push_back({"MOICA?", "", work_csv});
  return spec;
}

const std::string work_header =
    "pos001,pos005,group,client_code,media_type,vendor_code,publication_code,row_number,insertion_month,"
    "insertion_day,insertion_year,campaign_code,product_code,ad_number,caption,space_code,columns,depth,"
    "depth_unit,color_code,bleed,times,rate,end_month,end_day,end_year,reservation_number,closing_month,"
    "closing_day,closing_year\n";

void expect_work_files_gone(const tk::GoldenRun& run) {
  for (const char* name : {"MOICA001.DAT", "MOICA001.IDX", "MOICA001.IDX-lock", "001.001"})
    EXPECT_FALSE(run.has_file(name)) << name;
}

void expect_hand_on_to_options(const tk::GoldenRun& run, const std::string& old_selection) {
  EXPECT_EQ(run.next_program, "KELROPTS") << run.summary();
  EXPECT_EQ(run.context.selection, "\xff" + old_selection);
  EXPECT_EQ(run.context.return_program, "GRIDPRT1");
  EXPECT_EQ(run.context.report_program, "GRIDPRT1");
  EXPECT_EQ(run.context.entry_code, "2");
}

// GRIDPRT1's form: client ACME, 12 months from 01-26, by product, billed, to
// the printer.
const std::string form_keys = "ACME<Tab><Tab><Backspace><Backspace>01<Tab><Tab><Tab>B<F10>";

tk::RunSpec through_gridprt1(const std::string& more_keys = "") {
  tk::RunSpec spec;
  spec.program = "GRIDPRT1";
  spec.follow = true;
  spec.keys = form_keys + more_keys;
  spec.csv = fixtures();
  return spec;
}

TEST(Gridprt2, TwelveMonthsByProductWithBilledAmountsToThePrinter) {
  tk::GoldenRun run = tk::run_program(through_gridprt1());
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_GOLDEN(run.printer, golden("by_product_billed.prn"));
  EXPECT_EQ(run.report_file, "");
  expect_hand_on_to_options(run, selection("120126PB|ACME", 'P'));
  expect_work_files_gone(run);
  EXPECT_NE(run.chain_log.find("GRIDPRT1 -> GRIDPRT2"), std::string::npos) << run.chain_log;
}

TEST(Gridprt2, APrinterErrorRetriesTheFailedLineAfterTheWideCodes) {
  const std::string clean = tk::run_program(through_gridprt1()).printer;
  // Statement 13 is the first row block's ad line.
  tk::RunSpec spec = through_gridprt1("<wait><Enter>");
  spec.env = {{"ORBIX_LPT1_FAULTS", "13:27"}};
  tk::GoldenRun run = tk::run_program(spec);
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  const std::string ad_line = "\r\n  The Daily Tribune";
  size_t at = clean.find(ad_line);
  ASSERT_NE(at, std::string::npos);
  std::string expected = clean;
  expected.insert(at + 2, "\x1b\x0f");
  EXPECT_EQ(tk::visible(run.printer), tk::visible(expected));
  EXPECT_NE(run.screens.find("=== bell"), std::string::npos) << "the bell comes first";
  expect_hand_on_to_options(run, selection("120126PB|ACME", 'P'));
}

TEST(Gridprt2, EscAtAPrinterErrorGoesToTheMenuAndDeletesTheWorkFile) {
  tk::RunSpec spec = through_gridprt1("<wait><Esc>");
  spec.env = {{"ORBIX_LPT1_FAULTS", "13:25"}};
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 1) << run.summary();
  EXPECT_EQ(run.next_program, "ORBMENU");
  EXPECT_EQ(run.err.find(": error "), std::string::npos) << run.err;
  EXPECT_EQ(run.printer.find("The Daily Tribune"), std::string::npos);
  expect_work_files_gone(run);
}

// Sequence C over 11/99 to 01/00, separator "\", to the report file: a second
// insertion in one cell, an insertion outside the months, closing dates on
// both sides of the century and a blank one, a campaign with a product and
// one without, a blank depth unit.
const std::string century_work =
    work_header +
    "SPRG,SOAP,,ACME,NEWSPAPER,TRIB,DAIL,00001,11,05,99,SPRG,SOAP,AD-1,First ad,,2,10.5,,BW,,1,100.00,,,,30001,"
    "12,15,99\n"
    "SPRG,SOAP,,ACME,NEWSPAPER,TRIB,DAIL,00001,11,20,99,SPRG,SOAP,AD-2,Second ad,FP,,,,BW,,2,50.00,,,,30001,01,05,00\n"
    "SPRG,SOAP,,ACME,NEWSPAPER,TRIB,DAIL,00001,01,03,00,SPRG,SOAP,AD-1,First ad later,,,,,4C,Y,1,999999.60,,,,30001,"
    ",,\n"
    "SPRG,SOAP,,ACME,NEWSPAPER,TRIB,DAIL,00001,02,03,00,SPRG,SOAP,AD-7,Outside,FP,,,,,,1,777.00,,,,30001,01,01,98\n"
    "SPRG,SOAP,,ACME,NEWSPAPER,TRIB,SUND,00001,12,12,99,SPRG,SOAP,AD-3,Sunday,,4,3,L,,,1,1500000.00,12,14,99,30002,"
    "11,30,99\n"
    "SPRG,,,ACME,MAGAZINE,PEAK,OUTD,00001,12,01,99,SPRG,,AD-4,Trade,HP,,,,,,1,-50.00,,,,30003,,,\n"
    "SUMR,WAX,,ACME,MAGAZINE,PEAK,OUTD,00001,11,01,99,SUMR,WAX,AD-2,Second ad again,HP,,,,,,3,10.00,,,,30003,"
    "10,01,99\n";

TEST(Gridprt2, ThreeMonthsAcrossTheCenturyToTheReportFile) {
  const std::string first_nine = "031199CG\\";
  tk::GoldenRun run = tk::run_program(gridprt2(first_nine, 'S', century_work));
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_GOLDEN(run.report_file, golden("century_campaigns.rpt"));
  EXPECT_EQ(run.printer, "");
  EXPECT_EQ(run.next_program, "KELDISPL");
  EXPECT_EQ(run.context.selection, "\xff" + selection(first_nine, 'S'));
  EXPECT_EQ(run.context.return_program, "KELROPTS");
  EXPECT_EQ(run.context.report_program, "GRIDPRT1");
  EXPECT_EQ(run.context.entry_code, "2");
  expect_work_files_gone(run);
}

// Five publications by media type and fifteen ads: the ad list starts at
// line 54 and goes on after a new page with its heading again.
std::string many_ads_work() {
  std::string csv = work_header;
  const char* publications[] = {"DAIL", "SUND", "OUTD", "WEEK", "NITE"};
  int ad = 10;
  for (const char* p : publications) {
    for (const char* month : {"01", "02", "03"}) {
      csv += std::string(",,,ACME,NEWSPAPER,") + (std::string(p) == "OUTD" ? "PEAK" : "TRIB") + "," + p +
             ",00001," + month + ",10,26,,,AD-" + std::to_string(ad) + ",Caption " + std::to_string(ad) +
             ",FP,,,,,,1,10.00,,,,30001,,,\n";
      ++ad;
    }
  }
  return csv;
}

TEST(Gridprt2, AnAdListThatReachesTheEndOfThePageGoesOnAfterANewHeading) {
  tk::GoldenRun run = tk::run_program(gridprt2("030126MG|", 'S', many_ads_work()));
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_GOLDEN(run.report_file, golden("ad_list_page_break.rpt"));
}

// A break group (positions 9-10, which GRIDPRT1 leaves blank) and a second
// client each close the client with its total and ad list and open a new page.
TEST(Gridprt2, AGroupOrClientChangeClosesTheClientAndStartsANewPage) {
  const std::string work =
      work_header +
      ",,01,ACME,NEWSPAPER,TRIB,DAIL,00001,03,05,26,,,AD-1,One,FP,,,,,,1,100.00,,,,30001,,,\n"
      ",,02,ACME,NEWSPAPER,TRIB,DAIL,00001,03,06,26,,,AD-2,Two,FP,,,,,,1,200.00,,,,30001,,,\n"
      ",,02,BETA,NEWSPAPER,TRIB,DAIL,00001,03,07,26,,,AD-3,Three,FP,,,,,,1,400.00,,,,30009,,,\n"
      ",,02,BETA,NEWSPAPER,TRIB,DAIL,00002,03,08,26,,,AD-1,Beta's own,FP,,,,,,0,400.00,,,,30009,,,\n";
  tk::GoldenRun run = tk::run_program(gridprt2("010326MG|", 'S', work));
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  const std::string& r = run.report_file;
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = r.find(text); at != std::string::npos; at = r.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Page    "), 3u) << r;
  EXPECT_EQ(count("Ad No.  Ad Caption"), 3u);
  size_t acme_2 = r.find("Page    2"), beta = r.find("Page    3");
  ASSERT_NE(beta, std::string::npos);
  EXPECT_LT(r.find("Tot: Client                    $100|    100|"), acme_2);
  EXPECT_NE(r.find("Tot: Client                    $200|    200|", acme_2), std::string::npos);
  EXPECT_NE(r.find("Client:   BETA Beta Foods", beta), std::string::npos);
  EXPECT_NE(r.find("Tot: Client                    $400|    400|", beta), std::string::npos);
  EXPECT_NE(r.find("AD-3    Three", beta), std::string::npos);
  // Each ad list holds its own client's ads: an ad number used before is
  // listed again under the next client, with that client's caption.
  EXPECT_EQ(r.find("AD-1    One", acme_2), std::string::npos) << r;
  EXPECT_EQ(r.find("AD-2    Two", beta), std::string::npos) << r;
  EXPECT_NE(r.find("AD-1    Beta's own", beta), std::string::npos) << r;
}

// The campaign, product and media type names are the client's own: a second
// client with the same codes but no records of its own gets blank names.
TEST(Gridprt2, ANewClientsNamesAreLookedUpForThatClient) {
  const std::string work =
      work_header +
      "SPRG,SOAP,,ACME,NEWSPAPER,TRIB,DAIL,00001,03,05,26,SPRG,SOAP,AD-1,One,FP,,,,,,1,100.00,,,,30001,,,\n"
      "SPRG,SOAP,,BETA,NEWSPAPER,TRIB,DAIL,00001,03,06,26,SPRG,SOAP,AD-2,Two,FP,,,,,,1,100.00,,,,30009,,,\n";
  tk::GoldenRun run = tk::run_program(gridprt2("010326CG|", 'S', work));
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  const std::string& r = run.report_file;
  const size_t beta = r.find("Client:   BETA Beta Foods");
  ASSERT_NE(beta, std::string::npos) << r;
  for (const char* name : {"Camp: Spring Sale", "Prod: Soap Flakes", "Daily and weekly newspapers"}) {
    EXPECT_LT(r.find(name), beta) << name << "\n" << r;
    EXPECT_EQ(r.find(name, beta), std::string::npos) << name << "\n" << r;
  }
}

// A media type change: by media type it closes with a blank line and a rule
// before the next heading, by product only the media type total and heading
// come between. Row 1 of an order to the vendor (no publication code) shows
// the vendor's name; a blank row number reads as row 0 (no name, but the
// circulation).
TEST(Gridprt2, AMediaTypeChangeByMediaTypeAndByProduct) {
  struct Case {
    std::string first_nine, prefix, golden_file;
  } cases[] = {
      {"020326MG|", ",", "media_type_change_by_media_type.rpt"},
      {"020326PG|", "SOAP,SPRG", "media_type_change_by_product.rpt"},
  };
  for (const Case& c : cases) {
    const std::string rows[] = {
        ",ACME,MAGAZINE,PEAK,,00001,03,05,26,SPRG,SOAP,AD-1,To the vendor,FP,,,,,,1,100.00,,,,30003,,,",
        ",ACME,MAGAZINE,PEAK,OUTD,,04,06,26,SPRG,SOAP,AD-2,Row zero,FP,,,,,,1,100.00,,,,30003,,,",
        ",ACME,NEWSPAPER,TRIB,DAIL,00001,03,07,26,SPRG,SOAP,AD-3,Row one,FP,,,,,,1,400.00,,,,30001,,,",
        ",ACME,NEWSPAPER,TRIB,DAIL,00002,03,08,26,SPRG,SOAP,AD-4,Row two,FP,,,,,,1,400.00,,,,30001,,,",
    };
    std::string work = work_header;
    for (const std::string& row : rows) work += c.prefix + "," + row + "\n";
    tk::GoldenRun run = tk::run_program(gridprt2(c.first_nine, 'S', work));
    ASSERT_EQ(run.exit_status, 0) << run.summary();
    EXPECT_GOLDEN(run.report_file, golden(c.golden_file));
  }
}

// The lines of each page of a report (the page eject code ends a page; the
// last piece is what follows the final eject).
std::vector<size_t> lines_per_page(const std::string& report) {
  std::vector<size_t> pages{0};
  for (char c : report) {
    if (c == '\x0c') pages.push_back(0);
    if (c == '\n') ++pages.back();
  }
  return pages;
}

// Calendars whose page boundary falls where an item just fits or just does
// not. The line counter starts a page at 10 (the first page also holds the
// printer codes of the report's start, a later one the end of the eject
// line); a heading counts 1, the rule before a group's first row 1, a row
// block 7, a total 2, a rule 1, a blank line and rule 2, the ad list
// heading 2 and an ad 1. A row block or a heading that would end past line
// 60 starts a page, and so does an ad list whose heading would; inside the
// ad list a page starts once the counter has passed 60.
TEST(Gridprt2, PagesBreakWhereTheNextItemNoLongerFits) {
  // Rows of one publication in March, each on a row of its own.
  struct Rows {
    std::string product, campaign;  // blank by media type
    std::string media_type, publication;
    int count;
  };
  struct Case {
    std::string name, first_nine;
    std::vector<Rows> rows;
    std::vector<size_t> pages;
    std::string client_total;
  } cases[] = {
      // Six blocks end on line 54, the totals on 59: the ad list goes over.
      {"six rows", "010326MG|", {{"", "", "NEWSPAPER", "TRIB,DAIL", 6}}, {59, 19, 1},
       "Tot: Client                     $60|     60|"},
      // The seventh block would end on line 61.
      {"seven rows", "010326MG|", {{"", "", "NEWSPAPER", "TRIB,DAIL", 7}}, {54, 32, 1},
       "Tot: Client                     $70|     70|"},
      // Five magazine blocks end on line 47; their total, the blank line and
      // rule, the newspaper heading and rule on 53: the first newspaper block
      // ends on line 60 exactly, the second goes over.
      {"a block ending on line 60", "010326MG|",
       {{"", "", "MAGAZINE", "PEAK,OUTD", 5}, {"", "", "NEWSPAPER", "TRIB,DAIL", 2}}, {60, 32, 1},
       "Tot: Client                     $70|     70|"},
      // Four magazine blocks and one newspaper block: the ad list heading
      // ends on line 60, its first ad on 61, the second goes over.
      {"an ad list heading ending on line 60", "010326MG|",
       {{"", "", "MAGAZINE", "PEAK,OUTD", 4}, {"", "", "NEWSPAPER", "TRIB,DAIL", 1}}, {61, 17, 1},
       "Tot: Client                     $50|     50|"},
      // By product: five blocks of SOAP end on line 49; the media type,
      // campaign and product totals, the blank line and rule on 57; WAX's
      // product, campaign and media type headings on 58-60, the rule on 61;
      // the block goes over.
      {"a heading ending on line 60", "010326PG|",
       {{"SOAP", "SPRG", "NEWSPAPER", "TRIB,DAIL", 5}, {"WAX", "SPRG", "NEWSPAPER", "TRIB,DAIL", 1}}, {61, 35, 1},
       "Tot: Client                     $60|     60|"},
  };
  for (const Case& c : cases) {
    std::string work = work_header;
    int ad = 0;
    for (const Rows& rows : c.rows) {
      for (int row = 1; row <= rows.count; ++row) {
        const std::string n = std::to_string(row), a = std::to_string(++ad);
        // The prefix by the product sequence: product, then campaign.
        work += rows.product + "," + rows.campaign + ",,ACME," + rows.media_type + "," + rows.publication + ",0000" +
                n + ",03,0" + n + ",26," + rows.campaign + "," + rows.product + ",AD-" + a + ",Caption " + a + ",FP,,,,,,1,10.00,,,,30001,,,\n";
      }
    }
    tk::GoldenRun run = tk::run_program(gridprt2(c.first_nine, 'S', work));
    ASSERT_EQ(run.exit_status, 0) << run.summary();
    EXPECT_EQ(lines_per_page(run.report_file), c.pages) << c.name << "\n" << run.report_file;
    EXPECT_NE(run.report_file.find(c.client_total), std::string::npos) << c.name << "\n" << run.report_file;
  }
}

// Where an amount cell changes its picture: 999,999 still takes the comma
// in a row, a total of 1,000,000 takes none; an amount below 1 rounds to 1.
TEST(Gridprt2, AmountCellsAtTheEdgesOfTheirPictures) {
  const std::string work = work_header +
                           ",,,ACME,NEWSPAPER,TRIB,DAIL,00001,03,05,26,,,AD-1,Big,FP,,,,,,1,999999.00,,,,30001,,,\n"
                           ",,,ACME,NEWSPAPER,TRIB,DAIL,00001,04,05,26,,,AD-2,Small,FP,,,,,,1,0.60,,,,30001,,,\n"
                           ",,,ACME,NEWSPAPER,TRIB,DAIL,00002,03,06,26,,,AD-3,One,FP,,,,,,1,1.00,,,,30001,,,\n";
  tk::GoldenRun run = tk::run_program(gridprt2("020326MG|", 'S', work));
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  const std::string& r = run.report_file;
  EXPECT_NE(r.find("\r\n                             Gross |999,999|      1|\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("\r\nTot: Client              $1,000,001|1000000|      1|\r\n"), std::string::npos) << r;
}

TEST(Gridprt2, TheAdListHoldsTheFirstTwoHundredAdsEachOnce) {
  std::string work = work_header;
  for (int ad = 1; ad <= 201; ++ad) {
    work += ",,,ACME,NEWSPAPER,TRIB,DAIL,00001,03,05,26,,,A" + std::to_string(1000 + ad) + ",Caption,FP,,,,,,1,1.00,,,,"
            "30001,,,\n";
    if (ad == 7) work += ",,,ACME,NEWSPAPER,TRIB,DAIL,00001,03,05,26,,,A1003,Again,FP,,,,,,1,1.00,,,,30001,,,\n";
  }
  tk::GoldenRun run = tk::run_program(gridprt2("010326MG|", 'S', work));
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  size_t listed = 0;
  for (size_t at = run.report_file.find("\nA1"); at != std::string::npos; at = run.report_file.find("\nA1", at + 1))
    ++listed;
  EXPECT_EQ(listed, 200u);
  EXPECT_NE(run.report_file.find("\nA1200   Caption\r\n"), std::string::npos);
  EXPECT_EQ(run.report_file.find("\nA1201 "), std::string::npos);
  EXPECT_EQ(run.report_file.find("Again"), std::string::npos) << "an ad is listed once, with its first caption";
  // All 202 insertions are in the one cell.
  EXPECT_NE(run.report_file.find("   Total times:       202x   Times |   202x|"), std::string::npos);
}

TEST(Gridprt2, EscEndsTheCalendarWithTheTerminationLineAndStillHandsOn) {
  tk::RunSpec spec = gridprt2("030126MG|", 'P', many_ads_work());
  spec.keys = "<idle*8><Esc>";
  tk::GoldenRun run = tk::run_program(spec);
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_GOLDEN(run.printer, golden("esc.prn"));
  expect_hand_on_to_options(run, selection("030126MG|", 'P'));
  expect_work_files_gone(run);
}

TEST(Gridprt2, AnEmptyWorkFilePrintsOnlyThePrinterCodes) {
  tk::GoldenRun run = tk::run_program(gridprt2("030126MG|", 'P', work_header));
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(tk::visible(run.printer), tk::visible("\x1b\x0f\r\n\x1b\x12\r\n\x0c\r\n"));
  expect_hand_on_to_options(run, selection("030126MG|", 'P'));
}

TEST(Gridprt2, ASelectionWithMonthsOutsideOneToTwelveIsRefusedBeforePrinting) {
  struct Case {
    std::string first_nine, message;
  } cases[] = {
      {"130126PG|", "The selection asks for \"13\" months; a calendar has 1 to 12.  Press <Enter>."},
      {"00012 PG|", "The selection asks for \"00\" months; a calendar has 1 to 12.  Press <Enter>."},
      {"031326PG|", "The selection's first month \"13\" is not a month from 1 to 12.  Press <Enter>."},
  };
  for (const Case& c : cases) {
    tk::RunSpec spec = gridprt2(c.first_nine, 'S', many_ads_work());
    spec.keys = "<wait><Enter>";
    tk::GoldenRun run = tk::run_program(spec);
    ASSERT_EQ(run.exit_status, 0) << run.summary();
    EXPECT_NE(run.screens.find(c.message), std::string::npos) << c.first_nine << "\n" << run.screens;
    EXPECT_EQ(run.printer, "") << c.first_nine;
    EXPECT_EQ(run.report_file, "") << c.first_nine;
    expect_hand_on_to_options(run, selection(c.first_nine, 'S'));
    expect_work_files_gone(run);
  }
}

// Without a media type file the billing rule is N (net) and the media type
// names are blank; dates show day first when the installation says so.
TEST(Gridprt2, WithoutAMediaTypeFileBilledAmountsAreNetAndTheNamesBlank) {
  tk::RunSpec spec = gridprt2("010326MB|", 'S',
                              work_header +
                                  "SPRG,SOAP,,ACME,NEWSPAPER,TRIB,DAIL,00001,03,05,26,SPRG,SOAP,AD-1,First ad,FP,,,,,,"
                                  "1,1000.00,,,,30001,02,20,26\n");
  spec.config = {{"media_type_file", false}, {"date_order", "dd-mm-yy"}};
  tk::GoldenRun run = tk::run_program(spec);
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_NE(run.report_file.find("   First close:   20/02/26   Day(s)|     05|"), std::string::npos) << "day first";
  // 1,000 less 15% commission.
  EXPECT_NE(run.report_file.find("   Total amt:         $850   Amount|    850|"), std::string::npos) << run.report_file;
  EXPECT_NE(run.report_file.find("\r\n                                   |       |\r\n"), std::string::npos)
      << "the media type heading with a blank name";
  EXPECT_NE(run.report_file.find("\r\nTot:                           $850|    850|\r\n"), std::string::npos);
}

// An insertion without an order text, read after one on a net-basis order
// with 15% commission: 0% and not net basis, never the last order's terms.
// NEWSPAPER is class C with 10% markup: net basis 850 + 100, otherwise
// 1,000 + 100.
TEST(Gridprt2, AnInsertionWithoutAnOrderTextIsNotBilledOnTheLastOrdersTerms) {
  const std::string work =
      work_header +
      ",,,ACME,NEWSPAPER,TRIB,SUND,00001,03,05,26,,,AD-1,Net basis,FP,,,,,,1,1000.00,,,,30002,,,\n"
      ",,,ACME,NEWSPAPER,TRIB,SUND,00002,03,06,26,,,AD-2,No order text,FP,,,,,,1,1000.00,,,,30005,,,\n";
  tk::GoldenRun run = tk::run_program(gridprt2("010326MB|", 'S', work));
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_NE(run.report_file.find("\r\n                             Amount|    950|\r\n"), std::string::npos)
      << run.report_file;
  EXPECT_NE(run.report_file.find("\r\n   Total amt:       $2,050   Amount|  1,100|\r\n"), std::string::npos);
}

// The processing status: the heading rows 17-20 and, on row 21, the record
// of the moment, its date month first or day first as the installation says:
// at a suspend at the poll after the second record, the first; at the end,
// the last. The row is drawn only when the screen can be seen.
TEST(Gridprt2, TheStatusScreenShowsEachRecordRead) {
  struct Case {
    std::string date_order, first_date, date;
  } cases[] = {{"mm-dd-yy", "03-05-26", "03-06-26"}, {"dd-mm-yy", "05-03-26", "06-03-26"}};
  for (const Case& c : cases) {
    tk::RunSpec spec = gridprt2(
        "010326MG|", 'S',
        work_header + ",,,ACME,NEWSPAPER,TRIB,DAIL,00001,03,05,26,,,AD-1,One,FP,,,,,,1,1.00,,,,30001,,,\n"
                      ",,,ACME,NEWSPAPER,TRIB,SUND,00001,03,06,26,,,AD-2,Two,FP,,,,,,1,1.00,,,,30002,,,\n");
    spec.config = {{"date_order", c.date_order}};
    spec.keys = "<idle*2><F10><wait><F10>";
    tk::GoldenRun run = tk::run_program(spec);
    ASSERT_EQ(run.exit_status, 0) << run.summary();
    const auto shots = tk::snapshots(run.screens);
    ASSERT_EQ(shots.size(), 2u) << run.screens;
    EXPECT_EQ(shots[0].event, "wait 1");
    EXPECT_EQ(shots[0].lines[20].substr(0, 79),
              "                  ACME   NEWSPAPER      TRIB   DAIL   " + c.first_date + "                 ")
        << c.date_order;
    const std::vector<std::string>& rows = shots.back().lines;
    EXPECT_EQ(rows[16], std::string(80, ' ')) << run.screens;
    EXPECT_EQ(rows[17], "*** PROCESSING STATUS ***" + std::string(55, ' '));
    EXPECT_EQ(rows[18], std::string(80, ' '));
    EXPECT_EQ(rows[19].substr(0, 79), "                 CLIENT  MEDIA TYPE    VENDOR  PUBL    DATE                    ");
    EXPECT_EQ(rows[20].substr(0, 79), "                  ACME   NEWSPAPER      TRIB   SUND   " + c.date + "                 ")
        << c.date_order;
  }
}

}  // namespace
