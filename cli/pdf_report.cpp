// A report as PDF (cli/pdf_report.h): cairo's PDF surface, the font through
// fontconfig.
#include "cli/pdf_report.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "cli/counted.h"
#include "cli/output_file.h"
#include "config/config.h"
#include "frame/report_reader.h"
#include "platform/console/console.h"

namespace orbix::cli {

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

std::string trimmed_lower(std::string text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  const size_t end = text.find_last_not_of(" \t\r\n");
  text = start == std::string::npos ? "" : text.substr(start, end - start + 1);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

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

bool paper_named(const std::string& name, Paper& paper) {
  const std::string n = trimmed_lower(name);
  if (n == "a4") {
    paper = Paper::a4;
  } else if (n == "letter") {
    paper = Paper::letter;
  } else {
    return false;
  }
  return true;
}

Paper system_paper(std::string& note) {
  note.clear();
  std::string name;
  std::string where;
  if (const char* size = std::getenv("PAPERSIZE"); size && *size) {
    name = size;
    where = "PAPERSIZE";
  } else {
    const char* conf = std::getenv("PAPERCONF");
    where = conf && *conf ? conf : "/etc/papersize";
    std::ifstream file(where);
    for (std::string line; std::getline(file, line);) {
      line = trimmed_lower(line);
      if (line.empty() || line[0] == '#') continue;
      name = line;
      break;
    }
  }
  Paper paper = Paper::letter;
  if (!name.empty() && !paper_named(name, paper)) {
    note = "the system's paper size is " + trimmed_lower(name) + " (" + where +
           "), which the PDF does not know; letter is used (--paper a4 or --paper letter chooses)";
  }
  return paper;
}

void write_pdf(const std::vector<PrintedPage>& pages, std::ostream& out, const PdfSettings& settings) {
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
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "orbix pdf (ORBIX media ordering)");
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
  // One PDF per call: cairo's font caches and fontconfig's configuration go
  // with it, so that nothing of them stays behind in the process.
  cairo_debug_reset_static_data();
  FcFini();
  out.flush();
  if (status != CAIRO_STATUS_SUCCESS || !out) {
    throw std::runtime_error(std::string("the PDF cannot be written: ") +
                             (status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status) : "write error"));
  }
}

// Written beside the target and put in its place when whole, never through a
// link planted beside it (cli/output_file.h).
void write_pdf(const std::vector<PrintedPage>& pages, const std::string& pdf_path, const PdfSettings& settings) {
  OutputFile out(pdf_path);
  try {
    write_pdf(pages, out.stream(), settings);
  } catch (const std::exception& e) {
    throw std::runtime_error(pdf_path + ": " + e.what());
  }
  out.commit();
}

void add_pdf_command(CLI::App& app, int* exit_status) {
  struct Args {
    std::string file, out, data_dir, paper;
  };
  auto args = std::make_shared<Args>();
  CLI::App* pdf = app.add_subcommand("pdf", "a report file or printer file as PDF, one page per printed page");
  pdf->add_option("FILE", args->file, "the report or printer file, e.g. REPORT.001 or LPT1.PRN")->required();
  pdf->add_option("-o,--output", args->out, "the PDF to write (default: FILE.pdf; - is standard output)");
  pdf->add_option("--paper", args->paper, "a4 or letter (default: the system's paper size, else letter)")
      ->check(CLI::IsMember({"a4", "letter"}, CLI::ignore_case));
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
    const bool to_standard_output = args->out == "-";
    if (to_standard_output && ::isatty(STDOUT_FILENO)) {
      std::cerr << "orbix pdf: standard output is a terminal; send it to a file or a program, or give -o FILE\n";
      *exit_status = 2;
      return;
    }
    PdfSettings settings;
    std::string note;
    settings.paper = system_paper(note);
    if (!args->paper.empty()) {
      paper_named(args->paper, settings.paper);
    } else if (!note.empty()) {
      std::cerr << "orbix pdf: " << note << "\n";
    }
    settings.title = args->file.substr(args->file.rfind('/') + 1);
    std::ifstream in(args->file, std::ios::binary);
    if (!in) {
      std::cerr << "orbix pdf: cannot read " << args->file << ": " << std::strerror(errno) << "\n";
      *exit_status = 1;
      return;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string out = args->out.empty() ? args->file + ".pdf" : args->out;
    try {
      const std::vector<PrintedPage> pages = printed_pages(bytes, codes);
      if (to_standard_output) {
        write_pdf(pages, std::cout, settings);
      } else {
        write_pdf(pages, out, settings);
      }
      std::cerr << "orbix pdf: " << (to_standard_output ? "standard output" : out) << " ("
                << counted(static_cast<long long>(pages.size()), "page") << ", "
                << (settings.paper == Paper::a4 ? "A4" : "letter") << ")\n";
      *exit_status = 0;
    } catch (const std::exception& e) {
      std::cerr << "orbix pdf: " << e.what() << "\n";
      *exit_status = 1;
    }
  });
}

}  // namespace orbix::cli
