// The viewer's text handling (host/report_view.h).
#include "host/report_view.h"

#include <algorithm>

namespace orbix::host {

namespace {

constexpr int tab_width = 8;

struct Builder {
  std::vector<ViewLine> lines;
  std::string current;
  bool had_codes = false;  // the current line held printer control strings

  void end_line() {
    // A line of nothing but printer control strings is no line of the report.
    if (!(current.empty() && had_codes)) lines.push_back({current, false});
    current.clear();
    had_codes = false;
  }

  void page_break() {
    if (!current.empty()) end_line();
    had_codes = true;  // the line end that follows the eject is part of it
    if (!lines.empty() && !lines.back().page_break) lines.push_back({"", true});
  }
};

}  // namespace

std::vector<ViewLine> report_lines(std::string_view bytes, const PrinterCodes& codes) {
  struct Code {
    std::string_view text;
    bool eject;
  };
  std::vector<Code> list;
  if (!codes.page_eject.empty()) list.push_back({codes.page_eject, true});
  if (!codes.wide_print.empty()) list.push_back({codes.wide_print, false});
  if (!codes.normal_print.empty()) list.push_back({codes.normal_print, false});
  std::stable_sort(list.begin(), list.end(), [](const Code& a, const Code& b) { return a.text.size() > b.text.size(); });

  Builder b;
  size_t i = 0;
  while (i < bytes.size()) {
    bool matched = false;
    for (const Code& code : list) {
      if (bytes.substr(i, code.text.size()) == code.text) {
        if (code.eject) {
          b.page_break();
        } else {
          b.had_codes = true;
        }
        i += code.text.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      b.end_line();
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      b.end_line();
    } else if (c == 12) {
      b.page_break();
    } else if (c == '\t') {
      b.current.append(tab_width - b.current.size() % tab_width, ' ');
    } else if (c >= 32 && c != 127) {
      b.current.push_back(static_cast<char>(c));
    }
    ++i;
  }
  if (!b.current.empty()) b.end_line();
  return b.lines;
}

std::string page_break_text(int width) {
  const std::string words = " page break ";
  std::string line(static_cast<size_t>(std::max(width, 0)), '\xC4');
  if (width > static_cast<int>(words.size()) + 4) line.replace(4, words.size(), words);
  return line;
}

}  // namespace orbix::host
