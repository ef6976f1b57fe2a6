// Fuzz target: the installation's configuration file.
#include "cli/config.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // ConfigError is the expected answer to bad input, from the first parse or the later steps; any
  // other exception escapes and stops the run.
  try {
    orbix::host::Config c = orbix::host::parse_config(std::string(orbix::fuzz::bytes(data, size)), "/fuzz/orbix.json");
    orbix::host::parse_config(orbix::host::config_to_json(c), "/fuzz/again.json");
    orbix::host::build_system_options(c);
  } catch (const orbix::host::ConfigError&) {
  }
  return 0;
}
