// Printed pages as a PDF: what a printer made of a report's bytes
// (frame/report_reader.h: page ejects, condensed type for wide print, code
// page 437 characters) set page by page in a monospace font found through
// fontconfig, line drawing included. One PDF page per printed page, US
// letter; a page whose widest line does not fit is narrowed to fit.
//
// The writer is its own small library (orbix_pdf, cairo and fontconfig)
// beside the frame: `orbix pdf` links it, and so do the two order programs,
// which mail each order they print as a PDF of its pages. The other
// programs of the suite do not carry cairo.
#pragma once

#include <string>
#include <vector>

#include "frame/report_reader.h"

namespace orbix {

// One writer serves any number of documents with the font it found once;
// cairo's and fontconfig's caches go when it is destroyed, so that nothing
// of them stays behind in the process. Throws std::runtime_error naming what
// failed (no monospace font, a file that cannot be written).
class PdfWriter {
 public:
  PdfWriter();
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // The PDF of `pages`, in memory.
  std::string document(const std::vector<PrintedPage>& pages);
  // The PDF of `pages` written to the file at `pdf_path`.
  void write_file(const std::vector<PrintedPage>& pages, const std::string& pdf_path);

 private:
  struct Font;
  Font* font_ = nullptr;
};

// The PDF of `pages` written at `pdf_path`, with a writer of its own.
void write_pdf(const std::vector<PrintedPage>& pages, const std::string& pdf_path);

}  // namespace orbix
