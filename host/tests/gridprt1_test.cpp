// GRIDPRT1: the calendar selection goes to the positions GRIDPRT2 reads, and
// the work file holds the client's insertions of the chosen months in the
// order GRIDPRT2 relies on, two insertions of one publication in one month
// on different rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "frame/layouts.h"
#include "frame/record.h"
#include "host/calendar_work.h"
#include "host/tests/host_station.h"

namespace orbix::host {
namespace {

using test::Station;

void load_fixture(Station& s) {
  s.load("CLIENT", "client_code,client_name\nACME,Acme Tools\nBETA,Beta Foods\n");
  s.load("MOINSERT",
         "client_code,media_type,vendor_code,publication_code,reservation_number,insertion_month,insertion_day,"
         "insertion_year,ad_number,times,rate,order_number\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,03,19,26,AD-2,1,100.00,\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,03,05,26,AD-1,1,100.00,\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,04,02,26,AD-3,1,100.00,\n"
         "ACME,NEWSPAPER,TRIB,SUND,30002,03,10,26,AD-4,1,50.00,\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,05,01,26,AD-5,1,100.00,\n"   // after the two months
         "ACME,NEWSPAPER,TRIB,DAIL,30001,03,12,26,AD-6,1,100.00,10001\n"  // cancelled order
         "ACME,MAGAZINE,PEAK,OUTD,30003,03,07,26,AD-7,2,900.00,\n"
         "BETA,NEWSPAPER,TRIB,DAIL,30009,03,05,26,AD-8,1,100.00,\n");
  s.load("MOPRTEXT",
         "client_code,media_type,vendor_code,publication_code,reservation_number,campaign_code,product_code\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,SPRG,SOAP\n"
         "ACME,NEWSPAPER,TRIB,SUND,30002,SPRG,SOAP\n"
         "ACME,MAGAZINE,PEAK,OUTD,30003,FALL,SOAP\n");
  s.load("MOIOCTRL",
         "client_code,media_type,vendor_code,publication_code,reservation_number,order_number,cancel_flag\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,10001,Y\n");
}

// The work records as GRIDPRT2 reads them (key 0: positions 1-39, then year,
// month and day), each shown as its prefix, campaign, publication, row, date
// and ad.
std::vector<std::string> work_records_in_key_order(const Station& s) {
  const std::string data = test::read_file(s.data_path + "MOICA001.DAT");
  EXPECT_EQ(data.size() % 158, 0u);
  std::vector<std::pair<std::string, std::string>> keyed;
  for (size_t at = 0; at + 158 <= data.size(); at += 158) {
    Record r(moica::layout);
    r.set_whole(data.substr(at, 158));
    keyed.emplace_back(r.bytes().substr(0, 39) + r.get(moica::insertion_year) + r.get(moica::insertion_month) +
                           r.get(moica::insertion_day),
                       r.bytes().substr(0, 8) + " " + r.get(moica::campaign_code) + " " +
                           r.get(moica::publication_code) + " " + r.get(moica::row_number) + " " +
                           r.get(moica::insertion_month) + "-" + r.get(moica::insertion_day) + " " +
                           r.get(moica::ad_number));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<std::string> got;
  for (auto& k : keyed) got.push_back(k.second);
  return got;
}

TEST(Gridprt1, FillsTheWorkFileInCalendarOrderWithRowsAndHandsOn) {
  Station s;
  load_fixture(s);
  // The work file of an earlier selection, which GRIDPRT2 never printed: the
  // new one is made in its place.
  s.load("MOICA?", "client_code,media_type,ad_number\nACME,NEWSPAPER,OLD-1\nACME,NEWSPAPER,OLD-2\n");
  // Client ACME, 2 months from 03-26, sequence C (campaign, product), gross,
  // separator "|", to the screen.
  auto run = s.run("gridprt1", "acme<Tab><Backspace><Backspace>2<Tab><Tab><Tab>C<Tab><Tab><Tab>S<Enter>");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.next_program, "GRIDPRT2");
  const std::string& sel = run.context.selection;
  ASSERT_EQ(sel.size(), 490u);
  EXPECT_EQ(sel.substr(0, 13), "020326CG|ACME");  // positions 1-9, then the client
  EXPECT_EQ(sel[489], 'S');                        // position 490
  EXPECT_EQ(run.context.report_program, "GRIDPRT1");

  const std::vector<std::string> got = work_records_in_key_order(s);
  // FALL before SPRG; in DAIL the second March insertion is on row 2, the
  // April one back on row 1; May and the cancelled order are left out.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "FALLSOAP FALL OUTD 00001 03-07 AD-7   ",
                     "SPRGSOAP SPRG DAIL 00001 03-05 AD-1   ",
                     "SPRGSOAP SPRG DAIL 00001 04-02 AD-3   ",
                     "SPRGSOAP SPRG DAIL 00002 03-19 AD-2   ",
                     "SPRGSOAP SPRG SUND 00001 03-10 AD-4   ",
                 }));

  // GRIDPRT2 hands back with the byte 255 in front: the form opens with the
  // same selection, and F10 hands it on again unchanged.
  s.context.selection = "\xff" + sel;
  auto again = s.run("gridprt1", "<F10>");
  ASSERT_EQ(again.exit_status, 0) << again.err;
  EXPECT_EQ(again.context.selection, sel);
}

// The form opens on twelve months from this month (03-26 on the test's
// day), by product, gross, the separator "|", to the printer.
TEST(Gridprt1, TheFormOpensOnTwelveMonthsFromThisMonth) {
  Station s;
  load_fixture(s);
  auto run = s.run("gridprt1", "ACME<F10>");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.next_program, "GRIDPRT2");
  ASSERT_EQ(run.context.selection.size(), 490u);
  EXPECT_EQ(run.context.selection.substr(0, 13), "120326PG|ACME");
  EXPECT_EQ(run.context.selection[489], 'P');
  EXPECT_EQ(run.context.entry_code, "1");
  // Both months of the fixture are in: the May insertion too, not the
  // cancelled order's.
  EXPECT_EQ(work_records_in_key_order(s).size(), 6u);
}

// Positions 1-8 by the sequence, positions 9-10 (the break group) blank,
// and the row counter kept per publication: DAIL and DAIM, which differ only
// in the code's last character, each start on row 1.
TEST(Gridprt1, ThePrefixFollowsTheSequenceAndEachPublicationCountsItsOwnRows) {
  struct Case {
    std::string sequence;
    std::vector<std::string> records;
  } cases[] = {
      {"M",
       {"         FALL OUTD 00001 03-07 AD-7   ", "         SPRG DAIL 00001 03-05 AD-1   ",
        "         SPRG DAIL 00002 03-19 AD-2   ", "         SPRG DAIM 00001 03-06 AD-9   "}},
      {"P",
       {"SOAPFALL FALL OUTD 00001 03-07 AD-7   ", "SOAPSPRG SPRG DAIL 00001 03-05 AD-1   ",
        "SOAPSPRG SPRG DAIL 00002 03-19 AD-2   ", "SOAPSPRG SPRG DAIM 00001 03-06 AD-9   "}},
  };
  for (const Case& c : cases) {
    Station s;
    s.load("CLIENT", "client_code,client_name\nACME,Acme Tools\n");
    s.load("MOINSERT",
           "client_code,media_type,vendor_code,publication_code,reservation_number,insertion_month,insertion_day,"
           "insertion_year,ad_number,times,rate\n"
           "ACME,NEWSPAPER,TRIB,DAIL,30001,03,19,26,AD-2,1,100.00\n"
           "ACME,NEWSPAPER,TRIB,DAIL,30001,03,05,26,AD-1,1,100.00\n"
           "ACME,NEWSPAPER,TRIB,DAIM,30004,03,06,26,AD-9,1,100.00\n"
           "ACME,MAGAZINE,PEAK,OUTD,30003,03,07,26,AD-7,2,900.00\n");
    s.load("MOPRTEXT",
           "client_code,media_type,vendor_code,publication_code,reservation_number,campaign_code,product_code\n"
           "ACME,NEWSPAPER,TRIB,DAIL,30001,SPRG,SOAP\n"
           "ACME,NEWSPAPER,TRIB,DAIM,30004,SPRG,SOAP\n"
           "ACME,MAGAZINE,PEAK,OUTD,30003,FALL,SOAP\n");
    s.load("MOIOCTRL", "client_code,media_type,vendor_code,publication_code,reservation_number,order_number\n");
    auto run = s.run("gridprt1", "ACME<Tab><Backspace><Backspace>1<Tab><Tab><Tab>" + c.sequence + "<F10>");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    ASSERT_EQ(run.next_program, "GRIDPRT2") << c.sequence;
    EXPECT_EQ(work_records_in_key_order(s), c.records) << c.sequence;
    const std::string data = test::read_file(s.data_path + "MOICA001.DAT");
    for (size_t at = 0; at + 158 <= data.size(); at += 158) EXPECT_EQ(data.substr(at + 8, 2), "  ") << c.sequence;
  }
}

// The create definition of the work file: key 0 is positions 1-39, then the
// insertion's year, month and day, duplicates allowed; 158-byte records.
TEST(CalendarWork, TheWorkFilesDefinition) {
  std::string expected(256, '\0');
  const std::vector<std::pair<size_t, int>> bytes = {
      {6, 46},  {50, 176}, {51, 1},  {52, 158}, {53, 0},  {54, 0},  {55, 4},  {56, 1},   {57, 0},   {58, 39},
      {59, 44}, {60, 0},   {61, 2},  {62, 40},  {63, 0},  {64, 2},  {65, 42}, {66, 0},   {67, 2},   {254, 2},
      {255, 253}};
  for (const auto& [position, value] : bytes) expected[position - 1] = static_cast<char>(value);
  EXPECT_EQ(work_file_definition(), expected);
}

// A client after the first along the file: only its own insertions, read
// from its first one on.
TEST(Gridprt1, TakesTheChosenClientsInsertionsOnly) {
  Station s;
  load_fixture(s);
  auto run = s.run("gridprt1", "BETA<Tab><Backspace><Backspace>1<F10>");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.next_program, "GRIDPRT2");
  EXPECT_EQ(work_records_in_key_order(s), (std::vector<std::string>{"              DAIL 00001 03-05 AD-8   "}));
}

TEST(Gridprt1, SaysWhatIsWrongAndKeepsTheFormOpen) {
  struct Case {
    std::string keys, message;
  } cases[] = {
      {"ZZZZ<F10><wait><Enter><Esc>", "Client ZZZZ is not in the client file."},
      {"BETA<Tab><Backspace><Backspace>1<Tab><Backspace><Backspace>7<F10><wait><Enter><Esc>",
       "Client BETA has no insertions in these months."},
      {"ACME<Tab><Backspace><Backspace>13<F10><wait><Esc>", "Number of months must be 1 to 12."},
  };
  for (const Case& c : cases) {
    Station s;
    load_fixture(s);
    // After a selection that finds nothing, a work file left by an earlier
    // one goes too.
    const bool nothing_found = c.message.find("no insertions") != std::string::npos;
    if (nothing_found) test::write_file(s.data_path + "MOICA001.DAT", "left over");
    auto run = s.run("gridprt1", c.keys);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.screens.find(c.message), std::string::npos) << c.message;
    EXPECT_EQ(run.next_program, "ORBMENU");
    EXPECT_FALSE(std::filesystem::exists(s.data_path + "MOICA001.DAT")) << c.message;
  }
}

// An order number may stand under two clients: the cancel flag that counts is
// the insertion's own order's (MOIOCTRL key 0), whichever client's control
// record comes first along the order number.
TEST(Gridprt1, TakesTheCancelFlagOfTheInsertionsOwnOrderNotAnotherClients) {
  Station s;
  s.load("CLIENT", "client_code,client_name\nACME,Acme Tools\nBETA,Beta Foods\n");
  s.load("MOINSERT",
         "client_code,media_type,vendor_code,publication_code,reservation_number,insertion_month,insertion_day,"
         "insertion_year,ad_number,times,rate,order_number\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,03,05,26,AD-1,1,100.00,20001\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,03,06,26,AD-2,1,100.00,20002\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,03,07,26,AD-3,1,100.00,\n");
  s.load("MOPRTEXT", "client_code,media_type,vendor_code,publication_code,reservation_number\n");
  // Along key 1: for 20001 BETA's cancelled order first, for 20002 BETA's
  // live order first.
  s.load("MOIOCTRL",
         "client_code,media_type,vendor_code,publication_code,reservation_number,order_number,cancel_flag\n"
         "BETA,NEWSPAPER,TRIB,DAIL,30009,20001,Y\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,20001,N\n"
         "BETA,NEWSPAPER,TRIB,DAIL,30009,20002,N\n"
         "ACME,NEWSPAPER,TRIB,DAIL,30001,20002,Y\n"
         // An insertion without order number has no control record, not this one.
         "ACME,NEWSPAPER,TRIB,DAIL,30001,,Y\n");
  auto run = s.run("gridprt1", "ACME<Tab><Backspace><Backspace>1<F10>");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.next_program, "GRIDPRT2");
  EXPECT_EQ(work_records_in_key_order(s), (std::vector<std::string>{
                                              "              DAIL 00001 03-05 AD-1   ",
                                              "              DAIL 00002 03-07 AD-3   ",
                                          }));
}

TEST(CalendarWork, MonthsRunOnPastTheYearAndTheCentury) {
  EXPECT_EQ(calendar_months("89", "11", 3), (std::vector<std::string>{"8911", "8912", "9001"}));
  EXPECT_EQ(calendar_months("99", "12", 2), (std::vector<std::string>{"9912", "0001"}));
}

}  // namespace
}  // namespace orbix::host
