// Record buffers and their fixed-width field views: how a program reads and
// assigns the text fields of a record of the suite (layouts in
// frame/layouts.h).
//
// Field rules, the same for every file:
//   - a field is text of its width at a fixed 1-based position;
//   - reading gives all its characters, trailing blanks included;
//   - assigning stores the text left-aligned, padded with blanks to the width
//     and cut at the width; the bytes around the field never change;
//   - a number-as-text field is read by numeric_value() below;
//   - the whole-record view covers every byte; assigning a short text to it
//     (a single blank) blanks the whole record.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

namespace orbix {

// One field of a layout: its name as the suite names it (unnamed fields are
// named by their position, "pos037"), 1-based position and width in bytes.
struct Field {
  std::string_view name;
  int position;
  int width;
};

// The record layout of one file: its fields in record order, covering every
// byte exactly once, and the second views over the same bytes, if any.
struct Layout {
  std::string_view file_name;  // record-manager name, e.g. "MOINSERT", "MOICA?"
  int record_length;
  std::span<const Field> fields;
  std::span<const Field> views;

  // The field or second view named `name`, or nullptr.
  const Field* find(std::string_view name) const;
};

// The field named `name` of a layout table, at compile time; a name that is
// not in the table does not compile.
consteval Field field_named(std::span<const Field> fields, std::string_view name) {
  for (const Field& f : fields) {
    if (f.name == name) return f;
  }
  throw "no field of that name in the layout";
}

// The numeric value of a number-as-text field: leading blanks skipped, an
// optional sign, then digits with at most one decimal point; reading stops at
// the first other character; no digits at all gives 0. The same rule as
// text_value() of the amount helpers, which it calls.
double numeric_value(std::string_view text);

// A record buffer with its field views. A record always owns its bytes
// (made blank at the layout's length): it never points into the record
// manager. The access routine of its file (frame/file_access.h) copies the
// bytes into the record manager's buffer before each call and back after
// it, so a record stays valid and keeps its last contents whatever happens
// to the file: closed, closed directly, or the record manager gone with a
// transfer. References and pointers returned by whole() and bytes() stay
// valid as long as the record itself; they see the next call's result.
class Record {
 public:
  Record() = default;
  explicit Record(const Layout& layout);

  const Layout* layout() const { return layout_; }
  int length() const { return static_cast<int>(bytes_.size()); }

  std::string get(Field field) const;
  // The field's bytes without a copy, for tests and comparisons in a record
  // loop; valid until the record changes. Only the part inside the buffer
  // (all of it for a record of its layout's length).
  std::string_view view(Field field) const {
    const size_t start = std::min(static_cast<size_t>(field.position - 1), bytes_.size());
    return std::string_view(bytes_).substr(start, static_cast<size_t>(field.width));
  }
  void set(Field field, std::string_view value);
  double number(Field field) const;
  // Whether the field holds nothing but blanks.
  bool is_blank(Field field) const;

  // The whole-record view.
  const std::string& whole() const { return bytes_; }
  void set_whole(std::string_view value);
  void blank() { set_whole(" "); }

  // The raw bytes, for the record manager and the tools.
  std::string& bytes() { return bytes_; }
  const std::string& bytes() const { return bytes_; }

 private:
  const Layout* layout_ = nullptr;
  std::string bytes_;
};

}  // namespace orbix
