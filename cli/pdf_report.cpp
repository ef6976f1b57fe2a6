// A report as PDF (cli/pdf_report.h): cairo's PDF surface, the font through
// fontconfig.
#include "cli/pdf_report.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "config/config.h"
#include "frame/report_reader.h"
#include "platform/console/console.h"

namespace orbix::cli {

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

}  // namespace

void write_pdf(const std::vector<PrintedPage>& pages, const std::string& pdf_path) {
  cairo_surface_t* surface = cairo_pdf_surface_create(pdf_path.c_str(), page_width, page_height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw std::runtime_error("cannot write " + pdf_path);
  }
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_owner(surface, cairo_surface_destroy);
  cairo_t* cr = cairo_create(surface);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr_owner(cr, cairo_destroy);
  cairo_font_face_t* face = monospace_face();
  cairo_set_font_face(cr, face);
  cairo_font_face_destroy(face);  // the context keeps its own reference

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
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface_owner.release());
  // One PDF per call: cairo's font caches and fontconfig's configuration go
  // with it, so that nothing of them stays behind in the process.
  cairo_debug_reset_static_data();
  FcFini();
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + pdf_path + ": " + cairo_status_to_string(status));
}

void add_pdf_command(CLI::App& app, int* exit_status) {
  struct Args {
    std::string file, out, data_dir;
  };
  auto args = std::make_shared<Args>();
  CLI::App* pdf = app.add_subcommand("pdf", "a report file or printer file as PDF, one page per printed page");
  pdf->add_option("FILE", args->file, "the report or printer file, e.g. REPORT.001 or LPT1.PRN")->required();
  pdf->add_option("-o,--output", args->out, "the PDF to write (default: FILE.pdf)");
  pdf->add_option("--data", args->data_dir, "the data directory whose configuration has the printer strings");
  pdf->callback([args, exit_status]() {
    PrinterCodes codes;
    try {
      const config::Config config = config::load_installation_config(args->data_dir);
      codes = {config.page_eject_codes, config.wide_print_codes, config.normal_print_codes};
    } catch (const std::exception& e) {
      std::cerr << "orbix pdf: " << e.what() << "\n";
      *exit_status = 2;
      return;
    }
    std::ifstream in(args->file, std::ios::binary);
    if (!in) {
      std::cerr << "orbix pdf: cannot read " << args->file << "\n";
      *exit_status = 1;
      return;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string out = args->out.empty() ? args->file + ".pdf" : args->out;
    try {
      const std::vector<PrintedPage> pages = printed_pages(bytes, codes);
      write_pdf(pages, out);
      std::cerr << "orbix pdf: " << out << " (" << pages.size() << (pages.size() == 1 ? " page" : " pages") << ")\n";
      *exit_status = 0;
    } catch (const std::exception& e) {
      std::cerr << "orbix pdf: " << e.what() << "\n";
      *exit_status = 1;
    }
  });
}

}  // namespace orbix::cli
