// KELDISPL, the report viewer: shows the report file of this workstation
// (data_path + "REPORT." + station_suffix) on the screen, without the printer
// control strings (frame/report_reader.h), and returns to `return_program`.
// When the menu sets `report_program` to "LPT1" it shows the printer file
// instead (host/printer_file.h), from the start of its latest job (the last
// page 1 of a report heading, or the last line of nothing but the normal
// print string, which a report prints first).
//
// Screen: the whole terminal (at least 80 x 25), the pager of
// host/report_view.h with its keys (q or Esc back, paging, a line number and
// g, / with n and N, ? for the keys); p prints the report through the
// installation's printer (LPT1:), with the printer-error prompt of every
// report, and says where it went; F1 is the viewer's help.

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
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
#include "platform/plain_file.h"

namespace {

using namespace orbix;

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

// Where the report went, in the room of the status line: the printer
// file, or the print program with its arguments; a path too long keeps
// its end.
std::string printed_note(const Frame& f, const std::string& path, int cols) {
  const platform::Lpt1Route route = printer_route(f);
  std::string where;
  if (route.kind == platform::Lpt1Route::Kind::file) {
    where = route.file;
  } else {
    for (const std::string& word : route.program) where += (where.empty() ? "" : " ") + word;
    where = "the print program " + where;
  }
  const std::string head = "Printed " + base_name(path) + " to ";
  const size_t room = static_cast<size_t>(std::max(cols - 3, 0));
  if (head.size() + where.size() + 1 > room && room > head.size() + 4) {
    where = "..." + where.substr(where.size() - (room - head.size() - 4));
  }
  return head + where + ".";
}

// p: the report through the installation's printer; what to say on the
// status line.
std::string print_report(Frame& f, const std::string& path, int cols) {
  if (path == host::printer_file_path(f)) {
    bell(f);
    return "This is the printer file itself: it was printed there already.";
  }
  std::string bytes;
  platform::PlainFile file;
  (void)platform::read_plain_file(path, bytes, file);
  std::string note;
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
    note = f.stop_requested ? "Printing was stopped." : printed_note(f, path, cols);
  } catch (const PrintingAbandoned&) {
    close_report_output(f);
    note = "Printing was given up.";
  }
  f.stop_requested = false;
  clear_message_lines(f);
  return note;
}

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

  std::string bytes;
  platform::PlainFile file;
  if (path.empty() || !platform::read_plain_file(path, bytes, file)) {
    draw_program_screen(f);
    f.message_text = path.empty()                  ? "The printer output goes to a print program; there is no file to show."
                     : file.error == ENOENT        ? "There is no report to show: " + path + " is not there."
                                                   : "There is no report to show: " + path + " " + file.why() + ".";
    if (f.message_text.size() > 64) f.message_text.replace(61, std::string::npos, "...");
    bell(f);
    f.message_text += "  Press <Enter>.";
    message_and_confirm(f);
    go_back(f);
  }

  const PrinterCodes codes{f.ctx.page_eject_codes, f.ctx.wide_print_codes, f.ctx.normal_print_codes};
  host::Pager pager{f, base_name(path), report_lines(bytes, codes)};
  if (printer_file) pager.top = pager.job_top = latest_job_line(pager.lines, bytes, codes);
  pager.print = [&] { return print_report(f, path, f.console->size().second); };
  pager.help = [&] {
    host::show_program_help(f, "KELDISPL");
    f.console->use_whole_terminal(true);
  };
  f.console->use_whole_terminal(true);
  pager.run();
  go_back(f);
}

}  // namespace

int main(int argc, char** argv) { return orbix::run_program<Keldispl>("KELDISPL", argc, argv); }
