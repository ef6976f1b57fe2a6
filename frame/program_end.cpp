// How a program ends its run: closes, work files, the transfer of control and
// the normal end (frame/program_end.h).
#include "frame/program_end.h"

#include <algorithm>
#include <cstdio>

#include "frame/errors.h"
#include "frame/file_numbers.h"
#include "frame/job_note.h"
#include "frame/program.h"
#include "frame/report_output.h"

namespace orbix {

void close_all(Frame& f) {
  f.pb.rm_operation = platform::op_close;
  if (f.program) f.program->close_files();
  // A program that never raised the limit (one stopped before it opened
  // anything, or one that keeps its limit) has nothing to restore.
  if (f.saved_file_limit.empty()) return;
  int status = set_file_limit(f, 0);
  if (status != 0) {
    throw RuntimeError(error_file_limit, "restoring the open-file limit failed with status " + std::to_string(status));
  }
}

void close_files_directly(Frame& f) {
  f.report.reset();
  if (f.rm) f.rm->close_all_files();
  std::fill(f.ctx.file_number_table.begin(), f.ctx.file_number_table.end(), 0);
}

void delete_quietly(const std::string& path) { std::remove(path.c_str()); }

void delete_station_work_file(Frame& f) {
  // The names the record manager gives the file, so that a suffix in lower
  // case removes the file it made.
  const platform::RecordManagerOptions options = record_manager_options(f);
  const std::string index = platform::index_part_path(options, "MOICA?");
  delete_quietly(index);
  delete_quietly(index + "-lock");
  // The marker of an index part proved whole would match no new file; it
  // goes with the file it describes.
  delete_quietly(index + "-ok");
  delete_quietly(platform::data_part_path(options, "MOICA?"));
}

std::string station_data_file(const Frame& f, const std::string& name) {
  return platform::data_part_path(record_manager_options(f), name);
}

void transfer(Frame& f, const std::string& to) {
  f.pb.rm_file_name = to;
  platform::check_transfer_target(to);
  // Nothing of this program stays open in the next one.
  f.rm.reset();
  if (f.console) f.console->restore();
  leave_job_note(f, to);
  platform::transfer_control(f.program_name, to, f.ctx);
}

void end_run(Frame& f, NextProgram next, const std::string& first_stage) {
  close_all(f);
  f.ctx.entry_code = "2";
  if (!first_stage.empty()) f.ctx.report_program = first_stage;
  switch (next) {
    case NextProgram::options:
      f.ctx.selection.insert(f.ctx.selection.begin(), '\xff');
      if (!first_stage.empty()) f.ctx.return_program = first_stage;
      transfer(f, options_program);
    case NextProgram::viewer:
      f.ctx.return_program = options_program;
      transfer(f, viewer_program);
    case NextProgram::menu_clear_selection:
      f.ctx.selection.clear();
      transfer(f, f.ctx.menu_program);
    case NextProgram::menu:
      break;
  }
  transfer(f, f.ctx.menu_program);
}

}  // namespace orbix
