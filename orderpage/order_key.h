// The group key of an order: the five fields that tie the insertions of one
// order (MOINSERT) to its order text (MOPRTEXT) and its control records
// (MOIOCTRL). The three files hold them at the same places, first in their
// key 0, so the key is the 29 bytes of the five fields concatenated.
//
//   field               width  position (all three files)
//   ------------------  -----  --------------------------
//   client_code           4      1
//   media_type           12      5
//   vendor_code           4     17
//   publication_code      4     21
//   reservation_number    5     25
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "frame/layouts.h"
#include "frame/record.h"

namespace orbix::orderpage {

// The five group fields of one file, in key order.
using GroupFields = std::array<Field, 5>;

inline constexpr GroupFields insertion_group = {moinsert::client_code, moinsert::media_type, moinsert::vendor_code,
                                                moinsert::publication_code, moinsert::reservation_number};
inline constexpr GroupFields text_group = {moprtext::client_code, moprtext::media_type, moprtext::vendor_code,
                                           moprtext::publication_code, moprtext::reservation_number};
inline constexpr GroupFields control_group = {moioctrl::client_code, moioctrl::media_type, moioctrl::vendor_code,
                                              moioctrl::publication_code, moioctrl::reservation_number};

// The group key of a record: its five group fields concatenated, into `key`,
// whose room is kept: a record loop that tests the key of every record
// allocates nothing for it.
inline void group_key(const Record& r, const GroupFields& fields, std::string& key) {
  key.clear();
  for (const Field& field : fields) {
    const std::string_view value = r.view(field);
    key += value;
    key.append(static_cast<size_t>(field.width) - value.size(), ' ');
  }
}

// The same as a new string.
inline std::string group_key(const Record& r, const GroupFields& fields) {
  std::string key;
  group_key(r, fields, key);
  return key;
}

// Puts a group key into the five group fields of a record, each field taking
// its width of the key in turn.
inline void set_group_key(Record& r, const GroupFields& fields, std::string_view key) {
  size_t at = 0;
  for (const Field& field : fields) {
    const size_t width = static_cast<size_t>(field.width);
    r.set(field, at < key.size() ? key.substr(at, width) : std::string_view());
    at += width;
  }
}

}  // namespace orbix::orderpage
