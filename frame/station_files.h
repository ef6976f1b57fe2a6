// The files of one station: each named by a pattern whose '?' stands for the
// station suffix, and made into a path in one place. They are the session's
// own, not the agency's data: in the data directory, or where a session may
// write when the data directory may only be read (platform/session_dir.h).
//
//   pattern        file                                    written by         read by
//   -------------  --------------------------------------  -----------------  ------------------
//   REPORT.?       the report file                         the report output  KELDISPL
//   MOPST?.DAT     the saved copy of the posting report    POSTRUN            POSTCOPY
//   CONTEXT.?.json the shared context of the menu session  orbix menu         the menu's programs
//
// The work files of the record manager (MOICA?, INSCH?) carry the '?' in
// their record-manager names and are placed by the record manager, by the
// same rule.
#pragma once

#include <string>
#include <string_view>

#include "frame/frame.h"
#include "platform/names.h"
#include "platform/session_dir.h"

namespace orbix {

inline constexpr std::string_view report_file_pattern = "REPORT.?";
inline constexpr std::string_view posting_copy_pattern = "MOPST?.DAT";
inline constexpr std::string_view menu_context_pattern = "CONTEXT.?.json";

// The station's file of `pattern` for the data directory `data_path`, for a
// station suffix of three characters (as system_options holds it): in the
// session's directory (data_path itself when it may be written).
inline std::string station_file(std::string_view data_path, std::string_view suffix, std::string_view pattern) {
  return platform::session_directory(std::string(data_path)) + platform::station_file_name(pattern, suffix);
}

// The same for the program's own station.
inline std::string station_file(const Frame& f, std::string_view pattern) {
  return station_file(f.ctx.data_path, f.options.station_suffix, pattern);
}

}  // namespace orbix
