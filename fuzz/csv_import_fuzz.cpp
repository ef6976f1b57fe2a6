// Fuzz target: CSV import into a file of the dictionary (MOSPACE, 27 bytes,
// key 0 unique), then export and the check.
#include <sstream>

#include "cli/csv.h"
#include "cli/data_tool.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = orbix::fuzz::bytes(data, size);
  try {
    orbix::cli::parse_csv(text);
  } catch (const orbix::cli::CsvError&) {
    return 0;
  }
  orbix::cli::DataOptions options;
  options.data_path = orbix::fuzz::scratch_directory();
  try {
    orbix::cli::import_csv_text(options, "MOSPACE", text);
  } catch (const orbix::cli::DataToolError&) {
  }
  std::ostringstream out;
  try {
    orbix::cli::export_csv(options, "MOSPACE", out);
    if (!orbix::cli::check_data_file(options, "MOSPACE", out)) __builtin_trap();  // an import left the file inconsistent
  } catch (const orbix::cli::DataToolError&) {
  }
  return 0;
}
