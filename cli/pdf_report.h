// `orbix pdf FILE [-o OUT.pdf]`: a report file or printer file as a PDF a
// clerk can mail. The bytes are read as the printer would: the page eject
// string and a form feed start a new page (so does the 67th line of a page,
// as on 11-inch paper at 6 lines an inch), the wide print string switches to
// condensed type (17 characters an inch instead of 10) until the normal
// print string, CR LF / LF / a lone CR end a line, tabs go to the next
// multiple of 8, other control bytes print nothing, and every other byte is
// a code page 437 character (line drawing included), set in a monospace
// font found through fontconfig. One PDF page per printed page, US letter;
// a page whose widest line does not fit is narrowed to fit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orbix::host {

struct PrinterStrings {
  std::string page_eject = "\x0C";
  std::string wide_print = "\x0F";
  std::string normal_print = "\x12";
};

struct PrintedLine {
  std::string text;        // code page 437 bytes
  bool condensed = false;  // in the wide print (condensed) type
};
using PrintedPage = std::vector<PrintedLine>;

constexpr int lines_per_page = 66;

// The printed pages of `bytes`, as the top of this file says. A page that
// prints nothing (a page break before any text, a line end after the last
// one) is no page.
std::vector<PrintedPage> printed_pages(std::string_view bytes, const PrinterStrings& codes);

// Writes the pages as a PDF file at `pdf_path`. Throws std::runtime_error
// naming what failed (no monospace font, a file that cannot be written).
void write_pdf(const std::vector<PrintedPage>& pages, const std::string& pdf_path);

}  // namespace orbix::host

namespace CLI {
class App;
}

namespace orbix::host {

// Adds `pdf FILE [-o OUT.pdf] [--data DIR]` to `app` (printer strings from
// the installation's configuration); its exit status goes to `*exit_status`:
// 0 written, 1 the file cannot be read or the PDF written, 2 the
// configuration is not usable.
void add_pdf_command(CLI::App& app, int* exit_status);

}  // namespace orbix::host
