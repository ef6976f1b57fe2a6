// The error exits (frame/error_exits.h).
#include "frame/error_exits.h"

#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/screen.h"

namespace orbix {

// transfer does not come back, so the flag and the closing of the files must come before it.
void error_exit_to_menu(Frame& f) {
  f.no_job_note = true;
  close_all(f);
  transfer(f, f.ctx.menu_program);
}

void error_exit_direct_to_menu(Frame& f) {
  f.no_job_note = true;
  close_files_directly(f);
  transfer(f, f.ctx.menu_program);
}

void error_exit_with_attempts(Frame& f) {
  // Counted before any closing, so that a failure in close_all that leads back here finds 2 and
  // closes directly instead of repeating the same step.
  ++f.exit_attempts;
  f.no_job_note = true;
  if (f.exit_attempts == 1) {
    close_all(f);
    f.ctx.return_program = f.ctx.menu_program;
    transfer(f, f.ctx.menu_program);
  }
  if (f.exit_attempts == 2) {
    close_files_directly(f);
    transfer(f, fallback_menu_program);
  }
  // Only a third or later attempt gets here, as transfer leaves the function in both branches
  // above.
  stop_cannot_recover(f);
}

void stop_cannot_recover(Frame& f) {
  if (f.console) show_alone_on_message_line(f, cannot_recover_text);
  throw ProgramStop{1, f.program_name + ": " + cannot_recover_text};
}

void transfer_or_stop(Frame& f, const std::string& to) {
  if (to.empty()) stop_cannot_recover(f);
  transfer(f, to);
}

}  // namespace orbix
