// A generated set of insertion orders (testkit/order_set.h).
#include "testkit/order_set.h"

#include <sstream>
#include <stdexcept>

#include "testkit/golden.h"

namespace orbix::testkit {

namespace {

// Turns a generated set of orders into CSV text and loads it into a data directory. Both CSV
// builders run the same check of the set's fields, then walk the clients and, within each, the
// orders from 1 up, with the same five key columns, so an order's text row matches its insertion
// rows. The limits on a single order's insertions are tested only while insertion rows are made.
// The loader imports the fixtures first and then makes the three files that belong to the set.
std::string digits(int value, size_t width) {
  std::string s = std::to_string(value);
  // Pads on the left only: 7 at width 2 gives "07", while a wider value is kept whole, so the
  // range checks are what hold the columns to their width.
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

[[noreturn]] void refuse(const std::string& what) { throw std::invalid_argument("order set: " + what); }

int insertions_of(const OrderSet& set, int order) {
  const int n = set.insertions_of ? set.insertions_of(order) : set.insertions;
  if (n < 1) refuse("order " + std::to_string(order) + " has " + std::to_string(n) + " insertions, not 1 or more");
  // The last insertion falls on first_day + n - 1: from day 20, 12 insertions end on day 31 and
  // pass, 13 end on day 32 and are refused.
  if (set.first_day + n - 1 > 31)
    refuse("the insertions of order " + std::to_string(order) + " run from day " + std::to_string(set.first_day) +
           " to day " + std::to_string(set.first_day + n - 1) + ", past 31");
  return n;
}

void check(const OrderSet& set) {
  if (set.clients.empty()) refuse("no client");
  // The upper bound keeps a reservation number within the five digits order_key gives it.
  if (set.orders < 1 || set.orders > 99999) refuse("orders is " + std::to_string(set.orders) + ", not 1 to 99999");
  if (set.month < 1 || set.month > 12) refuse("month is " + std::to_string(set.month) + ", not 1 to 12");
  if (set.first_day < 1 || set.first_day > 31) refuse("first_day is " + std::to_string(set.first_day) + ", not 1 to 31");
  if (set.year < 0 || set.year > 99) refuse("year is " + std::to_string(set.year) + ", not two digits");
}

// The key of an order's rows up to its reservation number.
std::string order_key(const OrderSet& set, const std::string& client, int order) {
  return client + "," + set.media_type + "," + set.vendor + "," + set.publication + "," + digits(order, 5);
}

const std::string key_columns = "client_code,media_type,vendor_code,publication_code,reservation_number";

}  // namespace

std::string insertions_csv(const OrderSet& set) {
  check(set);
  std::ostringstream s;
  // The optional columns depend on whether the function is set, not on what it returns. The row
  // loop tests the same two members at the same places, so header and rows keep the same number of
  // fields.
  s << key_columns << ",insertion_month,insertion_day,insertion_year" << (set.ad_number ? ",ad_number" : "")
    << ",times,rate" << (set.order_number ? ",order_number" : "") << "\n";
  for (const std::string& client : set.clients) {
    for (int order = 1; order <= set.orders; ++order) {
      const int n = insertions_of(set, order);
      for (int i = 0; i < n; ++i) {
        s << order_key(set, client, order) << "," << digits(set.month, 2) << "," << digits(set.first_day + i, 2)
          << "," << digits(set.year, 2);
        if (set.ad_number) s << "," << set.ad_number(order, i);
        s << "," << set.times << "," << set.rate;
        if (set.order_number) s << "," << set.order_number(order, i);
        s << "\n";
      }
    }
  }
  return s.str();
}

std::string order_texts_csv(const OrderSet& set) {
  check(set);
  std::ostringstream s;
  s << key_columns << ",commission_percent\n";
  for (const std::string& client : set.clients) {
    for (int order = 1; order <= set.orders; ++order) s << order_key(set, client, order) << "," << set.commission << "\n";
  }
  return s.str();
}

void load_order_set(const cli::DataOptions& data, const OrderSet& set, const std::vector<std::string>& files,
                    const std::string& fixture_dir, const std::string& control_records_csv) {
  for (const std::string& name : files) {
    // These three are made further down even when listed, so the set's rows are not mixed with a
    // fixture's.
    if (name == "MOINSERT" || name == "MOPRTEXT" || name == "MOIOCTRL") continue;
    cli::import_csv(data, name, source_path(fixture_dir + "/" + name + ".csv"));
  }
  cli::create_file(data, "MOINSERT");
  cli::import_csv_text(data, "MOINSERT", insertions_csv(set));
  cli::create_file(data, "MOPRTEXT");
  cli::import_csv_text(data, "MOPRTEXT", order_texts_csv(set));
  cli::create_file(data, "MOIOCTRL");
  // Without control records the file has still been made above, just with no rows in it.
  if (!control_records_csv.empty()) cli::import_csv_text(data, "MOIOCTRL", control_records_csv);
}

}  // namespace orbix::testkit
