// A report or printer file read back as lines and pages (frame/report_reader.h).
#include "frame/report_reader.h"

#include <algorithm>

namespace orbix {

namespace {

constexpr int tab_width = 8;

// The lines as a screen shows them.
struct LineBuilder {
  std::vector<ReportLine> lines;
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

// The pages as a printer prints them.
struct PageBuilder {
  std::vector<PrintedPage> pages{PrintedPage{}};
  PrintedLine current;
  bool condensed = false;
  bool line_open = false;

  void end_line() {
    current.condensed = current.condensed || condensed;
    if (pages.back().size() == lines_per_page) pages.emplace_back();
    pages.back().push_back(current);
    current = PrintedLine{};
    line_open = false;
  }
  void page_break() {
    if (line_open) end_line();
    pages.emplace_back();
  }
};

}  // namespace

void scan_printer_bytes(std::string_view bytes, const PrinterCodes& codes,
                        const std::function<void(PrinterPiece, char)>& each) {
  std::vector<std::pair<std::string_view, PrinterPiece>> list;
  if (!codes.page_eject.empty()) list.emplace_back(codes.page_eject, PrinterPiece::eject);
  if (!codes.wide_print.empty()) list.emplace_back(codes.wide_print, PrinterPiece::wide);
  if (!codes.normal_print.empty()) list.emplace_back(codes.normal_print, PrinterPiece::normal);
  // The longest first, so that a longer string is never split by a shorter one.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });

  size_t i = 0;
  while (i < bytes.size()) {
    bool matched = false;
    for (const auto& [text, piece] : list) {
      if (bytes.substr(i, text.size()) != text) continue;
      each(piece, 0);
      i += text.size();
      matched = true;
      break;
    }
    if (matched) continue;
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

std::vector<ReportLine> report_lines(std::string_view bytes, const PrinterCodes& codes) {
  LineBuilder b;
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
        b.current.append(tab_width - b.current.size() % tab_width, ' ');
        break;
      case PrinterPiece::character:
        b.current.push_back(c);
        break;
    }
  });
  if (!b.current.empty()) b.end_line();
  return b.lines;
}

std::vector<PrintedPage> printed_pages(std::string_view bytes, const PrinterCodes& codes) {
  PageBuilder b;
  scan_printer_bytes(bytes, codes, [&](PrinterPiece piece, char c) {
    switch (piece) {
      case PrinterPiece::eject:
      case PrinterPiece::form_feed:
        b.page_break();
        break;
      case PrinterPiece::wide:
        b.condensed = true;
        b.current.condensed = true;
        break;
      case PrinterPiece::normal:
        b.condensed = false;
        break;
      case PrinterPiece::line_end:
        b.end_line();
        break;
      case PrinterPiece::tab:
        b.current.text.append(tab_width - b.current.text.size() % tab_width, ' ');
        b.line_open = true;
        break;
      case PrinterPiece::character:
        b.current.text.push_back(c);
        b.line_open = true;
        break;
    }
  });
  if (b.line_open) b.end_line();
  // No empty page where a page break came first or last (a line end after
  // the last eject prints nothing).
  std::vector<PrintedPage> pages;
  for (PrintedPage& page : b.pages) {
    const bool blank = std::all_of(page.begin(), page.end(), [](const PrintedLine& line) {
      return line.text.find_first_not_of(' ') == std::string::npos;
    });
    if (!blank) pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace orbix
