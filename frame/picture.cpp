// The picture engine (rules in frame/picture.h).
#include "frame/picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "frame/errors.h"

namespace orbix {

namespace {

// A point opens a number only when a # follows it, so the full stop of a sentence stays literal
// text. An index past the end gives false, which lets scan ask about i + 2 unchecked.
bool starts_number(std::string_view p, size_t i) {
  return i < p.size() && (p[i] == '#' || (p[i] == '.' && i + 1 < p.size() && p[i + 1] == '#'));
}

// The digits of `d` rounded half away from zero to `decimals` places, as a
// whole number of that many decimals (leading zeros possible).
std::string rounded_digits(const DecimalText& d, int decimals) {
  // Built by appending and copying parts rather than resizing and inserting
  // in place, which draws false -Wrestrict alarms from g++ 12 at -O3.
  const std::string digits = d.digits.empty() ? "0" : d.digits;
  const int dropped = d.decimals - decimals;
  // The value has no more decimals than asked for, so zeros fill the gap: 1.5 to three places is
  // "15" with two zeros added, "1500".
  if (dropped <= 0) {
    std::string padded = digits;
    padded.append(static_cast<size_t>(-dropped), '0');
    return padded;
  }
  // Even the first digit lies beyond the first dropped place, so the value is under half a unit:
  // 0.0009 to two places drops two places from the single digit "9" and gives "0".
  if (static_cast<size_t>(dropped) > digits.size()) return "0";
  const size_t keep = digits.size() - static_cast<size_t>(dropped);
  // The first dropped digit alone decides, and the sign is not looked at, which is what sends a
  // half away from zero. 2.345 to two places keeps "234", sees the 5 and becomes "235".
  const bool up = digits[keep] >= '5';
  std::string kept = keep == 0 ? std::string("0") : digits.substr(0, keep);
  if (up) {
    // The carry turns each trailing 9 into 0 until a digit can take it. If none can, a 1 goes in
    // front: 9.99 to one place keeps "99", which becomes "00" and then "100", read as 10.0.
    size_t k = kept.size();
    while (k > 0 && kept[k - 1] == '9') kept[--k] = '0';
    if (k > 0) {
      ++kept[k - 1];
    } else {
      std::string carried = "1";
      carried += kept;
      kept = carried;
    }
  }
  return kept;
}

}  // namespace

PictureValue::PictureValue(double number) : number_(true) {
  if (!std::isfinite(number)) {
    // These values have no digits, so decimal_ stays as it was made and format_number must test
    // non_finite() before it reads the decimal.
    non_finite_ = std::isnan(number) ? "nan" : number < 0 ? "-inf" : "inf";
    return;
  }
  // The shortest decimal text that reads back as this double: d.ddde[+-]x
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  size_t e = sci.find('e');
  decimal_.negative = sci[0] == '-';
  for (char c : sci.substr(0, e))
    if (c >= '0' && c <= '9') decimal_.digits.push_back(c);
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  // All digits but the first stand after the point in the scientific form, and the exponent moves
  // the point back. 1234.5 is 1.2345e+03: 5 - 1 - 3 leaves 1 decimal. 1500 is 1.5e+03: 2 - 1 - 3
  // is -2, so two zeros are appended and the value has no decimals.
  int decimals = static_cast<int>(decimal_.digits.size()) - 1 - exponent;
  if (decimals < 0) {
    decimal_.digits.append(static_cast<size_t>(-decimals), '0');
    decimals = 0;
  }
  decimal_.decimals = decimals;
}

PictureValue& PictureValue::operator=(const PictureValue& other) {
  if (this == &other) return *this;
  number_ = other.number_;
  owns_ = other.owns_;
  owned_ = other.owned_;
  // A value that owns its text must view its own copy: copying the view as it stands would leave
  // it pointing into the other value's string. A value that does not own its text shares the
  // outside characters, which must outlive both.
  text_ = owns_ ? std::string_view(owned_) : other.text_;
  decimal_ = other.decimal_;
  non_finite_ = other.non_finite_;
  return *this;
}

PictureValue PictureValue::amount(std::string_view amount_text) {
  PictureValue v;
  v.number_ = true;
  // The digits come straight from the text, without the detour through a double that the other
  // constructor takes.
  v.decimal_ = read_decimal(amount_text);
  return v;
}

// `begin` is where the field starts, with its $$ if it has one, and `i` is the first character
// after that. The scan stops at the first character that cannot belong to the number, which
// becomes the start of the next piece.
Picture::Piece Picture::scan_number(std::string_view p, size_t begin, size_t i, bool dollar) {
  Piece f;
  f.kind = Piece::number_field;
  f.begin = begin;
  f.dollar = dollar;
  int commas = 0;
  for (; i < p.size(); ++i) {
    if (p[i] == '#') {
      ++f.integer_hashes;
    } else if (p[i] == ',' && f.integer_hashes > 0 && i + 1 < p.size() &&
               (p[i + 1] == '#' || (p[i + 1] == '.' && i + 2 < p.size() && p[i + 2] == '#'))) {
      // A comma belongs to the field only between a # and a further # or .#, so in "###, " it is
      // left as literal text.
      ++commas;
    } else {
      break;
    }
  }
  if (i + 1 < p.size() && p[i] == '.' && p[i + 1] == '#') {
    f.point = true;
    for (++i; i < p.size() && p[i] == '#'; ++i) ++f.decimals;
  }
  f.commas = commas > 0;
  // The width equals the characters the field takes up in the picture: "$$#,###.##" has 4 hashes,
  // 1 comma, 2 for the dollars and 3 for the point and decimals, 10 in all.
  f.width = static_cast<size_t>(f.integer_hashes + commas + (dollar ? 2 : 0) + (f.point ? 1 + f.decimals : 0));
  f.end = i;
  return f;
}

// The piece that starts at i; a literal's text is at [literal_begin,
// literal_begin + literal_size) of the picture itself.
Picture::Piece Picture::scan(std::string_view p, size_t i) {
  Piece piece;
  piece.begin = i;
  char c = p[i];
  // The character after an underscore is taken as it stands, even one that would open a field. An
  // underscore that ends the picture has nothing to escape and prints itself.
  if (c == '_') {
    piece.literal_begin = i + 1 < p.size() ? i + 1 : i;
    piece.literal_size = 1;
    piece.end = std::min(i + 2, p.size());
    return piece;
  }
  if (c == '\\') {
    size_t j = i + 1;
    while (j < p.size() && p[j] == ' ') ++j;
    // A text field is two backslashes with nothing but blanks between, and both count in its
    // width: two blanks between them make 4. A backslash without its partner falls through to
    // literal text.
    if (j < p.size() && p[j] == '\\') {
      piece.kind = Piece::text_field;
      piece.width = j - i + 1;
      piece.end = j + 1;
      return piece;
    }
  }
  if (c == '&') {
    piece.kind = Piece::whole_text_field;
    piece.end = i + 1;
    return piece;
  }
  // Both dollars must be followed directly by a number. In "$$$#" the first dollar fails this test
  // and becomes a literal, and the field starts at the second.
  if (c == '$' && i + 1 < p.size() && p[i + 1] == '$' && starts_number(p, i + 2)) return scan_number(p, i, i + 2, true);
  if (starts_number(p, i)) return scan_number(p, i, i, false);
  // Literal text: the whole run up to a character that may start a field,
  // taken at once.
  size_t j = i + 1;
  while (j < p.size() && std::string_view("_\\&$#.").find(p[j]) == std::string_view::npos) ++j;
  // The search began at i + 1, so the first character is taken even if it is a special one that
  // opened no field. Without that the piece would be empty and the constructor's loop would not
  // move on.
  piece.literal_begin = i;
  piece.literal_size = j - i;
  piece.end = j;
  return piece;
}

// The pieces in order, each literal run (escaped characters included) one
// piece whose text is kept in literals_.
Picture::Picture(std::string_view text) : text_(text) {
  for (size_t i = 0; i < text_.size();) {
    Piece piece = scan(text_, i);
    i = piece.end;
    if (piece.kind == Piece::literal) {
      const std::string_view t = std::string_view(text_).substr(piece.literal_begin, piece.literal_size);
      // Neighbouring literals join into one piece: "No_.#" scans as "No", "." and a field, and is
      // kept as "No." and the field. This works because literals_ only grows at its end, so the
      // joined texts lie side by side.
      if (!pieces_.empty() && pieces_.back().kind == Piece::literal) {
        pieces_.back().literal_size += t.size();
        pieces_.back().end = piece.end;
      } else {
        // From here on literal_begin counts in literals_, no longer in the picture. The text `t`
        // had to be taken before this change.
        piece.literal_begin = literals_.size();
        pieces_.push_back(piece);
      }
      literals_ += t;
      continue;
    }
    // format_line needs this flag to know that going round the picture again will use up values.
    any_field_ = true;
    pieces_.push_back(piece);
  }
}

// Throws in every case, so the callers go on without a check of their own. `wants_number` tells
// what the field takes; the value given was of the other kind.
void Picture::wrong_kind(const Piece& f, bool wants_number) const {
  throw RuntimeError(error_unexpected,
                     "picture \"" + text_ + "\": the field \"" + text_.substr(f.begin, f.end - f.begin) +
                         "\" takes " + (wants_number ? "a number" : "a text") + " and was given " +
                         (wants_number ? "a text" : "a number"));
}

// Written straight into the line: the shown text's length is known before
// any of it is written, so the padding goes first.
void Picture::format_number(std::string& out, const Piece& f, const PictureValue& v) {
  if (!v.non_finite().empty()) {
    const std::string_view shown = v.non_finite();
    if (shown.size() > f.width) {
      out.push_back('%');
    } else {
      out.append(f.width - shown.size(), ' ');
    }
    out += shown;
    return;
  }
  // A value with as many decimals as the field (a count, an amount into
  // ##.##) is shown as its digits stand.
  const DecimalText& value = v.decimal();
  std::string rounded;
  std::string_view digits = value.digits;
  // The rounded text is declared outside this block because `digits` is only a view of it. Empty
  // digits go this way too and come back as at least "0".
  if (value.decimals != f.decimals || digits.empty()) {
    rounded = rounded_digits(value, f.decimals);
    digits = rounded;
  }
  const size_t d = static_cast<size_t>(f.decimals);
  // The fraction's digits are the last d of `digits`, zeros in front when
  // there are fewer.
  const size_t fraction_zeros = digits.size() < d ? d - digits.size() : 0;
  const std::string_view all(digits);
  // With 0.05 in "#.##" the digits are just "5": one zero is owed, the fraction is "5" and the
  // integer part is empty, so the field shows 0.05.
  const std::string_view fraction = all.substr(all.size() - (d - fraction_zeros));
  std::string_view integer_part = all.substr(0, all.size() - fraction.size());
  const size_t first = integer_part.find_first_not_of('0');
  integer_part = first == std::string_view::npos ? std::string_view{} : integer_part.substr(first);
  // Judged after rounding, so -0.004 in "#.##" shows 0.00 without a minus.
  const bool zero = integer_part.empty() && fraction.find_first_not_of('0') == std::string_view::npos;
  // A field such as ".##" has no place before the point, so 0.5 shows there as .50 with no zero in
  // front.
  if (integer_part.empty() && f.integer_hashes > 0) integer_part = "0";
  const bool minus = value.negative && !zero;
  const size_t integer_size = integer_part.size() + (f.commas && !integer_part.empty() ? (integer_part.size() - 1) / 3 : 0);
  const size_t shown_size = (minus ? 1 : 0) + (f.dollar ? 1 : 0) + integer_size + (f.point ? 1 + d : 0);
  // A number too wide for its field is not cut: 1234 in "##" is written as %1234, and what follows
  // on the line moves right.
  if (shown_size > f.width) {
    out.push_back('%');
  } else {
    out.append(f.width - shown_size, ' ');
  }
  if (minus) out.push_back('-');
  if (f.dollar) out.push_back('$');
  if (f.commas) {
    for (size_t i = 0; i < integer_part.size(); ++i) {
      // A comma goes wherever a multiple of three digits remains: in 1234567 before the 2 and
      // before the 5.
      if (i > 0 && (integer_part.size() - i) % 3 == 0) out.push_back(',');
      out.push_back(integer_part[i]);
    }
  } else {
    out += integer_part;
  }
  if (f.point) {
    out.push_back('.');
    out.append(fraction_zeros, '0');
    out += fraction;
  }
}

std::string Picture::format(std::initializer_list<PictureValue> values) const {
  return format(std::span<const PictureValue>(values.begin(), values.size()));
}

std::string Picture::format(std::span<const PictureValue> values) const {
  std::string out;
  out.reserve(text_.size() + 16);
  format_line(out, values, false);
  return out;
}

// Replaces what `out` held rather than adding to it, so one string can serve line after line and
// keep its storage.
void Picture::format_to(std::string& out, std::initializer_list<PictureValue> values) const {
  format_line(out, std::span<const PictureValue>(values.begin(), values.size()), false);
}

void Picture::format_to(std::string& out, std::span<const PictureValue> values) const {
  format_line(out, values, false);
}

std::string Picture::format_for_screen(std::initializer_list<PictureValue> values) const {
  return format_for_screen(std::span<const PictureValue>(values.begin(), values.size()));
}

std::string Picture::format_for_screen(std::span<const PictureValue> values) const {
  std::string out;
  out.reserve(text_.size() + 16);
  format_line(out, values, true);
  return out;
}

// Walks the pieces and hands each field the next value. `out` is cleared before the values are
// read, so no text value may be a view into it.
void Picture::format_line(std::string& out, std::span<const PictureValue> values, bool screen) const {
  if (!any_field_ && !values.empty())
    throw RuntimeError(error_unexpected, "picture \"" + text_ + "\" has no field for its values");
  out.clear();
  size_t grown = 0;  // how far a wide number pushed the rest of the row right (screen)
  size_t next = 0;
  for (size_t i = 0;; ++i) {
    if (i == pieces_.size()) {
      if (next < values.size() && any_field_) {
        // Values are left over, so the picture starts again; the ++i of the loop wraps this back
        // to 0. "# " with 1, 2 and 3 gives "1 2 3 ". Each round uses at least one value, so the
        // loop ends.
        i = static_cast<size_t>(-1);
        continue;
      }
      break;
    }
    const Piece& piece = pieces_[i];
    if (piece.kind == Piece::literal) {
      out.append(literals_, piece.literal_begin, piece.literal_size);
      continue;
    }
    // The line stops at the first field without a value, after the literal text before it: "## of
    // ##" with only 3 gives " 3 of ".
    if (next == values.size()) break;
    const PictureValue& v = values[next++];
    switch (piece.kind) {
      case Piece::text_field: {
        if (v.is_number()) wrong_kind(piece, false);
        // Longer text is cut to the field; shorter text is filled with blanks on the right.
        const std::string_view t = v.text().substr(0, piece.width);
        out += t;
        out.append(piece.width - t.size(), ' ');
        break;
      }
      case Piece::whole_text_field:
        if (v.is_number()) wrong_kind(piece, false);
        out += v.text();
        break;
      case Piece::number_field: {
        if (!v.is_number()) wrong_kind(piece, true);
        const size_t start = out.size();
        format_number(out, piece, v);
        if (screen && out.size() > start + piece.width && out[start] == '%') {
          // Shown whole, without the %, in the blanks to its left.
          out.erase(start, 1);
          const size_t excess = out.size() - start - piece.width;
          size_t blanks = 0;
          while (blanks < start && out[start - 1 - blanks] == ' ') ++blanks;
          // One blank stays between the number and the text before it, unless the blanks reach
          // back to the start of the row. In "Qty   ##" the value 1234 is 2 too wide and takes 2
          // of the 3 blanks: "Qty 1234". With 12345 one character finds no room and counts in
          // `grown`.
          const size_t keep = blanks < start ? 1 : 0;
          const size_t take = std::min(excess, blanks > keep ? blanks - keep : 0);
          out.erase(start - take, take);
          grown += excess - take;
        }
        break;
      }
      case Piece::literal:
        break;
    }
  }
  // Blanks at the end of the row are given up for the characters it was pushed right, so it
  // returns to its planned length as far as they last.
  while (grown > 0 && !out.empty() && out.back() == ' ') {
    out.pop_back();
    --grown;
  }
}

// The same steps as PictureValue(double), rounded_digits and format_number,
// in buffers on the stack.
bool Picture::fill_number(char* at, const Place& place, double number) {
  constexpr size_t most = 40;  // digits kept; no field of the suite is near as wide
  // Every return of false comes before the first write to `at`, so a refused field is left
  // untouched. On success exactly place.width characters are written, with no terminating zero.
  if (!place.number || !place.plain || !std::isfinite(number) || place.width >= most) return false;
  char sci[64];
  const char* const sci_end = std::to_chars(sci, sci + sizeof sci, number, std::chars_format::scientific).ptr;
  const char* p = sci;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[2 * most];
  size_t n = 0;
  for (; *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') {
      if (n == most) return false;
      digits[n++] = *p;
    }
  }
  int exponent = 0;
  // The exponent comes with a sign, so its digits start two past the e.
  for (const char* e = p + 2; e < sci_end; ++e) exponent = exponent * 10 + (*e - '0');
  if (p[1] == '-') exponent = -exponent;
  int decimals = static_cast<int>(n) - 1 - exponent;
  if (decimals < 0) {
    // Bounding this fill by `most`, half the buffer, leaves room for the decimals added below;
    // 1e50 is refused here.
    if (n + static_cast<size_t>(-decimals) > most) return false;
    std::fill_n(digits + n, -decimals, '0');
    n += static_cast<size_t>(-decimals);
    decimals = 0;
  }
  // Rounded half away from zero to the field's decimals.
  const int dropped = decimals - place.decimals;
  if (dropped <= 0) {
    if (n + static_cast<size_t>(-dropped) > sizeof digits) return false;
    std::fill_n(digits + n, -dropped, '0');
    n += static_cast<size_t>(-dropped);
  } else if (static_cast<size_t>(dropped) > n) {
    digits[0] = '0';
    n = 1;
  } else {
    const size_t keep = n - static_cast<size_t>(dropped);
    // Read before the branch below overwrites digits[0]. For 0.7 with no decimals nothing is kept,
    // the 7 rounds up, and the "0" put in its place becomes "1".
    const bool up = digits[keep] >= '5';
    if (keep == 0) {
      digits[0] = '0';
      n = 1;
    } else {
      n = keep;
    }
    if (up) {
      size_t k = n;
      while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
      if (k > 0) {
        ++digits[k - 1];
      } else {
        std::memmove(digits + 1, digits, n);
        digits[0] = '1';
        ++n;
      }
    }
  }
  const size_t d = static_cast<size_t>(place.decimals);
  const bool point = d > 0;
  // This subtraction holds only because `plain` has ruled out commas and dollar signs, which also
  // take up width.
  const size_t integer_hashes = place.width - (point ? d + 1 : 0);
  const std::string_view all(digits, n);
  const size_t fraction_zeros = n < d ? d - n : 0;
  const std::string_view fraction = all.substr(n - (d - fraction_zeros));
  std::string_view integer_part = all.substr(0, n - fraction.size());
  const size_t first = integer_part.find_first_not_of('0');
  integer_part = first == std::string_view::npos ? std::string_view{} : integer_part.substr(first);
  const bool zero = integer_part.empty() && fraction.find_first_not_of('0') == std::string_view::npos;
  if (integer_part.empty() && integer_hashes > 0) integer_part = "0";
  const bool minus = negative && !zero;
  const size_t shown = (minus ? 1 : 0) + integer_part.size() + (point ? 1 + d : 0);
  // A number that does not fit is refused here, where format_number would write it with a % and
  // widen the line.
  if (shown > place.width) return false;
  char* out = std::fill_n(at, place.width - shown, ' ');
  if (minus) *out++ = '-';
  out = std::copy(integer_part.begin(), integer_part.end(), out);
  if (point) {
    *out++ = '.';
    out = std::fill_n(out, fraction_zeros, '0');
    std::copy(fraction.begin(), fraction.end(), out);
  }
  return true;
}

// Gives the columns for one pass over the picture, which hold as long as no number outgrows its
// field. A picture of "No. ", "###", a blank and a text field puts the number at column 4 and the
// text at column 8.
std::vector<Picture::Place> Picture::fixed_places() const {
  std::vector<Place> places;
  size_t column = 0;
  for (const Piece& piece : pieces_) {
    switch (piece.kind) {
      case Piece::literal:
        column += piece.literal_size;
        // Goes on to the next piece and so skips the addition of piece.width below, since a
        // literal's length is in literal_size.
        continue;
      case Piece::whole_text_field:
        places.push_back({.column = column, .whole = true});
        // The length of this field depends on its value, so no column after it can be known and
        // the list ends with it.
        return places;
      case Piece::text_field:
        places.push_back({.column = column, .width = piece.width});
        break;
      case Piece::number_field:
        places.push_back({.column = column,
                          .width = piece.width,
                          .number = true,
                          .decimals = piece.decimals,
                          .plain = !piece.commas && !piece.dollar});
        break;
    }
    column += piece.width;
  }
  return places;
}

// The picture is scanned anew at each call; for a picture used many times, a Picture that is kept
// scans it once.
std::string format_picture(std::string_view picture, std::initializer_list<PictureValue> values) {
  return Picture(picture).format(values);
}

std::string format_picture(std::string_view picture, std::span<const PictureValue> values) {
  return Picture(picture).format(values);
}

}  // namespace orbix
