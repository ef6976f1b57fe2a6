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

// Whether `suffix` can be a station suffix: 1 to 3 letters or digits, padded
// with blanks to three when shorter ("001", "A  "; "w1" as given unpadded).
// It becomes part of the names of files that are made and deleted
// (REPORT.001, MOICA001.DAT, STATION.001), so nothing else may be in it: no
// '.', '/', control or other character, no blank before a letter or digit,
// never blanks alone. The one rule for every way a suffix comes in (the
// configuration, the data tool's --station, the shared context).
inline bool valid_station_suffix(std::string_view suffix) {
  if (suffix.empty() || suffix.size() > 3) return false;
  size_t letters = 0;
  while (letters < suffix.size() && std::isalnum(static_cast<unsigned char>(suffix[letters])) &&
         static_cast<unsigned char>(suffix[letters]) < 0x80)
    ++letters;
  if (letters == 0) return false;
  for (size_t i = letters; i < suffix.size(); ++i)
    if (suffix[i] != ' ') return false;
  return true;
}
// The rule above in words, for the messages that refuse a suffix.
inline constexpr const char* station_suffix_rule = "1 to 3 letters or digits, padded with blanks";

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
