// Report heading lines (layout in frame/report_heading.h).
#include "frame/report_heading.h"

#include "platform/system_options.h"

#include "frame/errors.h"

namespace orbix {

std::string company_name(std::string_view system_options) {
  return platform::unpack_system_options(system_options).company_name;
}

namespace {

int centring_column(int width, size_t length) { return (width - static_cast<int>(length)) / 2 + 1; }

// Overwrites `line` from 1-based `column` on with `text`, never past its end.
void place(std::string& line, int column, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    size_t at = static_cast<size_t>(column - 1) + i;
    if (at >= line.size()) break;
    line[at] = text[i];
  }
}

// The characters that open a picture field or make the next one literal
// (frame/picture.h). A point, a comma or "$$" opens nothing unless a "#"
// follows, and every "#" of a title is made literal.
bool picture_character(char c) { return c == '\\' || c == '&' || c == '#' || c == '_'; }

// `text` as a literal part of a picture: each picture character behind an
// underscore, so that it prints as itself.
std::string literal_in_picture(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (picture_character(c)) out.push_back('_');
    out.push_back(c);
  }
  return out;
}

}  // namespace

ReportHeading build_report_heading(std::string_view title, int left_column, std::string_view system_id,
                                   std::string& company_text, int line_width) {
  if (left_column < 1 || line_width < left_column + 22)
    throw RuntimeError(error_unexpected, "report heading: a line of " + std::to_string(line_width) +
                                             " characters from column " + std::to_string(left_column) +
                                             " has no room for the date, time and page number");
  ReportHeading h;
  h.line_1 = std::string(static_cast<size_t>(left_column - 1), ' ') + "\\     \\  \\   \\" +
             std::string(static_cast<size_t>(line_width - left_column - 22), ' ') + "Page ####";
  int c = centring_column(line_width, title.size());
  if (c + static_cast<int>(title.size()) <= line_width - 10 && c >= left_column + 16) {
    // The title stands where line 1 is blank, clear of every field; it goes
    // in as literal text, so that data in it (a date, a code) never opens a
    // field of its own.
    const size_t at = static_cast<size_t>(c - 1);
    h.line_1.replace(at, title.size(), literal_in_picture(title));
  }

  h.line_2 = std::string(static_cast<size_t>(line_width), ' ');
  place(h.line_2, left_column, system_id.substr(0, 2));
  for (char& ch : company_text)
    if (ch == '\0') ch = ' ';
  size_t first = company_text.find_first_not_of(' ');
  if (first == std::string::npos) {
    company_text.clear();
  } else {
    company_text.erase(company_text.find_last_not_of(' ') + 1);
    company_text.erase(0, first);
  }
  c = centring_column(line_width, company_text.size());
  if (c + static_cast<int>(company_text.size()) < line_width && c > left_column + 3) place(h.line_2, c, company_text);
  return h;
}

}  // namespace orbix
