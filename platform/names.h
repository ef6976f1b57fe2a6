// Letter case of the names the suite gives files and programs: a name is kept
// and compared in upper case, whatever case a caller or a directory spells it.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace orbix::platform {

inline std::string upper_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Whether two names are the same without regard to case.
inline bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The name of one station's file: `pattern` with its '?' replaced by the
// station suffix (three characters, as system_options holds it), e.g.
// "REPORT.?" -> "REPORT.001", "MOICA?" -> "MOICA001". A pattern without '?'
// is the name itself.
inline std::string station_file_name(std::string_view pattern, std::string_view suffix) {
  std::string name(pattern);
  const size_t at = name.find('?');
  if (at != std::string::npos) name.replace(at, 1, suffix);
  return name;
}

}  // namespace orbix::platform
