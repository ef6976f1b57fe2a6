// Printed pages as a PDF: what a printer made of a report's bytes
// (frame/report_reader.h: page ejects, condensed type for wide print, code
// page 437 characters) set page by page in a monospace font found through
// fontconfig, line drawing included. One PDF page per printed page, on the
// paper chosen; a page whose widest line does not fit is narrowed to fit.
//
// The writer is its own small library (orbix_pdf, cairo and fontconfig)
// beside the frame: `orbix pdf` links it, and so do the two order programs,
// which mail each order they print as a PDF of its pages. The other
// programs of the suite do not carry cairo; those that do load it when
// their first writer is made, not at their start.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "frame/report_reader.h"

namespace orbix {

enum class Paper { letter, a4 };

struct PdfSettings {
  Paper paper = Paper::letter;
  std::string title;                            // the document's title ("" = none)
  std::string creator = "ORBIX media ordering";  // who made it, in the document's metadata
};

// One writer serves any number of documents with the font it found once;
// cairo's and fontconfig's caches go when it is destroyed, so that nothing
// of them stays behind in the process. Throws std::runtime_error naming what
// failed (no monospace font, the output cannot be written).
class PdfWriter {
 public:
  PdfWriter();
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // The PDF of `pages` written to `out`.
  void write(const std::vector<PrintedPage>& pages, std::ostream& out, const PdfSettings& settings = {});
  // The PDF of `pages`, in memory.
  std::string document(const std::vector<PrintedPage>& pages, const PdfSettings& settings = {});

 private:
  struct Font;
  Font* font_ = nullptr;
};

// The PDF of `pages` written to `out`, with a writer of its own.
void write_pdf(const std::vector<PrintedPage>& pages, std::ostream& out, const PdfSettings& settings = {});

}  // namespace orbix
