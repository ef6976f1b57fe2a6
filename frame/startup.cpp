// The start-up of every program (frame/startup.h).
#include "frame/startup.h"

#include "frame/errors.h"
#include "frame/program.h"
#include "frame/text.h"

namespace orbix {

namespace {

ColorPair pair_at(const std::string& options, size_t foreground_pos) {
  return {code_at(options, foreground_pos), code_at(options, foreground_pos + 1)};
}

bool suffix_character_allowed(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
}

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
  SystemOptions out;
  out.network_mode = code_at(options, 1);
  out.station_suffix = text_at(options, 2, 3);
  for (unsigned char c : out.station_suffix) {
    if (!suffix_character_allowed(c)) {
      // The suffix becomes part of file names that are created and deleted.
      throw RuntimeError(error_bad_station_suffix,
                         "station suffix \"" + shown(out.station_suffix) +
                             "\" (system_options positions 2-4) may hold only letters, digits and blanks");
    }
  }
  out.frame_colors = pair_at(options, 62);
  ctx.spare_colors = pair_at(options, 64);
  out.frame_border = code_at(options, 66);
  ctx.normal_colors = pair_at(options, 67);
  ctx.spare_colors_2 = pair_at(options, 69);
  out.message_colors = pair_at(options, 71);
  out.highlight_colors = pair_at(options, 73);
  out.date_order = code_at(options, 106);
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
