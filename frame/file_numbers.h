// File numbers and the open-file limit: the numbers a program hands the files
// it opens itself, and the raise of the process's open-file limit before the
// first open (restored by close_all, frame/program_end.h).
#pragma once

#include "frame/frame.h"

namespace orbix {

// File numbers handed out by free_file_number: 1 .. file_number_count.
constexpr int file_number_count = 255;
// The open-file limit every program that opens master files raises to.
constexpr int program_file_limit = 40;

// The lowest free number of ctx.file_number_table from 1 up, marked used.
// Error 246 when all file_number_count numbers are in use.
int free_file_number(Frame& f);
// Frees a number taken by free_file_number (its table entry := 0).
void release_file_number(Frame& f, int number);

// n = 20..255: raise the open-file limit to at least n; n = 0: restore the
// limit saved by the last raise. Status as platform/file_limit.h (0 done, 2 n
// outside 20..255, 3 nothing to restore, 4 the system refused).
int set_file_limit(Frame& f, int n);
// set_file_limit(40), raising error 111 when it fails. Before the first open.
void raise_file_limit(Frame& f);

}  // namespace orbix
