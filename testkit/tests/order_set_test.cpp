// Generated order sets (testkit/order_set.h): the rows of each file in the
// order the set gives them, and the sets that cannot be written.
#include "testkit/order_set.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "testkit/support.h"

namespace orbix::testkit {
namespace {

// Pins the CSV text of generated sets, the messages for sets that cannot be written, and what
// loading puts into a data directory. Small sets are compared as whole text, header included, so a
// changed column, row order or padding shows at once; the large one is checked at its start and
// its end. The refusals run from a table through the CSV builders. The loading test uses temporary
// directories and reads the files back through the data tool's export.
TEST(OrderSet, ClientsThenOrdersThenInsertionsOnSuccessiveDays) {
  // Two clients with two orders of one insertion give four rows, and the reservation numbers start
  // again at 00001 for the second client. The other fields keep their defaults, hence 03,20,26.
  const OrderSet two_clients{.clients = {"C001", "C002"}, .orders = 2};
  EXPECT_EQ(insertions_csv(two_clients),
            "client_code,media_type,vendor_code,publication_code,reservation_number,insertion_month,insertion_day,"
            "insertion_year,times,rate\n"
            "C001,NEWSPAPER,V001,P001,00001,03,20,26,1,100.00\n"
            "C001,NEWSPAPER,V001,P001,00002,03,20,26,1,100.00\n"
            "C002,NEWSPAPER,V001,P001,00001,03,20,26,1,100.00\n"
            "C002,NEWSPAPER,V001,P001,00002,03,20,26,1,100.00\n");
  EXPECT_EQ(order_texts_csv(two_clients),
            "client_code,media_type,vendor_code,publication_code,reservation_number,commission_percent\n"
            "C001,NEWSPAPER,V001,P001,00001,15.00\n"
            "C001,NEWSPAPER,V001,P001,00002,15.00\n"
            "C002,NEWSPAPER,V001,P001,00001,15.00\n"
            "C002,NEWSPAPER,V001,P001,00002,15.00\n");

  // Values that show the padding: day 7 and year 5 become 07 and 05, while order 12345 fills its
  // five digits by itself.
  const OrderSet larger_orders{.orders = 12345, .insertions = 3, .month = 11, .first_day = 7, .year = 5};
  const std::string rows = insertions_csv(larger_orders);
  // The leading newline ties the match to the start of a row, and one string of four rows proves
  // they are adjacent: order 1 on days 07 to 09, then order 2 back on 07.
  EXPECT_NE(rows.find("\nC001,NEWSPAPER,V001,P001,00001,11,07,05,1,100.00\n"
                      "C001,NEWSPAPER,V001,P001,00001,11,08,05,1,100.00\n"
                      "C001,NEWSPAPER,V001,P001,00001,11,09,05,1,100.00\n"
                      "C001,NEWSPAPER,V001,P001,00002,11,07,05,1,100.00\n"),
            std::string::npos);
  // A row of this set is 49 characters with its newline, so this compares exactly the last one:
  // the third insertion of order 12345, on day 7 + 2.
  EXPECT_EQ(rows.substr(rows.size() - 49), "C001,NEWSPAPER,V001,P001,12345,11,09,05,1,100.00\n");
}

TEST(OrderSet, OrdersOfTheirOwnSizeWithAdNumbersAndNumbersCarriedFromAnEarlierPrint) {
  // Groups of one and of four by turns; the second order was printed as
  // order 20001, its first three insertions carry that number.
  auto ad = [](int n, int i) { return std::string("A").append(std::to_string(n)).append(std::to_string(i)); };
  // The ad numbers join the order and the insertion counted from 0, so order 2 has A20 to A23. Its
  // insertion 3 gets "" as order number and ends in an empty field, as does order 1's only row,
  // because the column is there for the whole set.
  const OrderSet set{.orders = 2,
                     .insertions_of = [](int n) { return n == 1 ? 1 : 4; },
                     .ad_number = ad,
                     .order_number = [](int n, int i) { return n == 2 && i < 3 ? std::string("20001") : ""; },
                     .first_day = 10};
  EXPECT_EQ(insertions_csv(set),
            "client_code,media_type,vendor_code,publication_code,reservation_number,insertion_month,insertion_day,"
            "insertion_year,ad_number,times,rate,order_number\n"
            "C001,NEWSPAPER,V001,P001,00001,03,10,26,A10,1,100.00,\n"
            "C001,NEWSPAPER,V001,P001,00002,03,10,26,A20,1,100.00,20001\n"
            "C001,NEWSPAPER,V001,P001,00002,03,11,26,A21,1,100.00,20001\n"
            "C001,NEWSPAPER,V001,P001,00002,03,12,26,A22,1,100.00,20001\n"
            "C001,NEWSPAPER,V001,P001,00002,03,13,26,A23,1,100.00,\n");
}

TEST(OrderSet, ASetThatCannotBeWrittenNamesWhatIsWrong) {
  // An order's own insertions are refused by insertions_csv alone; the set's
  // fields by both.
  const struct {
    OrderSet set;
    std::string message;
    bool order_texts_too = true;
  } cases[] = {
      {{.clients = {}}, "order set: no client"},
      {{.orders = 0}, "order set: orders is 0, not 1 to 99999"},
      {{.orders = 100000}, "order set: orders is 100000, not 1 to 99999"},
      {{.insertions = 0}, "order set: order 1 has 0 insertions, not 1 or more", false},
      {{.orders = 2, .insertions_of = [](int n) { return n == 2 ? 13 : 1; }},
       "order set: the insertions of order 2 run from day 20 to day 32, past 31", false},
      {{.month = 13}, "order set: month is 13, not 1 to 12"},
      {{.first_day = 0}, "order set: first_day is 0, not 1 to 31"},
      {{.year = 100}, "order set: year is 100, not two digits"},
  };
  // The fields a case does not name keep valid defaults, so the message can only come from the one
  // that is wrong. In the case with 13 insertions, order 1 passes with its single one and the
  // refusal must name order 2: 20 + 13 - 1 is day 32.
  for (const auto& c : cases) {
    EXPECT_THROW_MSG(insertions_csv(c.set), std::invalid_argument, c.message);
    if (c.order_texts_too) {
      EXPECT_THROW_MSG(order_texts_csv(c.set), std::invalid_argument, c.message);
    }
  }
}

TEST(OrderSet, LoadedBesideTheFixturesWithNoControlRecordYet) {
  const TempDir dir("order-set");
  const cli::DataOptions data{.data_path = dir.slash(), .station_suffix = "001"};
  // MOINSERT in the list is made from the set, not read from the fixtures.
  load_order_set(data, {.orders = 3, .insertions = 2}, {"CLIENT", "MOINSERT"}, "orders/tests/fixtures");
  // The export's return value is the number of data rows, without the header; the CSV text itself
  // is dropped.
  auto rows_of = [&](const std::string& name) {
    std::ostringstream csv;
    return cli::export_csv(data, name, csv);
  };
  // One default client with 3 orders of 2 insertions makes 6 insertion rows, and one text row for
  // each order makes 3.
  EXPECT_EQ(rows_of("MOINSERT"), 6);
  EXPECT_EQ(rows_of("MOPRTEXT"), 3);
  EXPECT_EQ(rows_of("MOIOCTRL"), 0);
  // How many clients there are is the fixture's affair, so the test only asks that some were
  // imported.
  EXPECT_GT(rows_of("CLIENT"), 0);

  // A set of orders printed before brings its control records.
  const TempDir printed("order-set-printed");
  const cli::DataOptions again{.data_path = printed.slash(), .station_suffix = "001"};
  // The default set is the single order 00001 of client C001, the same key the control record
  // below carries. The empty file list means no fixture is imported.
  load_order_set(again, {}, {}, "orders/tests/fixtures",
                 "client_code,media_type,vendor_code,publication_code,reservation_number,order_number\n"
                 "C001,NEWSPAPER,V001,P001,00001,20001\n");
  std::ostringstream controls;
  EXPECT_EQ(cli::export_csv(again, "MOIOCTRL", controls), 1);
  EXPECT_NE(controls.str().find("20001"), std::string::npos) << controls.str();
}

}  // namespace
}  // namespace orbix::testkit
