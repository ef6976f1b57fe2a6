// The process's open-file limit (platform/file_limit.h).
#include "platform/file_limit.h"

#include <sys/resource.h>

#include <charconv>

namespace orbix::platform {

namespace {

// Raises the soft open-file limit of the process and puts it back, leaving the hard limit as it
// is. Nothing is remembered here between the two calls: the caller's text carries the old limit
// and whether a raise is in force. An unlimited value travels through that text as UINT64_MAX and
// is turned back into RLIM_INFINITY on restore.
uint64_t to_count(rlim_t value) { return value == RLIM_INFINITY ? UINT64_MAX : value; }

// The whole text must be used up: "64+" gives 64 with raised set, while "+" alone or "64x" fails.
bool parse_saved(const std::string& saved, uint64_t& soft, bool& raised) {
  if (saved.empty()) return false;
  raised = saved.back() == '+';
  std::string_view digits(saved.data(), saved.size() - (raised ? 1 : 0));
  if (digits.empty()) return false;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), soft);
  return ec == std::errc() && end == digits.data() + digits.size();
}

}  // namespace

OpenFileLimit current_open_file_limit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  return {to_count(limit.rlim_cur), to_count(limit.rlim_max)};
}

int raise_open_file_limit(int n, std::string& saved) {
  if (n == 0) return restore_open_file_limit(saved);
  if (n < file_limit_lowest || n > file_limit_highest) return file_limit_bad_count;

  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return file_limit_refused;
  uint64_t soft = 0;
  bool raised = false;
  // With "64+" saved, a second raise leaves the text alone, so a restore returns to 64 and not to
  // the first raise's value.
  bool keep_saved = parse_saved(saved, soft, raised) && raised;
  std::string before = keep_saved ? saved : std::to_string(to_count(limit.rlim_cur)) + "+";

  const auto wanted = static_cast<rlim_t>(n);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) return file_limit_refused;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) {
    saved = before;  // enough already: never lower what is in force
    return file_limit_ok;
  }
  rlimit raised_limit = limit;
  raised_limit.rlim_cur = wanted;
  if (setrlimit(RLIMIT_NOFILE, &raised_limit) != 0) return file_limit_refused;
  saved = before;
  return file_limit_ok;
}

int restore_open_file_limit(std::string& saved) {
  uint64_t soft = 0;
  bool raised = false;
  if (!parse_saved(saved, soft, raised)) return file_limit_not_saved;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return file_limit_refused;
  limit.rlim_cur = soft == UINT64_MAX ? RLIM_INFINITY : static_cast<rlim_t>(soft);
  // The hard limit may have dropped since the raise, and setrlimit rejects a soft limit above it.
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return file_limit_refused;
  if (raised) saved.pop_back();
  return file_limit_ok;
}

}  // namespace orbix::platform
