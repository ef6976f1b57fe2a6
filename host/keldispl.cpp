// KELDISPL, the report viewer: shows the report file of this workstation
// (data_path + "REPORT." + station_suffix) on the screen, without the printer
// control strings (host/report_view.h), and returns to `return_program`.
// When the menu sets `report_program` to "LPT1" it shows the printer file
// instead (host/printer_file.h).
//
// Screen: row 1 the file and the place in it, rows 2-24 the text, row 25 the
// keys. Keys: Up, Down (a line), PgUp, PgDn (a screen), Home (top, first
// column), End (last screen), Left, Right (ten columns, for 154-column
// lines), Esc (back).
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/report_output.h"
#include "frame/screen.h"
#include "host/keys.h"
#include "host/printer_file.h"
#include "host/report_view.h"

namespace {

using namespace orbix;

constexpr int text_top = 2;
constexpr int text_rows = 23;  // rows 2-24
constexpr int screen_width = 80;
constexpr int column_step = 10;

std::string pad(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

struct Viewer {
  Frame& f;
  std::string path;
  std::vector<host::ViewLine> lines;
  int top = 0;   // first line shown, 0-based
  int left = 0;  // first column shown, 0-based
  int widest = 0;

  int last_top() const { return std::max(0, static_cast<int>(lines.size()) - text_rows); }
  int last_left() const { return std::max(0, widest - screen_width); }

  void draw() {
    set_highlight(f);
    std::string where = lines.empty() ? "empty"
                                      : "lines " + std::to_string(top + 1) + "-" +
                                            std::to_string(std::min<int>(top + text_rows, lines.size())) + " of " +
                                            std::to_string(lines.size());
    if (left > 0) where += ", from column " + std::to_string(left + 1);
    std::string head = " " + path;
    size_t room = screen_width - where.size() - 2;
    if (head.size() > room) head = " ..." + head.substr(head.size() - room + 4);
    put_text(f, 1, 1, pad(head, room) + " " + where + " ");
    set_normal(f);
    for (int r = 0; r < text_rows; ++r) {
      size_t n = static_cast<size_t>(top + r);
      std::string shown;
      if (n < lines.size()) {
        const host::ViewLine& line = lines[n];
        if (line.page_break) {
          shown = host::page_break_text(screen_width);
        } else if (static_cast<size_t>(left) < line.text.size()) {
          shown = line.text.substr(left, screen_width);
        }
      }
      put_text(f, text_top + r, 1, pad(shown, screen_width));
    }
    set_colors(f, f.options.message_colors);
    put_text(f, 25, 1, pad(" Up/Down PgUp/PgDn Home/End  Left/Right: wide lines   Esc: back", screen_width - 1));
    set_normal(f);
  }

  // Moves as the key says; false for Esc.
  bool key(const std::string& k) {
    if (k == esc_key) return false;
    if (k == host::key_down) top = std::min(top + 1, last_top());
    else if (k == host::key_up) top = std::max(top - 1, 0);
    else if (k == host::key_page_down) top = std::min(top + text_rows, last_top());
    else if (k == host::key_page_up) top = std::max(top - text_rows, 0);
    else if (k == host::key_home) top = left = 0;
    else if (k == host::key_end) top = last_top();
    else if (k == host::key_right) left = std::min(left + column_step, last_left());
    else if (k == host::key_left) left = std::max(left - column_step, 0);
    else bell(f);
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
  std::string path = printer_file ? host::printer_file_path(f.ctx.data_path) : report_file_name(f);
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

  Viewer viewer{f, path, host::report_lines(bytes, {f.ctx.page_eject_codes, f.ctx.wide_print_codes,
                                                     f.ctx.normal_print_codes})};
  for (const host::ViewLine& line : viewer.lines) viewer.widest = std::max<int>(viewer.widest, line.text.size());
  for (;;) {
    viewer.draw();
    wait_key(f);
    if (!viewer.key(f.last_key)) break;
  }
  go_back(f);
}

}  // namespace

int main(int argc, char** argv) { return orbix::run_program<Keldispl>("KELDISPL", argc, argv); }
