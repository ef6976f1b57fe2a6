// The report forms KELROPTS shows: each report's selection laid out on the
// positions the report reads, and the whole-form checks that send the clerk
// back to the field that is missing.
#include "host/report_forms.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <string>
#include <vector>

namespace orbix::host {
namespace {

const FormSpec& form_of(const std::string& program) {
  const ReportForm* form = find_report_form(program);
  if (form == nullptr) throw std::runtime_error("no form for " + program);
  return form->form;
}

TEST(ReportForms, EachReportsSelectionHasItsFieldsAtTheirPositions) {
  struct Case {
    std::string program, title;
    std::vector<std::string> values;
    std::string selection;
  } cases[] = {
      {"BUYSLIPS", "Print Insertion Orders", {"3", "16", "26", "TRIB", "DAIL", "301", "ACME", "NEWSPAPER", "42"},
       "031626TRIBDAIL00301ACMENEWSPAPER   00042"},
      {"BUYSLIPS", "Print Insertion Orders", {"12", "1", "26", "", "", "", "", "", ""},
       "120126" + std::string(34, ' ')},
      {"HOLDSLIP", "Print Space Reservation Orders", {"301", "Y"}, "00301Y"},
      {"SKEDPREP", "Print an Insertion Schedule",
       {"M", "ACME", "SPRG", "NEWSPAPER", "TRIB", "DAIL", "Y", "B", "6", "4", "26", "S"},
       "MACMESPRGNEWSPAPER   TRIBDAILYB060426S"},
      {"DUEDATES", "Print Ad Material Closing List", {"3", "31", "26", "ACME", "TRIB", "S"}, "033126ACMETRIBS"},
      {"CODEBOOK", "Print Lists", {"Y", "N", "Y", "TRIB", "N", "ACME", "Y", "BETA", "N", "S"}, "YNYTRIBNACMEYBETANS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const ReportForm* form = find_report_form(c.program);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title, c.title);
    ASSERT_EQ(form->form.fields.size(), c.values.size());
    EXPECT_EQ(selection_from_values(form->form, c.values), c.selection);
  }
  // The calendar keeps its own form; the spot file check has none.
  EXPECT_EQ(find_report_form("GRIDPRT1"), nullptr);
  EXPECT_EQ(find_report_form("SPOTAUDT"), nullptr);
  EXPECT_EQ(find_report_form("buyslips"), nullptr);
}

// Each choice takes its letters and no other; each number its range.
TEST(ReportForms, AChoiceTakesItsLettersOnly) {
  for (const char* program : {"BUYSLIPS", "HOLDSLIP", "SKEDPREP", "DUEDATES", "CODEBOOK"}) {
    for (const FormField& field : form_of(program).fields) {
      if (field.kind != FieldKind::choice) continue;
      SCOPED_TRACE(std::string(program) + ": " + field.label);
      const std::string letters = field.label == "Schedule by"                 ? "MCP"
                                  : field.label == "Amounts"                   ? "GB"
                                  : field.label == "Output to screen or printer" ? "SP"
                                                                               : "YN";
      EXPECT_EQ(field.choices, letters);
      EXPECT_TRUE(field.required);
      for (char c : letters) EXPECT_EQ(check_value(field, std::string(1, c)), "") << c;
      EXPECT_NE(check_value(field, "Z"), "");
    }
  }
  const FormField& months = form_of("SKEDPREP").fields[8];
  EXPECT_EQ(months.label, "Number of months");
  EXPECT_EQ(check_value(months, "99"), "");
  EXPECT_EQ(check_value(months, "0"), "");
}

// A new form opens with what a clerk most often wants: today's cut-off,
// Y/N fields at N, the schedule by product in gross amounts, printed.
TEST(ReportForms, ANewFormOpensWithItsDefaults) {
  const std::vector<std::string> schedule = initial_values(form_of("SKEDPREP"));
  EXPECT_EQ(schedule, (std::vector<std::string>{"P", "", "", "", "", "", "N", "G", "", "", "", "P"}));
  EXPECT_EQ(initial_values(form_of("HOLDSLIP")), (std::vector<std::string>{"", "N"}));
  const std::vector<std::string> closing = initial_values(form_of("DUEDATES"));
  ASSERT_EQ(closing.size(), 6u);
  EXPECT_EQ(closing[3] + closing[4] + closing[5], "P");
  EXPECT_EQ(check_date(closing[0], closing[1], closing[2]), "") << "today's date";
  for (const FormField& field : form_of("BUYSLIPS").fields)
    EXPECT_EQ(field.required, field.position <= 5) << field.label << ": only the cut-off date must be filled in";
}

// The schedule: a number of months asks for the first month and its year;
// blank or 0 (all months) asks for neither.
TEST(ReportForms, TheScheduleAsksForTheFirstMonthOnlyForANumberOfMonths) {
  struct Case {
    std::string months, first_month, year, message;
    int field;
  } cases[] = {
      {"", "", "", "", -1},
      {"0", "", "", "", -1},
      {"00", "", "", "", -1},
      {"1", "", "", "Enter the first month of the schedule.", 9},
      {"12", "", "26", "Enter the first month of the schedule.", 9},
      {"3", "4", "", "Enter the year of the first month.", 10},
      {"3", "4", "26", "", -1},
  };
  const FormSpec& form = form_of("SKEDPREP");
  ASSERT_TRUE(form.check);
  for (const Case& c : cases) {
    SCOPED_TRACE("months \"" + c.months + "\", first month \"" + c.first_month + "\", year \"" + c.year + "\"");
    std::vector<std::string> values = {"P", "ACME", "", "", "", "", "N", "G", c.months, c.first_month, c.year, "P"};
    int field = -1;
    EXPECT_EQ(form.check(values, field), c.message);
    EXPECT_EQ(field, c.field);
  }
}

// The code lists: at least one list chosen; a code typed in a "for" field
// is no list.
TEST(ReportForms, TheCodeListsWantAtLeastOneList) {
  const FormSpec& form = form_of("CODEBOOK");
  ASSERT_TRUE(form.check);
  const std::vector<std::string> none = {"N", "N", "N", "Y", "N", "Y", "N", "Y", "N", "P"};
  int field = -1;
  EXPECT_EQ(form.check(none, field), "Choose at least one list (Y).");
  EXPECT_EQ(field, 0);
  for (int list : {0, 1, 2, 4, 6, 8}) {
    std::vector<std::string> values = none;
    values[static_cast<size_t>(list)] = "Y";
    field = -1;
    EXPECT_EQ(form.check(values, field), "") << "list " << list;
  }
}

// The cut-off date of the orders and the closing list is a real date; a
// wrong one sends the clerk back to its day.
TEST(ReportForms, ACutOffDateMustBeARealDate) {
  for (const char* program : {"BUYSLIPS", "DUEDATES"}) {
    SCOPED_TRACE(program);
    const FormSpec& form = form_of(program);
    ASSERT_TRUE(form.check);
    std::vector<std::string> values(form.fields.size());
    values[0] = "2", values[1] = "30", values[2] = "26";
    int field = -1;
    EXPECT_EQ(form.check(values, field), check_date("2", "30", "26"));
    EXPECT_NE(form.check(values, field), "");
    EXPECT_EQ(field, 1);
    values[1] = "28";
    EXPECT_EQ(form.check(values, field), "");
  }
  EXPECT_FALSE(find_report_form("HOLDSLIP")->form.check);
}

}  // namespace
}  // namespace orbix::host
