// Keys of the record manager: the key bytes of a record for one index, and the
// index entries built from them. Keys compare as unsigned bytes; an entry is
// the key followed by the record position as 4 bytes, most significant first,
// so that duplicates of a key sort by record position.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/records/file_catalog.h"

namespace orbix::platform::rm {

inline constexpr size_t position_bytes = 4;

// Total length of a key: the sum of its segment lengths.
inline size_t key_length(const KeyDef& key) {
  size_t n = 0;
  for (const KeySegment& s : key.segments) n += static_cast<size_t>(s.length);
  return n;
}

// The key bytes of `record` for `key` (segments concatenated in order), into
// `out`. The definition was checked against the record length beforehand.
inline void key_of(const KeyDef& key, std::string_view record, std::string& out) {
  out.clear();
  for (const KeySegment& s : key.segments) out.append(record.substr(static_cast<size_t>(s.start - 1), static_cast<size_t>(s.length)));
}

inline void append_position(std::string& out, uint32_t position) {
  out.push_back(static_cast<char>(position >> 24));
  out.push_back(static_cast<char>(position >> 16));
  out.push_back(static_cast<char>(position >> 8));
  out.push_back(static_cast<char>(position));
}

// The entry of `record` at `position` in index `key`.
inline void entry_of(const KeyDef& key, std::string_view record, uint32_t position, std::string& out) {
  key_of(key, record, out);
  append_position(out, position);
}

inline uint32_t entry_position(std::string_view entry) {
  const auto* p = reinterpret_cast<const unsigned char*>(entry.data() + entry.size() - position_bytes);
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

inline std::string_view entry_key(std::string_view entry) {
  return entry.substr(0, entry.size() - position_bytes);
}

// A slot of zero bytes only is a deleted record: reads and rebuilds skip it.
inline bool is_deleted_slot(std::string_view record) {
  if (!record.empty() && record[0] != 0) return false;  // the usual case, at once
  return std::all_of(record.begin(), record.end(), [](char c) { return c == 0; });
}

// Whether `record` holds `key_bytes` as its key `key` (no copy made).
// Segments that follow one another in the record are compared as one run:
// the test is made for every record of a pass along the key.
inline bool has_key(const KeyDef& key, std::string_view record, std::string_view key_bytes) {
  const std::vector<KeySegment>& segments = key.segments;
  size_t at = 0;
  for (size_t i = 0; i < segments.size();) {
    const size_t start = static_cast<size_t>(segments[i].start - 1);
    size_t length = static_cast<size_t>(segments[i].length);
    while (++i < segments.size() && static_cast<size_t>(segments[i].start - 1) == start + length)
      length += static_cast<size_t>(segments[i].length);
    if (at + length > key_bytes.size() || record.compare(start, length, key_bytes.substr(at, length)) != 0)
      return false;
    at += length;
  }
  return at == key_bytes.size();
}

// Whether `def` can be kept by the record manager: a record length of 1 to
// 32767, 1 to 63 keys, every segment inside the record, every key 1 to 400
// bytes long. `why` gets a readable reason when it cannot.
bool valid_def(const FileDef& def, std::string* why);

}  // namespace orbix::platform::rm
