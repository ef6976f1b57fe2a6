// The printer LPT1: of a workstation: where it goes, decided in this one
// place for the printer device, the menu, the report viewer and `orbix run`,
// and the device a report opens for it.
//
// Where LPT1: goes (lpt1_route)
//
//   printer setting, the first not empty    LPT1: is
//   --------------------------------------  -------------------------------------------
//   the setting the caller gives (the       as the setting says (below)
//   installation's `printer`, `orbix run
//   --printer`)
//   ORBIX_LPT1                              as the setting says (below)
//   neither                                 the file LPT1.PRN in the data directory,
//                                           appended, never opened through a symbolic
//                                           link (one planted there would make the
//                                           program write, with the station's rights,
//                                           to a file outside it)
//
//   setting          LPT1: is
//   ---------------  ---------------------------------------------------------------
//   PATH             the file PATH; output is appended (it may be a link: a device
//                    alias the installation named)
//   |PROGRAM ARG...  a pipe into PROGRAM, started without a shell (words split on
//                    blanks, PATH searched); its standard output goes to
//                    /dev/null, its standard error is kept, and the last line of it
//                    ends the text of a fault (platform/devices/printer_device.h)
//
// A program of the suite is given no setting: its printer setting is the
// ORBIX_LPT1 it was started with. The `orbix` command decides with the
// installation's setting and hands the setting that decided on to the
// program it starts as ORBIX_LPT1, so that both see the same LPT1:.
//
// The device (open_lpt1)
//
//   situation                         the device
//   --------------------------------  --------------------------------------------
//   a network print capture is        the captured print job
//   active                            (platform/devices/netprint.h)
//   otherwise                         the file or the pipe of the route
//   ORBIX_LPT1_FAULTS N:E[,N:E...]    either one, with the N-th write statement
//                                     failing once with printer error E (24, 25 or
//                                     27); statements counted from 1 per process,
//                                     a retried statement keeps its number, so
//                                     "3:24,3:27" fails statement 3 twice
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/devices/printer_device.h"

namespace orbix::platform {

struct Lpt1Route {
  enum class Kind { file, program };
  Kind kind = Kind::file;
  // The setting that decided, as written ("" = none: the default file), and
  // where it came from, for messages ("ORBIX_LPT1", or the name the caller
  // gave its setting; "" for the default).
  std::string setting;
  std::string source;
  std::string file;                  // Kind::file: the path
  bool in_data_directory = false;    // the default file: no symbolic link is followed
  std::vector<std::string> program;  // Kind::program: the program and its arguments;
                                     // empty when the setting names no program
};

// Where LPT1: goes (table above) for the data directory `data_path` (ending
// with '/'), with `setting` the caller's printer setting ("" = none) and
// `setting_name` its name in messages. Never fails: a setting that names no
// usable device is refused when the device is opened.
Lpt1Route lpt1_route(const std::string& data_path, const std::string& setting = "",
                     const std::string& setting_name = "the printer setting");

// The device LPT1: of `route` (table above). Throws PrinterFault when the
// device cannot be opened, PrinterSetupError when it is misconfigured (a
// pipe without a program, a malformed ORBIX_LPT1_FAULTS).
std::unique_ptr<PrinterDevice> open_lpt1(const Lpt1Route& route);
// The device LPT1: of this program: open_lpt1(lpt1_route(data_path)).
std::unique_ptr<PrinterDevice> open_lpt1(const std::string& data_path);

}  // namespace orbix::platform
