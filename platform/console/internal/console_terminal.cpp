// The terminal console: the cell buffer painted onto the user's terminal with
// ncurses (wide characters), the PC colours mapped onto the terminal's, the
// keyboard read as PC key texts (platform/console/console.h).
//
// Colours: PC 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown,
// 7 light grey, 8-15 their bright forms. A terminal of 16 colours and 128
// colour pairs shows them all; one of 8 colours and 64 pairs (xterm, linux,
// screen) shows 8-15 as bold; NO_COLOR, or a terminal without colours,
// shows no colour at all and marks text on any background but black as
// reverse (the chosen menu item, the current field, the message line) and
// bright text as bold, so that highlighted displays stay readable.
// A terminal that cannot move the cursor (TERM=dumb) is refused, as an
// unknown one is: nothing drawn on it would land where it belongs.
// Colour pair 0 is light grey on black, so that 64 pairs hold every pair of
// 8 colours.
//
// Size: the screens are 80 x 25 at the top left of a larger terminal (the
// report viewer may take the whole terminal). A terminal smaller than that
// shows "needs 80 x 25, now W x H" in its middle and "Esc or q ends the
// program." below it; it takes no other key until it is made large enough,
// and then the screen is painted again. Esc or q there hands the terminal
// back and ends the process with status 1 and the reason on standard error,
// as an interrupt would end it: nothing is written after it.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <errno.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "platform/console/console.h"
#include "platform/console/internal/console_cells.h"
#include "platform/console/internal/console_keys.h"

namespace orbix::platform {

namespace {

constexpr int escape_delay_ms = 25;  // Esc is answered at once

// PC colour number (0-7) -> curses colour.
constexpr std::array<short, 8> curses_colors = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
// A rough brightness of each PC colour, to tell in monochrome which colour
// pairs are "dark on light".
constexpr std::array<int, 16> pc_brightness = {0, 1, 4, 5, 2, 3, 4, 7, 3, 5, 8, 9, 6, 7, 10, 11};

// Escape sequences of function and cursor keys that terminals send and that
// the terminal description may not know: PuTTY and the Linux console, VT100
// keypads, xterm in its other modes.
struct ExtraSequence {
  const char* sequence;
  int key;
};
const ExtraSequence extra_sequences[] = {
    {"\033[11~", KEY_F(1)},  {"\033[12~", KEY_F(2)},  {"\033[13~", KEY_F(3)},  {"\033[14~", KEY_F(4)},
    {"\033[15~", KEY_F(5)},  {"\033[17~", KEY_F(6)},  {"\033[18~", KEY_F(7)},  {"\033[19~", KEY_F(8)},
    {"\033[20~", KEY_F(9)},  {"\033[21~", KEY_F(10)}, {"\033[23~", KEY_F(11)}, {"\033[24~", KEY_F(12)},
    {"\033[[A", KEY_F(1)},   {"\033[[B", KEY_F(2)},   {"\033[[C", KEY_F(3)},   {"\033[[D", KEY_F(4)},
    {"\033[[E", KEY_F(5)},   {"\033OP", KEY_F(1)},    {"\033OQ", KEY_F(2)},    {"\033OR", KEY_F(3)},
    {"\033OS", KEY_F(4)},    {"\033[A", KEY_UP},      {"\033[B", KEY_DOWN},    {"\033[C", KEY_RIGHT},
    {"\033[D", KEY_LEFT},    {"\033OA", KEY_UP},      {"\033OB", KEY_DOWN},    {"\033OC", KEY_RIGHT},
    {"\033OD", KEY_LEFT},    {"\033[H", KEY_HOME},    {"\033[F", KEY_END},     {"\033OH", KEY_HOME},
    {"\033OF", KEY_END},     {"\033[1~", KEY_HOME},   {"\033[4~", KEY_END},    {"\033[7~", KEY_HOME},
    {"\033[8~", KEY_END},    {"\033[2~", KEY_IC},     {"\033[3~", KEY_DC},     {"\033[5~", KEY_PPAGE},
    {"\033[6~", KEY_NPAGE},
};

// curses key code -> PC key text ("" = not a key of the PC keyboard).
std::string pc_key(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(10)) return extended_key(scan::f1 + code - KEY_F(1));
  switch (code) {
    case KEY_F(11): return extended_key(scan::f11);
    case KEY_F(12): return extended_key(scan::f12);
    case KEY_UP: return extended_key(scan::up);
    case KEY_DOWN: return extended_key(scan::down);
    case KEY_LEFT: return extended_key(scan::left);
    case KEY_RIGHT: return extended_key(scan::right);
    case KEY_HOME: case KEY_A1: case KEY_FIND: return extended_key(scan::home);
    case KEY_END: case KEY_C1: case KEY_SELECT: return extended_key(scan::end);
    case KEY_PPAGE: case KEY_A3: return extended_key(scan::page_up);
    case KEY_NPAGE: case KEY_C3: return extended_key(scan::page_down);
    case KEY_IC: return extended_key(scan::insert);
    case KEY_DC: return extended_key(scan::del);
    case KEY_BTAB: return extended_key(scan::back_tab);
    case KEY_BACKSPACE: return "\b";
    case KEY_ENTER: return "\r";
    default: return "";
  }
}

// A typed character -> PC key text.
std::string pc_char(wint_t ch) {
  if (ch == 10) return "\r";   // a terminal that sends line feed for Enter
  if (ch == 127) return "\b";  // most terminals send DEL for Backspace
  if (ch < 0x80) return std::string(1, static_cast<char>(ch));
  char utf8[MB_LEN_MAX];
  std::mbstate_t state{};
  size_t n = std::wcrtomb(utf8, static_cast<wchar_t>(ch), &state);
  if (n == static_cast<size_t>(-1)) return "";
  std::string byte = utf8_to_cp437(std::string_view(utf8, n));
  return byte == "?" ? "" : byte;  // a character the PC cannot type is dropped
}

// The stand-in of a code page 437 byte on a terminal without UTF-8: line
// drawing from the terminal's alternate character set, ASCII as it is, '?'
// for the rest.
chtype plain_char(unsigned char b) {
  if (b >= 0x20 && b < 0x7F) return b;
  switch (b) {
    case 0x00: return ' ';
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
    case 0xBF: case 0xBB: case 0xB7: case 0xB8: return ACS_URCORNER;
    case 0xC0: case 0xC8: case 0xD3: case 0xD4: return ACS_LLCORNER;
    case 0xD9: case 0xBC: case 0xBD: case 0xBE: return ACS_LRCORNER;
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return ACS_LTEE;
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return ACS_RTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return ACS_PLUS;
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: return ACS_BLOCK;
    case 0xF8: return ACS_DEGREE;
    case 0xF1: return ACS_PLMINUS;
    case 0xF9: case 0xFA: case 0xFE: case 0x07: return ACS_BULLET;
    default: return '?';
  }
}

class TerminalConsole;
TerminalConsole* active_terminal = nullptr;
void restore_active_terminal();
void restore_on_signal(int sig);

constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP};

class TerminalConsole final : public Console {
 public:
  TerminalConsole() {
    if (active_terminal) throw std::runtime_error("the terminal console is open already");
    // Only the character type follows the environment: numbers and dates
    // are formatted by the suite itself and must not follow the locale.
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    utf8_ = codeset && std::strcmp(codeset, "UTF-8") == 0;

    if (!isatty(STDOUT_FILENO)) {
      // Output redirected: the screen still goes to the user's terminal.
      tty_out_ = std::fopen("/dev/tty", "w");
      if (!tty_out_) throw std::runtime_error("standard output is not a terminal and /dev/tty cannot be opened");
    }
    screen_ = newterm(nullptr, tty_out_ ? tty_out_ : stdout, stdin);
    if (!screen_) {
      if (tty_out_) std::fclose(tty_out_);
      const char* term = std::getenv("TERM");
      throw std::runtime_error(std::string("the terminal (TERM=") + (term ? term : "") + ") cannot be used");
    }
    set_term(screen_);
    const char* cup = tigetstr(const_cast<char*>("cup"));
    if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
      endwin();
      delscreen(screen_);
      if (tty_out_) std::fclose(tty_out_);
      const char* term = std::getenv("TERM");
      throw std::runtime_error(std::string("the terminal (TERM=") + (term ? term : "") +
                               ") cannot be used: it cannot move the cursor");
    }
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    if (!std::getenv("ESCDELAY")) set_escdelay(escape_delay_ms);
    for (const ExtraSequence& extra : extra_sequences)
      if (key_defined(extra.sequence) == 0) define_key(extra.sequence, extra.key);
    set_up_colors();

    active_terminal = this;
    static const bool hooked = [] { return std::atexit(restore_active_terminal) == 0; }();
    (void)hooked;
    for (size_t i = 0; i < std::size(handled_signals); ++i) {
      struct sigaction action {};
      action.sa_handler = restore_on_signal;
      sigemptyset(&action.sa_mask);
      sigaction(handled_signals[i], &action, &old_actions_[i]);
    }
    active_ = true;
    repaint();
  }

  ~TerminalConsole() override {
    restore();
    for (size_t i = 0; i < std::size(handled_signals); ++i) sigaction(handled_signals[i], &old_actions_[i], nullptr);
    active_terminal = nullptr;
    delscreen(screen_);
    if (tty_out_) std::fclose(tty_out_);
  }

  // A drawing left to the console is drawn first in every call, and a read
  // without waiting draws it only when it brings the terminal up to date
  // (flush).
  void set_colors(int foreground, int background) override {
    draw_deferred();
    cells_.set_colors(foreground, background);
  }

  void clear() override {
    draw_deferred();
    cells_.clear();
    for (int r = 1; r <= cells_.rows(); ++r) paint_row(r, 1, cells_.cols());
  }

  std::pair<int, int> size() const override { return {cells_.rows(), cells_.cols()}; }

  void use_whole_terminal(bool whole) override {
    draw_deferred();
    whole_terminal_ = whole;
    cells_.resize(screen_rows, screen_cols);
    cells_.clear();
    repaint();
  }

  void write(std::string_view bytes) override {
    // Only the cells that changed go to the terminal: a status row written
    // after every record mostly repeats itself.
    draw_deferred();
    const int row = cells_.row();
    int first = 0, last = -1;
    cells_.write(bytes, first, last);
    if (first <= last) paint_row(row, first, last);
  }

  void move_cursor(int row, int col) override {
    draw_deferred();
    cells_.move_cursor(row, col);
  }
  int cursor_row() const override {
    draw_deferred();
    return cells_.row();
  }
  int cursor_col() const override {
    draw_deferred();
    return cells_.col();
  }

  void show_cursor(int start_line, int stop_line) override {
    draw_deferred();
    // A cursor of many scan lines is the PC's block cursor.
    cursor_shape_ = stop_line - start_line >= 3 ? 2 : 1;
    cursor_visible_ = true;
    apply_cursor();
  }
  void hide_cursor() override {
    draw_deferred();
    cursor_visible_ = false;
    apply_cursor();
  }

  void bell() override {
    flush();
    beep();
  }

  std::string read_key_nowait() override { return read_key(false); }
  std::string read_key_wait() override { return read_key(true); }

  unsigned char char_at(int row, int col) const override {
    draw_deferred();
    return cells_.at(row, col).byte;
  }
  std::string snapshot() const override {
    draw_deferred();
    return cells_.snapshot();
  }
  std::pair<int, int> colors_at(int row, int col) const override {
    draw_deferred();
    const Cell& cell = cells_.at(row, col);
    return {cell.foreground, cell.background};
  }

  void restore() override {
    draw_deferred();
    if (!active_) return;
    active_ = false;
    curs_set(1);
    endwin();
  }

  // From a signal handler: hand the terminal back, nothing more.
  void restore_now() {
    if (active_) {
      active_ = false;
      endwin();
    }
  }

 private:
  enum class ColorMode { none, eight, sixteen };

  void set_up_colors() {
    const char* no_color = std::getenv("NO_COLOR");
    if ((no_color && *no_color) || !has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 16 * 8) {
      mode_ = ColorMode::sixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
      mode_ = ColorMode::eight;
    }
    if (mode_ != ColorMode::none) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  }

  // The colour pair number of a foreground index (0-15, or 0-7 with eight
  // colours) on a background: light grey on black is pair 0, and the pair
  // that its place would have (black on black) takes that pair's place.
  static short pair_number(int fg_index, int bg) {
    constexpr int grey_on_black = 7 * 8;
    const int n = fg_index * 8 + bg;
    if (n == grey_on_black) return 0;
    return static_cast<short>(n == 0 ? grey_on_black : n);
  }

  // The curses attributes and colour pair of a PC colour pair.
  void look_of(const Cell& cell, attr_t& attrs, short& pair) {
    const int fg = cell.foreground;
    const int bg = cell.background;
    attrs = A_NORMAL;
    pair = 0;
    if (mode_ == ColorMode::none) {
      if (bg != 0 || pc_brightness[bg] > pc_brightness[fg]) attrs |= A_REVERSE;
      if (fg >= 8) attrs |= A_BOLD;
      return;
    }
    const int fg_index = mode_ == ColorMode::sixteen ? fg : fg & 7;
    pair = pair_number(fg_index, bg);
    if (pair != 0 && !pairs_made_[pair]) {
      short curses_fg = curses_colors[fg & 7];
      if (mode_ == ColorMode::sixteen && fg >= 8) curses_fg = static_cast<short>(curses_fg + 8);
      init_pair(pair, curses_fg, curses_colors[bg]);
      pairs_made_[pair] = true;
    }
    if (mode_ == ColorMode::eight && fg >= 8) attrs |= A_BOLD;
  }

  bool too_small() const { return LINES < screen_rows || COLS < screen_cols; }

  void paint_cell(int row, int col) {
    if (too_small_ || row > LINES || col > COLS) return;
    const Cell& cell = cells_.at(row, col);
    attr_t attrs;
    short pair;
    look_of(cell, attrs, pair);
    const char32_t cp = cp437_code_point(cell.byte);
    if (utf8_ && wcwidth(static_cast<wchar_t>(cp)) == 1) {
      wchar_t text[2] = {static_cast<wchar_t>(cp), L'\0'};
      cchar_t wide;
      setcchar(&wide, text, attrs, pair, nullptr);
      mvwadd_wch(stdscr, row - 1, col - 1, &wide);
    } else {
      mvwaddch(stdscr, row - 1, col - 1, plain_char(cell.byte) | attrs | COLOR_PAIR(pair));
    }
  }

  void paint_row(int row, int from, int to) {
    for (int c = from; c <= to; ++c) paint_cell(row, c);
  }

  // The whole buffer again, after a resize or when the terminal comes back.
  void repaint() {
    draw_deferred();
    too_small_ = too_small();
    if (whole_terminal_ && !too_small_) cells_.resize(LINES, COLS);
    werase(stdscr);
    if (too_small_) {
      const std::string text = "needs 80 x 25, now " + std::to_string(COLS) + " x " + std::to_string(LINES);
      const int col = std::max(0, (COLS - static_cast<int>(text.size())) / 2);
      mvwaddnstr(stdscr, std::max(0, LINES / 2), col, text.c_str(), std::max(0, COLS - col));
      const std::string way_out = "Esc or q ends the program.";
      const int out_col = std::max(0, (COLS - static_cast<int>(way_out.size())) / 2);
      if (LINES / 2 + 1 < LINES)
        mvwaddnstr(stdscr, LINES / 2 + 1, out_col, way_out.c_str(), std::max(0, COLS - out_col));
      curs_set(0);
    } else {
      for (int r = 1; r <= cells_.rows(); ++r) paint_row(r, 1, cells_.cols());
      apply_cursor_shape();
    }
    clearok(curscr, TRUE);
    flush();
  }

  void apply_cursor() {
    if (!active_) return;
    apply_cursor_shape();
    flush();
  }
  void apply_cursor_shape() {
    if (too_small_ || !cursor_visible_) {
      curs_set(0);
    } else {
      // Shown the normal way first: the block ("very visible") cursor of
      // some terminals only changes a cursor that is shown, and leaves a
      // hidden one hidden. Where there is no block cursor the normal one
      // stays.
      curs_set(1);
      if (cursor_shape_ == 2) curs_set(2);
    }
  }

  // Brings the terminal up to date; takes it back first if it was handed back.
  void flush() {
    draw_deferred();
    if (!active_) {
      active_ = true;
      apply_cursor();
      repaint();
      return;
    }
    const int row = cells_.row() - 1;
    const int col = std::min(cells_.col(), cells_.cols()) - 1;
    if (!too_small_ && row < LINES && col < COLS) wmove(stdscr, row, col);
    wrefresh(stdscr);
  }

  std::string read_key(bool wait) {
    if (!wait) {
      // A report polls the keyboard after every record or line: the
      // terminal is brought up to date and asked for a key at most every
      // few tens of milliseconds, which no operator can tell from each time
      // (a wait always shows the screen as it is).
      const auto now = std::chrono::steady_clock::now();
      if (active_ && now - last_poll_ < poll_interval) return "";
      last_poll_ = now;
    }
    flush();
    wtimeout(stdscr, wait ? -1 : 0);
    for (;;) {
      wint_t ch = 0;
      const int got = wget_wch(stdscr, &ch);
      if (got == ERR) {
        if (!wait) return "";
        continue;  // interrupted by a signal
      }
      if (got == KEY_CODE_YES) {
        if (ch == KEY_RESIZE) {
          const auto before = size();
          repaint();
          if (whole_terminal_ && !too_small_ && size() != before) return resize_key;
          continue;
        }
        if (too_small_) continue;  // nobody can see what the key would do
        if (std::string key = pc_key(static_cast<int>(ch)); !key.empty()) return key;
        continue;  // a key the PC keyboard has not
      }
      if (too_small_) {
        if (ch == 27 || ch == 'q' || ch == 'Q') end_too_small();
        continue;
      }
      if (std::string key = pc_char(ch); !key.empty()) return key;
    }
  }

  // The operator's way out of a terminal too small to work in.
  [[noreturn]] void end_too_small() {
    const int cols = COLS;
    const int lines = LINES;
    restore();
    std::fprintf(stderr, "%s: ended at the size message: the terminal is %d x %d, the screens need 80 x 25\n",
                 program_invocation_short_name, cols, lines);
    std::fflush(stderr);
    std::exit(1);
  }

  static constexpr std::chrono::milliseconds poll_interval{30};
  std::chrono::steady_clock::time_point last_poll_{};

  CellScreen cells_;
  SCREEN* screen_ = nullptr;
  std::FILE* tty_out_ = nullptr;
  bool utf8_ = false;
  bool active_ = false;
  bool cursor_visible_ = true;
  int cursor_shape_ = 1;
  bool too_small_ = false;       // the size message is shown instead of the cells
  bool whole_terminal_ = false;  // the screen follows the terminal's size
  ColorMode mode_ = ColorMode::none;
  std::bitset<16 * 8> pairs_made_;
  struct sigaction old_actions_[std::size(handled_signals)] {};
};

void restore_active_terminal() {
  if (active_terminal) active_terminal->restore();
}

void restore_on_signal(int sig) {
  if (active_terminal) active_terminal->restore_now();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

std::unique_ptr<Console> make_terminal_console() { return std::make_unique<TerminalConsole>(); }

}  // namespace orbix::platform
