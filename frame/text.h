// Position-based access to the texts of the shared context (`selection`,
// `system_options`): positions are 1-based; reading past the end gives blanks,
// writing past the end pads the text with blanks first.
#pragma once

#include <string>
#include <string_view>

namespace orbix {

// The `length` characters from 1-based position `pos`, blank where the text
// is shorter.
inline std::string text_at(std::string_view text, size_t pos, size_t length = 1) {
  std::string out(length, ' ');
  for (size_t i = 0; i < length; ++i) {
    size_t at = pos - 1 + i;
    if (at < text.size()) out[i] = text[at];
  }
  return out;
}

// The character code at 1-based position `pos` (a blank, 32, past the end).
inline int code_at(std::string_view text, size_t pos) {
  return pos >= 1 && pos <= text.size() ? static_cast<unsigned char>(text[pos - 1]) : 32;
}

// Writes `value` at 1-based position `pos`, padding the text with blanks
// up to it first.
inline void set_text_at(std::string& text, size_t pos, std::string_view value) {
  if (text.size() < pos - 1 + value.size()) text.resize(pos - 1 + value.size(), ' ');
  text.replace(pos - 1, value.size(), value);
}

}  // namespace orbix
