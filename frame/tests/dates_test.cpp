// Today's date, date texts and the century window.
#include "frame/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "frame/errors.h"

namespace orbix {
namespace {

// Sets ORBIX_TODAY for one test and puts the old value back.
class FixedToday {
 public:
  // A null value removes the variable for the test, so that today() falls back to the clock.
  explicit FixedToday(const char* value) {
    // The old value is copied into a string before the variable is changed, because setenv may
    // invalidate the pointer that getenv returned.
    if (const char* old = std::getenv("ORBIX_TODAY")) old_ = old, had_ = true;
    if (value) setenv("ORBIX_TODAY", value, 1);
    else unsetenv("ORBIX_TODAY");
  }
  // Objects in one scope are destroyed in reverse order, so when a test sets a second date, the
  // later object puts the first date back before the first restores the original state.
  ~FixedToday() {
    if (had_) setenv("ORBIX_TODAY", old_.c_str(), 1);
    else unsetenv("ORBIX_TODAY");
  }

 private:
  std::string old_;
  // Tells a variable that was set to an empty text from one that was not set at all; old_ is empty
  // in both cases.
  bool had_ = false;
};

TEST(Today, FromOrbixTodayOrTheClock) {
  {
    // A date without a time counts as midnight, hence hour and minute 0.
    FixedToday fixed("2025-03-05");
    Today t = today();
    EXPECT_EQ(t.year, 2025);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 5);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
  }
  {
    FixedToday fixed("2024-02-29 14:07");
    Today t = today();
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.hour, 14);
    EXPECT_EQ(t.minute, 7);
  }
  {
    // Only the year is compared with the local clock; tm_year counts from 1900.
    FixedToday clock(nullptr);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(today().year, local.tm_year + 1900);
  }
  // Each text breaks one rule: month 13, a leap day in a common year, missing dashes, a one-digit
  // month, hour 24, minute 60, a T in place of the blank, and no date at all.
  for (const char* bad : {"2025-13-01", "2025-02-29", "20250305", "2025-3-05", "2025-03-05 24:00",
                          "2025-03-05 12:60", "2025-03-05T12:00", "yesterday"}) {
    FixedToday fixed(bad);
    EXPECT_THROW(today(), RuntimeError) << bad;
  }
}

TEST(Today, HeadingDateTimeAndStoredDate) {
  FixedToday fixed("1990-03-05 09:04");
  // The heading date is eight characters wide, trailing blank included.
  EXPECT_EQ(heading_date(), "05MAR90 ");
  EXPECT_EQ(heading_time(), "09:04");
  StoredDate d = today_stored();
  EXPECT_EQ(d.month, "03");
  EXPECT_EQ(d.day, "05");
  EXPECT_EQ(d.year, "90");
  FixedToday later("2000-12-31 23:59");
  EXPECT_EQ(heading_date(), "31DEC00 ");
  EXPECT_EQ(heading_time(), "23:59");
}

TEST(MonthAbbrev, BothTables) {
  EXPECT_EQ(month_abbrev(1), "JAN");
  EXPECT_EQ(month_abbrev(12, month_table_upper), "DEC");
  EXPECT_EQ(month_abbrev(1, month_table_mixed), "Jan");
  EXPECT_EQ(month_abbrev(9, month_table_mixed), "Sep");
  EXPECT_EQ(month_abbrev("03"), "MAR");
  EXPECT_EQ(month_abbrev(" 3"), "MAR");
  EXPECT_EQ(month_abbrev("11", month_table_mixed), "Nov");
  EXPECT_EQ(month_table_upper.size(), 38u);
  EXPECT_EQ(month_table_mixed.size(), 38u);
  // a damaged month shows instead of stopping the report
  EXPECT_EQ(month_abbrev(0), "???");
  EXPECT_EQ(month_abbrev(13), "???");
  EXPECT_EQ(month_abbrev("  "), "???");
  EXPECT_EQ(month_abbrev("1.5"), "???");
}

TEST(DateText, ByDateOrder) {
  EXPECT_EQ(date_text("06", "30", "89", 1), "06-30-89");
  EXPECT_EQ(date_text("06", "30", "89", 0), "30-06-89");
  EXPECT_EQ(date_text(" 6", " 1", "89", 1), " 6- 1-89");  // parts as stored
  EXPECT_EQ(date_text("  ", "  ", "  ", 1), "  -  -  ");
}

// The window runs from 50 years before the current year to 49 after it. In 2025 that is 1975 to
// 2074, so "75" falls in the past and "74" in the future; in 2000 it is 1950 to 2049.
TEST(CenturyWindow, FullYear) {
  FixedToday fixed("2025-06-01");
  EXPECT_EQ(full_year("75"), 1975);
  EXPECT_EQ(full_year("74"), 2074);
  EXPECT_EQ(full_year("99"), 1999);
  EXPECT_EQ(full_year("00"), 2000);
  EXPECT_EQ(full_year("25"), 2025);
  EXPECT_EQ(full_year(" 5"), 2005);
  FixedToday y2k("2000-01-01");
  EXPECT_EQ(full_year("50"), 1950);
  EXPECT_EQ(full_year("49"), 2049);
  EXPECT_EQ(full_year("99"), 1999);
  // The window of a year given, whatever today is.
  EXPECT_EQ(full_year("75", 2025), 1975);
  EXPECT_EQ(full_year("74", 2025), 2074);
  EXPECT_EQ(full_year("50", 2000), 1950);
}

TEST(CenturyWindow, CompareDates) {
  FixedToday fixed("2025-06-01");
  // a closing date of 12-20-99 is before the cut-off 01-15-00
  EXPECT_LT(compare_dates("99", "12", "20", "00", "01", "15"), 0);
  EXPECT_GT(compare_dates("00", "01", "16", "00", "01", "15"), 0);
  EXPECT_EQ(compare_dates("00", "01", "15", "00", "01", "15"), 0);
  EXPECT_LT(compare_dates("25", "01", "31", "25", "02", "01"), 0);
  EXPECT_LT(compare_dates("25", " 2", "01", "25", "10", "01"), 0);  // by value, not as text
  // no date (blank month) comes first, the mark 99-99-99 last
  EXPECT_LT(compare_dates("  ", "  ", "  ", "75", "01", "01"), 0);
  // Two missing dates compare equal, as do two 99-99-99 marks below, which keeps the ordering
  // consistent.
  EXPECT_EQ(compare_dates("  ", "  ", "  ", "  ", "  ", "  "), 0);
  // The mark must beat 2074-12-31, the last day of the window, although "99" as an ordinary year
  // would mean 1999.
  EXPECT_GT(compare_dates("99", "99", "99", "74", "12", "31"), 0);
  EXPECT_EQ(compare_dates("99", "99", "99", "99", "99", "99"), 0);
  EXPECT_LT(compare_dates("74", "12", "31", "99", "99", "99"), 0);

  // the window's year given, as a record loop gives the year of its run
  EXPECT_GT(compare_dates("74", "12", "31", "75", "01", "01", 2025), 0);  // 2074 after 1975
  // With 2024 the window is 1974 to 2073, so "74" moves from 2074 to 1974 and the result changes
  // sign.
  EXPECT_LT(compare_dates("74", "12", "31", "75", "01", "01", 2024), 0);  // 1974 before 1975
  EXPECT_LT(compare_dates("  ", "  ", "  ", "75", "01", "01", 2024), 0);
  // fields read by value: blanks around, a point, a sign
  EXPECT_EQ(compare_dates("25", "02 ", " 1", "25", "2", "01"), 0);
  EXPECT_EQ(compare_dates("25", "02", "01.0", "25", "02", "01"), 0);
  // The day 1.5 counts as -1 and so sorts before day 1, while "01.0" above is a whole number and
  // equals it.
  EXPECT_LT(compare_dates("25", "02", "1.5", "25", "02", "01"), 0);  // not a whole number: -1

  // November 1999 comes before January 2000, although 99 is greater than 00 as a number.
  EXPECT_LT(compare_months("99", "11", "00", "01"), 0);
  EXPECT_GT(compare_months("00", "02", "99", "12"), 0);
  EXPECT_EQ(compare_months("00", "02", "00", "02"), 0);
}

TEST(CenturyWindow, StepMonths) {
  FixedToday fixed("2025-06-01");
  // a range of 3 months from 11/99
  const char* expected[][2] = {{"99", "11"}, {"99", "12"}, {"00", "01"}};
  // The count starts at 0, which gives the starting month itself; the second step crosses from
  // 1999 into 2000.
  for (int n = 0; n < 3; ++n) {
    YearMonth m = step_months("99", "11", n);
    EXPECT_EQ(m.yy, expected[n][0]);
    EXPECT_EQ(m.mm, expected[n][1]);
  }
  YearMonth m = step_months("99", "11", 2);
  EXPECT_EQ(m.year, 2000);
  EXPECT_EQ(m.month, 1);
  // Steps may be negative: one month back from January 2000 is December 1999.
  m = step_months("00", "01", -1);
  EXPECT_EQ(m.year, 1999);
  EXPECT_EQ(m.mm, "12");
  // June 2025 plus 11 months is May 2026. The month comes back as two digits with a leading zero,
  // even though it was given as " 6".
  m = step_months("25", " 6", 11);
  EXPECT_EQ(m.yy, "26");
  EXPECT_EQ(m.mm, "05");
  // Only the starting year goes through the window: "74" is 2074, and one month on is 2075,
  // whereas "75" read afresh would mean 1975.
  m = step_months("74", "12", 1);  // the window's last year runs on
  EXPECT_EQ(m.year, 2075);
  EXPECT_EQ(m.yy, "75");
  EXPECT_THROW(step_months("99", "13", 1), RuntimeError);
  EXPECT_THROW(step_months("99", "  ", 1), RuntimeError);
}

}  // namespace
// 2000 is divisible by 400 and keeps its leap day; 1900 and 2100 are divisible by 100 but not by
// 400 and lose it.
TEST(DaysInMonth, LeapYearsByTheFourHundredYearRule) {
  struct Case {
    int year, month, days;
  } cases[] = {{2000, 2, 29}, {1900, 2, 28}, {2024, 2, 29}, {2025, 2, 28}, {2100, 2, 28},
               {2025, 1, 31}, {2025, 4, 30}, {2025, 12, 31}};
  for (const Case& c : cases) EXPECT_EQ(days_in_month(c.year, c.month), c.days) << c.month << "/" << c.year;
}

}  // namespace orbix
