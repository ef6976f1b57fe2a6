// The tests' own create definitions for the record manager: the 256 bytes a
// program hands over when it makes a file, written byte for byte so that the
// tests do not trust the parser they check.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace orbix::platform::test_files {

// A 256-byte create definition for `keys` (segments of start, length), each
// key unique unless `duplicates`.
inline std::string create_definition(int record_length,
                                     const std::vector<std::vector<std::pair<int, int>>>& keys,
                                     bool duplicates = false) {
  std::string d(256, '\0');
  auto put = [&](size_t position, int value) { d[position - 1] = static_cast<char>(value & 0xff); };
  put(50, 176);
  put(51, 1);
  put(52, record_length);
  put(53, record_length >> 8);
  put(54, duplicates ? 0 : 1);
  put(254, 2);
  put(255, 253);
  size_t p = 55;
  for (const auto& key : keys) {
    put(p++, static_cast<int>(key.size()));
    for (auto [start, length] : key) {
      put(p++, start);
      put(p++, start >> 8);
      put(p++, length);
    }
  }
  return d;
}

}  // namespace orbix::platform::test_files
