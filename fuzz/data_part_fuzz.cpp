// Fuzz target: a data part of any bytes (MOSPACE, 27-byte records, key 0
// unique: a unique key can occur twice in a hand-made data part).
#include "fuzz/fuzz_input.h"
#include "fuzz/rm_files_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string dir = orbix::fuzz::scratch_directory();
  orbix::fuzz::write_file(dir + "MOSPACE.DAT", orbix::fuzz::bytes(data, size));
  orbix::fuzz::exercise(dir, "MOSPACE");
  return 0;
}
