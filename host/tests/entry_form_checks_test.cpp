// What the entry form says to a value or a key a field cannot take, in the
// clerk's words, and how each kind of value is stored and read back.
#include "host/entry_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbix::host {
namespace {

using K = FieldKind;

// In each case an empty message means the value is accepted; any other text must match what
// check_value returns word for word.
TEST(EntryFormChecks, EachKindOfFieldRefusesWhatItCannotTakeInWords) {
  // The width counts the blanks as typed: " AC " fills the four columns and passes, while the
  // fifth character of ACMEX is refused.
  const FormField code{.label = "Client code", .position = 1, .width = 4, .kind = K::code};
  // Blanks alone do not fill a required field: three blanks are refused just as an empty value is.
  const FormField required{.label = "Client code", .position = 1, .width = 4, .kind = K::code, .required = true};
  const FormField number{.label = "SR#", .position = 1, .width = 5, .kind = K::number};
  // The limits are inclusive and are quoted in the message: 1 and 12 pass, 0 and 13 give "Months
  // must be 1 to 12."
  const FormField months{.label = "Months", .position = 1, .width = 2, .kind = K::number, .low = 1, .high = 12};
  // The range message starts with "Month", not with this label, while the digits message further
  // down does use "First month".
  const FormField month{.label = "First month", .position = 1, .width = 2, .kind = K::month};
  const FormField day{.label = "Day", .position = 1, .width = 2, .kind = K::day};
  // A year needs both digits, so "9" is refused where a month or day of one digit passes.
  const FormField year{.label = "Year", .position = 1, .width = 2, .kind = K::year};
  // The message lists the letters in the order given here, "M, C or P"; a small c is taken as
  // well.
  const FormField choice{.label = "Schedule by", .position = 1, .width = 1, .kind = K::choice, .choices = "MCP"};
  const FormField yes_no{.label = "Revise", .position = 1, .width = 1, .kind = K::choice, .choices = "YN"};
  struct Case {
    // A reference, so the fields must outlive the cases; both are locals of this test.
    const FormField& field;
    std::string value, message;
  } cases[] = {
      {code, "", ""},
      {code, "ACME", ""},
      {code, " AC ", ""},
      {code, "ACMEX", "Client code holds at most 4 characters."},
      {required, "", "Client code must be filled in."},
      {required, "   ", "Client code must be filled in."},
      {number, "00301", ""},
      {number, "3O1", "SR# takes digits only."},
      {months, "1", ""},
      {months, "12", ""},
      {months, "0", "Months must be 1 to 12."},
      {months, "13", "Months must be 1 to 12."},
      {month, "1", ""},
      {month, "12", ""},
      {month, "00", "Month must be 1 to 12."},
      {month, "13", "Month must be 1 to 12."},
      {day, "1", ""},
      {day, "31", ""},
      {day, "0", "Day must be 1 to 31."},
      {day, "32", "Day must be 1 to 31."},
      {year, "09", ""},
      {year, "9", "Year takes two digits, e.g. 09."},
      {choice, "C", ""},
      {choice, "c", ""},
      {choice, "X", "Schedule by: type M, C or P."},
      {yes_no, "X", "Revise: type Y or N."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_value(c.field, c.value), c.message) << c.field.label << " \"" << c.value << "\"";
  }
  // Tab (9) and 127 lie just outside the printable ASCII characters, 32 to 126; the blank and the
  // tilde below are the two ends of that range and pass.
  EXPECT_EQ(check_character(code, '\t'), "Client code: that key cannot be typed here.");
  EXPECT_EQ(check_character(code, 127), "Client code: that key cannot be typed here.");
  EXPECT_EQ(check_character(code, ' '), "");
  EXPECT_EQ(check_character(code, '~'), "");
  // The slash is 47, directly before the digit 0 at 48, so this holds the lower edge of the digit
  // test.
  EXPECT_EQ(check_character(month, '/'), "First month takes digits only.");
}

// Three empty parts are accepted as no date, but a part left out or not numeric refuses the whole.
// The last day depends on month and year: February has 28 days in year 1, while 2/29/00 passes
// because 00 counts as a leap year.
TEST(EntryFormChecks, ADateIsWholeAndReal) {
  struct Case {
    std::string month, day, year, message;
  } cases[] = {
      {"", "", "", ""},
      {"3", "16", "26", ""},
      {"12", "31", "26", ""},
      {"3", "", "26", "Enter the whole date: month, day and year."},
      {"3", "1x", "26", "Enter the whole date: month, day and year."},
      {"13", "1", "26", "Month must be 1 to 12."},
      {"0", "1", "26", "Month must be 1 to 12."},
      {"4", "31", "26", "Day must be 1 to 30 in month 4."},
      {"4", "0", "26", "Day must be 1 to 30 in month 4."},
      {"2", "29", "1", "Day must be 1 to 28 in month 2."},
      {"2", "29", "00", ""},
      {"1", "31", "26", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_date(c.month, c.day, c.year), c.message) << c.month << "/" << c.day << "/" << c.year;
  }
  // A month outside 1 to 12 has 0 days, so the caller gets a number and not a failure.
  EXPECT_EQ(days_in_month(0, "26"), 0);
  EXPECT_EQ(days_in_month(13, "26"), 0);
  EXPECT_EQ(days_in_month(12, "26"), 31);
}

// One character fields keep what was typed, blanks too; a value that is not
// all digits in a digit field is stored as typed.
TEST(EntryFormChecks, ValuesAreStoredAndReadBackByKind) {
  FormSpec spec;
  // The positions count from 1 and the fields touch: column 1, columns 2 to 4 and columns 5 to 7.
  spec.fields = {
      {.label = "Mark", .position = 1, .width = 1, .kind = K::one_char},
      {.label = "Code", .position = 2, .width = 3, .kind = K::code},
      {.label = "Count", .position = 5, .width = 3, .kind = K::number},
  };
  // Three columns more than the fields use, so the results must be filled out with blanks to 10.
  spec.selection_length = 10;
  // The code is padded with a blank on the right, the number with zeros on the left: " ", "AB "
  // and "007", then three blanks.
  EXPECT_EQ(selection_from_values(spec, {" ", "AB", "7"}), " AB 007   ");
  // An empty number is stored as blanks, not as 000, which keeps it apart from a typed zero.
  EXPECT_EQ(selection_from_values(spec, {"x", "ABC", ""}), "xABC      ");
  EXPECT_EQ(selection_from_values(spec, {"", "", "12"}), "    012   ");
  // Values missing from the list count as empty ones.
  EXPECT_EQ(selection_from_values(spec, {}), std::string(10, ' '));
  // Reading back drops the code's padding but keeps the number's zeros, so a typed 7 returns as
  // 007.
  EXPECT_EQ(values_from_selection(spec, " AB 007"), (std::vector<std::string>{" ", "AB", "007"}));
  // A selection that ends before a field gives an empty value for it.
  EXPECT_EQ(values_from_selection(spec, "*"), (std::vector<std::string>{"*", "", ""}));
  // With length 0 the selection ends where the last field does, here after 7 columns.
  spec.selection_length = 0;
  EXPECT_EQ(selection_from_values(spec, {"x", "ABC", "123"}), "xABC123");
}

// The help of a form says what each field takes, its hint without the
// brackets, and whether it must be filled in.
TEST(EntryFormChecks, TheHelpSaysWhatEachFieldTakes) {
  FormSpec spec;
  spec.fields = {
      {.label = "Client code", .position = 1, .width = 4, .kind = K::code, .hint = "(blank = all)"},
      {.label = "Flag", .position = 5, .width = 1, .kind = K::code},
      {.label = "SR#", .position = 6, .width = 5, .kind = K::number},
      {.label = "Months", .position = 11, .width = 2, .kind = K::number, .low = 0, .high = 99,
       .hint = "(blank or 0 = all months)"},
      {.label = "First month", .position = 13, .width = 2, .kind = K::month, .required = true},
      {.label = "Day", .position = 15, .width = 2, .kind = K::day},
      {.label = "Year", .position = 17, .width = 2, .kind = K::year, .hint = "(two digits)"},
      {.label = "Revise", .position = 19, .width = 1, .kind = K::choice, .choices = "YN", .hint = "(Y/N)"},
      {.label = "By", .position = 20, .width = 1, .kind = K::choice, .choices = "MCP"},
      {.label = "  for vendor", .position = 21, .width = 1, .kind = K::one_char, .hint = "x"},
  };
  using Help = std::vector<std::pair<std::string, std::string>>;
  // A hint stands in one pair of brackets whether it was written with them or not, as "x" shows.
  // The hint of Revise is left out, its letters being listed already, and the blanks before "for
  // vendor" are dropped.
  EXPECT_EQ(form_field_help(spec),
            (Help{{"Client code", "a code of up to 4 characters (blank = all)."},
                  {"Flag", "one character."},
                  {"SR#", "a number of up to 5 digits."},
                  {"Months", "a number from 0 to 99 (blank or 0 = all months)."},
                  {"First month", "the month, 1 to 12; it must be filled in."},
                  {"Day", "the day of the month."},
                  {"Year", "the year (two digits)."},
                  {"Revise", "one of Y or N."},
                  {"By", "one of M, C or P."},
                  {"for vendor", "any one character (x)."}}));
}

}  // namespace
}  // namespace orbix::host
