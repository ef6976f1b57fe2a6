// Where the printer output of this workstation lands when LPT1: is a file:
// the menu tells the operator and KELDISPL shows it (platform/printer_device.h
// has the rules for ORBIX_LPT1).
#pragma once

#include <cstdlib>
#include <string>

namespace orbix::host {

// The file that LPT1: writes to for a data directory `data_path` (ending
// with '/'): ORBIX_LPT1 when it names a file, data_path + "LPT1.PRN" when it
// is unset or empty, and "" when LPT1: is a pipe into a print program.
inline std::string printer_file_path(const std::string& data_path) {
  const char* value = std::getenv("ORBIX_LPT1");
  std::string lpt1 = value ? value : "";
  if (lpt1.empty()) return data_path + "LPT1.PRN";
  if (lpt1[0] == '|') return "";
  return lpt1;
}

// The report_program value with which the menu asks KELDISPL for the
// printer file instead of the report file.
inline const std::string show_printer_file = "LPT1";

}  // namespace orbix::host
