// The start-up that runs first in every program of the suite: it refuses to
// run without a shared context, checks `system_options` and unpacks it into
// the program-wide settings (frame.options) and the colour pairs of the
// shared context.
//
// system_options positions read here (1-based; "code" = the byte's value)
//
//   position  read as   setting
//   --------  --------  ------------------------------------------------
//     1       code      options.network_mode
//     2-4     text      options.station_suffix (letters, digits, blanks)
//    62, 63   code      options.frame_colors (foreground, background)
//    64, 65   code      ctx.spare_colors
//    66       code      options.frame_border
//    67, 68   code      ctx.normal_colors
//    69, 70   code      ctx.spare_colors_2
//    71, 72   code      options.message_colors
//    73, 74   code      options.highlight_colors
//    106      code      options.date_order (1 month first, 0 day first)
//
// The operation codes (platform/record_manager.h), the key texts and
// blank_line (frame/screen.h) are constants; flags are bool;
// function keys give only their extended codes, so there are no labels to
// clear.
#pragma once

#include <cstddef>

#include "frame/frame.h"

namespace orbix {

// The shortest `system_options` the start-up accepts: up to position 106.
constexpr size_t system_options_needed = 106;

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
