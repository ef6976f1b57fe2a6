// Screen and keyboard conventions of the suite: the standard program screen,
// the message line on row 25, the colour sets and the key waits. Rows and
// columns are 1-based; texts are code page 437 bytes.
//
// The standard program screen (draw_frame) takes rows 1-3 only:
//
//   row 1   ╔══════...══════╗
//   row 2   ║ ORBIX      program_title (centred)      Station XXX ║
//   row 3   ╚══════...══════╝
//
// Rows 4-25 are the program's: rows 17-21 for the processing status, row 25
// the message line, rows 24-25 cleared together.
#pragma once

#include <string>
#include <string_view>

#include "frame/frame.h"

namespace orbix {

// The rows of the screen.
using platform::screen_rows;

// The frame, messages and keys every program uses.
void draw_frame(Frame& f, ColorPair colors, int border, const std::string& station_suffix);
void show_message(Frame& f, int row, const std::string& text);  // at the row, current colours
std::string read_key(Frame& f);                                 // waits for one key

// Text at a row and column in the current colours (the cursor is left after it).
void put_text(Frame& f, int row, int col, std::string_view text);
void set_colors(Frame& f, ColorPair colors);
void set_cursor(Frame& f, int row, int col);
void bell(Frame& f);

// A drawing repeated very often (a status row after every record) left to
// the console until the screen can be seen: it is drawn before the terminal
// is painted, before a wait, a bell, a snapshot and any other drawing, so
// that every screen shown is as if it had been drawn at once (the rules for
// the drawing: platform/console/console.h, Console::defer). The owner of the drawing
// calls draw_deferred before it goes, and before it changes what a drawing
// left would show other than by leaving it again.
using platform::DeferredDrawing;
void draw_when_seen(Frame& f, DeferredDrawing& drawing);
void draw_deferred(Frame& f);

// The text cursor, shown with the scan lines of the shared context
// (cursor_start_line to cursor_stop_line) for an input field, and hidden.
void show_text_cursor(Frame& f);
void hide_text_cursor(Frame& f);

// Buffered line input at the cursor, as the operating system gives it: the
// operator types up to `max_chars` characters, echoed in the current
// colours, Backspace takes the last one back, Enter ends the line (not part
// of the text). A key beyond the limit, and an extended key, sound the bell.
std::string read_line_input(Frame& f, size_t max_chars);

// The shared routines.
void clear_screen(Frame& f);
void draw_program_screen(Frame& f);
void clear_message_lines(Frame& f);
// `text` alone on the message lines (rows 24-25), in the message colours.
void show_alone_on_message_line(Frame& f, const std::string& text);
void show_message_line(Frame& f);
void message(Frame& f);
void wait_key(Frame& f);
void flush_keyboard(Frame& f);
void wait_enter_or_esc(Frame& f);
void message_and_confirm(Frame& f);
void set_highlight(Frame& f);
void set_normal(Frame& f);

// Key texts.
inline const std::string enter_key = "\r";
inline const std::string esc_key = "\x1b";
// function_key(k), k = 1..10: byte 0 followed by byte 58 + k.
std::string function_key(int k);
// One blank_line: 79 blanks.
inline const std::string blank_line(79, ' ');

}  // namespace orbix
