// Fuzz target: the date routines on texts as records hold them. Input:
// yy \0 mm \0 dd \0 yy2 \0 mm2 \0 dd2, and a step count from the first byte.
#include "frame/dates.h"
#include "frame/errors.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto p = orbix::fuzz::parts(orbix::fuzz::bytes(data, size), 6);
  int step = size > 0 ? static_cast<int>(static_cast<int8_t>(data[0])) : 0;
  try {
    orbix::full_year(p[0]);
    orbix::compare_dates(p[0], p[1], p[2], p[3], p[4], p[5]);
    orbix::compare_months(p[0], p[1], p[3], p[4]);
    orbix::step_months(p[0], p[1], step);
    orbix::month_abbrev(p[1]);
    orbix::date_text(p[1], p[2], p[0], step & 1);
  } catch (const orbix::RuntimeError&) {
  }
  return 0;
}
