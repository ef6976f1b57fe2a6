// The start-up of every program (frame/startup.h).
#include "frame/startup.h"

#include "frame/errors.h"
#include "frame/program.h"
#include "frame/text.h"
#include "platform/names.h"

namespace orbix {

namespace {

// Makes a damaged suffix readable in the error text: a zero byte appears as <0>. Going through
// unsigned char keeps byte 200 as <200> instead of a negative number.
std::string shown(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      out.push_back(static_cast<char>(c));
    } else {
      out += "<" + std::to_string(c) + ">";
    }
  }
  return out;
}

}  // namespace

SystemOptions unpack_system_options(SharedContext& ctx) {
  const std::string& options = ctx.system_options;
  if (options.size() < system_options_needed) {
    throw RuntimeError(error_options_too_short, "system_options holds " + std::to_string(options.size()) +
                                                    " characters, position " +
                                                    std::to_string(system_options_needed) + " is needed");
  }
  const platform::InstallationOptions read = platform::unpack_system_options(options);
  // The suffix becomes part of file names that are created and deleted.
  if (!platform::valid_station_suffix(read.station_suffix)) {
    throw RuntimeError(error_bad_station_suffix, "station suffix \"" + shown(read.station_suffix) +
                                                     "\" (system_options positions 2-4) must be " +
                                                     platform::station_suffix_rule);
  }
  SystemOptions out;
  out.network_mode = read.network_mode;
  out.station_suffix = read.station_suffix;
  out.frame_colors = read.frame_colors;
  out.frame_border = read.frame_border;
  out.message_colors = read.message_colors;
  out.highlight_colors = read.highlight_colors;
  out.date_order = read.date_order;
  ctx.spare_colors = read.spare_colors;
  ctx.normal_colors = read.normal_colors;
  ctx.spare_colors_2 = read.spare_colors_2;
  return out;
}

void start_up(Frame& f) {
  if (f.console) f.console->hide_cursor();
  if (f.ctx.entry_code.empty()) {
    throw RuntimeError(error_no_context, "the program was not started by another program of the suite");
  }
  f.options = unpack_system_options(f.ctx);
  try {
    f.station_lock = platform::hold_station(f.ctx.data_path, f.options.station_suffix);
  } catch (const platform::StationInUse& e) {
    // Refused before any file is touched, and without the error exit: that
    // would close and delete the work files of the session that holds the
    // station, then lead into the menu, which is refused the same way.
    throw ProgramStop{1, f.program_name + ": " + e.what()};
  }
}

}  // namespace orbix
