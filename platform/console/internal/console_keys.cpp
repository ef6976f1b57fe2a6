// Key names of the key script notation (platform/console/internal/console_keys.h).
#include "platform/console/internal/console_keys.h"

#include <array>
#include <cstdio>
#include <strings.h>

namespace orbix::platform {

namespace {

// Translates between key texts and their script names in both directions from one table, which is
// built at the first lookup and then shared. key_by_name searches it by name, key_name by text,
// and key_name falls back on the character itself or on hex bytes when the table has no match.
struct NamedKey {
  const char* name;
  std::string text;
};

// The array size must match the list: a spare entry would have a null name, which key_by_name
// would measure.
const std::array<NamedKey, 27>& named_keys() {
  static const std::array<NamedKey, 27> keys = {{
      {"Enter", "\r"},
      {"Esc", "\x1b"},
      {"Backspace", "\b"},
      {"Tab", "\t"},
      {"BackTab", extended_key(scan::back_tab)},
      {"F1", extended_key(scan::f1)},
      {"F2", extended_key(scan::f1 + 1)},
      {"F3", extended_key(scan::f1 + 2)},
      {"F4", extended_key(scan::f1 + 3)},
      {"F5", extended_key(scan::f1 + 4)},
      {"F6", extended_key(scan::f1 + 5)},
      {"F7", extended_key(scan::f1 + 6)},
      {"F8", extended_key(scan::f1 + 7)},
      {"F9", extended_key(scan::f1 + 8)},
      {"F10", extended_key(scan::f1 + 9)},
      {"F11", extended_key(scan::f11)},
      {"F12", extended_key(scan::f12)},
      {"Up", extended_key(scan::up)},
      {"Down", extended_key(scan::down)},
      {"Left", extended_key(scan::left)},
      {"Right", extended_key(scan::right)},
      {"Home", extended_key(scan::home)},
      {"End", extended_key(scan::end)},
      {"PgUp", extended_key(scan::page_up)},
      {"PgDn", extended_key(scan::page_down)},
      {"Ins", extended_key(scan::insert)},
      {"Del", extended_key(scan::del)},
  }};
  return keys;
}

std::string hex_name(unsigned char byte) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "<x%02X>", byte);
  return buf;
}

}  // namespace

std::optional<std::string> key_by_name(std::string_view name) {
  auto same = [&](const char* known) {
    // The lengths must agree first, since strncasecmp compares just name.size() characters: "F1"
    // would otherwise also match "F10".
    return name.size() == std::char_traits<char>::length(known) &&
           strncasecmp(name.data(), known, name.size()) == 0;
  };
  for (const NamedKey& key : named_keys())
    if (same(key.name)) return key.text;
  return std::nullopt;
}

std::string key_name(std::string_view key) {
  // The table comes before the hex fallback, so a carriage return reads <Enter> and not <x0D>.
  for (const NamedKey& k : named_keys())
    if (k.text == key) return std::string("<") + k.name + ">";
  // A bare '<' would open a name if the result were parsed as a script again.
  if (key == "<") return "<lt>";
  // Bytes from 0x80 up fail one of the two comparisons whether char is signed or not, and go on to
  // hex.
  if (key.size() == 1 && key[0] > ' ' && key[0] < 0x7F) return std::string(key);
  if (key == " ") return " ";
  std::string out;
  for (char c : key) out += hex_name(static_cast<unsigned char>(c));
  return out;
}

}  // namespace orbix::platform
