// The viewer's text handling (host/report_view.h).
#include "host/report_view.h"

#include <algorithm>

namespace orbix::host {

namespace {

// Turns printer bytes into screen lines in one pass. The scanner cuts the bytes into pieces and
// hands each to a callback, which appends text to a builder's current line or closes it. The
// builder remembers whether that line held control strings, so the order of pieces decides which
// empty lines survive.
constexpr int tab_width = 8;

struct Builder {
  std::vector<ViewLine> lines;
  std::string current;
  bool had_codes = false;  // the current line held printer control strings

  // An empty line with no codes is kept, so blank lines of the report still show.
  void end_line() {
    // A line of nothing but printer control strings is no line of the report.
    if (!(current.empty() && had_codes)) lines.push_back({current, false});
    current.clear();
    had_codes = false;
  }

  // For "A", form feed, CR LF, "B" this gives A, a break and B: the flag set here makes end_line
  // drop the empty rest of the line.
  void page_break() {
    if (!current.empty()) end_line();
    had_codes = true;  // the line end that follows the eject is part of it
    if (!lines.empty() && !lines.back().page_break) lines.push_back({"", true});
  }
};

}  // namespace

void scan_printer_bytes(std::string_view bytes, const PrinterCodes& codes,
                        const std::function<void(PrinterPiece, char)>& each) {
  std::vector<std::pair<std::string_view, PrinterPiece>> list;
  // An empty string would match at every byte and advance by none, so the loop would never end;
  // unset codes stay out of the list.
  if (!codes.page_eject.empty()) list.emplace_back(codes.page_eject, PrinterPiece::eject);
  if (!codes.wide_print.empty()) list.emplace_back(codes.wide_print, PrinterPiece::wide);
  if (!codes.normal_print.empty()) list.emplace_back(codes.normal_print, PrinterPiece::normal);
  // The longest first, so that a longer string is never split by a shorter one.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });

  size_t i = 0;
  while (i < bytes.size()) {
    bool matched = false;
    // Strings are tried before single bytes, so a CR or form feed inside one is not reported
    // separately.
    for (const auto& [text, piece] : list) {
      if (bytes.substr(i, text.size()) != text) continue;
      each(piece, 0);
      i += text.size();
      matched = true;
      break;
    }
    if (matched) continue;
    // Unsigned, because bytes from 128 up could be negative as plain char and fail the test for
    // 32.
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      each(PrinterPiece::line_end, 0);
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      each(PrinterPiece::line_end, 0);
    } else if (c == 12) {
      each(PrinterPiece::form_feed, 0);
    } else if (c == '\t') {
      each(PrinterPiece::tab, 0);
    } else if (c >= 32 && c != 127) {
      each(PrinterPiece::character, static_cast<char>(c));
    }
    ++i;
  }
}

std::vector<ViewLine> report_lines(std::string_view bytes, const PrinterCodes& codes) {
  Builder b;
  scan_printer_bytes(bytes, codes, [&](PrinterPiece piece, char c) {
    switch (piece) {
      case PrinterPiece::eject:
      case PrinterPiece::form_feed:
        b.page_break();
        break;
      case PrinterPiece::wide:
      case PrinterPiece::normal:
        b.had_codes = true;
        break;
      case PrinterPiece::line_end:
        b.end_line();
        break;
      case PrinterPiece::tab:
        // From column 3 this adds 5 blanks, from column 8 a full 8. Control strings never enter
        // current, so they take no columns.
        b.current.append(tab_width - b.current.size() % tab_width, ' ');
        break;
      case PrinterPiece::character:
        b.current.push_back(c);
        break;
    }
  });
  // Keeps a last line that has no line end.
  if (!b.current.empty()) b.end_line();
  return b.lines;
}

std::string page_break_text(int width) {
  const std::string words = " page break ";
  std::string line(static_cast<size_t>(std::max(width, 0)), '\xC4');
  // The words take 12 columns after 4 of rule, so they appear from width 17; narrower lines are
  // plain rule, and a negative width gives an empty string.
  if (width > static_cast<int>(words.size()) + 4) line.replace(4, words.size(), words);
  return line;
}

}  // namespace orbix::host
