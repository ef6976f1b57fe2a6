// Comma-separated text as the data tool reads and writes it: the fixture and
// exchange format of the suite's files.
//
//   - one row per line; cells separated by commas;
//   - a cell that holds a comma, a quote, a line end or a leading or
//     trailing blank is written in quotes, a quote inside doubled ("");
//   - every character of a cell is kept as it stands, blanks included
//     (fixed-width fields may end in blanks that matter);
//   - line ends are "\n" or "\r\n"; a line that is entirely empty is no row;
//   - a row is at most CsvReader::max_line_bytes (1 MiB) long, its quotes
//     and the line ends inside its quoted cells counted, its own line end
//     not: a longer one is refused, with its length and its first bytes.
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
// source, so that a file of any size takes the same memory: the row being
// read and one block, whatever the lines are like.
class CsvReader {
 public:
  // The longest row read: far above the longest record of the data
  // dictionary as CSV (each byte of a field three bytes of UTF-8 and quoted,
  // a few kilobytes), and small enough that a line without an end (a file
  // that is no CSV, a quote never closed) is refused at once, not gathered.
  static constexpr size_t max_line_bytes = size_t{1} << 20;
  // The most bytes of a refused row its message quotes.
  static constexpr size_t quoted_bytes = 80;

  // Reads up to `n` bytes into `out`; returns how many, 0 at the end.
  using Source = std::function<size_t(char* out, size_t n)>;
  explicit CsvReader(Source source);
  explicit CsvReader(std::string_view text);  // a text already in memory

  // The next row into `row`, whose cells are reused; false when there is
  // none. A UTF-8 byte-order mark at the start is dropped. Throws CsvError
  // (a quote left open, a character after a closing quote, a row longer
  // than max_line_bytes); after one the reader gives no further row.
  bool next(CsvRow& row);

 private:
  // The byte `k` places on, or -1 past the end (reads more when needed).
  int at(size_t k) {
    return pos_ + k < text_.size() ? static_cast<unsigned char>(text_[pos_ + k]) : more(k);
  }
  int more(size_t k);
  // Refuses the row being read, `line` its first line: counts its length to
  // its end (reading on without keeping it) and throws CsvError.
  [[noreturn]] void refuse_long_row(int line);
  // `at_end`: the row runs to the end of the text without a line end.
  [[noreturn]] static void throw_long_row(int line, size_t length, std::string_view start, bool quote_open,
                                          bool at_end);

  Source source_;
  std::string buffer_;
  std::string_view text_;  // buffer_
  size_t pos_ = 0;
  size_t row_begin_ = 0;   // where the row being read starts in text_
  int row_line_ = 1;       // and its first line
  bool ended_ = false;
  bool started_ = false;
  int line_ = 1;
};

// All rows of `text` (a UTF-8 byte-order mark at its start is dropped).
// Throws CsvError as CsvReader::next does.
std::vector<CsvRow> parse_csv(std::string_view text);

// The first `n` bytes of `bytes` (fewer, where a UTF-8 character would be
// cut) as a message shows them, control characters as \xHH: a cell or a
// line quoted in an error, however long it is.
std::string shown_start(std::string_view bytes, size_t n);

// One cell, quoted when it needs to be.
std::string csv_cell(std::string_view value);
// One row: the cells joined by commas, ending in "\n".
std::string csv_line(const std::vector<std::string>& cells);

}  // namespace orbix::cli
