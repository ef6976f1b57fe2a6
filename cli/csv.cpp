// Comma-separated text (cli/csv.h).
#include "cli/csv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace orbix::cli {

CsvError::CsvError(int line, const std::string& what)
    : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line) {}

namespace {

constexpr size_t block_bytes = size_t{1} << 20;  // read from the source at a time

}  // namespace

std::string shown_start(std::string_view bytes, size_t n) {
  if (bytes.size() > n) {
    size_t cut = n;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
    bytes = bytes.substr(0, cut);
  }
  std::string out;
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

CsvReader::CsvReader(Source source) : source_(std::move(source)) {}

// A text in memory is read as any source is, so that a long row in it is
// refused the same way and its cells take no more memory than a file's.
CsvReader::CsvReader(std::string_view text)
    : CsvReader([text, at = size_t{0}](char* out, size_t n) mutable {
        const size_t k = std::min(n, text.size() - at);
        std::memcpy(out, text.data() + at, k);
        at += k;
        return k;
      }) {}

int CsvReader::more(size_t k) {
  while (!ended_ && pos_ + k >= text_.size()) {
    // The row being read is kept from its start, but never past the bound.
    if (pos_ - row_begin_ > max_line_bytes) refuse_long_row(row_line_);
    // What came before it is no longer needed: its cells have their copies.
    buffer_.erase(0, row_begin_);
    pos_ -= row_begin_;
    row_begin_ = 0;
    const size_t had = buffer_.size();
    buffer_.resize(had + block_bytes);
    const size_t got = source_(buffer_.data() + had, block_bytes);
    buffer_.resize(had + got);
    if (got == 0) ended_ = true;
    text_ = buffer_;
  }
  return pos_ + k < text_.size() ? static_cast<unsigned char>(text_[pos_ + k]) : -1;
}

void CsvReader::refuse_long_row(int line) {
  const std::string start(text_.substr(row_begin_, quoted_bytes + 4));
  // The row read again from its start as next() reads it, only counted,
  // a block at a time, to the line end that is not inside quotes.
  enum class State { cell_start, plain, quoted, quote_seen } state = State::cell_start;
  size_t length = 0;
  bool cr = false;  // the byte before is a '\r' outside quotes
  bool line_end = false;
  size_t i = row_begin_;
  for (;;) {
    if (i == text_.size()) {
      if (ended_) break;
      buffer_.resize(block_bytes);
      const size_t got = source_(buffer_.data(), block_bytes);
      buffer_.resize(got);
      text_ = buffer_;
      i = 0;
      if (got == 0) {
        ended_ = true;
        break;
      }
    }
    const char c = text_[i++];
    if (c == '\n' && state != State::quoted) {
      if (cr) --length;
      line_end = true;
      break;
    }
    ++length;
    cr = c == '\r' && state != State::quoted;
    switch (state) {
      case State::cell_start: state = c == '"' ? State::quoted : c == ',' ? State::cell_start : State::plain; break;
      case State::plain: if (c == ',') state = State::cell_start; break;
      case State::quoted: if (c == '"') state = State::quote_seen; break;
      case State::quote_seen: state = c == '"' ? State::quoted : c == ',' ? State::cell_start : State::plain; break;
    }
  }
  // Nothing more is read from this text.
  ended_ = true;
  buffer_.clear();
  text_ = buffer_;
  pos_ = row_begin_ = 0;
  throw_long_row(line, length, start, state == State::quoted, !line_end);
}

void CsvReader::throw_long_row(int line, size_t length, std::string_view start, bool quote_open, bool at_end) {
  std::string what = "the line is " + std::to_string(length) + " bytes long";
  if (at_end) what += " and has no line end";
  if (quote_open) what += " (a quoted cell in it is not closed)";
  what += "; a line may have at most " + std::to_string(max_line_bytes) + " bytes. It starts \"" +
          shown_start(start, quoted_bytes) + "\"" + (length > quoted_bytes ? "..." : "");
  throw CsvError(line, what);
}

bool CsvReader::next(CsvRow& row) {
  // A spreadsheet's "CSV UTF-8" starts with a byte-order mark: no part of
  // the first column's name.
  if (!started_) {
    started_ = true;
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) pos_ += 3;
  }
  // An empty line is no row.
  for (;;) {
    row_begin_ = pos_;
    row_line_ = line_;
    const int c = at(0);
    if (c < 0) return false;
    if (c == '\n') {
      ++pos_;
    } else if (c == '\r' && at(1) == '\n') {
      pos_ += 2;
    } else {
      break;
    }
    ++line_;
  }
  row.line = line_;
  size_t cells = 0;
  for (;;) {
    if (cells == row.cells.size()) row.cells.emplace_back();
    std::string& cell = row.cells[cells++];
    cell.clear();
    if (at(0) == '"') {
      const int opened = line_;
      ++pos_;
      for (;;) {
        const int c = at(0);
        if (c < 0) throw CsvError(opened, "a quoted cell is not closed");
        ++pos_;
        if (c == '"') {
          if (at(0) != '"') break;
          cell.push_back('"');
          ++pos_;
        } else {
          if (c == '\n') ++line_;
          cell.push_back(static_cast<char>(c));
        }
      }
      const int c = at(0);
      if (c >= 0 && c != ',' && c != '\n' && !(c == '\r' && at(1) == '\n'))
        throw CsvError(line_, "a character follows the closing quote of a cell");
    } else {
      // The cell runs to a comma or a line end; a '\r' alone is part of it.
      for (;;) {
        size_t i = pos_;
        while (i < text_.size() && text_[i] != ',' && text_[i] != '\n' && text_[i] != '\r') ++i;
        cell.append(text_.data() + pos_, i - pos_);
        pos_ = i;
        const int c = at(0);
        if (c < 0 || c == ',' || c == '\n') break;
        if (c == '\r') {
          if (at(1) == '\n') break;
          cell.push_back('\r');
          ++pos_;
        }
      }
    }
    const int c = at(0);
    if (c == ',') {
      ++pos_;
      continue;
    }
    // The row ends here, at its line end or at the end of the text.
    if (pos_ - row_begin_ > max_line_bytes)
      throw_long_row(row_line_, pos_ - row_begin_, text_.substr(row_begin_, quoted_bytes + 4), false, c < 0);
    if (c >= 0) {
      pos_ += c == '\r' ? 2 : 1;
      ++line_;
    }
    break;
  }
  row.cells.resize(cells);
  return true;
}

std::vector<CsvRow> parse_csv(std::string_view text) {
  CsvReader reader(text);
  std::vector<CsvRow> rows;
  CsvRow row;
  while (reader.next(row)) rows.push_back(row);
  return rows;
}

std::string csv_cell(std::string_view value) {
  // An empty value stays unquoted; front() and back() need at least one character.
  bool quote = !value.empty() && (value.front() == ' ' || value.back() == ' ');
  for (char c : value) {
    if (c == ',' || c == '"' || c == '\n' || c == '\r') quote = true;
  }
  if (!quote) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string csv_line(const std::vector<std::string>& cells) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += csv_cell(cells[i]);
  }
  out.push_back('\n');
  return out;
}

}  // namespace orbix::cli
