// The cell buffer that both console backends draw into (80 x 25, or the
// whole terminal for the report viewer): one code page 437 byte and one
// colour pair per cell, the cursor and the current colours. The script backend is nothing more than this buffer and a key
// script; the terminal backend paints it onto the terminal and repaints it
// whole after a resize.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"

namespace orbix::platform {

struct Cell {
  unsigned char byte = ' ';
  std::uint8_t foreground = 7;  // 0-15
  std::uint8_t background = 0;  // 0-7
  bool operator==(const Cell&) const = default;
};

// The Unicode code point that shows the code page 437 byte on screen
// (0 shows as a blank, as on the PC).
char32_t cp437_code_point(unsigned char byte);

class CellScreen {
 public:
  CellScreen() { resize(screen_rows, screen_cols); }

  // A new size (at least 1 x 1); the cells that fit keep their contents, new
  // cells are blank, the cursor is held inside.
  void resize(int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // Foreground 0-15, background 0-7; other values are taken modulo the range
  // (the PC's blink bit of the background is not shown).
  void set_colors(int foreground, int background);
  void clear();
  // Cuts at the last column; the cursor is left after the text (81 = past
  // the end on an 80-column screen).
  // Returns the number of cells written.
  int write(std::string_view bytes);
  // The same; first and last := the columns of the first and the last cell
  // whose byte or colours changed (last < first when none did), so that a
  // backend paints only those.
  int write(std::string_view bytes, int& first, int& last);
  // Row is held in 1-rows and column in 1-(cols + 1).
  void move_cursor(int row, int col);

  int row() const { return row_; }
  int col() const { return col_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  // The cell at row, col (1-based); a blank in the default colours outside
  // the screen.
  const Cell& at(int row, int col) const;
  // Every line (25 of 80 characters by default), UTF-8, each ending in a
  // line feed.
  std::string snapshot() const;

 private:
  std::vector<std::vector<Cell>> cells_;
  int rows_ = 0;
  int cols_ = 0;
  int row_ = 1;
  int col_ = 1;
  int foreground_ = 7;
  int background_ = 0;
};

}  // namespace orbix::platform
