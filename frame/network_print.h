// The network print set-up of a program that prints through the network
// print queue (POSTCOPY): end the current printer capture, start a new one,
// and send the Set Spool Flags request (its bytes: platform/devices/netprint.h).
// Until the report output closes the printer, LPT1: is then the captured
// print job, which goes to the queue with the printer, copies, form and
// banner choice of the set-up.
#pragma once

#include "platform/devices/netprint.h"

namespace orbix {

// The request's bytes as the print services take them.
using platform::SpoolRequest;
using platform::set_spool_flags_request;

// Capture control; status 0 = done (platform/devices/netprint.h).
int end_printer_capture();
int start_printer_capture();

// Sends the Set Spool Flags request built from these values with its reply
// area; status 0 = done. Values outside 0-255 are held to that range.
int set_spool_flags(int printer, int copies, int form, bool banner);

}  // namespace orbix
