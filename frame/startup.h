// The start-up that runs first in every program of the suite: it refuses to
// run without a shared context, checks `system_options` and unpacks it into
// the program-wide settings (frame.options) and the colour pairs of the
// shared context.
//
// What is read of `system_options` (its fields and positions:
// platform/system_options.h) goes to two homes, as the shared context keeps
// three colour pairs of its own:
//
//   field                                        goes to
//   -------------------------------------------  -----------------------
//   network_mode, station_suffix (1-3 letters    frame.options
//   or digits, blanks after), frame_colors, frame_border,
//   message_colors, highlight_colors, date_order
//   spare_colors, normal_colors, spare_colors_2  the shared context
//
// The operation codes (platform/records/record_manager.h), the key texts and
// blank_line (frame/screen.h) are constants; flags are bool;
// function keys give only their extended codes, so there are no labels to
// clear.
#pragma once

#include <cstddef>

#include "frame/frame.h"
#include "platform/system_options.h"

namespace orbix {

// The shortest `system_options` the start-up accepts: up to the date order.
using platform::system_options_needed;
// The fields of the record, for a program that writes one of its own.
using platform::OptionsField;
namespace options_fields = platform::options_fields;

// Runs the start-up on a frame whose context is loaded: hides the cursor,
// then raises 245 for an empty entry_code, 247 for a `system_options` too
// short, 249 for a bad station suffix; otherwise unpacks the options and
// holds the station for this session (f.station_lock, platform/station_lock.h).
// A station that another live session holds ends the program at once with
// status 1 and "NAME: station 001 is in use (process N)" on standard error
// (ProgramStop), before any file is touched and without the error exit. Called
// by run_program (frame/program.h) under the program's error handler.
void start_up(Frame& f);

// Checks and unpacks `system_options` of `ctx` (steps above; the colour pairs
// of the context are written back into it). Throws RuntimeError 247 or 249.
SystemOptions unpack_system_options(SharedContext& ctx);

}  // namespace orbix
