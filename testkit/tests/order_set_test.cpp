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

TEST(OrderSet, ClientsThenOrdersThenInsertionsOnSuccessiveDays) {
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

  const OrderSet larger_orders{.orders = 12345, .insertions = 3, .month = 11, .first_day = 7, .year = 5};
  const std::string rows = insertions_csv(larger_orders);
  EXPECT_NE(rows.find("\nC001,NEWSPAPER,V001,P001,00001,11,07,05,1,100.00\n"
                      "C001,NEWSPAPER,V001,P001,00001,11,08,05,1,100.00\n"
                      "C001,NEWSPAPER,V001,P001,00001,11,09,05,1,100.00\n"
                      "C001,NEWSPAPER,V001,P001,00002,11,07,05,1,100.00\n"),
            std::string::npos);
  EXPECT_EQ(rows.substr(rows.size() - 49), "C001,NEWSPAPER,V001,P001,12345,11,09,05,1,100.00\n");
}

TEST(OrderSet, ASetThatCannotBeWrittenNamesWhatIsWrong) {
  const struct {
    OrderSet set;
    std::string message;
  } cases[] = {
      {{.clients = {}}, "order set: no client"},
      {{.orders = 0}, "order set: orders is 0, not 1 to 99999"},
      {{.orders = 100000}, "order set: orders is 100000, not 1 to 99999"},
      {{.insertions = 0}, "order set: insertions is 0, not 1 or more"},
      {{.month = 13}, "order set: month is 13, not 1 to 12"},
      {{.insertions = 13, .first_day = 20}, "order set: the insertions run from day 20 to day 32, not within 1 to 31"},
      {{.year = 100}, "order set: year is 100, not two digits"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW_MSG(insertions_csv(c.set), std::invalid_argument, c.message);
    EXPECT_THROW_MSG(order_texts_csv(c.set), std::invalid_argument, c.message);
  }
}

TEST(OrderSet, LoadedBesideTheFixturesWithNoControlRecordYet) {
  const TempDir dir("order-set");
  const host::DataOptions data{.data_path = dir.slash(), .station_suffix = "001"};
  // MOINSERT in the list is made from the set, not read from the fixtures.
  load_order_set(data, {.orders = 3, .insertions = 2}, {"CLIENT", "MOINSERT"}, "orders/tests/fixtures");
  auto rows_of = [&](const std::string& name) {
    std::ostringstream csv;
    return host::export_csv(data, name, csv);
  };
  EXPECT_EQ(rows_of("MOINSERT"), 6);
  EXPECT_EQ(rows_of("MOPRTEXT"), 3);
  EXPECT_EQ(rows_of("MOIOCTRL"), 0);
  EXPECT_GT(rows_of("CLIENT"), 0);
}

}  // namespace
}  // namespace orbix::testkit
