// `orbix pdf FILE [-o OUT.pdf]`: a report file or printer file as a PDF a
// clerk can mail. The bytes are read into printed pages as a printer would
// read them (frame/report_reader.h: page ejects, condensed type for wide
// print, code page 437 characters); each page is set in a monospace font
// found through fontconfig, line drawing included. One PDF page per printed
// page, US letter; a page whose widest line does not fit is narrowed to fit.
#pragma once

#include <string>
#include <vector>

#include "frame/report_reader.h"

namespace orbix::cli {

// Writes the pages as a PDF file at `pdf_path`. Throws std::runtime_error
// naming what failed (no monospace font, a file that cannot be written).
void write_pdf(const std::vector<PrintedPage>& pages, const std::string& pdf_path);

}  // namespace orbix::cli

namespace CLI {
class App;
}

namespace orbix::cli {

// Adds `pdf FILE [-o OUT.pdf] [--data DIR]` to `app` (printer strings from
// the installation's configuration); its exit status goes to `*exit_status`:
// 0 written, 1 the file cannot be read or the PDF written, 2 the
// configuration is not usable.
void add_pdf_command(CLI::App& app, int* exit_status);

}  // namespace orbix::cli
