// Amount strings and number helpers: exact cases, one table per helper.
#include "frame/amounts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frame/errors.h"

namespace orbix {
namespace {

TEST(AmountArith, ExamplesOfTheOrderPrograms) {
  EXPECT_EQ(amount_arith("3", "15.00", amount_multiply, 2), "45.00");
  EXPECT_EQ(amount_arith("100.00", ".1500", amount_multiply, 2), "15.00");
  EXPECT_EQ(amount_arith("0", "15.00", amount_subtract, 2), "-15.00");
  EXPECT_EQ(amount_arith("2.675", "0", amount_add, 2), "2.68");
  // stored fields with their padding
  EXPECT_EQ(amount_arith("      1234.50", "  0012.5  ", amount_add, 2), "1247.00");
  EXPECT_EQ(amount_arith("  -0012.50", "   1.5", amount_add, 2), "-11.00");
  EXPECT_EQ(amount_arith("+5", "7", amount_subtract, 0), "-2");
  EXPECT_EQ(amount_arith("-1.5", "-2", amount_multiply, 1), "3.0");
}

TEST(AmountArith, RoundsHalfAwayFromZero) {
  // the operands are aligned to the larger number of decimals
  EXPECT_EQ(amount_arith("12.5", "0.125", amount_add, 2), "12.63");
  EXPECT_EQ(amount_arith("12.5", "0.125", amount_subtract, 2), "12.38");
  EXPECT_EQ(amount_arith("3", "0.33333", amount_multiply, 2), "1.00");
  EXPECT_EQ(amount_arith("-2.675", "0", amount_add, 2), "-2.68");
  EXPECT_EQ(amount_arith("2.674999", "0", amount_add, 2), "2.67");
  EXPECT_EQ(amount_arith("0.995", "0", amount_add, 2), "1.00");
  // a negative value that rounds to zero keeps its sign
  EXPECT_EQ(amount_arith("-0.001", "0", amount_add, 2), "-0.00");
}

TEST(AmountArith, ResultForm) {
  EXPECT_EQ(amount_arith("0.10", "0.5", amount_multiply, 2), "0.05");
  EXPECT_EQ(amount_arith("12.5", "0", amount_add, 0), "13");
  EXPECT_EQ(amount_arith("2.4", "0", amount_add, 0), "2");
  EXPECT_EQ(amount_arith("1.5", "1", amount_add, 4), "2.5000");  // exact, padded
  EXPECT_EQ(amount_arith("", "", amount_add, 2), "0.00");
  EXPECT_EQ(amount_arith("   ", ".", amount_multiply, 2), "0.00");
  EXPECT_EQ(amount_arith("000", "0.00", amount_subtract, 3), "0.000");
}

TEST(AmountArith, OverflowMarkAndDamagedOperands) {
  EXPECT_EQ(amount_arith("OVERFLOW", "5.00", amount_add, 2), "5.00");
  EXPECT_EQ(amount_arith("3", "OVERFLOW", amount_multiply, 2), "0.00");
  EXPECT_EQ(amount_arith("12.5ABC", "0", amount_add, 2), "12.50");  // reading stops at A
  // two 2-decimal operands: a product above 10 to the power 12 overflows
  // (the test is on the scaled value after rounding: 10^16 + 50 at 4 decimals)
  EXPECT_EQ(amount_arith("999999.99", "1000000.00", amount_multiply, 2), "999999990000.00");
  EXPECT_EQ(amount_arith("1000000.00", "1000000.00", amount_multiply, 2), "OVERFLOW");
  EXPECT_EQ(amount_arith("1000000.00", "1000000.01", amount_multiply, 2), "OVERFLOW");
  EXPECT_EQ(amount_arith("1000000.00", "10000000", amount_multiply, 2), "10000000000000.00");
  // 13-character operands, the widest fields
  EXPECT_EQ(amount_arith("9999999999.99", "9999999999.99", amount_multiply, 2), "OVERFLOW");
  EXPECT_EQ(amount_arith("9999999999.99", "9999999999.99", amount_add, 2), "19999999999.98");
  EXPECT_EQ(amount_arith("-9999999999.99", "9999999999.99", amount_subtract, 2), "-19999999999.98");
  // the bound itself is written; one more is not
  EXPECT_EQ(amount_arith("99999999999999.99", "0.01", amount_add, 2), "100000000000000.00");
  EXPECT_EQ(amount_arith("99999999999999.99", "0.02", amount_add, 2), "OVERFLOW");
  EXPECT_EQ(amount_arith("-99999999999999.99", "0.02", amount_subtract, 2), "OVERFLOW");
  EXPECT_EQ(amount_arith(std::string(40, '9'), "0", amount_multiply, 2), "OVERFLOW");
  // an operand with 39 or more decimals cannot be brought to the other's scale
  EXPECT_EQ(amount_arith("1", "0." + std::string(38, '0') + "1", amount_add, 2), "OVERFLOW");
  EXPECT_EQ(amount_arith("0." + std::string(45, '0') + "1", "7", amount_subtract, 2), "OVERFLOW");
  EXPECT_THROW(amount_arith("1", "2", static_cast<AmountOp>(4), 2), RuntimeError);
}

TEST(ScaleDown, KeepsEveryDigit) {
  EXPECT_EQ(scale_down("15.00", 2), ".1500");
  EXPECT_EQ(scale_down("  7.5", 2), ".075");
  EXPECT_EQ(scale_down("", 2), ".00");
  EXPECT_EQ(scale_down("     ", 2), ".00");
  EXPECT_EQ(scale_down("-2", 2), "-.02");
  EXPECT_EQ(scale_down("12.345", 2), ".12345");
  EXPECT_EQ(scale_down("123.4", 2), "1.234");
  EXPECT_EQ(scale_down("  -15.00", 2), "-.1500");
  // the result is an operand for amount_arith: 15 percent of 200.00
  EXPECT_EQ(amount_arith("200.00", scale_down("15.00", 2), amount_multiply, 2), "30.00");
}

TEST(NumberText, PlainDecimalUpTo16Digits) {
  EXPECT_EQ(number_text(12), "12");
  EXPECT_EQ(number_text(0.5), ".5");
  EXPECT_EQ(number_text(5.5), "5.5");
  EXPECT_EQ(number_text(-0.25), "-.25");
  EXPECT_EQ(number_text(-3), "-3");
  EXPECT_EQ(number_text(0), "0");
  EXPECT_EQ(number_text(123.456), "123.456");
  EXPECT_EQ(number_text(0.00001), ".00001");
  EXPECT_EQ(number_text(1234567890123456.0), "1234567890123456");
  EXPECT_EQ(number_text(1e20), "100000000000000000000");
  EXPECT_EQ(number_text(0.1 + 0.2), ".3");  // 0.30000000000000004 at 16 digits
  EXPECT_EQ(number_text(text_value("  40")), "40");
}

TEST(TextValue, NumericValueOfAText) {
  EXPECT_EQ(text_value("  12.5"), 12.5);
  EXPECT_EQ(text_value("-3x"), -3);
  EXPECT_EQ(text_value("+7"), 7);
  EXPECT_EQ(text_value("-.5"), -0.5);
  EXPECT_EQ(text_value("00042  "), 42);
  EXPECT_EQ(text_value("1.2.3"), 1.2);
  EXPECT_EQ(text_value("12 34"), 12);
  EXPECT_EQ(text_value("1e5"), 1);
  EXPECT_EQ(text_value(""), 0);
  EXPECT_EQ(text_value("   "), 0);
  EXPECT_EQ(text_value("."), 0);
  EXPECT_EQ(text_value("-"), 0);
  EXPECT_EQ(text_value("OVERFLOW"), 0);
  EXPECT_EQ(text_value("2.675"), 2.675);
}

// Every text reads as strtod reads its digits and point: short ones through
// the exact division, long ones (16 digits and more, leading zeros counted)
// through strtod itself, the sign and a minus zero kept.
TEST(TextValue, AsExactAsStrtodForShortAndLongTexts) {
  const auto strtod_of = [](std::string digits) { return std::strtod(digits.c_str(), nullptr); };
  for (const char* text : {"0.1", "0.3", "123456789012345", "12345678901234.5", ".000000000000001",
                           "999999999999999", "9007199254740993", "1234567890123456.7", "0000000000000001.5",
                           "4503599627370497.5", "-0", "-0.000", "  -1234.56"}) {
    const double expected = strtod_of(text);
    EXPECT_EQ(text_value(text), expected) << text;
    EXPECT_EQ(std::signbit(text_value(text)), std::signbit(expected)) << text;
  }
  // Texts of 1 to 19 digits with the point anywhere: every rate and count
  // the records hold, and longer ones on both sides of the 15-digit bound.
  uint64_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return seed >> 33;
  };
  for (int n = 0; n < 20000; ++n) {
    std::string digits;
    for (uint64_t length = 1 + next() % 19; digits.size() < length;) digits += static_cast<char>('0' + next() % 10);
    digits.insert(next() % (digits.size() + 1), ".");
    EXPECT_EQ(text_value(digits), strtod_of(digits)) << digits;
  }
}

TEST(IsBlank, EmptyOrBlanksOnly) {
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank("    "));
  EXPECT_FALSE(is_blank("  x "));
  EXPECT_FALSE(is_blank(std::string_view("\0", 1)));
  EXPECT_FALSE(is_blank("0"));
}

}  // namespace
}  // namespace orbix
