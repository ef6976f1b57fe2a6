// The calendar's rules that do not print: the selection, the month table, the
// cell texts, the billing rules and the ad list sort, as tables of cases.
#include "calendar/calendar_cells.h"

#include <gtest/gtest.h>

#include "frame/layouts.h"

namespace orbix::calendar {
namespace {

Record work(std::initializer_list<std::pair<Field, std::string>> fields) {
  Record r(moica::layout);
  for (const auto& [field, value] : fields) r.set(field, value);
  return r;
}

TEST(CalendarCells, TheMonthTableRunsOnPastDecemberAndPastYear99) {
  auto months = [](const std::string& sel) { return month_table(*read_selection(sel).selection); };
  EXPECT_EQ(months("121189"), (std::vector<std::string>{"8911", "8912", "9001", "9002", "9003", "9004", "9005", "9006",
                                                        "9007", "9008", "9009", "9010"}));
  EXPECT_EQ(months("031199"), (std::vector<std::string>{"9911", "9912", "0001"}));
  EXPECT_EQ(months(" 1 305"), (std::vector<std::string>{"0503"}));
}

TEST(CalendarCells, ASelectionOutsideOneToTwelveMonthsIsRefused) {
  for (const char* sel : {"000126", "130126", "  0126", "ab0126", "011326", "0100  ", "01 x26", "1.5126"}) {
    SelectionCheck check = read_selection(sel);
    EXPECT_FALSE(check.selection) << sel;
    EXPECT_FALSE(check.problem.empty()) << sel;
  }
  SelectionCheck ok = read_selection(std::string("120126CB\\") + std::string(480, ' ') + "S");
  ASSERT_TRUE(ok.selection);
  EXPECT_EQ(ok.selection->sequence, 'C');
  EXPECT_TRUE(ok.selection->billed);
  EXPECT_EQ(ok.selection->separator, '\\');
  EXPECT_TRUE(ok.selection->to_screen);
}

TEST(CalendarCells, SpaceCellFromTheCodeOrFromDepthTimesColumns) {
  struct Case {
    std::string code, columns, depth, unit, cell;
  } cases[] = {
      {"FP", "2", "10.5", "L", "     FP"},
      {"", "2", "10.5", "L", "   21LN"},
      {"", "6", "21.25", "L", "127.5LN"},
      {"", "3", "4", "I", "   12CI"},
      {"", "3", "4", "", "   12CI"},  // a blank unit counts as inches
      {"", "3", "1.333", "L", "3.999LN"},
      {"", "7", "1234.56", "L", "8641.LN"},  // cut to five characters
      {"", "7", "123.45", "L", "864.1LN"},   // six cut to five
      {"", "", "", "", "    0CI"},
  };
  for (const Case& c : cases) {
    Record r = work({{moica::space_code, c.code}, {moica::columns, c.columns}, {moica::depth, c.depth},
                     {moica::depth_unit, c.unit}});
    EXPECT_EQ(space_cell(r), c.cell) << c.code << " " << c.columns << " x " << c.depth << " " << c.unit;
  }
}

TEST(CalendarCells, AdColourAndDaysCells) {
  EXPECT_EQ(ad_cell(work({{moica::ad_number, "AD-1"}})), "   AD-1");
  EXPECT_EQ(ad_cell(work({})), "       ");
  EXPECT_EQ(color_cell(work({{moica::color_code, "4C"}, {moica::bleed, "Y"}})), "   4CBL");
  EXPECT_EQ(color_cell(work({{moica::color_code, "BW"}, {moica::bleed, "N"}})), "     BW");
  EXPECT_EQ(days_cell(work({{moica::insertion_day, "05"}})), "     05");
  EXPECT_EQ(days_cell(work({{moica::insertion_day, "19"}, {moica::end_day, "21"}})), "  19-21");
  EXPECT_EQ(days_cell(work({{moica::insertion_day, "00"}, {moica::end_day, "21"}})), "    -21");
  EXPECT_EQ(days_cell(work({{moica::insertion_day, "00"}})), "       ");
}

TEST(CalendarCells, BilledAmountByMediaClassAndNetBasis) {
  // Gross 1,000 with 15% commission (150, net 850) and a 10% markup.
  struct Case {
    std::string media_class, order_type;
    double billed;
  } cases[] = {
      {"N", "1", 850},   {"N", "2", 850},   {" ", "1", 850},   {"X", "1", 850},
      {"G", "1", 1000},  {"C", "1", 1100},  {"C", "2", 950},   {"B", "1", 950},
      {"B", "2", 950},   {"R", "1", 950},   {"O", "1", 935},   {"O", "2", 935},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(billed_amount(1000, {c.media_class, "10.00", "15.00", c.order_type}), c.billed, 1e-9)
        << c.media_class << " order type " << c.order_type;
  }
  // Rule G without commission: net plus the fee of the net.
  EXPECT_NEAR(billed_amount(1000, {"G", "10.00", "0", "1"}), 1100, 1e-9);
  // ... and with a commission below a cent, the fee is still of the net.
  EXPECT_NEAR(billed_amount(1000, {"G", "10.00", "0.0005", "1"}), 1099.9945, 1e-9);
  // No order text: blank commission and order type, so 0% and not net basis.
  EXPECT_NEAR(billed_amount(1000, {"C", "10.00", "", ""}), 1100, 1e-9);
  // No media type file: blank class and markup, rule N.
  EXPECT_NEAR(billed_amount(1000, {" ", "", "15.00", "2"}), 850, 1e-9);
}

// Bytes compare unsigned, so a byte above 127 sorts last.
TEST(CalendarCells, TheSortMovesTheIndexWithItsText) {
  std::vector<std::string> texts = {"AD-3   ", "AD-1   ", "\xff" "AD   ", "AD-10  ", "AD-2   ", "  7    "};
  std::vector<int> index = {1, 2, 3, 4, 5, 6};
  sort_texts_with_index(texts, index);
  EXPECT_EQ(texts, (std::vector<std::string>{"  7    ", "AD-1   ", "AD-10  ", "AD-2   ", "AD-3   ", "\xff" "AD   "}));
  EXPECT_EQ(index, (std::vector<int>{6, 2, 4, 5, 1, 3}));
}

}  // namespace
}  // namespace orbix::calendar
