// SPOTAUDT over a generated spot file: 1,000,000 records (588 MB) of which 1%
// are bad, on the lookup files of the demo data set. Prints the whole-run
// time and records per second of `orbix run SPOTAUDT` (all fields verified,
// the bad records printed to a file), and the time of the replacement itself
// (sync, rename, directory sync, index deleted) measured on its own.
//
//   build/bench/spotaudt_bench [BIN_DIR [WORK_DIR [RECORDS [--make-only]]]]
//     BIN_DIR   where orbix and spotaudt are (default build/bin)
//     WORK_DIR  scratch directory, emptied first (default /tmp/orbix_spotaudt_bench)
//     RECORDS   spot records (default 1000000)
//     --make-only  make the data set in WORK_DIR/data and stop
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/records/data_part_swap.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr size_t spot_length = 588;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Every 100th record bad: a contract number that is not in MOBCTEXT, or
// (every 500th) a record of zero bytes.
void generate(const fs::path& path, const std::string& good, long records) {
  std::string bad = good;
  bad.replace(0, 5, "29999");
  const std::string zero(spot_length, '\0');
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block;
  block.reserve(spot_length * 1000);
  for (long i = 1; i <= records; ++i) {
    const std::string& r = i % 500 == 0 ? zero : i % 100 == 0 ? bad : good;
    block += r;
    if (block.size() >= spot_length * 1000) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

int run(const std::string& command) {
  int rc = std::system(command.c_str());
  if (rc != 0) std::cerr << "failed (" << rc << "): " << command << "\n";
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string bin = argc > 1 ? argv[1] : "build/bin";
  const fs::path work = argc > 2 ? argv[2] : "/tmp/orbix_spotaudt_bench";
  const long records = argc > 3 ? std::atol(argv[3]) : 1000000;
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path data = work / "data";
  if (run(bin + "/orbix data demo --data " + data.string() + " >/dev/null")) return 1;

  std::string good(spot_length, ' ');
  {
    std::ifstream in(data / "MOSPOT.DAT", std::ios::binary);
    in.read(good.data(), static_cast<std::streamsize>(spot_length));
  }
  fs::remove(data / "MOSPOT.IDX");
  fs::remove(data / "MOSPOT.IDX-lock");
  generate(data / "MOSPOT.DAT", good, records);
  const double megabytes = static_cast<double>(fs::file_size(data / "MOSPOT.DAT")) / 1e6;
  // --make-only: the data set alone, for a caller that times the run itself.
  if (argc > 4 && std::string(argv[4]) == "--make-only") return 0;

  const std::string orbix_run = "ORBIX_TODAY='2026-03-16 09:30' " + bin + "/orbix run SPOTAUDT --data " +
                                data.string() + " --printer " + (work / "bad.prn").string() + " --keys ";
  auto t0 = clock_type::now();
  if (run(orbix_run + "'1<Enter>1<Enter><wait><Enter><wait>x<wait>x' >/dev/null")) return 1;
  const double whole = seconds_since(t0);

  generate(data / "MOSPOT.DAT", good, records);
  t0 = clock_type::now();
  if (run(orbix_run + "'2<Enter>2<Enter><wait><Enter><wait>x<wait>x<wait>x' >/dev/null")) return 1;
  const double contract_only = seconds_since(t0);

  // The replacement alone, on a copy of every record.
  generate(data / "MOSPOT.DAT", good, records);
  auto rewrite = orbix::platform::DataPartRewrite::open((data / "MOSPOT.DAT").string(), spot_length);
  rewrite->create_copy((data / "MONSPOT.DAT").string());
  for (uint64_t n = 1; n <= rewrite->record_count(); ++n) rewrite->append(rewrite->read(n));
  t0 = clock_type::now();
  rewrite->replace((data / "MOSPOT.TAIL").string(), (data / "MOSPOT.IDX").string());
  const double replacement = seconds_since(t0);

  std::printf("spot file: %ld records, %.0f MB, 1%% bad\n", records, megabytes);
  std::printf("whole run, all fields, bad records printed: %.2f s, %.0f records/s\n", whole,
              static_cast<double>(records) / whole);
  std::printf("whole run, contract number only, no report: %.2f s, %.0f records/s\n", contract_only,
              static_cast<double>(records) / contract_only);
  std::printf("replacement (sync of %.0f MB, rename, directory sync, index deleted): %.3f s\n", megabytes, replacement);
  return 0;
}
