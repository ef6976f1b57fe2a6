// A count with its noun in the number it takes: "1 record", "2 records",
// "0 records", for every message of the `orbix` command that counts.
#pragma once

#include <string>
#include <string_view>

namespace orbix::cli {

// `one` after a count of 1 (or -1), `many` after any other; `many` left out
// is `one` with an "s".
inline std::string counted(long long n, std::string_view one, std::string_view many = {}) {
  std::string text = std::to_string(n) + " ";
  if (n == 1 || n == -1) return text.append(one);
  if (many.empty()) return text.append(one).append("s");
  return text.append(many);
}

}  // namespace orbix::cli
