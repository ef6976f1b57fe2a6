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

// A record buffer with its field views. The bytes live either in the record
// of its own (made blank at the layout's length) or in a buffer bound to it,
// normally the record manager's buffer of the open file.
class Record {
 public:
  Record() = default;
  explicit Record(const Layout& layout);
  Record(const Record& other);
  Record& operator=(const Record& other);

  const Layout* layout() const { return layout_; }
  int length() const { return static_cast<int>(data_->size()); }

  // Makes the views read and write `buffer` (kept by the caller) from now on.
  void bind(std::string& buffer);
  // Copies the bound buffer into the record's own bytes and uses those; for
  // when the bound buffer goes away (the file is closed).
  void unbind();
  bool bound() const { return data_ != &own_; }

  std::string get(Field field) const;
  void set(Field field, std::string_view value);
  double number(Field field) const;
  // Whether the field holds nothing but blanks.
  bool is_blank(Field field) const;

  // The whole-record view.
  const std::string& whole() const { return *data_; }
  void set_whole(std::string_view value);
  void blank() { set_whole(" "); }

  // The raw bytes, for the record manager and the tools.
  std::string& bytes() { return *data_; }
  const std::string& bytes() const { return *data_; }

 private:
  const Layout* layout_ = nullptr;
  std::string own_;
  std::string* data_ = &own_;
};

}  // namespace orbix
