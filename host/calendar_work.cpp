// The calendar work file as GRIDPRT1 fills it (host/calendar_work.h).
#include "host/calendar_work.h"

#include <cstring>

#include "frame/dates.h"
#include "frame/layouts.h"

namespace orbix::host {

namespace {

// The row number as five digits, zeros in front; a number of more digits
// keeps its first five, as the field takes them.
void put_row_number(Record& r, int n) {
  if (n < 0 || n > 99999) {
    r.set(moica::row_number, std::to_string(n));
    return;
  }
  char* at = r.bytes().data() + (moica::row_number.position - 1);
  for (int i = 4; i >= 0; --i, n /= 10) at[i] = static_cast<char>('0' + n % 10);
}

// The campaign/product part of the order, by the sequence, into positions 1-8.
void put_group_part(Record& r, char sequence) {
  char* at = r.bytes().data();
  if (sequence == 'M') {
    std::memset(at, ' ', 8);
    return;
  }
  const std::string_view campaign = r.view(moica::campaign_code), product = r.view(moica::product_code);
  const std::string_view first = sequence == 'C' ? campaign : product, second = sequence == 'C' ? product : campaign;
  std::memcpy(at, first.data(), 4);
  std::memcpy(at + 4, second.data(), 4);
}

}  // namespace

std::vector<std::string> calendar_months(const std::string& yy, const std::string& mm, int count) {
  std::vector<std::string> months;
  for (int k = 0; k < count; ++k) {
    // Each month is stepped from the first one, so k = 0 gives the first month itself.
    YearMonth m = step_months(yy, mm, k);
    months.push_back(m.yy + m.mm);
  }
  return months;
}

void WorkRecordArranger::arrange(Record& r) {
  // Positions 1-8 and the row number are written in place.
  if (r.bytes().size() < static_cast<size_t>(moica::layout.record_length))
    r.bytes().resize(static_cast<size_t>(moica::layout.record_length), ' ');
  put_group_part(r, sequence_);
  r.set(moica::group, "  ");
  // The counter's key is built in a kept buffer: the map copies it only for
  // a publication and month it has not met yet.
  month_key_.assign(std::string_view(r.bytes()).substr(0, 34));
  month_key_ += r.view(moica::insertion_year);
  month_key_ += r.view(moica::insertion_month);
  put_row_number(r, ++last_row_[month_key_]);
}

std::string work_file_definition() {
  std::string d(256, '\0');
  auto put = [&](size_t position, int value) { d[position - 1] = static_cast<char>(value & 0xFF); };
  // Low byte first: the key length 45 plus 1 is stored as 46, then 0.
  auto put16 = [&](size_t position, int value) {
    put(position, value);
    put(position + 1, value >> 8);
  };
  // The date is compared as year (44), month (40), day (42), though the year is stored last.
  const std::vector<std::pair<int, int>> segments = {{1, 39}, {44, 2}, {40, 2}, {42, 2}};
  int total = 0;
  for (auto& s : segments) total += s.second;
  put16(6, total + 1);
  put(50, 176);
  put(51, 1);
  put16(52, moica::layout.record_length);
  put(54, 0);  // duplicates allowed
  size_t p = 55;
  // The count goes to position 55; the four segments follow in three bytes each, positions 56 to
  // 67.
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
