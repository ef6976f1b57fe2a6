// The create definition of op_create: the 256-byte block a program builds to
// describe a file it makes at run time (platform/records/file_catalog.h).
//
//   position  content (1-based; 16-bit integers least significant byte first)
//   --------  ---------------------------------------------------------------
//     6-7     largest total key length + 1 (written by the caller, not needed)
//    50-51    the bytes 176, 1
//    52-53    record length
//      54     0 = every key allows duplicates, any other value = keys unique
//    55-249   key descriptions, one after the other: a byte with the segment
//             count n (0 ends the list), then n times: 16-bit start, 1-byte length
//   254-255   the bytes 2, 253
#include <string>

#include "platform/records/file_catalog.h"
#include "platform/records/internal/rm_key.h"

namespace orbix::platform {

bool parse_create_definition(std::string_view definition, std::string_view name, FileDef& out) {
  if (definition.size() != 256) return false;
  auto byte = [&](size_t position) { return static_cast<unsigned>(static_cast<unsigned char>(definition[position - 1])); };
  if (byte(50) != 176 || byte(51) != 1 || byte(254) != 2 || byte(255) != 253) return false;
  FileDef def;
  def.name = std::string(name);
  def.record_length = static_cast<int>(byte(52) | (byte(53) << 8));
  bool duplicates = byte(54) == 0;
  constexpr size_t last = 249;  // key descriptions lie in positions 55-249
  size_t p = 55;
  while (p <= last && byte(p) != 0) {
    size_t n = byte(p++);
    if (p + 3 * n - 1 > last) return false;
    KeyDef key;
    key.duplicates = duplicates;
    for (size_t i = 0; i < n; ++i, p += 3)
      key.segments.push_back({static_cast<int>(byte(p) | (byte(p + 1) << 8)), static_cast<int>(byte(p + 2))});
    def.keys.push_back(std::move(key));
  }
  if (!rm::valid_def(def, nullptr)) return false;
  out = std::move(def);
  return true;
}

}  // namespace orbix::platform
