// The viewer's pager, page break line and search (host/report_view.h).
#include "host/report_view.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "frame/screen.h"
#include "host/keys.h"
#include "platform/console/console.h"

namespace orbix::host {

namespace {

// Step of the Right and Left keys, and the margin kept before a find that lies off the screen: one
// at offset 100 sets left to 90. The text in show_keys says "ten columns" and must change with it.
constexpr int column_step = 10;

std::string lower(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 can be. The length stays the same, so an offset found in the lowered
  // text also holds in the original.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string pad(std::string text, size_t width) {
  // resize also cuts: a text longer than width loses its end.
  text.resize(width, ' ');
  return text;
}

}  // namespace

std::string page_break_text(int width) {
  const std::string words = " page break ";
  std::string line(static_cast<size_t>(std::max(width, 0)), '\xC4');
  // The words are 12 characters and start after 4 of the rule, so they go in only from width 17
  // on, where some rule is left behind them. A narrower screen gets the plain rule.
  if (width > static_cast<int>(words.size()) + 4) line.replace(4, words.size(), words);
  return line;
}

std::vector<std::pair<size_t, size_t>> match_spans(const std::string& text, const std::string& wanted) {
  std::vector<std::pair<size_t, size_t>> spans;
  // An empty text would be found at every place without moving on, and the loop below would not
  // end.
  if (wanted.empty()) return spans;
  const std::string haystack = lower(text);
  const std::string needle = lower(wanted);
  // Goes on behind each match, so matches do not overlap: "aa" in "aaaa" gives offsets 0 and 2.
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size()))
    spans.emplace_back(at, needle.size());
  return spans;
}

SearchHit find_line(const std::vector<std::string>& texts, const std::string& wanted, int from, bool forward) {
  const int count = static_cast<int>(texts.size());
  if (count == 0 || wanted.empty()) return {};
  const std::string needle = lower(wanted);
  // A start outside the lines is the end the search would come round to.
  int start = from;
  bool wrapped = false;
  if (start >= count) {
    start = 0;
    wrapped = forward;
  } else if (start < 0) {
    start = count - 1;
    wrapped = !forward;
  }
  for (int step = 0; step < count; ++step) {
    const int n = forward ? (start + step) % count : (start - step + count) % count;
    const bool round = wrapped || (forward ? n < start : n > start);
    const size_t at = lower(texts[n]).find(needle);
    if (at != std::string::npos) return {n, round, at};
  }
  return {};
}

Pager::Pager(Frame& frame, std::string name_on_status, std::vector<ReportLine> text_lines)
    : f(frame), name(std::move(name_on_status)), lines(std::move(text_lines)) {
  // Reads the member, since text_lines has been moved from. texts gets one entry per line, page
  // breaks included, so an index from find_line is also an index into lines.
  for (const ReportLine& line : lines) {
    widest = std::max<int>(widest, line.text.size());
    texts.push_back(line.text);
  }
}

void Pager::run() {
  for (;;) {
    // Drawing before each key shows what the last key changed, and brings top and left back into
    // range.
    draw();
    hide_text_cursor(f);
    wait_key(f);
    if (!key(f.last_key)) return;
  }
}

// Asked of the console each time, so a new window size counts from the next drawing on.
int Pager::rows() const { return f.console->size().first; }
int Pager::cols() const { return f.console->size().second; }
// The last row belongs to the status line.
int Pager::text_rows() const { return rows() - 1; }
// 100 lines on 24 text rows give 76, and a text that fits gives 0. job_top can raise the limit,
// which leaves blank rows under the last line.
int Pager::last_top() const { return std::max({0, static_cast<int>(lines.size()) - text_rows(), job_top}); }
int Pager::last_left() const { return std::max(0, widest - cols()); }

std::string Pager::status() const {
  std::string where = lines.empty() ? "empty"
                                    : "line " + std::to_string(std::min<int>(top + 1, lines.size())) + " of " +
                                          std::to_string(lines.size());
  if (left > 0) where += ", column " + std::to_string(left + 1);
  std::string head = name;
  head += "  ";
  head += where;
  if (!count.empty()) return head + "  to line " + count + ": g  (Esc: forget the number)";
  // The keys' reminder, short when a long name or a column leaves no room.
  const std::string keys = print ? "  (q: back, /: search, p: print, ?: keys)" : "  (q: back, /: search, ?: keys)";
  // The 2 stands for the blank that status_line puts in front and the last column, which it keeps
  // free.
  return head + (head.size() + keys.size() + 2 <= static_cast<size_t>(cols()) ? keys : "  (?: keys)");
}

void Pager::draw() {
  // The keys move top and left without checking the ends; the limits are applied here, before
  // either is used as an index.
  top = std::clamp(top, 0, last_top());
  left = std::clamp(left, 0, last_left());
  set_normal(f);
  const int width = cols();
  for (int r = 0; r < text_rows(); ++r) {
    size_t n = static_cast<size_t>(top + r);
    std::string shown;
    if (n < lines.size()) {
      const ReportLine& line = lines[n];
      // A page break fills the width whatever left is, and its own text is not shown.
      if (line.page_break) {
        shown = host::page_break_text(width);
      } else if (static_cast<size_t>(left) < line.text.size()) {
        shown = line.text.substr(left, width);
      }
    }
    // Padded to the full width so that nothing of the previous drawing stays behind. The
    // highlights must come after it, as this would write over them.
    put_text(f, 1 + r, 1, pad(shown, width));
    if (n < lines.size() && !lines[n].page_break) highlight_matches(1 + r, lines[n].text);
  }
  status_line(note.empty() ? status() : note);
  // A note replaces the status for one drawing only.
  note.clear();
}

// Every place of the last search's text in a line on the screen, in the
// highlight colours, within the columns shown.
void Pager::highlight_matches(int row, const std::string& text) {
  const size_t from = static_cast<size_t>(left);
  const size_t to = from + static_cast<size_t>(cols());
  bool any = false;
  for (const auto& [at, length] : host::match_spans(text, search)) {
    // Cuts the match to the columns shown: with left 10, a match at offset 8 of length 5 keeps
    // offsets 10 to 12 and goes to screen column 1.
    const size_t start = std::max(at, from);
    const size_t end = std::min(at + length, to);
    if (start >= end) continue;
    if (!any) set_highlight(f);
    any = true;
    put_text(f, row, 1 + static_cast<int>(start - from), text.substr(start, end - start));
  }
  if (any) set_normal(f);
}

// The viewer's keys over the text, until a key is pressed.
void Pager::show_keys() {
  static const char* const rows_of_keys[] = {
      "Keys of the viewer",
      "",
      "  q, Esc             back",
      "  Space, PgDn, f     the next screen           b, PgUp    the screen before",
      "  Down, Enter, j     a line on                 Up, k      a line back",
      "  g, Home            the top                   G, End     the last screen",
      "  12g                line 12 at the top (any number, then g or G)",
      "  Right, Left        ten columns sideways, for wide reports",
      "  /                  search for a text (case not told apart), Enter",
      "  n, N               the same search again, on or back; past the end",
      "                     it goes on from the other end and says so",
  };
  std::vector<std::string> shown(std::begin(rows_of_keys), std::end(rows_of_keys));
  if (print) shown.push_back("  p                  print the report");
  if (help) shown.push_back("  F1                 help on the viewer");
  shown.push_back("  ?                  these keys");
  set_normal(f);
  // Runs over all text rows, so blanks cover the report below the list; on a low screen the end of
  // the list is cut off.
  for (int r = 0; r < text_rows(); ++r) {
    const std::string text = r < static_cast<int>(shown.size()) ? shown[r] : "";
    put_text(f, 1 + r, 1, pad(text.substr(0, static_cast<size_t>(cols())), cols()));
  }
  status_line("Press any key to go back to the text.");
  hide_text_cursor(f);
  // This key only closes the list and is not acted on.
  wait_key(f);
}

void Pager::status_line(const std::string& text) {
  set_colors(f, f.options.message_colors);
  put_text(f, rows(), 1, pad(" " + text, cols() - 1));
  set_normal(f);
  put_text(f, rows(), cols(), " ");
}

// The text to search for, typed on the status line; "" when given up.
std::string Pager::ask_search() {
  std::string typed;
  for (;;) {
    status_line("/" + typed);
    // Column 1 is the blank of status_line and column 2 the slash, so the typed text starts in
    // column 3.
    set_cursor(f, rows(), 3 + static_cast<int>(typed.size()));
    wait_key(f);
    const std::string& k = f.last_key;
    if (k == esc_key) return "";
    // Enter on an empty line repeats the last search.
    if (k == enter_key) return typed.empty() ? search : typed;
    if (k == host::backspace_key) {
      if (!typed.empty()) typed.pop_back();
    } else if (k.size() == 1 && static_cast<unsigned char>(k[0]) >= 32 && typed.size() + 4 < static_cast<size_t>(cols())) {
      // At 80 columns up to 76 characters fit, which keeps the cursor within the coloured part of
      // the line.
      typed += k;
    } else {
      bell(f);
    }
  }
}

// Brings the next line from `from` (or, `forward` false, the one before)
// that holds the search text to the top; past an end the search goes on
// from the other, and the status line says so.
void Pager::find_from(int from, bool forward) {
  const host::SearchHit hit = host::find_line(texts, search, from, forward);
  // Without a find, top and left stay as they were.
  if (hit.line < 0) {
    bell(f);
    note = "Not found: " + search;
    return;
  }
  top = hit.line;
  // A find beyond the screen's width scrolls sideways to it.
  if (hit.column + search.size() > static_cast<size_t>(left + cols()) || hit.column < static_cast<size_t>(left))
    left = std::max(0, static_cast<int>(hit.column) - column_step);
  if (hit.wrapped) {
    note = forward ? "Past the last line, on from the top: " : "Past the first line, back from the end: ";
    note += "line " + std::to_string(hit.line + 1) + " of " + std::to_string(lines.size());
  }
}


// Moves as the key says; false to leave.
bool Pager::key(const std::string& k) {
  const int page = std::max(1, text_rows() - 1);  // a line of the last screen stays in sight
  // Comes before the number is taken, so a half-typed line number survives a resize.
  if (k == platform::resize_key) return true;  // drawn anew at the new size
  if (k.size() == 1 && k[0] >= '0' && k[0] <= '9') {
    // Nine digits at most keep std::stoi below within an int. A leading 0 is ignored, so the
    // number is at least 1.
    if (count.size() < 9 && !(count.empty() && k == "0")) count += k;
    return true;
  }
  // A number typed before g or G is the line to go to; before any other
  // key it is forgotten (Esc forgets it without leaving).
  const std::string line_wanted = std::exchange(count, {});
  if (k == esc_key && !line_wanted.empty()) return true;
  if (k == esc_key || k == "q" || k == "Q") return false;
  if ((k == "g" || k == "G") && !line_wanted.empty()) {
    // Lines count from 1 for the operator and from 0 here: 12g sets top to 11.
    top = std::stoi(line_wanted) - 1;
    left = 0;
    if (top >= static_cast<int>(lines.size())) note = "The " + what + " has " + std::to_string(lines.size()) + " lines.";
    top = std::min(top, last_top());
  } else if (k == host::key_down || k == enter_key || k == "j") ++top;
  else if (k == host::key_up || k == "k") --top;
  else if (k == host::key_page_down || k == " " || k == "f") top += page;
  else if (k == host::key_page_up || k == "b") top -= page;
  else if (k == host::key_home || k == "g") top = left = 0;
  else if (k == host::key_end || k == "G") top = last_top();
  else if (k == host::key_right) left += column_step;
  else if (k == host::key_left) left -= column_step;
  else if (k == "/") {
    if (std::string wanted = ask_search(); !wanted.empty()) {
      // k may refer to f.last_key, which ask_search and show_keys overwrite while waiting for
      // keys, so it must not be read after them.
      search = wanted;
      // Starts with the top line itself, while n and N start one line beyond it.
      find_from(top, true);
    }
  } else if (k == "n" || k == "N") {
    if (search.empty()) {
      bell(f);
      note = "No search yet: / and a text searches.";
    } else {
      find_from(k == "n" ? top + 1 : top - 1, k == "n");
    }
  } else if (k == "?") {
    show_keys();
  } else if (k == "p" && print) {
    // The text that print returns is shown as the note at the next drawing.
    note = print();
  } else if (k == function_key(1) && help) {
    help();
  } else {
    bell(f);
  }
  return true;
}

}  // namespace orbix::host
