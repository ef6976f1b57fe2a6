// Printed pages as a PDF (frame/pdf_writer.h): cairo's PDF surface, the font
// through fontconfig.
//
// cairo and fontconfig are loaded when the first writer is made, not when the
// program starts: they bring some twenty libraries with them (the X client
// libraries among them), and loading those at every start of an order
// program or of the orbix command cost more than a millisecond, whether a
// PDF was made or not. Their functions are reached through one table, filled
// once from the two libraries by name.
#include "frame/pdf_writer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/console/console.h"
#include "platform/loaded_library.h"

namespace orbix {

namespace {

// The functions of cairo and fontconfig the writer calls.
#define ORBIX_CAIRO_FUNCTIONS(F)                                                                                   \
  F(cairo_create) F(cairo_debug_reset_static_data) F(cairo_destroy) F(cairo_font_face_destroy)                  \
  F(cairo_font_face_status) F(cairo_ft_font_face_create_for_pattern) F(cairo_matrix_init_scale) F(cairo_move_to) \
  F(cairo_pdf_surface_create_for_stream) F(cairo_pdf_surface_set_metadata) F(cairo_restore) F(cairo_save)       \
  F(cairo_set_font_face) F(cairo_set_font_matrix) F(cairo_set_font_size) F(cairo_set_source_rgb)                \
  F(cairo_show_page) F(cairo_show_text) F(cairo_status_to_string) F(cairo_surface_destroy)                      \
  F(cairo_surface_finish) F(cairo_surface_status) F(cairo_text_extents)
#define ORBIX_FONTCONFIG_FUNCTIONS(F)                                                                      \
  F(FcConfigSubstitute) F(FcDefaultSubstitute) F(FcFini) F(FcFontMatch) F(FcInit) F(FcNameParse) \
  F(FcPatternDestroy)

struct Library {
#define ORBIX_POINTER(name) decltype(&::name) name = nullptr;
  ORBIX_CAIRO_FUNCTIONS(ORBIX_POINTER)
  ORBIX_FONTCONFIG_FUNCTIONS(ORBIX_POINTER)
#undef ORBIX_POINTER
  std::string error;  // why the libraries cannot be used ("" when they can)
};

Library load_library() {
  Library lib;
  constexpr const char* cairo_name = "libcairo.so.2";
  constexpr const char* fontconfig_name = "libfontconfig.so.1";
  // Both stay loaded for the rest of the process: cairo holds on to what it
  // took from fontconfig.
  void* cairo = platform::load_library(cairo_name, "cairo", lib.error);
  if (!cairo) return lib;
  void* fontconfig = platform::load_library(fontconfig_name, "fontconfig", lib.error);
  if (!fontconfig) return lib;
#define ORBIX_TAKE(name) platform::take_function(cairo, cairo_name, #name, lib.name, lib.error);
  ORBIX_CAIRO_FUNCTIONS(ORBIX_TAKE)
#undef ORBIX_TAKE
#define ORBIX_TAKE(name) platform::take_function(fontconfig, fontconfig_name, #name, lib.name, lib.error);
  ORBIX_FONTCONFIG_FUNCTIONS(ORBIX_TAKE)
#undef ORBIX_TAKE
  return lib;
}

// The table, loaded at the first call; throws std::runtime_error naming the
// library that cannot be used.
const Library& library() {
  static std::once_flag once;
  static Library lib;
  std::call_once(once, [] { lib = load_library(); });
  if (!lib.error.empty()) throw std::runtime_error("a PDF cannot be made: " + lib.error);
  return lib;
}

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
  const Library& lib = library();
  if (!lib.FcInit()) throw std::runtime_error("fontconfig cannot be started");
  FcPattern* pattern = lib.FcNameParse(reinterpret_cast<const FcChar8*>("monospace"));
  if (!pattern) throw std::runtime_error("fontconfig cannot parse \"monospace\"");
  lib.FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  lib.FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = lib.FcFontMatch(nullptr, pattern, &result);
  lib.FcPatternDestroy(pattern);
  if (!match || result != FcResultMatch) {
    if (match) lib.FcPatternDestroy(match);
    throw std::runtime_error("no monospace font is installed (fonts-dejavu-core has one)");
  }
  cairo_font_face_t* face = lib.cairo_ft_font_face_create_for_pattern(match);
  lib.FcPatternDestroy(match);
  if (lib.cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    lib.cairo_font_face_destroy(face);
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
  // A writer was made, so the libraries are loaded.
  const Library& lib = library();
  lib.cairo_font_face_destroy(font_->face);
  delete font_;
  lib.cairo_debug_reset_static_data();
  lib.FcFini();
}

void PdfWriter::write(const std::vector<PrintedPage>& pages, std::ostream& out, const PdfSettings& settings) {
  const Library& lib = library();
  const PaperSize paper = size_of(settings.paper);
  const double line_height = (paper.height - 2 * margin) / lines_per_page;
  cairo_surface_t* surface = lib.cairo_pdf_surface_create_for_stream(write_to_stream, &out, paper.width, paper.height);
  if (lib.cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    lib.cairo_surface_destroy(surface);
    throw std::runtime_error("the PDF cannot be started");
  }
  std::unique_ptr<cairo_surface_t, decltype(lib.cairo_surface_destroy)> surface_owner(surface, lib.cairo_surface_destroy);
  if (!settings.title.empty()) {
    lib.cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, settings.title.c_str());
  }
  lib.cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, settings.creator.c_str());
  cairo_t* cr = lib.cairo_create(surface);
  std::unique_ptr<cairo_t, decltype(lib.cairo_destroy)> cr_owner(cr, lib.cairo_destroy);
  lib.cairo_set_font_face(cr, font_->face);

  // The font size that gives one character the pitch: the advance of "M".
  lib.cairo_set_font_size(cr, 10);
  cairo_text_extents_t m;
  lib.cairo_text_extents(cr, "M", &m);
  const double advance_per_point = m.x_advance > 0 ? m.x_advance / 10 : 0.6;

  for (const PrintedPage& page : pages) {
    double widest = 0;
    for (const PrintedLine& line : page)
      widest = std::max(widest, line.text.size() * (line.condensed ? condensed_pitch : normal_pitch));
    const double room = paper.width - 2 * margin;
    const double narrow = widest > room ? room / widest : 1.0;
    lib.cairo_set_source_rgb(cr, 0, 0, 0);
    for (size_t n = 0; n < page.size(); ++n) {
      const PrintedLine& line = page[n];
      if (line.text.find_first_not_of(' ') == std::string::npos) continue;
      const double pitch = (line.condensed ? condensed_pitch : normal_pitch) * narrow;
      lib.cairo_save(cr);
      lib.cairo_set_font_size(cr, line_height);  // the height of the type, before its width is set
      cairo_matrix_t matrix;
      lib.cairo_matrix_init_scale(&matrix, pitch / advance_per_point, line_height * 0.95);
      lib.cairo_set_font_matrix(cr, &matrix);
      lib.cairo_move_to(cr, margin, margin + line_height * (static_cast<double>(n) + 0.8));
      lib.cairo_show_text(cr, platform::cp437_to_utf8(line.text).c_str());
      lib.cairo_restore(cr);
    }
    lib.cairo_show_page(cr);
  }
  lib.cairo_destroy(cr_owner.release());
  lib.cairo_surface_finish(surface);
  const cairo_status_t status = lib.cairo_surface_status(surface);
  lib.cairo_surface_destroy(surface_owner.release());
  out.flush();
  if (status != CAIRO_STATUS_SUCCESS || !out) {
    throw std::runtime_error(std::string("the PDF cannot be written: ") +
                             (status != CAIRO_STATUS_SUCCESS ? lib.cairo_status_to_string(status) : "write error"));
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
