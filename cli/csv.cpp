// Comma-separated text (cli/csv.h).
#include "cli/csv.h"

#include <utility>

namespace orbix::cli {

CsvError::CsvError(int line, const std::string& what)
    : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line) {}

CsvReader::CsvReader(Source source) : source_(std::move(source)) {}

CsvReader::CsvReader(std::string_view text) : text_(text), ended_(true) {}

int CsvReader::more(size_t k) {
  while (!ended_ && pos_ + k >= text_.size()) {
    // What was read is no longer needed: the cell being read keeps its own copy.
    buffer_.erase(0, pos_);
    pos_ = 0;
    constexpr size_t block = size_t{1} << 20;
    const size_t had = buffer_.size();
    buffer_.resize(had + block);
    const size_t got = source_(buffer_.data() + had, block);
    buffer_.resize(had + got);
    if (got == 0) ended_ = true;
    text_ = buffer_;
  }
  return pos_ + k < text_.size() ? static_cast<unsigned char>(text_[pos_ + k]) : -1;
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
