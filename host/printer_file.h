// Where the printer output of this workstation lands when LPT1: is a file:
// the menu tells the operator and KELDISPL shows it. Where LPT1: goes is
// decided once, for the printer device as well (platform/devices/lpt1.h, through
// frame/report_output.h's printer_route).
#pragma once

#include <string>

#include "frame/report_output.h"

namespace orbix::host {

// The file that LPT1: writes to ("" when LPT1: is a pipe into a print
// program).
inline std::string printer_file_path(const Frame& f) {
  const platform::Lpt1Route route = printer_route(f);
  return route.kind == platform::Lpt1Route::Kind::file ? route.file : "";
}

// The report_program value with which the menu asks KELDISPL for the
// printer file instead of the report file.
inline const std::string show_printer_file = "LPT1";

}  // namespace orbix::host
