// Key texts of the editing and moving keys that the programs around the suite
// answer to, as the PC keyboard sends them (an extended key is the byte 0 and
// its scan code; platform/console/console.h).
#pragma once

#include <string>

namespace orbix::host {

inline std::string extended_key(int scan_code) { return std::string(1, '\0') + static_cast<char>(scan_code); }

inline const std::string tab_key = "\t";
inline const std::string backspace_key = "\b";
inline const std::string shift_tab_key = extended_key(15);
inline const std::string key_home = extended_key(71);
inline const std::string key_up = extended_key(72);
inline const std::string key_page_up = extended_key(73);
inline const std::string key_left = extended_key(75);
inline const std::string key_right = extended_key(77);
inline const std::string key_end = extended_key(79);
inline const std::string key_down = extended_key(80);
inline const std::string key_page_down = extended_key(81);
inline const std::string key_delete = extended_key(83);

}  // namespace orbix::host
