// The data dictionary: for every record-manager file of the suite, its record
// length and its keys as lists of byte segments. The record manager builds and
// checks index parts from it; a file created at run time (op_create) carries
// its own definition in its index part instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orbix::platform {

struct KeySegment {
  int start;   // 1-based byte position in the record
  int length;  // bytes
};

struct KeyDef {
  std::vector<KeySegment> segments;  // concatenated in this order
  bool duplicates;                   // duplicates are ordered by record position
};

struct FileDef {
  std::string name;   // record-manager name, upper case ("MOICA?" keeps its '?')
  int record_length;
  std::vector<KeyDef> keys;  // key 0 first
};

// The definition of a file of the dictionary, or nullptr. Names compare
// without regard to case.
const FileDef* find_file_def(std::string_view name);

// Every file of the dictionary, in a fixed order.
const std::vector<FileDef>& all_file_defs();

// Turns a 256-byte create definition into a FileDef named `name`: record
// length from bytes 52-53, duplicates allowed when byte 54 is 0, key
// descriptions from byte 55 (1-based positions), constant bytes 176,1 at
// 50-51 and 2,253 at 254-255 checked. Returns false (and leaves `out` alone)
// when the definition is not valid.
bool parse_create_definition(std::string_view definition, std::string_view name, FileDef& out);

}  // namespace orbix::platform
