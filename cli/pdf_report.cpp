// `orbix pdf` (cli/pdf_report.h); the pages are set by the suite's PDF
// writer (frame/pdf_writer.h).
#include "cli/pdf_report.h"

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
#include "frame/pdf_writer.h"

namespace orbix::cli {

namespace {

// Turns a printer or report file into a PDF and registers the subcommand that does so. The
// callback loads the printer codes, picks the paper, reads the whole input into memory, splits it
// into pages and hands them to the PDF writer, either on standard output or through an OutputFile.
// Paper names from the command line and from the system pass through the same matching. Messages
// go to standard error, which leaves standard output to the PDF alone.
std::string trimmed_lower(std::string text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  const size_t end = text.find_last_not_of(" \t\r\n");
  text = start == std::string::npos ? "" : text.substr(start, end - start + 1);
  // tolower is undefined for a negative char, so bytes above 127 are made unsigned first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// `paper` is left untouched when the name is unknown; system_paper relies on this to keep its
// default.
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
  // A variable that is set but empty counts as unset, here and for PAPERCONF below.
  if (const char* size = std::getenv("PAPERSIZE"); size && *size) {
    name = size;
    where = "PAPERSIZE";
  } else {
    const char* conf = std::getenv("PAPERCONF");
    where = conf && *conf ? conf : "/etc/papersize";
    // A file that cannot be opened yields no lines, so the name stays empty and letter is used
    // without a note.
    std::ifstream file(where);
    for (std::string line; std::getline(file, line);) {
      // Trimmed before the test, so an indented "#" line is skipped too, and "  A4 " is taken as
      // "a4".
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

// Written beside the target and put in its place when whole, never through a
// link planted beside it (cli/output_file.h).
void write_pdf(const std::vector<PrintedPage>& pages, const std::string& pdf_path, const PdfSettings& settings) {
  // Made outside the try because its own errors already name the target; only the PDF writer's
  // errors need the path put in front.
  OutputFile out(pdf_path);
  try {
    orbix::write_pdf(pages, out.stream(), settings);
  } catch (const std::exception& e) {
    throw std::runtime_error(pdf_path + ": " + e.what());
  }
  // Reached only when the writer did not throw. Otherwise `out` is destroyed uncommitted and its
  // scratch file is removed.
  out.commit();
}

void add_pdf_command(CLI::App& app, int* exit_status) {
  struct Args {
    std::string file, out, data_dir, paper;
  };
  // Shared with the callback, because the options are parsed into it and the callback runs after
  // this function has returned.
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
    // Asked even when --paper is given, but its note is shown only when the system's setting
    // decides.
    settings.paper = system_paper(note);
    if (!args->paper.empty()) {
      // The result can be ignored: the option's check has already refused anything but the two
      // known names.
      paper_named(args->paper, settings.paper);
    } else if (!note.empty()) {
      std::cerr << "orbix pdf: " << note << "\n";
    }
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name;
    // "out/REPORT.001" gives "REPORT.001".
    settings.title = args->file.substr(args->file.rfind('/') + 1);
    settings.creator = "orbix pdf (ORBIX media ordering)";
    std::ifstream in(args->file, std::ios::binary);
    if (!in) {
      std::cerr << "orbix pdf: cannot read " << args->file << ": " << std::strerror(errno) << "\n";
      *exit_status = 1;
      return;
    }
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The suffix is added, not swapped: REPORT.001 becomes REPORT.001.pdf, so REPORT.002 gets a
    // PDF of its own.
    const std::string out = args->out.empty() ? args->file + ".pdf" : args->out;
    try {
      const std::vector<PrintedPage> pages = printed_pages(bytes, codes);
      if (to_standard_output) {
        // The qualified name is the writer that takes a stream; the unqualified call below reaches
        // the overload that takes a path.
        orbix::write_pdf(pages, std::cout, settings);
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
