// KELROPTS, the report-options program: asks for the selection of one report
// and hands control to the report.
//
// Which report: `report_program` of the shared context, set by the menu (or
// left there by the report that hands back). The menu empties `selection`
// for a new form; a report that hands back puts the byte 255 in front of its
// selection, and the form then opens with those criteria (without the 255).
// A report that hands back with entry_code "2" and its selection unchanged
// (CODEBOOK after the screen) gets its criteria back the same way.
//
//   report_program                what KELROPTS does
//   ----------------------------  -----------------------------------------------
//   a report with a form          the form (host/report_forms.h), what the report
//                                 that handed back did on its message line
//                                 (frame/job_note.h); Enter on its
//   (host/report_forms.h)         last field or F10: selection := the values at
//                                 their positions, entry_code := "1", control to
//                                 the report. Esc: control to menu_program.
//   SPOTAUDT                      entry_code := "1", control to SPOTAUDT
//   GRIDPRT1                      control to GRIDPRT1 (it keeps its own form),
//                                 selection unchanged
//   anything else                 message naming it, then control to menu_program
#include <memory>
#include <string>

#include "frame/errors.h"
#include "frame/file_access.h"
#include "frame/job_note.h"
#include "frame/layouts.h"
#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/screen.h"
#include "host/report_forms.h"

namespace {

using namespace orbix;

// Whether the client file holds `code`. A client file that cannot be read
// answers yes: the report then meets the file itself and says what is wrong.
bool client_on_file(Frame& f, const std::string& code) {
  FileAccess clients(f, client::layout);
  try {
    if (clients.open() != status_ok) return true;
    clients.rec.blank();
    clients.rec.set(client::client_code, code);
    const bool found = clients.get_equal(0) == status_ok;
    clients.close();
    return found;
  } catch (const RuntimeError&) {
    return true;
  }
}

// The form of the report, with the checks that need the data files: the
// schedule's client must be on file, said on the form as a field's check
// would say it, rather than after the whole run as "No records selected".
host::FormSpec form_with_file_checks(Frame& f, const host::ReportForm& form) {
  host::FormSpec spec = form.form;
  if (form.program != "SKEDPREP") return spec;
  constexpr int client_field = 1;
  auto own = spec.check;
  spec.check = [&f, own](const std::vector<std::string>& v, int& field) -> std::string {
    if (own) {
      if (std::string problem = own(v, field); !problem.empty()) return problem;
    }
    if (!client_on_file(f, v[client_field])) {
      field = client_field;
      std::string problem = "No client ";
      problem += v[client_field];
      problem += " in the client file.";
      return problem;
    }
    return "";
  };
  return spec;
}

class Kelropts : public Program {
 public:
  using Program::Program;
  void main() override;
};

void Kelropts::main() {
  const std::string report = f.ctx.report_program;
  // GRIDPRT1 shows the calendar's note on its own form.
  if (report == "GRIDPRT1") transfer(f, report);
  // What the report that handed back did (frame/job_note.h).
  const std::string note = take_job_note();
  if (report == "SPOTAUDT") {
    f.ctx.entry_code = "1";
    transfer(f, report);
  }

  const host::ReportForm* form = host::find_report_form(report);
  if (!form) {
    f.ctx.program_title = "Report Options";
    draw_program_screen(f);
    f.message_text = report.empty() ? "No report was chosen.  Press <Enter> for the menu."
                                    : "There are no report options for " + report + ".  Press <Enter> for the menu.";
    bell(f);
    message_and_confirm(f);
    transfer(f, f.ctx.menu_program);
  }

  f.ctx.program_title = form->title;
  draw_program_screen(f);
  std::vector<std::string> values;
  const std::string& last = f.ctx.selection;
  if (!last.empty() && static_cast<unsigned char>(last[0]) == 255) {
    values = host::values_from_selection(form->form, last.substr(1));
  } else if (!last.empty() && f.ctx.entry_code == "2") {
    // A report that handed back its selection unchanged (CODEBOOK after the
    // screen, through KELDISPL).
    values = host::values_from_selection(form->form, last);
  } else {
    values = host::initial_values(form->form);
  }
  const host::FormSpec spec = form_with_file_checks(f, *form);
  if (!host::run_form(f, spec, values, note)) {
    f.ctx.return_program = f.ctx.menu_program;
    transfer(f, f.ctx.menu_program);
  }
  f.ctx.selection = host::selection_from_values(form->form, values);
  f.ctx.entry_code = "1";
  transfer(f, form->program);
}

}  // namespace

// KELROPTS opens no file: its error exit only needs to reach the menu.
int main(int argc, char** argv) { return orbix::run_program<Kelropts>("KELROPTS", argc, argv); }
