// Amounts held as decimal text, and the small number helpers every program
// shares: the numeric value of a text, number texts, the blank test, exact
// decimal arithmetic on money amounts and percent scaling.
//
// Amount strings
//
//   form                        where                     example
//   --------------------------  ------------------------  -----------------
//   stored field                record fields             "      1234.50"
//     leading blanks/zeros, optional "-" (or "+") right before the digits,
//     digits, optional "." and digits, trailing blanks
//   amount_arith result         between two operations    "1234.50", "-0.05"
//     optional "-", at least one digit before the point, "." and exactly
//     the requested decimals; no point when no decimals were asked for
//   the overflow mark           amount_arith result       "OVERFLOW"
//     above 10 to the power 16 (see amount_arith); its numeric value is 0
//
// Amounts are kept as text between operations and turned into numbers only
// for printing, so that totals printed to the cent add up: amount_arith works
// in exact integers and rounds half away from zero.
#pragma once

#include <string>
#include <string_view>

namespace orbix {

// The exact decimal number a text stands for, read by the numeric-value rule:
// leading blanks skipped, an optional sign, digits with at most one point,
// reading stops at the first other character. A text without digits reads
// as zero (digits empty), so "OVERFLOW" reads as zero.
struct DecimalText {
  bool negative = false;
  std::string digits;  // the digits read, point left out, leading zeros kept
  int decimals = 0;    // how many of `digits` stood after the point
};
DecimalText read_decimal(std::string_view text);

// The numeric value of a text (record fields, amount strings) by the rule of
// read_decimal: "  12.5" is 12.5, "-3x" is -3, "", "." and "OVERFLOW" are 0.
double text_value(std::string_view text);

// True when the text is empty or holds blanks only.
bool is_blank(std::string_view text);

// A number in plain decimal notation, at most 16 significant digits, with no
// trailing zeros after the point and no leading blank: 12, .5, 5.5, -.25.
std::string number_text(double x);

// Operation codes of amount_arith, as the programs pass them.
enum AmountOp : int { amount_multiply = 1, amount_add = 2, amount_subtract = 3 };

// The product, sum or difference (a minus b) of two amount strings, rounded
// half away from zero to `decimals` places, as an amount_arith result (table
// above). The operands keep their own decimals; a sum is worked out at the
// larger of the two, a product at the sum of both. The result is "OVERFLOW"
// when that exact scaled value, after rounding, passes 10 to the power 16
// (so two 2-decimal operands whose product passes 10 to the power 12), or
// when an operand is too long to be read. An operand "OVERFLOW" counts as 0.
// A negative value that rounds to zero keeps its sign: "-0.00".
std::string amount_arith(std::string_view a, std::string_view b, AmountOp op, int decimals);

// The amount text divided by 10 to the power `places`, every digit kept:
// with 2 places "15.00" gives ".1500", "  7.5" gives ".075", "" gives ".00",
// "-2" gives "-.02". Turns a percent into a fraction.
std::string scale_down(std::string_view amount, int places);

}  // namespace orbix
