// The error exits a program chooses from (Program::error_exit). Each runs
// after the fatal-error report, or after the operator abandoned printing;
// each ends in a transfer of control or a stop.
//
//   error exit                  what it does                          used by
//   --------------------------  ------------------------------------  ----------------------
//   error_exit_to_menu          close_all; transfer to menu_program   the default (GRIDPRT2,
//                                                                     SKEDPRNT, SKEDPREP)
//   error_exit_direct_to_menu   close every file directly; transfer   DUEDATES
//                               to menu_program
//   error_exit_with_attempts    attempt 1 as error_exit_to_menu with  CODEBOOK
//                               return_program := menu_program;
//                               attempt 2 close directly, transfer
//                               to ORBMENU; attempt 3 and later
//                               stop_cannot_recover
//   (the program's own)         e.g. POSTCOPY: close directly, keep the saved copy,
//                               transfer_or_stop(kept menu program)
#pragma once

#include <string>

#include "frame/frame.h"

namespace orbix {

inline const std::string cannot_recover_text = "*** CANNOT RECOVER FROM ERRORS.  RETURNING TO DOS. ***";

void error_exit_to_menu(Frame& f);
void error_exit_direct_to_menu(Frame& f);
void error_exit_with_attempts(Frame& f);
// Writes cannot_recover_text on the screen and ends the program (status 1).
[[noreturn]] void stop_cannot_recover(Frame& f);
// transfer(f, to), or stop_cannot_recover when `to` is empty.
[[noreturn]] void transfer_or_stop(Frame& f, const std::string& to);

}  // namespace orbix
