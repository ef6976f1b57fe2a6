// What a report's run did, for the next screen (frame/job_note.h).
#include "frame/job_note.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "frame/report_output.h"
#include "platform/chain.h"
#include "platform/devices/netprint.h"

namespace orbix {

namespace {

std::string pages_text(int pages) { return std::to_string(pages) + (pages == 1 ? " page" : " pages"); }

// Where the printer output went, in the words the clerk knows it by.
std::string printer_place(const Frame& f) {
  if (platform::capture_active()) return "the network print queue";
  const platform::Lpt1Route route = printer_route(f);
  if (route.kind == platform::Lpt1Route::Kind::program) {
    if (route.program.empty()) return "the printer";
    const std::string& program = route.program.front();
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
  }
  if (route.in_data_directory) return "LPT1.PRN";
  return route.file;
}

}  // namespace

std::string job_note_path() { return platform::context_file_path() + ".job"; }

bool is_suite_report(const std::string& program) {
  static const std::array<const char*, 9> reports = {"BUYSLIPS", "HOLDSLIP", "SKEDPREP", "SKEDPRNT", "GRIDPRT2",
                                                     "DUEDATES", "CODEBOOK", "SPOTAUDT", "POSTCOPY"};
  for (const char* name : reports) {
    if (program == name) return true;
  }
  return false;
}

void note_report_output(Frame& f, const ReportOutput& output) {
  const int pages = output.pages();
  if (!output.to_printer()) {
    f.job_note = pages == 0 ? "The report is empty: nothing was shown."
                            : "Report shown on the screen (" + pages_text(pages) + ").";
    return;
  }
  std::string note;
  if (output.abandoned()) {
    note = "Printing stopped: ";
  } else if (f.termination_code != 0) {
    note = "Printing terminated: ";
  }
  if (pages == 0 && note.empty()) {
    note = "Nothing was printed.";
  } else {
    note += pages_text(pages);
    note += " to ";
    note += printer_place(f);
    note += '.';
  }
  // A run that prints twice (two outputs one after the other) tells both.
  if (!f.job_note.empty()) {
    std::string both = f.job_note;
    both += "  ";
    both += note;
    note = both;
  }
  f.job_note = note;
}

void leave_job_note(const Frame& f, const std::string& to) {
  if (!is_suite_report(f.program_name)) return;
  const std::string path = job_note_path();
  if (f.no_job_note) {
    std::remove(path.c_str());
    return;
  }
  std::string note = f.job_note;
  if (note.empty()) {
    // An earlier stage of the same job printed (POSTCOPY's reprint before
    // its last pass, SKEDPREP before SKEDPRNT): its note stands.
    if (is_suite_report(to) || std::ifstream(path)) return;
    note = "Nothing selected: nothing was printed.";
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << note;
}

std::string take_job_note() {
  const std::string path = job_note_path();
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream text;
  text << in.rdbuf();
  in.close();
  std::remove(path.c_str());
  std::string note = text.str();
  while (!note.empty() && (note.back() == '\n' || note.back() == '\r')) note.pop_back();
  // The note goes on a screen row: nothing but printable text.
  for (char& c : note) {
    if (static_cast<unsigned char>(c) < ' ') c = ' ';
  }
  return note;
}

}  // namespace orbix
