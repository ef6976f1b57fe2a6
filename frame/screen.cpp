// Screen and keyboard conventions of the suite (frame/screen.h).
#include "frame/screen.h"

#include <algorithm>

namespace orbix {

namespace {

// Dereferences the pointer without a test, so every helper that goes through here needs
// `f.console` to be set.
platform::Console& console(Frame& f) { return *f.console; }

// Frame layout (see the top of screen.h), in code page 437 line drawing.
constexpr char frame_top_left = '\xC9';      // ╔
constexpr char frame_top_right = '\xBB';     // ╗
constexpr char frame_bottom_left = '\xC8';   // ╚
constexpr char frame_bottom_right = '\xBC';  // ╝
constexpr char frame_horizontal = '\xCD';    // ═
constexpr char frame_vertical = '\xBA';      // ║
constexpr int frame_name_col = 3;            // "ORBIX"
constexpr int frame_station_end_col = 78;    // "Station XXX" ends here
constexpr int frame_title_first_col = 10;    // the title stays inside
constexpr int frame_title_last_col = 66;     //   columns 10-66

}  // namespace

// A function key is two characters, a zero byte and then 58 + k: F1 gives 59 and F10 gives 68. The
// braces build the string from a list of characters, which keeps the leading zero.
std::string function_key(int k) { return std::string{'\0', static_cast<char>(58 + k)}; }

void draw_frame(Frame& f, ColorPair colors, int /*border*/, const std::string& station_suffix) {
  // The border number is the PC's overscan colour, a band round the screen
  // that a terminal window has not; the frame is drawn in its own colours.
  platform::Console& c = console(f);
  c.set_colors(colors.foreground, colors.background);
  const int inner = platform::screen_cols - 2;
  put_text(f, 1, 1, frame_top_left + std::string(inner, frame_horizontal) + frame_top_right);
  put_text(f, 2, 1, frame_vertical + std::string(inner, ' ') + frame_vertical);
  put_text(f, 3, 1, frame_bottom_left + std::string(inner, frame_horizontal) + frame_bottom_right);

  put_text(f, 2, frame_name_col, "ORBIX");
  const std::string station = "Station " + station_suffix;
  // Right-aligned: "Station 001" has 11 characters, so it starts at 78 + 1 - 11 = 68 and ends in
  // column 78.
  put_text(f, 2, frame_station_end_col + 1 - static_cast<int>(station.size()), station);

  const int room = frame_title_last_col - frame_title_first_col + 1;
  const std::string title = f.ctx.program_title.substr(0, static_cast<size_t>(room));
  const int width = static_cast<int>(title.size());
  int col = (platform::screen_cols - width) / 2 + 1;  // centred on the screen
  // The cut to `room` (57 characters) keeps the upper bound at 10 or more, as std::clamp needs its
  // bounds in order. On an 80-column screen a title of 57 centres at column 12 and is pulled back
  // to 10, so that it ends at 66.
  col = std::clamp(col, frame_title_first_col, frame_title_last_col + 1 - width);
  put_text(f, 2, col, title);

  set_normal(f);
  c.move_cursor(4, 1);
}

void show_message(Frame& f, int row, const std::string& text) {
  console(f).move_cursor(row, 1);
  console(f).write(text);
}

std::string read_key(Frame& f) { return console(f).read_key_wait(); }

void put_text(Frame& f, int row, int col, std::string_view text) {
  console(f).move_cursor(row, col);
  console(f).write(text);
}

void set_colors(Frame& f, ColorPair colors) { console(f).set_colors(colors.foreground, colors.background); }

void set_cursor(Frame& f, int row, int col) { console(f).move_cursor(row, col); }

void bell(Frame& f) { console(f).bell(); }

void draw_when_seen(Frame& f, DeferredDrawing& drawing) { console(f).defer(drawing); }

// Does nothing when there is no console, unlike the other helpers here.
void draw_deferred(Frame& f) {
  if (f.console) f.console->draw_deferred();
}

void show_text_cursor(Frame& f) { console(f).show_cursor(f.ctx.cursor_start_line, f.ctx.cursor_stop_line); }

void hide_text_cursor(Frame& f) { console(f).hide_cursor(); }

namespace {

// Edits on one row, from wherever the cursor stands at the call. Enter returns the text, which may
// be empty; nullopt comes back only for Esc with `esc_leaves` set.
std::optional<std::string> line_input(Frame& f, size_t max_chars, bool esc_leaves) {
  platform::Console& c = console(f);
  const int row = c.cursor_row();
  const int start = c.cursor_col();
  std::string text;
  for (;;) {
    const std::string key = c.read_key_wait();
    if (key == enter_key) return text;
    if (esc_leaves && key == esc_key) return std::nullopt;
    if (key == "\b") {
      if (text.empty()) {
        c.bell();
        continue;
      }
      text.pop_back();
      // The column follows from the shortened text: with `start` 10 and "AB" typed, the blank goes
      // to column 11 and the cursor returns there.
      c.move_cursor(row, start + static_cast<int>(text.size()));
      c.write(" ");
      c.move_cursor(row, start + static_cast<int>(text.size()));
      continue;
    }
    // Function keys fail the length test. The cast lets code page characters from 128 up pass
    // where char is signed.
    const bool typable = key.size() == 1 && static_cast<unsigned char>(key[0]) >= ' ' && key[0] != '\x7f';
    // Enter and Backspace were handled above, so both still work when the text is full.
    if (!typable || text.size() >= max_chars) {
      c.bell();
      continue;
    }
    text += key;
    c.write(key);
  }
}

}  // namespace

// Without `esc_leaves` the result always holds a text, so it can be dereferenced untested.
std::string read_line_input(Frame& f, size_t max_chars) { return *line_input(f, max_chars, false); }

std::optional<std::string> read_line_input_or_esc(Frame& f, size_t max_chars) {
  return line_input(f, max_chars, true);
}

void clear_screen(Frame& f) {
  set_normal(f);
  console(f).clear();
}

void draw_program_screen(Frame& f) {
  clear_screen(f);
  draw_frame(f, f.options.frame_colors, f.options.frame_border, f.options.station_suffix);
}

// Blanks both lines in the normal colours, then leaves the cursor on row 25 and the message
// colours set, which show_message_line relies on.
void clear_message_lines(Frame& f) {
  set_normal(f);
  put_text(f, 24, 1, blank_line);
  put_text(f, 25, 1, blank_line);
  set_cursor(f, 25, 1);
  set_colors(f, f.options.message_colors);
}

// Takes its row from the cursor, so it belongs directly after clear_message_lines; a cursor moved
// in between would put the text elsewhere.
void show_message_line(Frame& f) { show_message(f, console(f).cursor_row(), f.message_text); }

void message(Frame& f) {
  clear_message_lines(f);
  show_message_line(f);
}

void wait_key(Frame& f) { f.last_key = console(f).read_key_wait(); }

void flush_keyboard(Frame& f) {
  while (!console(f).read_key_nowait().empty()) {
  }
}

// The accepted key stays in `last_key`, where the caller tells Enter from Esc.
void wait_enter_or_esc(Frame& f) {
  for (;;) {
    wait_key(f);
    if (f.last_key == enter_key || f.last_key == esc_key) return;
    bell(f);
  }
}

// Flushing after the message is shown keeps a key typed ahead from answering it unread.
void message_and_confirm(Frame& f) {
  message(f);
  flush_keyboard(f);
  wait_enter_or_esc(f);
  clear_message_lines(f);
}

void set_highlight(Frame& f) { set_colors(f, f.options.highlight_colors); }

void set_normal(Frame& f) { set_colors(f, f.ctx.normal_colors); }

// Unlike message, this blanks both lines in the message colours and leaves `message_text` as it
// was.
void show_alone_on_message_line(Frame& f, const std::string& text) {
  platform::Console& console = *f.console;
  console.set_colors(f.options.message_colors.foreground, f.options.message_colors.background);
  console.move_cursor(24, 1);
  console.write(blank_line);
  console.move_cursor(25, 1);
  console.write(blank_line);
  console.move_cursor(25, 1);
  console.write(text);
}

}  // namespace orbix
