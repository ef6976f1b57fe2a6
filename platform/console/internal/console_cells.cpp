// The cell buffer of the console backends (platform/console/internal/console_cells.h).
#include "platform/console/internal/console_cells.h"

#include <algorithm>

namespace orbix::platform {

namespace {

// Keeps a grid of character cells with a cursor and current colours, and turns it into text. The
// write methods stamp the current colours into the cells from the cursor on and then advance the
// cursor. resize and move_cursor hold the cursor inside limits that write relies on when it
// indexes the row without a check. Positions are 1-based for callers and become 0-based at the
// vectors.
int wrap(int value, int range) { return ((value % range) + range) % range; }

const Cell blank_cell{};

}  // namespace

void CellScreen::set_colors(int foreground, int background) {
  // The second modulo brings negative values into range: -1 becomes 15 and 17 becomes 1.
  foreground_ = wrap(foreground, 16);
  background_ = wrap(background, 8);
}

void CellScreen::resize(int rows, int cols) {
  rows_ = std::max(rows, 1);
  cols_ = std::max(cols, 1);
  cells_.resize(rows_);
  for (auto& line : cells_) line.resize(cols_);
  // Clamps the old cursor to the new size: going from 80 to 40 columns moves column 60 to 41, just
  // past the end.
  move_cursor(row_, col_);
}

void CellScreen::clear() {
  const Cell blank{' ', static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_)};
  for (auto& line : cells_) std::fill(line.begin(), line.end(), blank);
  row_ = col_ = 1;
}

// The cells are reached through a pointer taken once: a Cell is made of
// bytes, which may alias anything, so indexing cells_ in the loop would read
// the vectors again for every cell.
int CellScreen::write(std::string_view bytes) {
  // Room left in the row: two cells at column 79 of 80, none at column 81.
  const int n = static_cast<int>(std::min<size_t>(bytes.size(), static_cast<size_t>(std::max(0, cols_ + 1 - col_))));
  Cell* cell = cells_[row_ - 1].data() + (col_ - 1);
  const auto fg = static_cast<std::uint8_t>(foreground_);
  const auto bg = static_cast<std::uint8_t>(background_);
  for (int i = 0; i < n; ++i) cell[i] = {static_cast<unsigned char>(bytes[i]), fg, bg};
  col_ += n;
  return n;
}

int CellScreen::write(std::string_view bytes, int& first, int& last) {
  const int n = static_cast<int>(std::min<size_t>(bytes.size(), static_cast<size_t>(std::max(0, cols_ + 1 - col_))));
  Cell* cell = cells_[row_ - 1].data() + (col_ - 1);
  const Cell look{' ', static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_)};
  // Starts as an empty range. Writing "abc" over "axc" in the same colours at column 10 gives
  // first = last = 11, while the cursor still moves to 13.
  first = col_;
  last = col_ - 1;
  bool any = false;
  for (int i = 0; i < n; ++i) {
    Cell c = look;
    c.byte = static_cast<unsigned char>(bytes[i]);
    if (cell[i] == c) continue;
    cell[i] = c;
    if (!any) first = col_ + i;
    any = true;
    last = col_ + i;
  }
  col_ += n;
  return n;
}

void CellScreen::move_cursor(int row, int col) {
  row_ = std::clamp(row, 1, rows_);
  col_ = std::clamp(col, 1, cols_ + 1);
}

const Cell& CellScreen::at(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return blank_cell;
  return cells_[row - 1][col - 1];
}

std::string CellScreen::snapshot() const {
  std::string out;
  // A code page 437 character takes at most three bytes in UTF-8, and each line adds its line
  // feed.
  out.reserve(static_cast<size_t>(rows_) * (cols_ * 3 + 1));
  std::string bytes(cols_, ' ');
  for (const auto& line : cells_) {
    for (int c = 0; c < cols_; ++c) bytes[c] = line[c].byte == 0 ? ' ' : static_cast<char>(line[c].byte);
    out += cp437_to_utf8(bytes);
    out += '\n';
  }
  return out;
}

}  // namespace orbix::platform
