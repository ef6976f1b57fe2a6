// What a report's run did, told to the programs that take control after it.
//
// A report of the suite prints to the printer or to the report file and then
// hands control to the report options (KELROPTS), the viewer (KELDISPL), the
// calendar selection (GRIDPRT1) or the menu. Their screens are where the
// clerk learns what the job did ("9 pages to LPT1.PRN", "Report shown on
// the screen (3 pages).", "Nothing selected: nothing was printed."), so the
// report leaves one line of text beside the context file, written when it
// transfers control out of the suite, and the first of those programs to
// start takes it (reads and deletes it).
//
//   the run                                     the note
//   ------------------------------------------  ----------------------------------------
//   printed N pages                             "N pages to WHERE."
//   printed, terminated by the operator         "Printing terminated: N pages to WHERE."
//   printing stopped at a printer error (Esc)   "Printing stopped: N pages to WHERE."
//   the report file                             "Report shown on the screen (N pages)."
//   no output opened                            "Nothing selected: nothing was printed."
//   an error exit                               none (the error box said what happened)
//
// WHERE: LPT1.PRN for the data directory's printer file, the file's path,
// the print program's name, or "the network print queue" during a capture.
#pragma once

#include <string>

#include "frame/frame.h"

namespace orbix {

class ReportOutput;

// The file of the note: the context file's path with ".job" after it.
std::string job_note_path();

// Keeps in f.job_note what `output` did (the table above); called as the
// output is closed.
void note_report_output(Frame& f, const ReportOutput& output);

// Called by a transfer from `f.program_name` to `to`: a report of the suite
// that printed writes its note (f.job_note); one that printed nothing keeps
// the note of an earlier stage of the job (POSTCOPY's reprint pass), and
// when there is none and it leaves the suite, writes "nothing selected".
// Failures to write are ignored: the note is a courtesy, never a reason to
// stop a run.
void leave_job_note(const Frame& f, const std::string& to);

// The note left by the last report, deleted as it is read; "" when none.
std::string take_job_note();

// Whether `program` (upper case) is one of the suite's reports.
bool is_suite_report(const std::string& program);

}  // namespace orbix
