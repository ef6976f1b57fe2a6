// A generated set of new insertion orders, for the tests that need many of
// them on one data directory (stations printing orders at once, a backup
// taken while they print): the insertions (MOINSERT) and their order texts
// (MOPRTEXT) as CSV for the data tool's import, and a loader that puts them
// into a data directory beside the other files of a fixture set.
//
// The set
//
//   for each client, in the order given
//     for each order 1 .. orders         reservation number 00001 ... (5 digits)
//       its order text                   one MOPRTEXT row, commission_percent
//       for each insertion 0 .. n - 1    one MOINSERT row, on day first_day + i
//                                        of the set's month and year, `times`
//                                        times at `rate`
//
// Every row is in the one media type, vendor and publication of the set; no
// insertion carries an order number, so every order is new to BUYSLIPS.
#pragma once

#include <string>
#include <vector>

#include "cli/data_tool.h"

namespace orbix::testkit {

struct OrderSet {
  std::vector<std::string> clients = {"C001"};
  int orders = 1;      // per client, 1 to 99999
  int insertions = 1;  // per order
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
// naming the field of a set that cannot be written (an order count past five
// digits, a day past 31, a month outside 1-12, ...).
std::string insertions_csv(const OrderSet& set);
// The CSV of the set's order texts, for MOPRTEXT. Throws as insertions_csv.
std::string order_texts_csv(const OrderSet& set);

// Puts the set into the data directory of `data`: MOINSERT and MOPRTEXT made
// and imported from the set, MOIOCTRL made empty (no order has a control
// record yet), and each other file of `files` imported from
// `fixture_dir`/NAME.csv (a path relative to the source tree, e.g.
// "orders/tests/fixtures"). Throws host::DataToolError naming a file that
// does not import.
void load_order_set(const host::DataOptions& data, const OrderSet& set, const std::vector<std::string>& files,
                    const std::string& fixture_dir);

}  // namespace orbix::testkit
