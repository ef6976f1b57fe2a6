// The viewer's page break line (host/report_view.h).
#include "host/report_view.h"

#include <algorithm>

namespace orbix::host {

std::string page_break_text(int width) {
  const std::string words = " page break ";
  std::string line(static_cast<size_t>(std::max(width, 0)), '\xC4');
  if (width > static_cast<int>(words.size()) + 4) line.replace(4, words.size(), words);
  return line;
}

}  // namespace orbix::host
