// Key texts as the PC keyboard delivers them, and their names in the key
// script notation. An ordinary key is one byte; an extended key is byte 0
// followed by the key's scan code:
//
//   name       text          name      text
//   Enter      13            F1..F10   0, 59..68
//   Esc        27            F11, F12  0, 133 / 0, 134
//   Backspace  8             Home      0, 71
//   Tab        9             Up        0, 72
//   BackTab    0, 15         PgUp      0, 73
//   Ins        0, 82         Left      0, 75
//   Del        0, 83         Right     0, 77
//                            End       0, 79
//                            Down      0, 80
//                            PgDn      0, 81
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orbix::platform {

// The two-byte text of the extended key with that scan code.
inline std::string extended_key(int scan_code) {
  return std::string{'\0', static_cast<char>(scan_code)};
}

namespace scan {
constexpr int back_tab = 15;
constexpr int f1 = 59;  // F1..F10 = 59..68
constexpr int home = 71;
constexpr int up = 72;
constexpr int page_up = 73;
constexpr int left = 75;
constexpr int right = 77;
constexpr int end = 79;
constexpr int down = 80;
constexpr int page_down = 81;
constexpr int insert = 82;
constexpr int del = 83;
constexpr int f11 = 133;
constexpr int f12 = 134;
}  // namespace scan

// The key text of a key name of the script notation ("Enter", "F10", "Up";
// letter case does not matter), or nothing when the name is not a key.
std::optional<std::string> key_by_name(std::string_view name);

// A readable name of a key text for messages and logs: "<F1>", "<Enter>",
// "a", "<x00><x99>" for an unknown extended key.
std::string key_name(std::string_view key);

}  // namespace orbix::platform
