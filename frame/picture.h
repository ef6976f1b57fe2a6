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

#include <charconv>
#include <concepts>
#include <initializer_list>
#include <span>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "frame/amounts.h"

namespace orbix {

// One value for a picture: a text (for \ \ and & fields) or a number (for #
// fields). Giving a field the other kind is a run-time error 252.
//
// A value is made for the one line it fills, e.g. picture.format({name, 3}):
// a text given as a view, a C string or a string lvalue is looked at where it
// is, not copied, so it must outlive the value (as it does within the call);
// a string made for the call (rec.get(field), a + b) is kept by the value.
class PictureValue {
 public:
  PictureValue(const char* text) : text_(text) {}
  PictureValue(std::string_view text) : text_(text) {}
  PictureValue(const std::string& text) : text_(text) {}
  PictureValue(std::string&& text) : owned_(std::move(text)), owns_(true) { text_ = owned_; }
  PictureValue(double number);
  template <std::integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
  PictureValue(T number) : number_(true) {
    char buf[24];
    const std::string_view t(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, number).ptr - buf));
    decimal_.negative = t[0] == '-';
    decimal_.digits.assign(t.substr(decimal_.negative ? 1 : 0));
  }
  // A single character is neither a text nor a number here: give a text.
  PictureValue(char) = delete;

  PictureValue(const PictureValue& other) { *this = other; }
  PictureValue& operator=(const PictureValue& other);

  // A number given by its decimal text, read exactly by the numeric-value
  // rule of text_value ("OVERFLOW" and blanks are 0).
  static PictureValue amount(std::string_view amount_text);

  bool is_number() const { return number_; }
  std::string_view text() const { return text_; }
  const DecimalText& decimal() const { return decimal_; }
  // Set for a double that is infinite or not a number ("" otherwise).
  std::string_view non_finite() const { return non_finite_; }

 private:
  PictureValue() = default;

  bool number_ = false;
  std::string_view text_;
  std::string owned_;  // the text, when the value keeps it (owns_)
  bool owns_ = false;
  DecimalText decimal_;
  std::string_view non_finite_;  // a literal
};

// A picture read once: its fields are found when it is made, so that each
// line formatted through it only fills them. A line written per record (a
// status line, a report line per insertion) keeps its picture as a const
// object, made once (e.g. a `static const Picture` in the function).
//   const Picture page("Page ####");   page.format({3})  ->  "Page    3"
class Picture {
 public:
  explicit Picture(std::string_view text);
  // The empty picture (as Picture("")), for a member given its text later.
  Picture() = default;

  const std::string& text() const { return text_; }
  std::string format(std::initializer_list<PictureValue> values) const;
  std::string format(std::span<const PictureValue> values) const;
  // The same for a row on the screen (a status row's counters and totals),
  // where nothing is printed to a form: a number too wide for its field is
  // shown whole and without the % in front, in the blanks to its left (one
  // blank stays between it and the text before), so that the rest of the
  // row stays in place; only when those blanks are too few does the rest
  // move right, taking blanks from the row's end. Printed lines keep format.
  //   Picture("RECORDS   #####  OK").format_for_screen({260493})  ->  "RECORDS  260493  OK"
  std::string format_for_screen(std::initializer_list<PictureValue> values) const;
  std::string format_for_screen(std::span<const PictureValue> values) const;
  // The same line into `out` (its text replaced), for a loop that keeps one
  // line buffer.
  void format_to(std::string& out, std::initializer_list<PictureValue> values) const;
  void format_to(std::string& out, std::span<const PictureValue> values) const;

  // Where a field stands in the lines the picture formats.
  struct Place {
    size_t column = 0;  // 0-based
    size_t width = 0;   // characters taken (a text field) or positions (a number field); 0 for &
    bool number = false;
    bool whole = false;  // a & field: the whole text, which moves what follows it
    int decimals = 0;    // number fields: the # after the point
    bool plain = true;   // number fields: neither commas nor $$
  };
  // The places of the fields in the order the values fill them, as far as
  // each stands at a fixed column: up to the first & field, the last place
  // given. A number too wide for its field moves what follows it (the
  // rules above), so a line filled in place at these columns holds only
  // while each number fits.
  std::vector<Place> fixed_places() const;
  // Writes `number` into the place.width characters at `at` exactly as a
  // line formatted through the picture shows it in that number field, and
  // returns true; returns false, with `at` left undefined, for what it does
  // not fill: a field that is not plain, a number that is not finite or that
  // does not fit (the line then needs format, which marks and moves it).
  static bool fill_number(char* at, const Place& place, double number);

 private:
  // One piece of the picture: a literal text or a field, by its place in
  // text_ (offsets, so that a copied Picture stays sound).
  struct Piece {
    enum Kind : unsigned char { literal, text_field, whole_text_field, number_field } kind = literal;
    bool commas = false;  // number fields
    bool dollar = false;
    bool point = false;
    int integer_hashes = 0;
    int decimals = 0;
    size_t width = 0;  // text field: characters taken; number field: positions
    size_t literal_begin = 0, literal_size = 0;  // literal: its text in literals_
    size_t begin = 0, end = 0;                    // the piece's place in text_
  };
  static Piece scan(std::string_view p, size_t i);
  static Piece scan_number(std::string_view p, size_t begin, size_t i, bool dollar);
  static void format_number(std::string& out, const Piece& f, const PictureValue& v);
  void format_line(std::string& out, std::span<const PictureValue> values, bool screen) const;
  [[noreturn]] void wrong_kind(const Piece& f, bool wants_number) const;

  std::string text_;
  std::string literals_;  // the literal pieces' texts, one after the other
  std::vector<Piece> pieces_;
  bool any_field_ = false;
};

// One line formatted through `picture` (rules above), e.g.
//   format_picture("Page ####", {3})  ->  "Page    3"
std::string format_picture(std::string_view picture, std::initializer_list<PictureValue> values);
std::string format_picture(std::string_view picture, std::span<const PictureValue> values);

}  // namespace orbix
