// The text handling of the report viewer KELDISPL: a report file as written
// for the printer (CR LF line ends, printer control strings in the text)
// turned into the lines shown on the screen.
//
//   in the file                                 on the screen
//   ------------------------------------------  -----------------------------------
//   page_eject_codes                            a page break line (below); text after
//                                               it on the same line starts a new line
//   wide_print_codes, normal_print_codes        nothing
//   a form feed (12) that is not part of one    a page break line
//   of the strings above
//   CR LF, LF, a lone CR                        the end of a line
//   other control bytes (0-31 but 9, and 127)   nothing; a tab becomes blanks up to
//                                               the next multiple of 8
//   every other byte                            itself, a code page 437 character
//
// The strings are taken out longest first where two begin at the same byte,
// so that a longer string is never split by a shorter one inside it. A page
// break before the first line shows nothing, two in a row show as one, and a
// line that held nothing but printer control strings is not shown.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orbix::host {

struct PrinterCodes {
  std::string page_eject;
  std::string wide_print;
  std::string normal_print;
};

struct ViewLine {
  std::string text;          // code page 437 bytes
  bool page_break = false;   // a page break line (text empty)
};

std::vector<ViewLine> report_lines(std::string_view bytes, const PrinterCodes& codes);

// What a printer makes of a report file, piece by piece, as the table above
// reads it: the viewer and the PDF of a report build their lines on it.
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

// The page break line as drawn, `width` columns (code page 437 rules and the
// words " page break ").
std::string page_break_text(int width);

}  // namespace orbix::host
