// The text console: an 80 x 25 screen of PC text cells (a code page 437 byte
// and a colour pair each) and the keyboard. One interface, two backends:
//
//   terminal  ncurses on the user's terminal (ORBIX_CONSOLE=terminal, the
//             default when standard input is a terminal)
//   script    a virtual screen fed by a key script (ORBIX_CONSOLE=script),
//             with a snapshot of the 25 lines at every wait for a key, every
//             bell and the end of the program in ORBIX_SCREEN_LOG
//
// Rows and columns are 1-based. Writing never scrolls and never wraps: text
// that would pass column 80 is cut. Key texts are as the suite knows them: an
// ordinary key is one byte (Enter 13, Esc 27, Backspace 8, Tab 9), an extended
// key two bytes, 0 and the scan code (F1 = 0,59 ... F10 = 0,68; arrows, Home,
// End, PgUp, PgDn, Ins, Del as the PC sends them).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace orbix::platform {

constexpr int screen_rows = 25;
constexpr int screen_cols = 80;

// The key text of no PC key that tells of a new terminal size (above).
inline const std::string resize_key = std::string(1, '\0') + '\xFF';

// A drawing left to the console to draw when the screen can next be seen
// (Console::defer): e.g. a status row shown after every record, formatted
// only when somebody can see it.
class DeferredDrawing {
 public:
  virtual void draw() = 0;

 protected:
  ~DeferredDrawing() = default;
};

class Console {
 public:
  virtual ~Console() = default;

  // Leaves `drawing` to be drawn when the screen can next be seen: before
  // the terminal is painted, a snapshot is logged, a key is waited for, the
  // bell sounds, a cell or the cursor is asked for or the console is handed
  // back, and before any other drawing, move of the cursor or change of
  // colours (every call below but a read without waiting that shows
  // nothing). So whatever is seen is as if it had been drawn at once. It
  // replaces the same drawing left before and not drawn yet: a drawing sets
  // the cursor and colours itself and writes at least every cell that its
  // earlier turn would have. Another drawing left before is drawn first. Its
  // owner calls draw_deferred() before it goes.
  void defer(DeferredDrawing& drawing) {
    if (deferred_ && deferred_ != &drawing) draw_deferred();
    deferred_ = &drawing;
  }
  // Draws the drawing left to the console, if one is (the backends call it
  // first thing; const, so that asking for a cell can call it too).
  void draw_deferred() const {
    if (DeferredDrawing* drawing = deferred_) {
      deferred_ = nullptr;
      drawing->draw();
    }
  }

  // PC text colours: foreground 0-15, background 0-7.
  virtual void set_colors(int foreground, int background) = 0;
  // Every cell blank in the current colours; cursor to row 1, column 1.
  virtual void clear() = 0;
  // Writes bytes (code page 437) at the cursor in the current colours and
  // leaves the cursor after them (column 81 stands for "past the end").
  virtual void write(std::string_view bytes) = 0;
  virtual void move_cursor(int row, int col) = 0;
  virtual int cursor_row() const = 0;
  virtual int cursor_col() const = 0;
  // Shows the cursor with the given scan lines, or hides it.
  virtual void show_cursor(int start_line, int stop_line) = 0;
  virtual void hide_cursor() = 0;
  virtual void bell() = 0;

  // Reads one key without waiting: its key text, or "" when none is waiting.
  virtual std::string read_key_nowait() = 0;
  // Waits for one key and returns its key text. Script backend: a wait with
  // no key left ends the program with exit status 3 and the message
  // "key script exhausted".
  virtual std::string read_key_wait() = 0;

  // The cell at row, col: its byte and colours (tests and the viewer use it).
  virtual unsigned char char_at(int row, int col) const = 0;
  // Its colours as {foreground, background}; a backend that keeps no colours
  // reports light grey on black.
  virtual std::pair<int, int> colors_at(int /*row*/, int /*col*/) const { return {7, 0}; }
  // The 25 lines as UTF-8 text, 80 characters each.
  virtual std::string snapshot() const = 0;

  // The screen's size as {rows, columns}: 25 x 80, or with the whole
  // terminal in use the terminal's size (never less than 25 x 80).
  virtual std::pair<int, int> size() const { return {screen_rows, screen_cols}; }
  // Makes the screen the whole terminal (the report viewer) or 80 x 25
  // again; the script console stays 80 x 25. The screen is cleared. With the
  // whole terminal in use, a change of the terminal's size is read as the
  // key text resize_key, so that the screen can be drawn anew at its size.
  virtual void use_whole_terminal(bool /*whole*/) { clear(); }

  // Hands the terminal back (before a fatal message and on every exit).
  // Safe to call more than once.
  virtual void restore() = 0;

 private:
  mutable DeferredDrawing* deferred_ = nullptr;
};

// The backend that ORBIX_CONSOLE chooses (see the top of this file); the
// script console takes its keys from ORBIX_KEYS, or else from the file
// ORBIX_KEYS_FILE, and its log from ORBIX_SCREEN_LOG. Throws
// std::runtime_error naming what is wrong (an unknown ORBIX_CONSOLE, a key
// file that cannot be read, a terminal that cannot be used, and "standard
// input is not a terminal" when ORBIX_CONSOLE is unset, standard input is no
// terminal and no key script is given: cron, ssh without -t).
std::unique_ptr<Console> make_console();
// Whether make_console chooses the script backend.
bool script_console_chosen();
std::unique_ptr<Console> make_terminal_console();
// A script console; keys from `key_script` (notation below), snapshots to
// `screen_log` ("" = none).
//
// Key script notation: a plain character stands for itself; <Enter>, <Esc>,
// <Backspace>, <Tab>, <F1> ... <F10>, <Up>, <Down>, <Left>, <Right>, <Home>,
// <End>, <PgUp>, <PgDn>, <lt> for a literal '<', <xHH> for the byte HH;
// <idle> (or <idle*N>) is a read without waiting that finds no key (N of
// them); <wait> holds the keys after it for the next wait. Full rules and the
// snapshot format: platform/console/internal/console_script.h. A script that cannot be read
// throws KeyScriptError; a log that cannot be opened, std::runtime_error.
std::unique_ptr<Console> make_script_console(std::string key_script, std::string screen_log);

// Code page 437 byte -> UTF-8 text of that character, and back ('?' for a
// character that code page 437 has not).
std::string cp437_to_utf8(std::string_view bytes);
std::string utf8_to_cp437(std::string_view text);

}  // namespace orbix::platform
