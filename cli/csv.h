// Comma-separated text as the data tool reads and writes it: the fixture and
// exchange format of the suite's files.
//
//   - one row per line; cells separated by commas;
//   - a cell that holds a comma, a quote, a line end or a leading or
//     trailing blank is written in quotes, a quote inside doubled ("");
//   - every character of a cell is kept as it stands, blanks included
//     (fixed-width fields may end in blanks that matter);
//   - line ends are "\n" or "\r\n"; a line that is entirely empty is no row.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orbix::host {

struct CsvRow {
  int line;                        // line number (1-based) where the row starts
  std::vector<std::string> cells;
};

// A text that is not well-formed CSV: names the line and what is wrong.
class CsvError : public std::runtime_error {
 public:
  CsvError(int line, const std::string& what);
  int line() const { return line_; }

 private:
  int line_;
};

// All rows of `text` (a UTF-8 byte-order mark at its start is dropped). Throws CsvError (a quote left open, a character after
// a closing quote).
std::vector<CsvRow> parse_csv(std::string_view text);

// One cell, quoted when it needs to be.
std::string csv_cell(std::string_view value);
// One row: the cells joined by commas, ending in "\n".
std::string csv_line(const std::vector<std::string>& cells);

}  // namespace orbix::host
