// `orbix pdf FILE [-o OUT.pdf | -o -] [--paper a4|letter]`: a report file or
// printer file as a PDF a clerk can mail. The bytes are read into printed
// pages as a printer would read them (frame/report_reader.h: page ejects,
// condensed type for wide print, code page 437 characters); each page is set
// in a monospace font found through fontconfig, line drawing included. One
// PDF page per printed page, on the paper chosen; a page whose widest line
// does not fit is narrowed to fit. The PDF's title is the report's file name.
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

#include <iosfwd>
#include <string>
#include <vector>

#include "frame/report_reader.h"

namespace orbix::cli {

enum class Paper { letter, a4 };

struct PdfSettings {
  Paper paper = Paper::letter;
  std::string title;  // the document's title ("" = none)
};

// The paper the system is set to (table above, without --paper); `note`
// gets what to tell the user when the setting is not one the PDF knows.
Paper system_paper(std::string& note);
// "a4" or "letter" (any case) as a paper; false for any other name.
bool paper_named(const std::string& name, Paper& paper);

// Writes the pages as a PDF to `out`. Throws std::runtime_error naming what
// failed (no monospace font, the output cannot be written).
void write_pdf(const std::vector<PrintedPage>& pages, std::ostream& out, const PdfSettings& settings = {});
// Writes the pages as the PDF file `pdf_path`: written beside it and put in
// its place when whole, so that a failure leaves no half PDF.
void write_pdf(const std::vector<PrintedPage>& pages, const std::string& pdf_path, const PdfSettings& settings = {});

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
