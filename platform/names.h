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

}  // namespace orbix::platform
