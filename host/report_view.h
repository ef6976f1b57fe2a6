// The screen part of the report viewer KELDISPL: how a page break line of a
// report (frame/report_reader.h, which turns the report's bytes into lines)
// is drawn across the screen, and how the viewer's search finds a text in
// the lines (case not told apart, past either end round to the other).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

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

}  // namespace orbix::host
