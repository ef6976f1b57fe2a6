// Fuzz target: the key-script parser; a parsed script written back in the
// notation must parse to the same steps.
#include "fuzz/fuzz_input.h"
#include "platform/console/internal/console_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orbix::platform;
  std::deque<KeyStep> steps;
  try {
    steps = parse_key_script(orbix::fuzz::bytes(data, size));
  } catch (const KeyScriptError&) {
    return 0;
  }
  KeyScript script(steps);
  if (parse_key_script(script.notation()) != steps) __builtin_trap();
  std::string key;
  for (int i = 0; i < 64 && !script.empty(); ++i) script.read_nowait();
  while (script.read_wait(key)) {
  }
  return 0;
}
