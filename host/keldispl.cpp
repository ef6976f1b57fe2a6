// KELDISPL, the report viewer: shows the report file of this workstation
// (data_path + "REPORT." + station_suffix) on the screen, without the printer
// control strings (frame/report_reader.h), and returns to `return_program`.
// When the menu sets `report_program` to "LPT1" it shows the printer file
// instead (host/printer_file.h), from the start of its latest job (the last
// page 1 of a report heading, or the last line of nothing but the normal
// print string, which a report prints first).
//
// Screen: the whole terminal (at least 80 x 25); every row but the last the
// text, the last a status line: "REPORT.001  line 120 of 3530  (q: back,
// /: search, p: print)". Keys, as a pager's:
//
//   q, Esc            back
//   Space, PgDn, f    the next screen          b, PgUp     the screen before
//   Down, Enter, j    a line on                Up, k       a line back
//   g, Home           the top (first column)   G, End      the last screen
//   Right, Left       ten columns sideways (reports up to 154 wide)
//   /                 search: the text typed on the status line, Enter (Esc
//                     gives up); found lines come to the top, not found
//                     rings the bell; case is not told apart
//   n                 the same search again, from the line after the top
//   p                 prints the report through the installation's printer
//                     (LPT1:), with the printer-error prompt of every report
//   F1                the viewer's help

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/report_output.h"
#include "frame/report_reader.h"
#include "frame/screen.h"
#include "host/entry_form.h"
#include "host/keys.h"
#include "host/printer_file.h"
#include "host/report_view.h"

namespace {

using namespace orbix;

constexpr int column_step = 10;

std::string pad(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the latest job of a printer file starts: the later of the page that
// holds the last "Page 1" of a report heading and the last line that holds
// nothing but the normal print string (what a report program prints first),
// or the top.
int page_one_line(const std::vector<ReportLine>& lines) {
  for (int n = static_cast<int>(lines.size()) - 1; n >= 0; --n) {
    std::string text = lines[n].text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const size_t page = text.rfind("Page ");
    if (page == std::string::npos || text.size() < page + 6 || text.back() != '1') continue;
    if (text.find_first_not_of(' ', page + 5) != text.size() - 1) continue;
    int first = n;
    while (first > 0 && !lines[first - 1].page_break) --first;
    return first;
  }
  return 0;
}

int latest_job_line(const std::vector<ReportLine>& lines, std::string_view bytes, const PrinterCodes& codes) {
  int start = page_one_line(lines);
  const std::string& normal = codes.normal_print;
  if (normal.empty()) return start;
  for (size_t at = bytes.rfind(normal); at != std::string_view::npos; at = at ? bytes.rfind(normal, at - 1) : bytes.npos) {
    const std::string_view before = bytes.substr(0, at);
    const bool line_start = at == 0 || before.back() == '\n' || before.back() == '\x0C' ||
                            (!codes.page_eject.empty() && before.ends_with(codes.page_eject));
    if (line_start && bytes.substr(at + normal.size(), 2) == "\r\n") {
      start = std::max(start, static_cast<int>(report_lines(bytes.substr(0, at), codes).size()));
      break;
    }
  }
  return start;
}

struct Viewer {
  Frame& f;
  std::string path;
  std::vector<ReportLine> lines;
  int top = 0;   // first line shown, 0-based
  int left = 0;  // first column shown, 0-based
  int widest = 0;
  std::string search = {};  // the last text searched for
  std::string note = {};    // said once on the status line, then the usual line

  int rows() const { return f.console->size().first; }
  int cols() const { return f.console->size().second; }
  int text_rows() const { return rows() - 1; }
  int job_top = 0;  // where the printer file's latest job starts (it may lie in the last screen)
  int last_top() const { return std::max({0, static_cast<int>(lines.size()) - text_rows(), job_top}); }
  int last_left() const { return std::max(0, widest - cols()); }

  std::string status() const {
    std::string where = lines.empty() ? "empty"
                                      : "line " + std::to_string(std::min<int>(top + 1, lines.size())) + " of " +
                                            std::to_string(lines.size());
    if (left > 0) where += ", column " + std::to_string(left + 1);
    return base_name(path) + "  " + where + "  (q: back, /: search, p: print)";
  }

  void draw() {
    top = std::clamp(top, 0, last_top());
    left = std::clamp(left, 0, last_left());
    set_normal(f);
    const int width = cols();
    for (int r = 0; r < text_rows(); ++r) {
      size_t n = static_cast<size_t>(top + r);
      std::string shown;
      if (n < lines.size()) {
        const ReportLine& line = lines[n];
        if (line.page_break) {
          shown = host::page_break_text(width);
        } else if (static_cast<size_t>(left) < line.text.size()) {
          shown = line.text.substr(left, width);
        }
      }
      put_text(f, 1 + r, 1, pad(shown, width));
    }
    status_line(note.empty() ? status() : note);
    note.clear();
  }

  void status_line(const std::string& text) {
    set_colors(f, f.options.message_colors);
    put_text(f, rows(), 1, pad(" " + text, cols() - 1));
    set_normal(f);
    put_text(f, rows(), cols(), " ");
  }

  // The text to search for, typed on the status line; "" when given up.
  std::string ask_search() {
    std::string typed;
    for (;;) {
      status_line("/" + typed);
      set_cursor(f, rows(), 3 + static_cast<int>(typed.size()));
      wait_key(f);
      const std::string& k = f.last_key;
      if (k == esc_key) return "";
      if (k == enter_key) return typed.empty() ? search : typed;
      if (k == host::backspace_key) {
        if (!typed.empty()) typed.pop_back();
      } else if (k.size() == 1 && static_cast<unsigned char>(k[0]) >= 32 && typed.size() + 4 < static_cast<size_t>(cols())) {
        typed += k;
      } else {
        bell(f);
      }
    }
  }

  // Brings the next line from `from` that holds the search text to the top.
  void find_from(int from) {
    const std::string wanted = lower(search);
    for (size_t n = static_cast<size_t>(std::max(from, 0)); n < lines.size(); ++n) {
      const std::string text = lower(lines[n].text);
      const size_t at = text.find(wanted);
      if (at == std::string::npos) continue;
      top = static_cast<int>(n);
      // A find beyond the screen's width scrolls sideways to it.
      if (at + wanted.size() > static_cast<size_t>(left + cols()) || at < static_cast<size_t>(left))
        left = std::max(0, static_cast<int>(at) - column_step);
      return;
    }
    bell(f);
    note = "Not found: " + search;
  }

  void print() {
    if (path == host::printer_file_path(f)) {
      bell(f);
      note = "This is the printer file itself: it was printed there already.";
      return;
    }
    std::string bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    try {
      open_report_output(f, false);
      show_print_prompt(f);
      // One write statement per line of the file, its line end and printer
      // control strings as they are.
      size_t from = 0;
      while (from < bytes.size() && !f.stop_requested) {
        size_t end = bytes.find('\n', from);
        end = end == std::string::npos ? bytes.size() : end + 1;
        print_codes(f, std::string_view(bytes).substr(from, end - from));
        poll_print_keys(f);
        from = end;
      }
      close_report_output(f);
      note = f.stop_requested ? "Printing was stopped." : printed_note();
    } catch (const PrintingAbandoned&) {
      close_report_output(f);
      note = "Printing was given up.";
    }
    f.stop_requested = false;
    clear_message_lines(f);
  }

  // Where the report went, in the room of the status line: the printer
  // file, or the print program with its arguments; a path too long keeps
  // its end.
  std::string printed_note() const {
    const platform::Lpt1Route route = printer_route(f);
    std::string where;
    if (route.kind == platform::Lpt1Route::Kind::file) {
      where = route.file;
    } else {
      for (const std::string& word : route.program) where += (where.empty() ? "" : " ") + word;
      where = "the print program " + where;
    }
    const std::string head = "Printed " + base_name(path) + " to ";
    const size_t room = static_cast<size_t>(std::max(cols() - 3, 0));
    if (head.size() + where.size() + 1 > room && room > head.size() + 4) {
      where = "..." + where.substr(where.size() - (room - head.size() - 4));
    }
    return head + where + ".";
  }

  void help() {
    host::show_program_help(f, "KELDISPL");
    f.console->use_whole_terminal(true);
  }

  // Moves as the key says; false to leave.
  bool key(const std::string& k) {
    const int page = std::max(1, text_rows() - 1);  // a line of the last screen stays in sight
    if (k == esc_key || k == "q" || k == "Q") return false;
    if (k == platform::resize_key) return true;  // drawn anew at the new size
    if (k == host::key_down || k == enter_key || k == "j") ++top;
    else if (k == host::key_up || k == "k") --top;
    else if (k == host::key_page_down || k == " " || k == "f") top += page;
    else if (k == host::key_page_up || k == "b") top -= page;
    else if (k == host::key_home || k == "g") top = left = 0;
    else if (k == host::key_end || k == "G") top = last_top();
    else if (k == host::key_right) left += column_step;
    else if (k == host::key_left) left -= column_step;
    else if (k == "/") {
      if (std::string wanted = ask_search(); !wanted.empty()) {
        search = wanted;
        find_from(top);
      }
    } else if (k == "n") {
      if (search.empty()) {
        bell(f);
      } else {
        find_from(top + 1);
      }
    } else if (k == "p") {
      print();
    } else if (k == function_key(1)) {
      help();
    } else {
      bell(f);
    }
    return true;
  }
};

[[noreturn]] void go_back(Frame& f) {
  std::string to = f.ctx.return_program.empty() ? f.ctx.menu_program : f.ctx.return_program;
  transfer(f, to);
}

class Keldispl : public Program {
 public:
  using Program::Program;
  void main() override;
};

void Keldispl::main() {
  const bool printer_file = f.ctx.report_program == host::show_printer_file;
  std::string path = printer_file ? host::printer_file_path(f) : report_file_name(f);
  f.ctx.program_title = printer_file ? "Printer Output" : "Report on the Screen";
  clear_screen(f);

  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in) {
    draw_program_screen(f);
    f.message_text = path.empty() ? "The printer output goes to a print program; there is no file to show."
                                  : "There is no report to show: " + path + " is not there.";
    bell(f);
    f.message_text += "  Press <Enter>.";
    message_and_confirm(f);
    go_back(f);
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();

  const PrinterCodes codes{f.ctx.page_eject_codes, f.ctx.wide_print_codes, f.ctx.normal_print_codes};
  Viewer viewer{f, path, report_lines(bytes, codes)};
  for (const ReportLine& line : viewer.lines) viewer.widest = std::max<int>(viewer.widest, line.text.size());
  if (printer_file) viewer.top = viewer.job_top = latest_job_line(viewer.lines, bytes, codes);
  f.console->use_whole_terminal(true);
  for (;;) {
    viewer.draw();
    hide_text_cursor(f);
    wait_key(f);
    if (!viewer.key(f.last_key)) break;
  }
  go_back(f);
}

}  // namespace

int main(int argc, char** argv) { return orbix::run_program<Keldispl>("KELDISPL", argc, argv); }
