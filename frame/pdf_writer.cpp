// Printed pages as a PDF (frame/pdf_writer.h): cairo's PDF surface, the font
// through fontconfig.
#include "frame/pdf_writer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "platform/console/console.h"

namespace orbix {

namespace {

constexpr double page_width = 612;   // US letter, points
constexpr double page_height = 792;
constexpr double margin = 18;        // a quarter inch
constexpr double line_height = (page_height - 2 * margin) / lines_per_page;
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

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Sets `pages` on `surface`, one PDF page each, and finishes it.
cairo_status_t set_pages(cairo_surface_t* surface, cairo_font_face_t* face, const std::vector<PrintedPage>& pages) {
  cairo_t* cr = cairo_create(surface);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr_owner(cr, cairo_destroy);
  cairo_set_font_face(cr, face);

  // The font size that gives one character the pitch: the advance of "M".
  cairo_set_font_size(cr, 10);
  cairo_text_extents_t m;
  cairo_text_extents(cr, "M", &m);
  const double advance_per_point = m.x_advance > 0 ? m.x_advance / 10 : 0.6;

  for (const PrintedPage& page : pages) {
    double widest = 0;
    for (const PrintedLine& line : page)
      widest = std::max(widest, line.text.size() * (line.condensed ? condensed_pitch : normal_pitch));
    const double room = page_width - 2 * margin;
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
  return cairo_surface_status(surface);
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

std::string PdfWriter::document(const std::vector<PrintedPage>& pages) {
  std::string bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_to_string, &bytes, page_width, page_height);
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> owner(surface, cairo_surface_destroy);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot start a PDF");
  const cairo_status_t status = set_pages(surface, font_->face, pages);
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("cannot make the PDF: ") + cairo_status_to_string(status));
  }
  return bytes;
}

void PdfWriter::write_file(const std::vector<PrintedPage>& pages, const std::string& pdf_path) {
  cairo_surface_t* surface = cairo_pdf_surface_create(pdf_path.c_str(), page_width, page_height);
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> owner(surface, cairo_surface_destroy);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot write " + pdf_path);
  const cairo_status_t status = set_pages(surface, font_->face, pages);
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + pdf_path + ": " + cairo_status_to_string(status));
}

void write_pdf(const std::vector<PrintedPage>& pages, const std::string& pdf_path) {
  PdfWriter writer;
  writer.write_file(pages, pdf_path);
}

}  // namespace orbix
