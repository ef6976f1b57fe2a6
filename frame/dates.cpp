// Today's date, date texts and the century window (rules in frame/dates.h).
#include "frame/dates.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <tuple>

#include "frame/amounts.h"
#include "frame/errors.h"

namespace orbix {

namespace {
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
}  // namespace

int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

namespace {

// The number of the fixed digits at [pos, pos + n) of `text`, or -1.
int digits_at(std::string_view text, size_t pos, size_t n) {
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

Today parse_today(std::string_view text) {
  auto bad = [&]() {
    return RuntimeError(error_unexpected, "ORBIX_TODAY is \"" + std::string(text) +
                                              "\"; it must be YYYY-MM-DD or YYYY-MM-DD HH:MM");
  };
  if ((text.size() != 10 && text.size() != 16) || text[4] != '-' || text[7] != '-') throw bad();
  Today t{digits_at(text, 0, 4), digits_at(text, 5, 2), digits_at(text, 8, 2), 0, 0};
  if (text.size() == 16) {
    if (text[10] != ' ' || text[13] != ':') throw bad();
    t.hour = digits_at(text, 11, 2);
    t.minute = digits_at(text, 14, 2);
  }
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month) ||
      t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59)
    throw bad();
  return t;
}

// The whole number a short field stands for (month, day, year), or -1 when
// it is not a whole number.
int whole_value(std::string_view text) {
  // A stored date field: at most six digits after blanks, then the end or
  // a character that is neither a digit nor a point; read here at once.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  size_t j = i;
  int n = 0;
  while (j < text.size() && j - i < 6 && text[j] >= '0' && text[j] <= '9') n = n * 10 + (text[j++] - '0');
  if (j > i && (j == text.size() || (text[j] != '.' && (text[j] < '0' || text[j] > '9')))) return n;
  double v = text_value(text);
  return v == std::floor(v) && std::fabs(v) < 1e6 ? static_cast<int>(v) : -1;
}

int window_year(std::string_view yy, int this_year) {
  int v = whole_value(yy);
  if (v < 0) v = 0;
  int base = this_year - 50;
  return base + ((v - base) % 100 + 100) % 100;
}

}  // namespace

Today today() {
  const char* fixed = std::getenv("ORBIX_TODAY");
  if (fixed != nullptr && *fixed != '\0') return parse_today(fixed);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Today{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::string month_abbrev(int month, std::string_view table) {
  size_t start = static_cast<size_t>(3 * month) - 1;
  if (month < 1 || month > 12 || start + 3 > table.size()) return "???";
  return std::string(table.substr(start, 3));
}

std::string month_abbrev(std::string_view month, std::string_view table) {
  return month_abbrev(whole_value(month), table);
}

// Built in one string: a report line shows two or three dates.
std::string date_text(std::string_view month, std::string_view day, std::string_view year, int date_order) {
  const std::string_view first = date_order == 1 ? month : day, second = date_order == 1 ? day : month;
  std::string text;
  text.reserve(first.size() + second.size() + year.size() + 2);
  text.append(first).append(1, '-').append(second).append(1, '-').append(year);
  return text;
}

std::string two_digits(int n) {
  n = (n % 100 + 100) % 100;
  return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

StoredDate today_stored() {
  Today t = today();
  return StoredDate{two_digits(t.month), two_digits(t.day), two_digits(t.year)};
}

std::string heading_date() {
  Today t = today();
  return two_digits(t.day) + month_abbrev(t.month, month_table_upper) + two_digits(t.year) + " ";
}

std::string heading_time() {
  Today t = today();
  return two_digits(t.hour) + ":" + two_digits(t.minute);
}

int full_year(std::string_view yy) { return window_year(yy, today().year); }

int full_year(std::string_view yy, int this_year) { return window_year(yy, this_year); }

// this_year 0: today's, read only for two real dates (a date against no
// date or a mark needs no year).
int compare_dates(std::string_view yy1, std::string_view mm1, std::string_view dd1, std::string_view yy2,
                  std::string_view mm2, std::string_view dd2, int this_year) {
  // Rank 0: no date; 1: a date; 2: a month above 12 (a "none yet" mark).
  auto rank = [](std::string_view mm) { return is_blank(mm) ? 0 : whole_value(mm) > 12 ? 2 : 1; };
  int r1 = rank(mm1), r2 = rank(mm2);
  if (r1 != r2) return r1 < r2 ? -1 : 1;
  if (r1 == 0) return 0;
  if (r1 == 2) {
    std::string a = std::string(yy1) + std::string(mm1) + std::string(dd1);
    std::string b = std::string(yy2) + std::string(mm2) + std::string(dd2);
    return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
  }
  if (this_year == 0) this_year = today().year;
  auto key = [&](std::string_view yy, std::string_view mm, std::string_view dd) {
    return std::make_tuple(window_year(yy, this_year), whole_value(mm), whole_value(dd));
  };
  auto a = key(yy1, mm1, dd1), b = key(yy2, mm2, dd2);
  return a < b ? -1 : a == b ? 0 : 1;
}

int compare_months(std::string_view yy1, std::string_view mm1, std::string_view yy2, std::string_view mm2) {
  return compare_dates(yy1, mm1, "01", yy2, mm2, "01");
}

YearMonth step_months(std::string_view yy, std::string_view mm, int n) {
  int month = whole_value(mm);
  if (month < 1 || month > 12)
    throw RuntimeError(error_unexpected, "step_months: \"" + std::string(mm) + "\" is not a month 01-12");
  int index = full_year(yy) * 12 + (month - 1) + n;
  int year = index / 12;
  int m = index % 12 + 1;
  return YearMonth{year, m, two_digits(year), two_digits(m)};
}

}  // namespace orbix
