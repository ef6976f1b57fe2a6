// The network print set-up (frame/network_print.h).
#include "frame/network_print.h"

namespace orbix {

// Wraps the platform's capture control and print services calls, handing each status back
// unchanged, so a failure shows only in the return value.
int end_printer_capture() { return platform::capture_control(platform::capture_end); }

int start_printer_capture() { return platform::capture_control(platform::capture_start); }

int set_spool_flags(int printer, int copies, int form, bool banner) {
  platform::SpoolRequest request = platform::set_spool_flags_request(printer, copies, form, banner);
  platform::SpoolReply reply = platform::spool_reply_area();
  // The reply area is local, so its contents are dropped on return.
  return platform::print_services(request, reply);
}

}  // namespace orbix
