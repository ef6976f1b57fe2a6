// Dates: today's date and time, date and month texts for reports, and the
// comparing and stepping of stored dates across the turn of a century.
//
// Stored dates are three fields of two characters, month, day and year,
// without the century; a blank month means there is no date. Comparing them
// as the text year-month-day puts 12-20-99 after 01-15-00, so every
// comparison and every month step goes through the century window below.
//
//   two-digit year yy   the year ending in yy within [Y - 50, Y + 49], Y the
//                       year of today()   (2025: 75 -> 1975, 74 -> 2074)
//
// Today comes from one place, today(): the environment variable ORBIX_TODAY
// ("YYYY-MM-DD" or "YYYY-MM-DD HH:MM"; 00:00 when the time is left out) when
// it is set, so that test runs are reproducible, otherwise the local clock.
#pragma once

#include <string>
#include <string_view>

namespace orbix {

struct Today {
  int year;    // e.g. 2025
  int month;   // 1-12
  int day;     // 1-31
  int hour;    // 0-23
  int minute;  // 0-59
  int second = 0;  // 0-59 (0 when ORBIX_TODAY fixes the moment)
};

// Today's date and time (see above). A malformed ORBIX_TODAY is a run-time
// error 252 that quotes it.
Today today();

// Month tables: month m is the three characters from 1-based position 3 x m.
inline constexpr std::string_view month_table_upper = "  JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
inline constexpr std::string_view month_table_mixed = "  JanFebMarAprMayJunJulAugSepOctNovDec";

// The three letters of month 1-12 from `table`; "???" for any other month,
// so that a damaged month shows on the report instead of stopping it.
std::string month_abbrev(int month, std::string_view table = month_table_upper);
// The same for a stored two-character month text, read by its numeric value.
std::string month_abbrev(std::string_view month, std::string_view table = month_table_upper);

// Month "-" day "-" year when `date_order` is 1, day "-" month "-" year when
// it is 0; the parts exactly as stored.
std::string date_text(std::string_view month, std::string_view day, std::string_view year, int date_order);

// A number as two digits with a leading zero: 5 -> "05"; the last two digits
// of larger numbers (2025 -> "25").
std::string two_digits(int n);

// Today as stored dates hold it: two-digit month, day and year.
struct StoredDate {
  std::string month;
  std::string day;
  std::string year;
};
StoredDate today_stored();

// The run date of report headings: day, upper-case month, two-digit year and
// a blank, e.g. "05MAR90 ".
std::string heading_date();
// The run time of report headings: "HH:MM", 24-hour.
std::string heading_time();

// The full year of a two-digit year text through the century window.
int full_year(std::string_view yy);
// The same through the window of `this_year` (a loop that reads a year per
// record reads today().year once, at the start of its run).
int full_year(std::string_view yy, int this_year);

// Days of month 1-12 of a full year (29 for February of a leap year).
int days_in_month(int year, int month);

// Compares two stored dates, given as year, month and day texts: negative,
// 0 or positive as the first is earlier, the same or later. A date with a
// blank month (no date) is earlier than every date; a month above 12, as in
// the mark 99-99-99 of "none yet", is later than every real date.
// Two-digit years go through the century window of `this_year` (0: of
// today's, read only when two real dates are compared): a record loop that
// tests a date per record reads today().year once, at the start of its run.
int compare_dates(std::string_view yy1, std::string_view mm1, std::string_view dd1,
                  std::string_view yy2, std::string_view mm2, std::string_view dd2, int this_year = 0);

// Compares two months given as year and month texts, as compare_dates does.
int compare_months(std::string_view yy1, std::string_view mm1, std::string_view yy2, std::string_view mm2);

// A month `n` months after (n < 0: before) the stored month yy/mm, with the
// year running on from 99 to 00: 11/99 + 2 is 01/00. A month text that is
// not 01-12 is a run-time error 252 that quotes it.
struct YearMonth {
  int year;          // full year
  int month;         // 1-12
  std::string yy;    // two-digit year text, as stored
  std::string mm;    // two-digit month text, as stored
};
YearMonth step_months(std::string_view yy, std::string_view mm, int n);

}  // namespace orbix
