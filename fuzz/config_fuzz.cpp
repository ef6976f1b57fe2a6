// Fuzz target: the installation's configuration file.
#include "config/config.h"
#include "fuzz/fuzz_input.h"

// Parses the input as a configuration, parses that configuration's own JSON form again, then
// builds the system options from it; only ConfigError counts as an expected refusal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    orbix::config::Config c = orbix::config::parse_config(std::string(orbix::fuzz::bytes(data, size)), "/fuzz/orbix.json");
    orbix::config::parse_config(orbix::config::config_to_json(c), "/fuzz/again.json");
    orbix::config::build_system_options(c);
  } catch (const orbix::config::ConfigError&) {
  }
  return 0;
}
