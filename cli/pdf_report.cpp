// `orbix pdf` (cli/pdf_report.h).
#include "cli/pdf_report.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

#include "config/config.h"
#include "frame/pdf_writer.h"
#include "frame/report_reader.h"

namespace orbix::cli {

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
