// The process's open-file limit (RLIMIT_NOFILE): raised before a program opens
// its files and put back after it has closed them.
//
// Status table (what raise_open_file_limit / restore_open_file_limit return)
//
//   value  name                        meaning
//   -----  --------------------------  ---------------------------------------------
//     0    file_limit_ok               done
//     2    file_limit_bad_count        n is not 0 and outside 20..255; nothing changed
//     3    file_limit_not_saved        a restore without an earlier raise
//     4    file_limit_refused          the system refused the new limit, or its hard
//                                      limit is below n; nothing changed
//
// (Status 1, "operating system too old", never occurs here.)
//
// Saved limit text (kept by the caller between a raise and a restore):
//   "<soft>"   the soft limit before the last raise, decimal; a restore puts it
//              back and keeps the text, so a second restore does the same again
//   "<soft>+"  the same while the raise is in force; a second raise keeps it, so
//              the limit first saved is the one that comes back
//   ""         nothing saved
#pragma once

#include <cstdint>
#include <string>

namespace orbix::platform {

enum FileLimitStatus : int {
  file_limit_ok = 0,
  file_limit_bad_count = 2,
  file_limit_not_saved = 3,
  file_limit_refused = 4,
};

constexpr int file_limit_lowest = 20;
constexpr int file_limit_highest = 255;

struct OpenFileLimit {
  uint64_t soft = 0;
  uint64_t hard = 0;  // UINT64_MAX when unlimited
};

OpenFileLimit current_open_file_limit();

// Makes at least n files openable at once: soft limit := max(current soft, n),
// never above the hard limit; an n the hard limit cannot reach is refused. The
// limit in force before is saved in `saved`. n = 0 restores (as below).
int raise_open_file_limit(int n, std::string& saved);
// Puts back the soft limit saved by the last raise.
int restore_open_file_limit(std::string& saved);

}  // namespace orbix::platform
