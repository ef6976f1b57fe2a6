// File numbers and the open-file limit (frame/file_numbers.h).
#include "frame/file_numbers.h"

#include "frame/errors.h"
#include "platform/file_limit.h"

namespace orbix {

int free_file_number(Frame& f) {
  auto& table = f.ctx.file_number_table;
  // Index 0 is never handed out, so numbers 1 to 255 need 256 entries. The resize adds zeros,
  // which mean free, and leaves marks already set as they are.
  if (table.size() < static_cast<size_t>(file_number_count) + 1) table.resize(file_number_count + 1, 0);
  for (int number = 1; number <= file_number_count; ++number) {
    if (table[number] == 0) {
      table[number] = 1;
      return number;
    }
  }
  throw RuntimeError(error_no_file_number, "all " + std::to_string(file_number_count) + " file numbers are in use");
}

void release_file_number(Frame& f, int number) {
  auto& table = f.ctx.file_number_table;
  // Number 0 and numbers past the table are ignored, and freeing a number twice changes nothing.
  if (number >= 1 && static_cast<size_t>(number) < table.size()) table[number] = 0;
}

// The limit to go back to is kept in f.saved_file_limit between the raise and the restore.
int set_file_limit(Frame& f, int n) { return platform::raise_open_file_limit(n, f.saved_file_limit); }

void raise_file_limit(Frame& f) {
  int status = set_file_limit(f, program_file_limit);
  if (status != 0) {
    // Read only after the failure, to show the system's hard limit in the message.
    auto limit = platform::current_open_file_limit();
    throw RuntimeError(error_file_limit, "raising the open-file limit to " + std::to_string(program_file_limit) +
                                             " failed with status " + std::to_string(status) + " (hard limit " +
                                             std::to_string(limit.hard) + ")");
  }
}

}  // namespace orbix
