// Fuzz target: the shared context file as the next program reads it, and the
// JSON text of context bytes.
#include "fuzz/fuzz_input.h"
#include "platform/chain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(orbix::fuzz::bytes(data, size));
  try {
    auto ctx = orbix::platform::context_from_json(text, "fuzz");
    orbix::platform::context_from_json(orbix::platform::context_to_json(ctx), "fuzz again");
  } catch (const orbix::platform::ContextError&) {
  }
  std::string bytes;
  unsigned bad_code = 0;
  size_t bad_at = 0;
  orbix::platform::json_text_to_bytes(text, bytes, bad_code, bad_at);
  orbix::platform::bytes_to_json_text(text);
  return 0;
}
