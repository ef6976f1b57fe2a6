// DUEDATES, the ad material closing list: lists the insertions whose
// material is due by the cut-off date chosen in KELROPTS, client by client,
// vendor by vendor and publication by publication, with the order text of
// each reservation and the totals (closing/closing_list.h), to the printer
// or to the report file for the screen, then hands on.
//
// Next program, in this order of tests
//
//   situation                              selection                 next program
//   -------------------------------------  ------------------------  --------------------------
//   the cut-off is not a date (refused     code 255 in front         KELROPTS
//   with a message before any file opens)
//   the operator terminated                code 255 in front         KELROPTS
//   printer, neither client nor vendor     emptied                   menu_program
//   report file                            code 255 in front         KELDISPL (return_program
//                                                                    := KELROPTS)
//   printer, a client or a vendor given    code 255 in front         KELROPTS
//
// entry_code is "2" on every path; a selection shorter than 15 characters
// is blank-padded to 15 first. After a fatal error, and after Esc at a
// printer error, every open file is closed directly and control goes to
// menu_program.
#include <memory>

#include "closing/closing_list.h"
#include "frame/dates.h"
#include "frame/error_exits.h"
#include "frame/file_numbers.h"
#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/report_output.h"
#include "frame/screen.h"

namespace {

using namespace orbix;
using namespace orbix::closing;

class Duedates : public Program {
 public:
  using Program::Program;

  void main() override {
    f.ctx.return_program = f.ctx.menu_program;
    f.ctx.program_title = "Print Ad Material Closing List";
    draw_program_screen(f);
    f.ctx.entry_code = "2";

    if (f.ctx.selection.size() < selection_length) f.ctx.selection.resize(selection_length, ' ');
    const ClosingSelection selection = read_selection(f.ctx.selection);
    if (!selection.cutoff_is_date()) refuse_cutoff(selection);

    raise_file_limit(f);
    files_ = std::make_unique<ClosingFiles>(f);
    for (FileAccess* file : files_->in_order) file->open();
    open_report_output(f, selection.to_screen);

    ClosingList list(f, *files_, selection);
    const ListEnd end = list.print();

    if (end == ListEnd::terminated) end_run(f, NextProgram::options);
    if (!selection.to_screen && selection.unrestricted()) end_run(f, NextProgram::menu_clear_selection);
    if (selection.to_screen) {
      f.ctx.selection.insert(f.ctx.selection.begin(), '\xff');
      end_run(f, NextProgram::viewer);
    }
    end_run(f, NextProgram::options);
  }

  void close_files() override {
    if (files_) {
      close_open_files(files_->in_order);
      files_.reset();
    }
    close_report_output(f);
  }

  void error_exit() override { error_exit_direct_to_menu(f); }

 private:
  // A cut-off that is no date would list nothing sensible: the operator is
  // told and gets the options back with the selection as it was.
  [[noreturn]] void refuse_cutoff(const ClosingSelection& s) {
    bell(f);
    f.message_text = "The cut-off date " + date_text(s.thru_month, s.thru_day, s.thru_year, f.options.date_order) +
                     " is not a date.  Press <Enter> to change it.";
    message_and_confirm(f);
    end_run(f, NextProgram::options);
  }

  // The files of the run, made by the main routine once the file limit is raised.
  std::unique_ptr<ClosingFiles> files_;
};

}  // namespace

int main(int argc, char** argv) { return orbix::run_program<Duedates>("DUEDATES", argc, argv); }
