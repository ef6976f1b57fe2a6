// `orbix pdf FILE [-o OUT.pdf]`: a report file or printer file as a PDF a
// clerk can mail, through the suite's PDF writer (frame/pdf_writer.h).
#pragma once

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
