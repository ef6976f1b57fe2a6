// A generated set of new insertion orders (testkit/order_set.h).
#include "testkit/order_set.h"

#include <sstream>
#include <stdexcept>

#include "testkit/golden.h"

namespace orbix::testkit {

namespace {

std::string digits(int value, size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

void check(const OrderSet& set) {
  auto refuse = [](const std::string& what) { throw std::invalid_argument("order set: " + what); };
  if (set.clients.empty()) refuse("no client");
  if (set.orders < 1 || set.orders > 99999) refuse("orders is " + std::to_string(set.orders) + ", not 1 to 99999");
  if (set.insertions < 1) refuse("insertions is " + std::to_string(set.insertions) + ", not 1 or more");
  if (set.month < 1 || set.month > 12) refuse("month is " + std::to_string(set.month) + ", not 1 to 12");
  if (set.first_day < 1 || set.first_day + set.insertions - 1 > 31)
    refuse("the insertions run from day " + std::to_string(set.first_day) + " to day " +
           std::to_string(set.first_day + set.insertions - 1) + ", not within 1 to 31");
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
  s << key_columns << ",insertion_month,insertion_day,insertion_year,times,rate\n";
  for (const std::string& client : set.clients) {
    for (int order = 1; order <= set.orders; ++order) {
      for (int i = 0; i < set.insertions; ++i) {
        s << order_key(set, client, order) << "," << digits(set.month, 2) << "," << digits(set.first_day + i, 2)
          << "," << digits(set.year, 2) << "," << set.times << "," << set.rate << "\n";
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

void load_order_set(const host::DataOptions& data, const OrderSet& set, const std::vector<std::string>& files,
                    const std::string& fixture_dir) {
  for (const std::string& name : files) {
    if (name == "MOINSERT" || name == "MOPRTEXT" || name == "MOIOCTRL") continue;
    host::import_csv(data, name, source_path(fixture_dir + "/" + name + ".csv"));
  }
  host::create_file(data, "MOINSERT");
  host::import_csv_text(data, "MOINSERT", insertions_csv(set));
  host::create_file(data, "MOPRTEXT");
  host::import_csv_text(data, "MOPRTEXT", order_texts_csv(set));
  host::create_file(data, "MOIOCTRL");
}

}  // namespace orbix::testkit
