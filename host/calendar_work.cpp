// The calendar work file as GRIDPRT1 fills it (host/calendar_work.h).
#include "host/calendar_work.h"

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

}  // namespace

std::vector<std::string> calendar_months(const std::string& yy, const std::string& mm, int count) {
  std::vector<std::string> months;
  for (int k = 0; k < count; ++k) {
    YearMonth m = step_months(yy, mm, k);
    months.push_back(m.yy + m.mm);
  }
  return months;
}

void WorkRecordArranger::arrange(Record& r) {
  r.set({"prefix", 1, 8}, group_part(r, sequence_));
  r.set(moica::group, "  ");
  // The counter's key is built in a kept buffer: the map copies it only for
  // a publication and month it has not met yet.
  month_key_.assign(std::string_view(r.bytes()).substr(0, 34));
  month_key_ += r.view(moica::insertion_year);
  month_key_ += r.view(moica::insertion_month);
  r.set(moica::row_number, digits(++last_row_[month_key_], 5));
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
