// CODEBOOK, the code lists: prints the colour, space, publication, campaign,
// product and daypart lists chosen in KELROPTS, one after the other, to the
// printer or to the report file for the screen, then hands on.
//
// Next program, in this order of tests
//
//   situation                    selection                      next program
//   ---------------------------  -----------------------------  ------------------------
//   the operator terminated      unchanged                      KELROPTS
//   output went to the printer   emptied, selection_extra too   menu_program
//   output went to the screen    unchanged                      KELDISPL (return_program
//                                                               := KELROPTS)
//
// entry_code is "2" on every path. Errors go through the error exit that
// counts its attempts (frame/program.h, error_exit_with_attempts): first
// close_all and menu_program, then the files closed directly and ORBMENU,
// then "*** CANNOT RECOVER FROM ERRORS.  RETURNING TO DOS. ***" and a stop.
#include <memory>

#include "codelists/code_list_printer.h"
#include "codelists/code_lists.h"
#include "frame/error_exits.h"
#include "frame/file_numbers.h"
#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/report_output.h"
#include "frame/screen.h"

namespace {

using namespace orbix;
using namespace orbix::codelists;

class Codebook : public Program {
 public:
  using Program::Program;

  void main() override {
    f.ctx.return_program = f.ctx.menu_program;
    f.ctx.program_title = "Print Lists";
    draw_program_screen(f);
    f.ctx.entry_code = "2";

    const CodeListSelection selection = read_selection(f.ctx.selection);

    raise_file_limit(f);
    files_ = std::make_unique<CodebookFiles>(f);
    for (FileAccess* file : files_->in_order) file->open();
    open_report_output(f, selection.to_screen);

    bool terminated = false;
    for (const CodeList& list : code_lists()) {
      if (!selection.chosen[list.number - 1]) continue;
      if (print_code_list(f, *files_, list, selection) == ListEnd::terminated) {
        terminated = true;
        break;
      }
    }

    close_all(f);
    if (terminated) transfer(f, options_program);
    if (!selection.to_screen) {
      f.ctx.selection.clear();
      f.ctx.selection_extra.clear();
      transfer(f, f.ctx.menu_program);
    }
    f.ctx.return_program = options_program;
    transfer(f, viewer_program);
  }

  void close_files() override {
    if (files_) {
      close_open_files(files_->in_order);
      files_.reset();
    }
    close_report_output(f);
  }

  void error_exit() override { error_exit_with_attempts(f); }

 private:
  // The files of the run, made by the main routine once the file limit is raised.
  std::unique_ptr<CodebookFiles> files_;
};

}  // namespace

int main(int argc, char** argv) { return orbix::run_program<Codebook>("CODEBOOK", argc, argv); }
