// Picture strings: the templates through which every report and status line
// is formatted. A picture is text in which some characters form fields; the
// values given fill the fields from left to right and the rest is copied.
//
//   field               takes   prints
//   ------------------  ------  -------------------------------------------------
//   \ n blanks \        text    its first n + 2 characters, blank-padded on the
//                               right ("\\" takes 2)
//   &                   text    the whole text
//   run of #, at most   number  right-aligned in the width of the run, rounded
//   one . (".##" too)           half away from zero to the # after the point;
//                               a minus sign needs a position of its own
//   , inside a number   -       one more digit position; the integer part gets
//   field, left of .            a comma every three digits
//   $$ starting a       -       two more positions; a $ right before the first
//   number field                digit
//   _ and a character   -       that character itself ("_#" prints #)
//
// A point belongs to a number field only when a # follows it, a comma only
// when a # (or such a point) follows it. Every other character is literal,
// "%", "-" and "x" after a field included. A number too wide for its field is
// printed in full with a % in front and pushes the rest of the line right. A
// value that rounds to zero prints without a minus sign. When the values run
// out, the literal text up to the next field is written and writing stops;
// when values remain after the last field, the picture starts again.
//
// Numbers are rounded as decimal numbers, never through binary fractions: a
// double is taken at its shortest exact decimal text (the double nearest
// 2.675 is read as 2.675 and prints 2.68 through "#.##"), and an amount text
// from a record or from amount_arith can be given as it is with
// PictureValue::amount. Output is bytes of code page 437, as the texts given.
#pragma once

#include <concepts>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "frame/amounts.h"

namespace orbix {

// One value for a picture: a text (for \ \ and & fields) or a number (for #
// fields). Giving a field the other kind is a run-time error 252.
class PictureValue {
 public:
  PictureValue(const char* text) : PictureValue(std::string_view(text)) {}
  PictureValue(const std::string& text) : PictureValue(std::string_view(text)) {}
  PictureValue(std::string_view text) : text_(text) {}
  PictureValue(double number);
  template <std::integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
  PictureValue(T number) : number_(true), decimal_(read_decimal(std::to_string(number))) {}
  // A single character is neither a text nor a number here: give a text.
  PictureValue(char) = delete;

  // A number given by its decimal text, read exactly by the numeric-value
  // rule of text_value ("OVERFLOW" and blanks are 0).
  static PictureValue amount(std::string_view amount_text);

  bool is_number() const { return number_; }
  const std::string& text() const { return text_; }
  const DecimalText& decimal() const { return decimal_; }
  // Set for a double that is infinite or not a number.
  const std::string& non_finite() const { return non_finite_; }

 private:
  PictureValue() = default;

  bool number_ = false;
  std::string text_;
  DecimalText decimal_;
  std::string non_finite_;
};

// One line formatted through `picture` (rules above), e.g.
//   format_picture("Page ####", {3})  ->  "Page    3"
std::string format_picture(std::string_view picture, std::initializer_list<PictureValue> values);
std::string format_picture(std::string_view picture, std::span<const PictureValue> values);

}  // namespace orbix
