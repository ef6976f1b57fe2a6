// Amount strings and number helpers (formats in frame/amounts.h).
#include "frame/amounts.h"

#include <charconv>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "frame/errors.h"

namespace orbix {

namespace {

using Wide = __int128;

// 10 to the power 16: the largest scaled amount_arith result that is written.
constexpr Wide overflow_bound = static_cast<Wide>(10'000'000'000'000'000LL);

// Operands are read into 128-bit integers; more significant digits than this
// cannot be multiplied safely and the operation reports "OVERFLOW".
constexpr size_t max_operand_digits = 36;

Wide power_of_ten(int n) {
  Wide p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// v times 10 to the power n; false when that does not fit (an operand with
// 39 or more decimals more than the other).
bool scale_up(Wide v, int n, Wide& out) {
  out = v;
  for (int i = 0; i < n && out != 0; ++i)
    if (__builtin_mul_overflow(out, static_cast<Wide>(10), &out)) return false;
  return true;
}

std::string wide_digits(Wide magnitude) {
  if (magnitude == 0) return "0";
  std::string out;
  while (magnitude > 0) {
    out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  }
  return out;
}

// An operand as a whole number scaled by 10 to the power `decimals`; false
// when it has too many digits to be worked with.
struct Scaled {
  Wide value = 0;
  int decimals = 0;
};

bool to_scaled(std::string_view text, Scaled& out) {
  DecimalText d = read_decimal(text);
  size_t first = d.digits.find_first_not_of('0');
  std::string_view significant =
      first == std::string::npos ? std::string_view() : std::string_view(d.digits).substr(first);
  if (significant.size() > max_operand_digits) return false;
  Wide v = 0;
  for (char c : significant) v = v * 10 + (c - '0');
  out.value = d.negative ? -v : v;
  out.decimals = d.decimals;
  return true;
}

}  // namespace

DecimalText read_decimal(std::string_view text) {
  DecimalText out;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) out.negative = text[i++] == '-';
  bool point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      out.digits.push_back(c);
      if (point) ++out.decimals;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (out.digits.empty()) out.negative = false;
  return out;
}

double text_value(std::string_view text) {
  // A text of at most 15 digits (every count and rate of the records) is
  // read in one pass: its digits as a whole number, below 2 to the power 53,
  // and the power of ten of its decimals are both exact doubles, so their
  // one division is the correctly rounded value, as strtod gives it.
  static constexpr double exact_powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    uint64_t whole = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c >= '0' && c <= '9') {
        whole = whole * 10 + static_cast<uint64_t>(c - '0');
        if (++digits > 15) break;
        if (point) ++decimals;
      } else if (c == '.' && !point) {
        point = true;
      } else {
        break;
      }
    }
    if (digits == 0) return 0.0;
    if (digits <= 15) {
      const double value = static_cast<double>(whole) / exact_powers[decimals];
      return negative ? -value : value;
    }
  }
  DecimalText d = read_decimal(text);
  if (d.digits.empty()) return 0.0;
  // strtod rounds the decimal text correctly to the nearest double.
  std::string number = d.negative ? "-" : "";
  number += d.digits.substr(0, d.digits.size() - static_cast<size_t>(d.decimals));
  number += '.';
  number += d.digits.substr(d.digits.size() - static_cast<size_t>(d.decimals));
  return std::strtod(number.c_str(), nullptr);
}

bool is_blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

std::string number_text(double x) {
  if (x == 0) return "0";
  // 16 significant digits in scientific form: d.ddddddddddddddde[+-]XX
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 15);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  size_t e = sci.find('e');
  if (e == std::string_view::npos) return std::string(sci);  // inf, nan
  bool negative = sci[0] == '-';
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c >= '0' && c <= '9') digits.push_back(c);
  int exponent = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  // The first digit stands for 10 to the power `exponent`.
  // Built by appending: "literal" + std::string draws a false -Wrestrict
  // alarm from g++ 12 at -O3.
  std::string out;
  if (negative) out.push_back('-');
  int int_digits = exponent + 1;
  if (int_digits <= 0) {
    out.push_back('.');
    out.append(static_cast<size_t>(-int_digits), '0');
    out += digits;
  } else if (static_cast<size_t>(int_digits) >= digits.size()) {
    out += digits;
    out.append(static_cast<size_t>(int_digits) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(int_digits));
    out.push_back('.');
    out.append(digits, static_cast<size_t>(int_digits));
  }
  return out;
}

std::string amount_arith(std::string_view a, std::string_view b, AmountOp op, int decimals) {
  if (decimals < 0) throw RuntimeError(error_unexpected, "amount_arith: negative number of decimals");
  const std::string overflow = "OVERFLOW";
  Scaled x, y;
  if (!to_scaled(a, x) || !to_scaled(b, y)) return overflow;

  Wide result = 0;
  int scale = 0;  // result holds the exact value times 10 to the power `scale`
  switch (op) {
    case amount_multiply:
      if (__builtin_mul_overflow(x.value, y.value, &result)) return overflow;
      scale = x.decimals + y.decimals;
      break;
    case amount_add:
    case amount_subtract: {
      scale = std::max(x.decimals, y.decimals);
      Wide xs, ys;
      if (!scale_up(x.value, scale - x.decimals, xs) || !scale_up(y.value, scale - y.decimals, ys)) return overflow;
      bool failed = op == amount_add ? __builtin_add_overflow(xs, ys, &result)
                                     : __builtin_sub_overflow(xs, ys, &result);
      if (failed) return overflow;
      break;
    }
    default:
      throw RuntimeError(error_unexpected,
                         "amount_arith: operation code " + std::to_string(static_cast<int>(op)) +
                             " is not 1 (multiply), 2 (add) or 3 (subtract)");
  }

  if (result > overflow_bound || result < -overflow_bound) return overflow;
  bool negative = result < 0;
  Wide magnitude = negative ? -result : result;
  int dropped = scale - decimals;
  if (dropped > 0) {
    // Half a unit of the last kept decimal, added away from zero; from 17
    // dropped digits on it alone passes the overflow bound.
    if (dropped > 17) return overflow;
    magnitude += 5 * power_of_ten(dropped - 1);
  }
  if (magnitude > overflow_bound) return overflow;

  std::string digits = wide_digits(magnitude);
  if (digits.size() < static_cast<size_t>(scale) + 1)
    digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
  std::string out = negative ? "-" : "";
  out += digits.substr(0, digits.size() - static_cast<size_t>(scale));
  if (decimals > 0) {
    std::string fraction = digits.substr(digits.size() - static_cast<size_t>(scale));
    fraction.resize(static_cast<size_t>(decimals), '0');  // cut, or pad an exact result
    out += "." + fraction;
  }
  return out;
}

std::string scale_down(std::string_view amount, int places) {
  if (places < 0) throw RuntimeError(error_unexpected, "scale_down: negative number of places");
  bool negative = text_value(amount) < 0;
  std::string s;
  for (char c : amount)
    if (c != ' ') s.push_back(c);
  s.erase(0, s.find_first_not_of('-') == std::string::npos ? s.size() : s.find_first_not_of('-'));

  size_t d = static_cast<size_t>(places);
  size_t point = s.find('.');
  if (point == std::string::npos) {
    point = s.size();
    s.push_back('.');
  }
  if (point < d) {  // not enough digits before the point: put zeros in front
    s.insert(0, d - point, '0');
    point = d;
  }
  std::string out = s.substr(0, point - d) + "." + s.substr(point - d, d) + s.substr(point + 1);
  return negative ? "-" + out : out;
}

}  // namespace orbix
