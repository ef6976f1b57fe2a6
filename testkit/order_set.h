// A generated set of insertion orders, for the tests that need many of them
// on one data directory (stations printing orders at once, a backup taken
// while they print): the insertions (MOINSERT) and their order texts
// (MOPRTEXT) as CSV for the data tool's import, and a loader that puts them
// into a data directory beside the other files of a fixture set.
//
// The set
//
//   for each client, in the order given
//     for each order n = 1 .. orders       reservation number n (5 digits)
//       its order text                     one MOPRTEXT row, commission_percent
//       for each insertion i = 0 .. k - 1  one MOINSERT row on day first_day + i
//                                          of the set's month and year, `times`
//                                          times at `rate`; k = insertions_of(n),
//                                          or `insertions` when that is not set
//
// Every row is in the one media type, vendor and publication of the set. An
// insertion carries no ad number and no order number (so every order is new
// to BUYSLIPS) unless ad_number / order_number give one; only then does
// MOINSERT have that column. Control records (MOIOCTRL) are not generated:
// a set of orders already printed brings its own to load_order_set.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/data_tool.h"

namespace orbix::testkit {

struct OrderSet {
  std::vector<std::string> clients = {"C001"};
  int orders = 1;      // per client, 1 to 99999
  int insertions = 1;  // per order
  // Insertions of order n (1 up), in place of `insertions`, e.g. groups of
  // one and of four by turns.
  std::function<int(int order)> insertions_of = nullptr;
  // The ad number of insertion i (0 up) of order n; "" = none.
  std::function<std::string(int order, int insertion)> ad_number = nullptr;
  // The order number insertion i of order n carries already (an order
  // printed before, due for a reprint); "" = a new insertion.
  std::function<std::string(int order, int insertion)> order_number = nullptr;
  std::string media_type = "NEWSPAPER";
  std::string vendor = "V001";
  std::string publication = "P001";
  int month = 3;
  int first_day = 20;  // the last insertion of an order falls on day 31 at the latest
  int year = 26;       // two digits
  std::string times = "1";
  std::string rate = "100.00";
  std::string commission = "15.00";
};

// The CSV of the set's insertions, for MOINSERT. Throws std::invalid_argument
// naming what cannot be written (an order count past five digits, an order
// without insertions, a day past 31, a month outside 1-12, ...).
std::string insertions_csv(const OrderSet& set);
// The CSV of the set's order texts, for MOPRTEXT. Throws as insertions_csv.
std::string order_texts_csv(const OrderSet& set);

// Puts the set into the data directory of `data`: MOINSERT and MOPRTEXT made
// and imported from the set, MOIOCTRL made and given `control_records_csv`
// (none by default: no order has a control record yet), and each other file
// of `files` imported from `fixture_dir`/NAME.csv (a path relative to the
// source tree, e.g. "orders/tests/fixtures"). Throws cli::DataToolError
// naming a file that does not import.
void load_order_set(const cli::DataOptions& data, const OrderSet& set, const std::vector<std::string>& files,
                    const std::string& fixture_dir, const std::string& control_records_csv = "");

}  // namespace orbix::testkit
