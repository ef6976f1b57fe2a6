// The calendar work file as GRIDPRT1 fills it (host/calendar_work.h).
#include "host/calendar_work.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <tuple>

#include "frame/dates.h"
#include "frame/layouts.h"

namespace orbix::host {

namespace {

std::string digits(int n, int width) {
  std::string s = std::to_string(n);
  return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// The campaign/product part of the order, by the sequence.
std::string group_part(const Record& r, char sequence) {
  if (sequence == 'M') return std::string(8, ' ');
  if (sequence == 'C') return r.get(moica::campaign_code) + r.get(moica::product_code);
  return r.get(moica::product_code) + r.get(moica::campaign_code);
}

// The insertion date in calendar order (the century window of frame/dates.h).
std::tuple<int, std::string, std::string> date_order_of(const Record& r) {
  return {full_year(r.get(moica::insertion_year)), r.get(moica::insertion_month), r.get(moica::insertion_day)};
}

// Key 0 of the work file: positions 1-39, then year, month and day.
std::string key0(const Record& r) {
  return r.bytes().substr(0, 39) + r.get(moica::insertion_year) + r.get(moica::insertion_month) +
         r.get(moica::insertion_day);
}

}  // namespace

std::vector<std::string> calendar_months(const std::string& yy, const std::string& mm, int count) {
  std::vector<std::string> months;
  for (int k = 0; k < count; ++k) {
    YearMonth m = step_months(yy, mm, k);
    months.push_back(m.yy + m.mm);
  }
  return months;
}

void arrange_work_records(std::vector<Record>& records, char sequence) {
  // Publication order first: group part, media type, vendor, publication, date.
  std::vector<size_t> order(records.size());
  std::iota(order.begin(), order.end(), size_t{0});
  auto place = [&](size_t i) {
    const Record& r = records[i];
    return std::make_tuple(group_part(r, sequence), r.get(moica::media_type), r.get(moica::vendor_code),
                           r.get(moica::publication_code), date_order_of(r));
  };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return place(a) < place(b); });

  std::string last_group;
  int rank = 0;
  std::string last_publication;
  std::map<std::string, int> rows_in_month;  // of the current publication
  for (size_t i : order) {
    Record& r = records[i];
    std::string group = group_part(r, sequence);
    if (rank == 0 || group != last_group) {
      ++rank;
      last_group = group;
    }
    r.set({"prefix", 1, 4}, r.get(moica::client_code));
    r.set({"rank", 5, 4}, digits(rank, 4));
    r.set(moica::group, "  ");
    std::string publication = r.bytes().substr(0, 34);
    if (publication != last_publication) {
      rows_in_month.clear();
      last_publication = publication;
    }
    int row = ++rows_in_month[r.get(moica::insertion_year) + r.get(moica::insertion_month)];
    r.set(moica::row_number, digits(row, 5));
  }

  std::vector<Record> arranged;
  arranged.reserve(records.size());
  for (size_t i : order) arranged.push_back(records[i]);
  std::stable_sort(arranged.begin(), arranged.end(),
                   [](const Record& a, const Record& b) { return key0(a) < key0(b); });
  records = std::move(arranged);
}

std::string work_file_definition() {
  std::string d(256, '\0');
  auto put = [&](size_t position, int value) { d[position - 1] = static_cast<char>(value & 0xFF); };
  auto put16 = [&](size_t position, int value) {
    put(position, value);
    put(position + 1, value >> 8);
  };
  const std::vector<std::pair<int, int>> segments = {{1, 39}, {44, 2}, {40, 2}, {42, 2}};
  int total = 0;
  for (auto& s : segments) total += s.second;
  put16(6, total + 1);
  put(50, 176);
  put(51, 1);
  put16(52, moica::layout.record_length);
  put(54, 0);  // duplicates allowed
  size_t p = 55;
  put(p++, static_cast<int>(segments.size()));
  for (auto& [start, length] : segments) {
    put16(p, start);
    p += 2;
    put(p++, length);
  }
  put(254, 2);
  put(255, 253);
  return d;
}

}  // namespace orbix::host
