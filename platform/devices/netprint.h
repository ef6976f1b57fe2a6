// The workstation's network print services: printer capture control and the
// print-services set-up request, standing in for the network layer of the
// agency's workstations. While a capture is active, the device LPT1:
// (platform/devices/lpt1.h) is the captured print job; when the printer is
// closed the job goes to the network print queue, a command.
//
// Set Spool Flags request (print services, subfunction 2), 23 bytes
//
//   offset  size  value
//   ------  ----  ------------------------------------------------------------
//      0      2   21, least significant byte first (length of what follows)
//      2      1   2, the Set Spool Flags subfunction
//      3      1   print flags: 232 with a banner page, 104 without (bit 7 = banner)
//      4      1   8, the tab size
//      5      1   printer number
//      6      1   number of copies
//      7      1   form number
//      8      1   0
//      9     14   banner name: "ORBIX" and 9 bytes of 0 with a banner page, else
//                 14 bytes of 0
//
// Reply area, 18 bytes: 16 least significant byte first, then 16 bytes of 0.
// Nothing is read from it.
//
// The queue: ORBIX_NETPRINT holds a command line, split on blanks and started
// without a shell, with the print job on its standard input and its standard
// output sent to /dev/null. In each word of it the marks below are replaced
// by the values of the last set-up (defaults before any: printer 0, 1 copy,
// form 0, no banner):
//
//   mark        value
//   ----------  --------------------------------------------------------------
//   {printer}   the printer number, 0-255
//   {copies}    the number of copies, 0-255
//   {form}      the form number, 0-255
//   {banner}    the banner name (its letters and digits) when bit 7 of the
//               print flags is set, else "none"
//
// e.g. ORBIX_NETPRINT="lp -d orbix{printer} -n {copies} -o job-sheets={banner}".
// Each value is a number or a fixed name taken from the set-up bytes, so it
// stays inside its own word. A queue command that fails (cannot be started,
// ends with a non-zero status) is printer error 25 and can be retried; the
// retry sends the whole job again. An empty job is not queued.
//
// The capture and the set-up belong to this process: each program sets them
// up again when it starts.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/devices/printer_device.h"

namespace orbix::platform {

using SpoolRequest = std::array<unsigned char, 23>;
using SpoolReply = std::array<unsigned char, 18>;

// The Set Spool Flags request of the table above. Values outside 0-255 are
// held to the nearest end of that range.
SpoolRequest set_spool_flags_request(int printer, int copies, int form, bool banner);
// The reply area of the table above.
SpoolReply spool_reply_area();

// The values of the last set-up.
struct SpoolFlags {
  int print_flags = 104;
  int tab_size = 8;
  int printer = 0;
  int copies = 1;
  int form = 0;
  std::string banner_name;  // the bytes before the first 0
  bool banner() const { return (print_flags & 0x80) != 0; }
};

enum CaptureFunction : int { capture_start = 0, capture_end = 1 };

// Capture control: capture_start begins capturing LPT1: (with the default
// set-up), capture_end stops it; a job already open keeps going until its
// printer is closed. Status 0 = done, 1 = no capture to end, 255 = unknown
// function.
int capture_control(int function);

// Print services: one request with its reply area. Status 0 = done, 255 = a
// request that is not a Set Spool Flags request of the layout above.
int print_services(std::span<const unsigned char> request, std::span<unsigned char> reply);

bool capture_active();
const SpoolFlags& spool_flags();

// The device LPT1: while a capture is active: the job collects in memory
// and goes to the queue command when the device is closed.
std::unique_ptr<PrinterDevice> open_captured_printer();

// The queue command's words for `command` (ORBIX_NETPRINT) with the marks
// replaced by the values of `flags`.
std::vector<std::string> queue_command(const std::string& command, const SpoolFlags& flags);

// Ends any capture and forgets the set-up (tests).
void reset_netprint_session();

}  // namespace orbix::platform
