// The files of one station in the data directory: each named by a pattern
// whose '?' stands for the station suffix, and made into a path in one place.
//
//   pattern        file                                    written by         read by
//   -------------  --------------------------------------  -----------------  ------------------
//   REPORT.?       the report file                         the report output  KELDISPL
//   MOPST?.DAT     the saved copy of the posting report    POSTRUN            POSTCOPY
//   CONTEXT.?.json the shared context of the menu session  orbix menu         the menu's programs
//
// The work files of the record manager (MOICA?, INSCH?) carry the '?' in
// their record-manager names and are placed by the record manager.
#pragma once

#include <string>
#include <string_view>

#include "frame/frame.h"
#include "platform/names.h"

namespace orbix {

inline constexpr std::string_view report_file_pattern = "REPORT.?";
inline constexpr std::string_view posting_copy_pattern = "MOPST?.DAT";
inline constexpr std::string_view menu_context_pattern = "CONTEXT.?.json";

// data_path + the station's file of `pattern`, for a station suffix of three
// characters (as system_options holds it).
inline std::string station_file(std::string_view data_path, std::string_view suffix, std::string_view pattern) {
  return std::string(data_path) + platform::station_file_name(pattern, suffix);
}

// The same for the program's own station.
inline std::string station_file(const Frame& f, std::string_view pattern) {
  return station_file(f.ctx.data_path, f.options.station_suffix, pattern);
}

}  // namespace orbix
