// The screen part of the report viewer KELDISPL: how a page break line of a
// report (frame/report_reader.h, which turns the report's bytes into lines)
// is drawn across the screen.
#pragma once

#include <string>

namespace orbix::host {

// The page break line as drawn, `width` columns (code page 437 rules and the
// words " page break ").
std::string page_break_text(int width);

}  // namespace orbix::host
