// Fuzz target: amount arithmetic and the numeric value of a text. Input:
// operation byte, decimals byte, then a \0 b.
#include "frame/amounts.h"
#include "frame/errors.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  auto p = orbix::fuzz::parts(orbix::fuzz::bytes(data + 2, size - 2), 2);
  auto op = static_cast<orbix::AmountOp>(1 + data[0] % 3);
  int decimals = data[1] % 40;
  orbix::amount_arith(p[0], p[1], op, decimals);
  orbix::text_value(p[0]);
  orbix::scale_down(p[1], data[1] % 8);
  return 0;
}
