// `orbix pdf FILE [-o OUT.pdf | -o -] [--paper a4|letter]`: a report file or
// printer file as a PDF a clerk can mail, set by the suite's PDF writer
// (frame/pdf_writer.h: one PDF page per printed page, on the paper chosen).
// The PDF's title is the report's file name.
//
// The paper, the first of these that is set:
//
//   setting                 where
//   ----------------------  ----------------------------------------------
//   --paper a4|letter       the command line
//   PAPERSIZE               the environment, as the system's paper library
//                           takes it
//   the file PAPERCONF      its first line that is not a comment
//   names, else
//   /etc/papersize
//   (none)                  letter
//
// A system paper other than a4 and letter gives letter, with a note.
#pragma once

#include <string>
#include <vector>

#include "frame/pdf_writer.h"

namespace orbix::cli {

using orbix::Paper;
using orbix::PdfSettings;
using orbix::write_pdf;

// Writes the pages as the PDF file `pdf_path`: written beside it and put in
// its place when whole (cli/output_file.h), so that a failure leaves no half
// PDF and no link planted beside it is followed.
void write_pdf(const std::vector<PrintedPage>& pages, const std::string& pdf_path, const PdfSettings& settings = {});

// The paper the system is set to (table above, without --paper); `note`
// gets what to tell the user when the setting is not one the PDF knows.
Paper system_paper(std::string& note);
// "a4" or "letter" (any case) as a paper; false for any other name.
bool paper_named(const std::string& name, Paper& paper);

}  // namespace orbix::cli
namespace CLI {
class App;
}

namespace orbix::cli {

// Adds `pdf FILE [-o OUT.pdf | -o -] [--paper a4|letter] [--data DIR]` to
// `app` (printer strings from the installation's configuration; `-` is
// standard output, refused when it is a terminal); its exit status goes to
// `*exit_status`: 0 written, 1 the file cannot be read or the PDF written,
// 2 the command line or the configuration is not usable.
void add_pdf_command(CLI::App& app, int* exit_status);

}  // namespace orbix::cli
