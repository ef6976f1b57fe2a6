// A report file or printer file read back as a printer reads it: the bytes
// that report output wrote (frame/report_output.h: CR LF line ends, the
// printer control strings of the context in the text) turned into lines and
// pages. The report viewer KELDISPL shows the lines; the PDF of a report
// (`orbix pdf`) sets the pages.
//
//   in the file                                 a printer                       the lines (report_lines)
//   ------------------------------------------  ------------------------------  ------------------------------
//   page_eject_codes                            a new page                      a page break line; text after
//                                                                               it on the same line starts a
//                                                                               new line
//   wide_print_codes                            condensed type (17 an inch)     nothing
//   normal_print_codes                          normal type (10 an inch)        nothing
//   a form feed (12) that is not part of one    a new page                      a page break line
//   of the strings above
//   CR LF, LF, a lone CR                        the end of a line               the end of a line
//   a tab (9)                                   blanks up to the next multiple of 8
//   other control bytes (0-31, 127)             nothing                         nothing
//   every other byte                            itself, a code page 437 character
//
// The strings are taken out longest first where two begin at the same byte,
// so that a longer string is never split by a shorter one inside it.
//
// Lines: a page break before the first line shows nothing, two in a row show
// as one, and a line that held nothing but printer control strings is no
// line. Pages: the 67th line of a page starts the next one (11-inch paper at
// 6 lines an inch); a page that prints nothing (a page break before any
// text, a line end after the last eject) is no page.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orbix {

// The printer control strings a report was written with (the context's
// page_eject_codes, wide_print_codes and normal_print_codes).
struct PrinterCodes {
  std::string page_eject;
  std::string wide_print;
  std::string normal_print;
};

// What a printer makes of the bytes, piece by piece, as the table above
// reads them.
enum class PrinterPiece {
  eject,      // page_eject_codes
  wide,       // wide_print_codes
  normal,     // normal_print_codes
  line_end,   // CR LF, LF or a lone CR
  form_feed,  // a form feed (12) that is not part of one of the strings
  tab,        // a tab (9)
  character,  // a byte shown as itself; other control bytes are dropped
};
// Calls `each` for every piece of `bytes` in order, with the byte for a
// character (0 for the others).
void scan_printer_bytes(std::string_view bytes, const PrinterCodes& codes,
                        const std::function<void(PrinterPiece, char)>& each);

struct ReportLine {
  std::string text;          // code page 437 bytes
  bool page_break = false;   // a page break line (text empty)
};
// The lines of `bytes` as a screen shows them (table above).
std::vector<ReportLine> report_lines(std::string_view bytes, const PrinterCodes& codes);

struct PrintedLine {
  std::string text;        // code page 437 bytes
  bool condensed = false;  // in the wide print (condensed) type
};
using PrintedPage = std::vector<PrintedLine>;

constexpr int lines_per_page = 66;

// The printed pages of `bytes` (table above).
std::vector<PrintedPage> printed_pages(std::string_view bytes, const PrinterCodes& codes);

}  // namespace orbix
