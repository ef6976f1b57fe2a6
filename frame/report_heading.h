// The two heading lines that open every page of the wide reports (calendar,
// schedule, closing list, code lists), built once per run.
//
//   line 1 (a picture that prints exactly line_width characters)
//     column left_column: "\     \  \   \"  run date (7) and run time (5)
//     centred:            the title, as literal text, when it ends clear
//                         of "Page ####" and starts clear of the date and
//                         time
//     last 9 columns:     "Page ####"        the page number
//   line 2 (finished text, exactly line_width characters)
//     column left_column: the first two characters of the system identifier
//     centred:            the company name, trimmed, when it fits
//
// A text of length n is centred in a line of width w from column
// (w - n) / 2 + 1 (remainder dropped); placing a text overwrites the line
// from that column on and never makes it longer.
//
// Each page prints line 1 through format_picture with heading_date(),
// heading_time() and the page number, and line 2 as it is. The title is
// literal text in that picture whatever it holds (a title with data in it,
// such as the closing list's cut-off date, never opens a field): each of
// its characters \ & # _ stands behind an underscore, so line 1 is then that
// many characters longer than line_width and still prints exactly
// line_width.
#pragma once

#include <string>
#include <string_view>

namespace orbix {

// The company name of the installation: its 30 characters of
// `system_options` (blanks past the record's end), as the headings take it.
std::string company_name(std::string_view system_options);

struct ReportHeading {
  std::string line_1;  // picture: date, time, page number; the title literal
  std::string line_2;  // finished text
};

// Builds both lines. `company_text` is rewritten in the caller's variable:
// characters of code 0 become blanks and leading and trailing blanks go.
// `line_width` below `left_column` + 22, or `left_column` below 1, leaves no
// room for line 1 and is a run-time error 252.
ReportHeading build_report_heading(std::string_view title, int left_column, std::string_view system_id,
                                   std::string& company_text, int line_width);

}  // namespace orbix
