// Fuzz target: the picture engine. Input: picture \0 value \0 value ...; a
// value starting with '#' is a number (its amount text), any other a text.
#include <vector>

#include "frame/errors.h"
#include "frame/picture.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto p = orbix::fuzz::parts(orbix::fuzz::bytes(data, size), 1);
  std::vector<orbix::PictureValue> values;
  for (size_t i = 1; i < p.size() && i < 40; ++i) {
    if (!p[i].empty() && p[i][0] == '#')
      values.push_back(orbix::PictureValue::amount(std::string_view(p[i]).substr(1)));
    else
      values.emplace_back(p[i]);
  }
  try {
    orbix::format_picture(p[0], values);
  } catch (const orbix::RuntimeError&) {  // a value of the wrong kind: error 252
  }
  return 0;
}
