// The entry form of the selection programs (KELROPTS, GRIDPRT1): labelled
// input fields on the program screen, each bound to a place in `selection`,
// filled in with the keyboard and checked field by field, so that the text
// handed to a report always fits its layout.
//
// Keys while a form is open
//
//   key                     does
//   ----------------------  ---------------------------------------------------
//   a character             typed into the field at the cursor (refused with
//                           a bell and a message when the field cannot hold
//                           it); the first one typed into a field just
//                           entered replaces what it held
//   Left, Right, Home, End  move the cursor inside the field
//   Backspace               removes the character before the cursor
//   Del                     removes the character at the cursor
//   Tab, Enter, Down        checks the field and moves to the next one; Enter
//                           on the last field checks the whole form and ends it
//   Up, Shift+Tab           checks the field and moves to the previous one
//   F10                     checks every field and ends the form
//   F1                      the help of the report (report_program)
//   Esc                     ends the form without a result
//
// Field kinds and what they take
//
//   kind      takes                        stored in selection
//   --------  ---------------------------  ---------------------------------------
//   code      any character, upper-cased   left-aligned, blank-padded
//   number    digits only                  right-aligned with leading zeros
//                                          (blank stays blank), range checked
//   month     digits, 1-12                 two digits, leading zero
//   day       digits, 1-31                 two digits, leading zero
//   year      digits, two of them          two digits
//   choice    one of `choices`, upper-     the letter
//             cased
//   one_char  any one character            as typed
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frame/frame.h"

namespace orbix::host {

enum class FieldKind { code, number, month, day, year, choice, one_char };

struct FormField {
  std::string label;          // shown in front of the input, e.g. "Client code"
  int position = 1;           // 1-based place in selection
  int width = 1;              // characters in selection
  FieldKind kind = FieldKind::code;
  std::string choices = {};   // choice: the letters allowed, e.g. "YN"
  std::string initial = {};   // value of a new form
  bool required = false;      // a blank value is refused
  int low = 0, high = 0;      // number: allowed range when high > 0
  std::string hint = {};      // shown after the input, e.g. "(blank = all)"
};

// A form: its fields in screen order, one per row from `first_row`, and a
// check of the whole form run when it ends (cross-field rules such as a valid
// day of the month): it returns "" when the values are fine, otherwise the
// message to show, with `field` set to the field to go back to.
struct FormSpec {
  std::vector<FormField> fields;
  int first_row = 5;
  int selection_length = 0;  // selection is at least this long (0 = as the fields need)
  std::function<std::string(const std::vector<std::string>& values, int& field)> check = {};
};

// The values of a form from a selection text (one per field, trailing blanks
// removed); positions past the end read as blanks.
std::vector<std::string> values_from_selection(const FormSpec& spec, const std::string& selection);
// The initial values of a new form.
std::vector<std::string> initial_values(const FormSpec& spec);
// The selection text of the values: every field at its position in its stored
// form (table above), every other position a blank.
std::string selection_from_values(const FormSpec& spec, const std::vector<std::string>& values);

// Checks one value against its field: "" when it fits, otherwise the message
// (e.g. "Month must be 1 to 12.").
std::string check_value(const FormField& field, const std::string& value);
// Whether a typed character may go into the field at all ("" = yes, otherwise
// the message).
std::string check_character(const FormField& field, unsigned char c);

// Days in a month of a two-digit year (the century window of frame/dates.h).
int days_in_month(int month, const std::string& yy);
// "" when month, day and year (texts of the fields) make a real date.
std::string check_date(const std::string& month, const std::string& day, const std::string& year);

// F1: the help of `program` (frame/program_help.h) over the whole screen
// until a key is pressed; the caller draws its screen again.
void show_program_help(Frame& f, const std::string& program);

// Shows the form with `values` and lets the operator fill it in (keys above;
// F1 shows the help of the report the form is for, report_program).
// Returns true with the values when the form was completed, false on Esc.
// `first_message` (e.g. what the last job did, frame/job_note.h) stands on
// the message line until the first key, in place of the keys' line.
bool run_form(Frame& f, const FormSpec& spec, std::vector<std::string>& values,
              const std::string& first_message = "");

}  // namespace orbix::host
