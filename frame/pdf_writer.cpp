// Printed pages as a PDF (frame/pdf_writer.h): cairo's PDF surface, the font
// through fontconfig.
#include "frame/pdf_writer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "platform/console/console.h"

namespace orbix {

namespace {

struct PaperSize {
  double width, height;  // points
};

PaperSize size_of(Paper paper) {
  return paper == Paper::a4 ? PaperSize{595.276, 841.890} : PaperSize{612, 792};
}

constexpr double margin = 18;                  // a quarter inch
constexpr double normal_pitch = 72.0 / 10;     // 10 characters an inch
constexpr double condensed_pitch = 72.0 / 17;  // 17 characters an inch

// A monospace font as fontconfig chooses it for "monospace".
cairo_font_face_t* monospace_face() {
  if (!FcInit()) throw std::runtime_error("fontconfig cannot be started");
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("monospace"));
  if (!pattern) throw std::runtime_error("fontconfig cannot parse \"monospace\"");
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match || result != FcResultMatch) {
    if (match) FcPatternDestroy(match);
    throw std::runtime_error("no monospace font is installed (fonts-dejavu-core has one)");
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    throw std::runtime_error("the monospace font cannot be used");
  }
  return face;
}

// cairo hands the PDF over in pieces as it writes it.
cairo_status_t write_to_stream(void* closure, const unsigned char* data, unsigned int length) {
  std::ostream& out = *static_cast<std::ostream*>(closure);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
  return out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

struct PdfWriter::Font {
  cairo_font_face_t* face = nullptr;
};

PdfWriter::PdfWriter() { font_ = new Font{monospace_face()}; }

PdfWriter::~PdfWriter() {
  cairo_font_face_destroy(font_->face);
  delete font_;
  cairo_debug_reset_static_data();
  FcFini();
}

void PdfWriter::write(const std::vector<PrintedPage>& pages, std::ostream& out, const PdfSettings& settings) {
  const PaperSize paper = size_of(settings.paper);
  const double line_height = (paper.height - 2 * margin) / lines_per_page;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write_to_stream, &out, paper.width, paper.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw std::runtime_error("the PDF cannot be started");
  }
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_owner(surface, cairo_surface_destroy);
  if (!settings.title.empty()) {
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, settings.title.c_str());
  }
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, settings.creator.c_str());
  cairo_t* cr = cairo_create(surface);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr_owner(cr, cairo_destroy);
  cairo_set_font_face(cr, font_->face);

  // The font size that gives one character the pitch: the advance of "M".
  cairo_set_font_size(cr, 10);
  cairo_text_extents_t m;
  cairo_text_extents(cr, "M", &m);
  const double advance_per_point = m.x_advance > 0 ? m.x_advance / 10 : 0.6;

  for (const PrintedPage& page : pages) {
    double widest = 0;
    for (const PrintedLine& line : page)
      widest = std::max(widest, line.text.size() * (line.condensed ? condensed_pitch : normal_pitch));
    const double room = paper.width - 2 * margin;
    const double narrow = widest > room ? room / widest : 1.0;
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (size_t n = 0; n < page.size(); ++n) {
      const PrintedLine& line = page[n];
      if (line.text.find_first_not_of(' ') == std::string::npos) continue;
      const double pitch = (line.condensed ? condensed_pitch : normal_pitch) * narrow;
      cairo_save(cr);
      cairo_set_font_size(cr, line_height);  // the height of the type, before its width is set
      cairo_matrix_t matrix;
      cairo_matrix_init_scale(&matrix, pitch / advance_per_point, line_height * 0.95);
      cairo_set_font_matrix(cr, &matrix);
      cairo_move_to(cr, margin, margin + line_height * (static_cast<double>(n) + 0.8));
      cairo_show_text(cr, platform::cp437_to_utf8(line.text).c_str());
      cairo_restore(cr);
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr_owner.release());
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface_owner.release());
  out.flush();
  if (status != CAIRO_STATUS_SUCCESS || !out) {
    throw std::runtime_error(std::string("the PDF cannot be written: ") +
                             (status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status) : "write error"));
  }
}

std::string PdfWriter::document(const std::vector<PrintedPage>& pages, const PdfSettings& settings) {
  std::ostringstream out;
  write(pages, out, settings);
  return std::move(out).str();
}

void write_pdf(const std::vector<PrintedPage>& pages, std::ostream& out, const PdfSettings& settings) {
  PdfWriter writer;
  writer.write(pages, out, settings);
}

}  // namespace orbix
