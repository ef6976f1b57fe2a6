// The entry form of the selection programs (host/entry_form.h).
#include "host/entry_form.h"

#include <algorithm>
#include <cctype>

#include "frame/dates.h"
#include "frame/program_help.h"
#include "frame/screen.h"
#include "frame/text.h"
#include "host/keys.h"

namespace orbix::host {

namespace {

// Runs a fill-in form with one field per screen row. The values are one string per field: they are
// unpacked from a selection text or taken from the initial ones, edited key by key, checked, and
// packed back by position. run_form drives the loop: FormRun waits for a key, then the key ends
// the form, shows help, leaves the field, edits it or is typed into it. FormRun adds the cursor
// state to the drawing and checking of FormScreen, and both work directly on the caller's vector
// of values.
constexpr int label_col = 3;
constexpr int input_col = 36;
constexpr char empty_cell = '_';

std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string trim(std::string s) {
  s = trim_right(std::move(s));
  size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// These kinds refuse anything but digits when typed and get zeros in front when stored.
bool is_digit_kind(FieldKind kind) {
  return kind == FieldKind::number || kind == FieldKind::month || kind == FieldKind::day ||
         kind == FieldKind::year;
}

// The value as selection stores it (table in the header).
std::string stored_form(const FormField& field, const std::string& value) {
  // An empty value is stored as blanks, not zeros, so "not filled in" stays distinct from 0. A "5"
  // in a month field of width 2 becomes "05"; text shorter than the field gets blanks behind it,
  // and longer text is cut to the width.
  std::string v = trim(value);
  if (v.empty()) return std::string(field.width, ' ');
  if (is_digit_kind(field.kind) && all_digits(v) && static_cast<int>(v.size()) < field.width) {
    v = std::string(field.width - v.size(), '0') + v;
  }
  v.resize(field.width, ' ');
  return v;
}

std::string choices_text(const std::string& choices) {
  std::string out;
  for (size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) out += i + 1 == choices.size() ? " or " : ", ";
    out += choices[i];
  }
  return out;
}

}  // namespace

std::vector<std::string> values_from_selection(const FormSpec& spec, const std::string& selection) {
  std::vector<std::string> values;
  for (const FormField& field : spec.fields) {
    std::string v = text_at(selection, field.position, field.width);
    // A one_char field keeps its blank, because a blank can be its value; the others lose the
    // padding, so the cursor starts right behind the text.
    values.push_back(field.kind == FieldKind::one_char ? v : trim_right(v));
  }
  return values;
}

std::vector<std::string> initial_values(const FormSpec& spec) {
  std::vector<std::string> values;
  for (const FormField& field : spec.fields) values.push_back(field.initial);
  return values;
}

std::string selection_from_values(const FormSpec& spec, const std::vector<std::string>& values) {
  std::string selection;
  for (size_t i = 0; i < spec.fields.size(); ++i) {
    const FormField& field = spec.fields[i];
    // A vector shorter than the field list is allowed: the fields without a value are stored as
    // empty ones.
    std::string v = i < values.size() ? values[i] : std::string();
    set_text_at(selection, field.position,
                field.kind == FieldKind::one_char ? text_at(v, 1, 1) : stored_form(field, v));
  }
  // The text only grows here; fields that reach past selection_length are not cut off.
  if (static_cast<int>(selection.size()) < spec.selection_length) selection.resize(spec.selection_length, ' ');
  return selection;
}

// Returns an empty text when the character is accepted, otherwise the message to show. It serves
// both single typed keys and, through check_value, whole values.
std::string check_character(const FormField& field, unsigned char c) {
  if (c < 32 || c == 127) return field.label + ": that key cannot be typed here.";
  if (is_digit_kind(field.kind) && !std::isdigit(c)) return field.label + " takes digits only.";
  if (field.kind == FieldKind::choice) {
    // The typed letter is compared as a capital, so a letter in choices must be a capital to be
    // found.
    char up = static_cast<char>(std::toupper(c));
    if (field.choices.find(up) == std::string::npos)
      return field.label + ": type " + choices_text(field.choices) + ".";
  }
  return "";
}

int days_in_month(int month, const std::string& yy) {
  // An impossible month gives 0 days, which check_date turns into its month message.
  return month < 1 || month > 12 ? 0 : orbix::days_in_month(full_year(yy), month);
}

// A date left out altogether is accepted, but one filled in partly is not, since all_digits is
// false for an empty part. Month 2, day 30, year 89 gives last = 28 and so the message "Day must
// be 1 to 28 in month 2."
std::string check_date(const std::string& month, const std::string& day, const std::string& year) {
  std::string m = trim(month), d = trim(day), y = trim(year);
  if (m.empty() && d.empty() && y.empty()) return "";
  if (!all_digits(m) || !all_digits(d) || !all_digits(y)) return "Enter the whole date: month, day and year.";
  int mm = std::stoi(m), dd = std::stoi(d);
  std::string yy = y.size() < 2 ? "0" + y : y;
  int last = days_in_month(mm, yy);
  if (last == 0) return "Month must be 1 to 12.";
  if (dd < 1 || dd > last)
    return "Day must be 1 to " + std::to_string(last) + " in month " + std::to_string(mm) + ".";
  return "";
}

// Returns the first problem of a single field, or an empty text. Length and characters are tested
// before the switch, because the conversions to numbers below rely on having digits only.
std::string check_value(const FormField& field, const std::string& value) {
  std::string v = trim(value);
  if (v.empty()) return field.required ? field.label + " must be filled in." : "";
  if (static_cast<int>(v.size()) > field.width)
    return field.label + " holds at most " + std::to_string(field.width) + " characters.";
  // Blanks around the value were trimmed, but one inside it is still refused here: "1 2" is no
  // number.
  if (field.kind != FieldKind::code && field.kind != FieldKind::one_char) {
    for (unsigned char c : v) {
      if (auto problem = check_character(field, c); !problem.empty()) return problem;
    }
  }
  switch (field.kind) {
    case FieldKind::month: {
      int m = std::stoi(v);
      if (m < 1 || m > 12) return "Month must be 1 to 12.";
      break;
    }
    case FieldKind::day: {
      int d = std::stoi(v);
      // Only the widest range is tested, as the month is not known here; check_date compares the
      // day with the length of its month.
      if (d < 1 || d > 31) return "Day must be 1 to 31.";
      break;
    }
    case FieldKind::year:
      if (v.size() != 2) return "Year takes two digits, e.g. 09.";
      break;
    case FieldKind::number:
      // A high of 0 means the number has no range, and then low is not tested either.
      if (field.high > 0) {
        long n = std::stol(v);
        if (n < field.low || n > field.high)
          return field.label + " must be " + std::to_string(field.low) + " to " + std::to_string(field.high) + ".";
      }
      break;
    default:
      break;
  }
  return "";
}

namespace {

struct FormScreen {
  Frame& f;
  const FormSpec& spec;
  std::vector<std::string>& values;

  int row_of(size_t i) const { return spec.first_row + static_cast<int>(i); }

  void draw_field(size_t i, bool current) {
    const FormField& field = spec.fields[i];
    std::string shown = values[i];
    // The padding shows how many characters the field takes. An empty one_char field shows the
    // underscore too, while a blank typed into it stays a visible blank, so the two can be told
    // apart.
    shown.resize(field.width, empty_cell);
    for (char& c : shown) {
      if (c == ' ' && field.kind != FieldKind::one_char) c = empty_cell;
    }
    if (current) {
      set_colors(f, f.options.message_colors);
    } else {
      set_highlight(f);
    }
    put_text(f, row_of(i), input_col, shown);
    set_normal(f);
  }

  void draw_all() {
    set_normal(f);
    for (size_t i = 0; i < spec.fields.size(); ++i) {
      const FormField& field = spec.fields[i];
      std::string label = field.label;
      // The dots fill 32 columns, 3 to 34, which leaves column 35 free before the input: a label
      // of 10 characters gets 22 dots.
      if (label.size() < static_cast<size_t>(input_col - label_col - 1))
        label += std::string(input_col - label_col - 1 - label.size(), '.');
      put_text(f, row_of(i), label_col, label);
      if (!field.hint.empty()) {
        // A hint that would run past the last column is cut at a word and
        // keeps its closing bracket.
        const int col = input_col + field.width + 2;
        std::string hint = field.hint;
        const size_t room = static_cast<size_t>(std::max(0, 80 - col + 1));
        // For a field of width 2 the hint starts in column 40 and has room for 41 characters. A
        // longer one in brackets is cut to 37, then back to its last blank, and "...)" brings it
        // to 41 at most. The test for more than 4 keeps the subtraction from going below zero.
        if (hint.size() > room && room > 4) {
          const bool bracketed = hint.back() == ')';
          hint.resize(room - (bracketed ? 4 : 3));
          if (size_t blank = hint.rfind(' '); blank != std::string::npos && blank > 0) hint.resize(blank);
          hint += bracketed ? "...)" : "...";
        }
        put_text(f, row_of(i), col, hint);
      }
      draw_field(i, false);
    }
  }

  void help() {
    f.message_text = "Tab/Enter: next field   Up: previous field   F10: done   F1: help   Esc: back";
    message(f);
    set_normal(f);
  }

  void refuse(const std::string& text) {
    bell(f);
    f.message_text = text;
    message(f);
    set_normal(f);
  }

  // Checks field i; on a problem says so and returns false.
  bool field_ok(size_t i) {
    std::string problem = check_value(spec.fields[i], values[i]);
    if (problem.empty()) return true;
    refuse(problem);
    return false;
  }

  // Checks every field and the whole form; returns the field to go to, or -1.
  int form_problem() {
    // The first bad field ends the search, so one message is shown at a time, and the form's own
    // check sees only values that have passed one by one.
    for (size_t i = 0; i < spec.fields.size(); ++i) {
      if (!field_ok(i)) return static_cast<int>(i);
    }
    if (spec.check) {
      // The check may set the field to blame; if it does not, the cursor goes to the first one.
      // The clamp keeps a number out of range from being used as an index.
      int field = 0;
      std::string problem = spec.check(values, field);
      if (!problem.empty()) {
        refuse(problem);
        return std::clamp(field, 0, static_cast<int>(spec.fields.size()) - 1);
      }
    }
    return -1;
  }
};

}  // namespace

// Replaces the whole screen and does not bring the old one back, so the caller must draw again.
// For a program without help it only rings the bell.
void show_program_help(Frame& f, const std::string& program) {
  const ProgramHelp* entry = find_program_help(program);
  if (!entry) {
    bell(f);
    return;
  }
  clear_screen(f);
  std::vector<std::string> lines = program_help_lines(*entry, 78);
  // The title goes on row 1, row 2 stays blank and line r goes on row r + 2, so 22 lines end on
  // row 23.
  if (lines.size() > 22) lines.resize(22);
  set_highlight(f);
  put_text(f, 1, 2, lines[0]);
  set_normal(f);
  for (size_t r = 1; r < lines.size(); ++r) put_text(f, static_cast<int>(r) + 2, 2, lines[r]);
  show_alone_on_message_line(f, "Press any key");
  wait_key(f);
  set_normal(f);
}

namespace {

// One form being filled in: the screen, the field the cursor is in and the
// cursor's place, in the steps a key takes (the key table in the header).
struct FormRun : FormScreen {
  size_t current = 0;
  size_t pos = 0;              // the cursor's place in the current value
  bool untouched = true;       // the field was just entered: a typed key replaces it
  bool fresh_message = false;  // a refusal is on the message line

  void start(const std::string& first_message) {
    draw_all();
    help();
    if (!first_message.empty()) {
      f.message_text = first_message.substr(0, 79);
      message(f);
      set_normal(f);
      // Marked like a refusal, so the help line comes back after the first key.
      fresh_message = true;
    }
    // The form needs at least one field, as the first value is used without a test.
    pos = values[0].size();
  }

  // Shows the current field with the cursor in it and waits for a key; a
  // refusal shown after the last key gives way to the help line again.
  std::string next_key() {
    draw_field(current, true);
    const FormField& field = spec.fields[current];
    // F1 and edits come back here without placing the cursor, so its place is limited to the value
    // before it is used.
    pos = std::min(pos, values[current].size());
    // In a full field the place behind the last character would lie outside the input, so the
    // cursor stays on the last cell: "12" in width 2 has pos 2 but is shown at offset 1.
    set_cursor(f, row_of(current), input_col + std::min<int>(static_cast<int>(pos), field.width - 1));
    wait_key(f);
    // The message is replaced only once a key has come, so it can be read until then.
    if (fresh_message) {
      help();
      fresh_message = false;
    }
    return f.last_key;
  }

  void say_refused(const std::string& text) {
    refuse(text);
    fresh_message = true;
  }

  // Only the field being left is drawn here, to take the message colours off it; next_key draws
  // the new one.
  void move_to(size_t next) {
    draw_field(current, false);
    current = next;
    pos = values[current].size();
    untouched = true;
  }

  // F1: the help of the report the form is for, then the form again.
  void show_report_help() {
    show_program_help(f, f.ctx.report_program);
    // The help cleared the screen, so the program's own screen is drawn first and the fields on
    // top of it.
    draw_program_screen(f);
    draw_all();
    help();
  }

  static bool leaves_field(const std::string& key) {
    return key == enter_key || key == tab_key || key == key_down || key == function_key(10) || key == key_up ||
           key == shift_tab_key;
  }

  // Enter, Tab, Down, F10, Up, Shift+Tab: the field is checked and the cursor
  // goes on, back, or (F10, Enter on the last field) the whole form is
  // checked. True when the form is complete.
  bool leave_field(const std::string& key) {
    const FormField& field = spec.fields[current];
    // The blanks typed at either end go before the check, so the cleaned value is the one that is
    // checked and kept.
    if (field.kind != FieldKind::one_char) values[current] = trim(values[current]);
    // This holds for going back as well: the cursor cannot leave a field with a bad value in any
    // direction.
    if (!field_ok(current)) {
      fresh_message = true;
      return false;
    }
    if (key == key_up || key == shift_tab_key) {
      move_to(current == 0 ? spec.fields.size() - 1 : current - 1);
      return false;
    }
    const bool last = current + 1 == spec.fields.size();
    // Only F10 and Enter on the last field can complete the form; Tab or Down there wraps round to
    // the first field.
    if (key == function_key(10) || (key == enter_key && last)) {
      const int problem = form_problem();
      if (problem < 0) {
        draw_field(current, false);
        return true;
      }
      fresh_message = true;
      // Moving redraws only the field left behind, so the refusal from form_problem stays on the
      // message line.
      move_to(static_cast<size_t>(problem));
      return false;
    }
    move_to(last ? 0 : current + 1);
    return false;
  }

  // Left, Right, Home, End, Backspace, Del inside the field; false for any
  // other key.
  bool edit_in_field(const std::string& key) {
    std::string& value = values[current];
    if (key == key_left || key == key_right || key == key_home || key == key_end) {
      // A key that can go no further still counts as handled; otherwise type would refuse it with
      // a message.
      if (key == key_left && pos > 0) --pos;
      if (key == key_right && pos < value.size()) ++pos;
      if (key == key_home) pos = 0;
      if (key == key_end) pos = value.size();
    } else if (key == backspace_key) {
      if (pos > 0) value.erase(--pos, 1);
    } else if (key == key_delete) {
      if (pos < value.size()) value.erase(pos, 1);
    } else {
      return false;
    }
    // Once the cursor was moved or something deleted, typing adds to the value instead of
    // replacing it.
    untouched = false;
    return true;
  }

  // A character typed into the field at the cursor, or refused.
  void type(const std::string& key) {
    const FormField& field = spec.fields[current];
    std::string& value = values[current];
    // A printable key arrives as a single character; any longer key text left over at this point
    // has no meaning in a field.
    if (key.size() != 1) return say_refused(field.label + ": that key does nothing here.");
    unsigned char c = static_cast<unsigned char>(key[0]);
    if (std::string problem = check_character(field, c); !problem.empty()) return say_refused(problem);
    if (field.kind == FieldKind::code || field.kind == FieldKind::choice) c = static_cast<unsigned char>(std::toupper(c));
    // This comes after the checks, so a refused key does not wipe out the value already there.
    if (untouched) {
      value.clear();  // the first key typed into a filled field replaces it
      pos = 0;
      untouched = false;
    }
    // A field of one cell is overwritten, so it can be changed without deleting first.
    if (field.width == 1) {
      value = std::string(1, static_cast<char>(c));
      pos = 1;
    } else if (static_cast<int>(value.size()) < field.width) {
      // Characters are inserted at the cursor and push the rest to the right; a full field refuses
      // more rather than dropping its last character.
      value.insert(pos++, 1, static_cast<char>(c));
    } else {
      say_refused(field.label + " holds at most " + std::to_string(field.width) + " characters.");
    }
  }
};

}  // namespace

// Returns true when the whole form passed its checks and false on Esc. The values are changed in
// place, so after Esc they hold what was typed so far, perhaps unchecked.
bool run_form(Frame& f, const FormSpec& spec, std::vector<std::string>& values,
              const std::string& first_message) {
  // Gives every field a value, as the form indexes both lists with the same number.
  values.resize(spec.fields.size());
  FormRun form{{f, spec, values}};
  form.start(first_message);
  for (;;) {
    const std::string key = form.next_key();
    if (key == esc_key) return false;
    if (key == function_key(1)) {
      form.show_report_help();
    } else if (FormRun::leaves_field(key)) {
      // The order of the tests matters: edit_in_field acts on the key while being asked, and type
      // gets only what nobody else took.
      if (form.leave_field(key)) return true;
    } else if (!form.edit_in_field(key)) {
      form.type(key);
    }
  }
}

}  // namespace orbix::host
