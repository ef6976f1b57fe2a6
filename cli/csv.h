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

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orbix::cli {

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

// The rows of a CSV text one at a time, read a block at a time from a
// source, so that a file of any size takes the same memory.
class CsvReader {
 public:
  // Reads up to `n` bytes into `out`; returns how many, 0 at the end.
  using Source = std::function<size_t(char* out, size_t n)>;
  explicit CsvReader(Source source);
  explicit CsvReader(std::string_view text);  // a text already in memory

  // The next row into `row`, whose cells are reused; false when there is
  // none. A UTF-8 byte-order mark at the start is dropped. Throws CsvError
  // (a quote left open, a character after a closing quote).
  bool next(CsvRow& row);

 private:
  // The byte `k` places on, or -1 past the end (reads more when needed).
  int at(size_t k) {
    return pos_ + k < text_.size() ? static_cast<unsigned char>(text_[pos_ + k]) : more(k);
  }
  int more(size_t k);

  Source source_;
  std::string buffer_;
  std::string_view text_;  // buffer_, or the text given
  size_t pos_ = 0;
  bool ended_ = false;
  bool started_ = false;
  int line_ = 1;
};

// All rows of `text` (a UTF-8 byte-order mark at its start is dropped). Throws CsvError (a quote left open, a character after
// a closing quote).
std::vector<CsvRow> parse_csv(std::string_view text);

// One cell, quoted when it needs to be.
std::string csv_cell(std::string_view value);
// One row: the cells joined by commas, ending in "\n".
std::string csv_line(const std::vector<std::string>& cells);

}  // namespace orbix::cli
