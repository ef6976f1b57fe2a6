// The 80 x 25 cell buffer that both console backends draw into: one code
// page 437 byte and one colour pair per cell, the cursor and the current
// colours. The script backend is nothing more than this buffer and a key
// script; the terminal backend paints it onto the terminal and repaints it
// whole after a resize.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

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
  CellScreen() { clear(); }

  // Foreground 0-15, background 0-7; other values are taken modulo the range
  // (the PC's blink bit of the background is not shown).
  void set_colors(int foreground, int background);
  void clear();
  // Cuts at column 80; the cursor is left after the text (81 = past the end).
  // Returns the number of cells written.
  int write(std::string_view bytes);
  // Row is held in 1-25 and column in 1-81.
  void move_cursor(int row, int col);

  int row() const { return row_; }
  int col() const { return col_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  // The cell at row, col (1-based); a blank in the default colours outside
  // the screen.
  const Cell& at(int row, int col) const;
  // 25 lines of 80 characters, UTF-8, each ending in a line feed.
  std::string snapshot() const;

 private:
  std::array<std::array<Cell, screen_cols>, screen_rows> cells_{};
  int row_ = 1;
  int col_ = 1;
  int foreground_ = 7;
  int background_ = 0;
};

}  // namespace orbix::platform
