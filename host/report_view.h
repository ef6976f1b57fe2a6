// The screen part of the report viewer KELDISPL, also the way every help
// text is shown: a pager over lines (frame/report_reader.h turns a report's
// bytes into them), how a page break line is drawn across the screen, and
// how the search finds a text in the lines (case not told apart, past either
// end round to the other).
//
// The pager's screen: every row but the last the text, the last a status
// line ("REPORT.001  line 120 of 3530  (q: back, /: search, p: print, ?:
// keys)"). Keys, as a pager's:
//
//   q, Esc            back (Esc after digits only forgets the digits)
//   Space, PgDn, f    the next screen          b, PgUp     the screen before
//   Down, Enter, j    a line on                Up, k       a line back
//   g, Home           the top (first column)   G, End      the last screen
//   digits, then g    that line at the top (12g: line 12); digits, then G too
//   Right, Left       ten columns sideways (reports up to 154 wide)
//   /                 search: the text typed on the status line, Enter (Esc
//                     gives up); the line found comes to the top and every
//                     place of the text on the screen is highlighted; past
//                     the last line the search goes on from the first and
//                     says so; not found rings the bell; case is not told
//                     apart
//   n, N              the same search again, on from the top line, or back
//                     from it (past the first line round to the last)
//   p                 the owner's print (the viewer prints the report)
//   ?                 the keys, over the text, until a key is pressed
//   F1                the owner's help
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/frame.h"
#include "frame/report_reader.h"

namespace orbix::host {

// The page break line as drawn, `width` columns (code page 437 rules and the
// words " page break ").
std::string page_break_text(int width);

// Where `wanted` stands in `text`, case not told apart: the start and the
// length of each place, left to right, places not overlapping. None for an
// empty `wanted`.
std::vector<std::pair<size_t, size_t>> match_spans(const std::string& text, const std::string& wanted);

// A line found by the search: its index, whether the search went past the
// end (or, searching back, the top) to find it, and the column the text
// starts at. `line` is -1 when no line holds the text.
struct SearchHit {
  int line = -1;
  bool wrapped = false;
  size_t column = 0;
};

// The first line from `from` on (forward) or from `from` back (backward)
// whose text holds `wanted`; past the last line the search goes on from the
// first (past the first, from the last), up to the line it started from.
SearchHit find_line(const std::vector<std::string>& texts, const std::string& wanted, int from, bool forward);

// The pager over `lines` on the console's whole screen (25 x 80, or the
// terminal's size when the caller made it the whole terminal), until q or
// Esc. `name` heads the status line; `what` names the text in its notes
// ("The report has 12 lines."). `print` (p) returns what to say on the
// status line; `help` (F1) shows a help and leaves the screen to be drawn
// again. Without them the keys ring the bell and are not offered.
struct Pager {
  Pager(Frame& frame, std::string name_on_status, std::vector<ReportLine> text_lines);

  void run();

  Frame& f;
  std::string name;
  std::vector<ReportLine> lines;
  std::string what = "report";
  std::function<std::string()> print = {};
  std::function<void()> help = {};
  int top = 0;      // first line shown, 0-based
  int left = 0;     // first column shown, 0-based
  int job_top = 0;  // the last screen starts no later than this (the printer file's latest job)

 private:
  int rows() const;
  int cols() const;
  int text_rows() const;
  int last_top() const;
  int last_left() const;
  std::string status() const;
  void draw();
  void highlight_matches(int row, const std::string& text);
  void show_keys();
  void status_line(const std::string& text);
  std::string ask_search();
  void find_from(int from, bool forward);
  bool key(const std::string& k);

  int widest = 0;
  std::string search = {};              // the last text searched for
  std::string note = {};                // said once on the status line, then the usual line
  std::string count = {};               // digits typed before a g or G
  std::vector<std::string> texts = {};  // the lines' texts, for the search
};

}  // namespace orbix::host
