// Fuzz target: an index part of any bytes beside a whole data part of MOIOCTRL
// (48-byte records, a unique and a duplicates key).
#include <cstdio>

#include "fuzz/fuzz_input.h"
#include "fuzz/rm_files_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::string dir = orbix::fuzz::scratch_directory();
  std::string records;
  for (int i = 0; i < 40; ++i) {
    char record[64];
    std::snprintf(record, sizeof record, "CLIENT%08dPUBL%06d%05d%-14s", i * 7 % 100, i, i % 5, "order");
    records.append(record, 48);
  }
  orbix::fuzz::write_file(dir + "MOIOCTRL.DAT", records);
  orbix::fuzz::write_file(dir + "MOIOCTRL.IDX", orbix::fuzz::bytes(data, size));
  orbix::fuzz::exercise(dir, "MOIOCTRL");
  return 0;
}
