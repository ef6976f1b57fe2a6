// Choosing the console backend, and code page 437 <-> UTF-8 (platform/console/console.h).
#include "platform/console/console.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "platform/console/internal/console_cells.h"
#include "platform/console/internal/console_script.h"

namespace orbix::platform {

namespace {

// The character each code page 437 byte shows on the PC screen. Bytes below
// 32 and 127 show as the PC's glyphs, not as control characters, so that a
// text converted to UTF-8 and back is the same bytes; 0 is kept as U+0000.
constexpr std::array<char32_t, 256> cp437_chars = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20-0x7E: ASCII, filled in below
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Code point -> byte, sorted by code point, for the way back.
struct ReverseEntry {
  char32_t code_point;
  unsigned char byte;
};

// Built once, at the first call, and then shared. The 256 code points all differ, so a binary
// search for one finds a single byte.
const std::array<ReverseEntry, 256>& reverse_table() {
  static const std::array<ReverseEntry, 256> table = [] {
    std::array<ReverseEntry, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = {cp437_chars[b], static_cast<unsigned char>(b)};
    std::sort(t.begin(), t.end(), [](auto& a, auto& b) { return a.code_point < b.code_point; });
    return t;
  }();
  return table;
}

// Goes up to three bytes, enough for code points to 0xFFFF; those in cp437_chars all lie below
// that. For 0x2502 the bytes are E2 94 82.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The next UTF-8 character of `text` from `i` (advanced past it); nothing for
// a malformed sequence (then `i` is advanced by one byte).
bool next_code_point(std::string_view text, size_t& i, char32_t& cp) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  // The top bits of the first byte give the length: 110 two, 1110 three, 11110 four bytes. A stray
  // continuation byte (10xxxxxx) gives 0 and is malformed.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > text.size()) {
    ++i;
    return false;
  }
  cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
  for (size_t k = 1; k < n; ++k) {
    unsigned char cc = static_cast<unsigned char>(text[i + k]);
    if ((cc & 0xC0) != 0x80) {
      // Only the first byte is skipped, so the byte that broke the sequence is looked at afresh:
      // C3 41 gives '?' and then 'A'. `cp` may hold a partial value here and must not be used.
      ++i;
      return false;
    }
    cp = (cp << 6) | (cc & 0x3Fu);
  }
  i += n;
  return true;
}

std::string read_key_file(const std::string& path) {
  // Binary mode, so that the script's bytes arrive as they stand in the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("the key script file " + path + " cannot be read: " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Shows byte 0 as a blank, unlike cp437_to_utf8, which keeps it as U+0000 so that the bytes can be
// converted back.
char32_t cp437_code_point(unsigned char byte) { return byte == 0 ? U' ' : cp437_chars[byte]; }

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // The cast to unsigned char keeps bytes from 0x80 up from becoming negative indexes where char
  // is signed.
  for (char c : bytes) append_utf8(out, cp437_chars[static_cast<unsigned char>(c)]);
  return out;
}

std::string utf8_to_cp437(std::string_view text) {
  const auto& table = reverse_table();
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    if (!next_code_point(text, i, cp)) {
      out += '?';
      continue;
    }
    // These must not go through the table: it has the PC glyphs for bytes 1 to 31 and 127, so a
    // line feed would find no entry and turn into '?'.
    if (cp < 0x80) {  // plain ASCII, control characters included
      out += static_cast<char>(cp);
      continue;
    }
    // Finds the first entry not below `cp`, which is a match only if it is equal. U+00E9 gives
    // byte 0x82; a character with no entry gives '?'.
    auto it = std::lower_bound(table.begin(), table.end(), cp,
                               [](const ReverseEntry& e, char32_t v) { return e.code_point < v; });
    out += it != table.end() && it->code_point == cp ? static_cast<char>(it->byte) : '?';
  }
  return out;
}

namespace {
std::string console_choice() {
  const char* kind = std::getenv("ORBIX_CONSOLE");
  std::string choice = kind ? kind : "";
  // An empty ORBIX_CONSOLE is treated like an unset one here, and standard input decides. Other
  // values are returned as they are; make_console refuses the unknown ones.
  if (choice.empty()) choice = isatty(STDIN_FILENO) ? "terminal" : "script";
  return choice;
}
}  // namespace

// Uses the same choice as make_console but does not throw: an unknown ORBIX_CONSOLE simply gives
// false.
bool script_console_chosen() { return console_choice() == "script"; }

std::unique_ptr<Console> make_console() {
  const std::string choice = console_choice();
  if (choice == "terminal") return make_terminal_console();
  if (choice != "script")
    throw std::runtime_error("ORBIX_CONSOLE must be \"terminal\" or \"script\", not \"" + choice + "\"");

  std::string keys;
  // ORBIX_KEYS wins over ORBIX_KEYS_FILE as soon as it is set, even to an empty text, whereas an
  // empty ORBIX_KEYS_FILE is passed over. With ORBIX_CONSOLE=script and neither given, the script
  // is empty.
  if (const char* script = std::getenv("ORBIX_KEYS")) {
    keys = script;
  } else if (const char* file = std::getenv("ORBIX_KEYS_FILE"); file && *file) {
    keys = read_key_file(file);
  } else if (!std::getenv("ORBIX_CONSOLE")) {
    // Started without a terminal (cron, ssh without -t) and no key script:
    // nobody could answer a screen.
    throw std::runtime_error(
        "standard input is not a terminal: start it from a terminal (ssh -t for a remote one), or give a key "
        "script in ORBIX_KEYS");
  }
  const char* log = std::getenv("ORBIX_SCREEN_LOG");
  // An unset log variable is passed as "", because a std::string must not be built from a null
  // pointer.
  return make_chained_script_console(std::move(keys), log ? log : "");
}

}  // namespace orbix::platform
