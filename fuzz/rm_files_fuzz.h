// The record manager on files a fuzzer wrote: open, read along every key, a
// write, and the check; a file the check finds wrong must be mended by a
// rebuild. Nothing may crash.
#pragma once

#include <fstream>
#include <string>

#include "platform/records/record_manager.h"
#include "platform/records/rm_maintenance.h"

namespace orbix::fuzz {

inline void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void exercise(const std::string& data_path, const std::string& name) {
  using namespace orbix::platform;
  RecordManagerOptions options;
  options.data_path = data_path;
  options.durable = false;
  {
    RecordManager rm(options);
    ParamBlock pb;
    pb.rm_file_name = name;
    rm.call(pb);
    if (pb.rm_error_number) return;  // refused with a message: fine
    for (int16_t key = 0; key < 4; ++key) {
      pb.rm_key_number = key;
      pb.rm_operation = op_get_first;
      for (int n = 0; n < 100000 && (rm.call(pb), pb.status == status_ok && !pb.rm_error_number); ++n)
        pb.rm_operation = op_get_next;
    }
    rm.buffer(pb.rm_file_number).assign(static_cast<size_t>(pb.rm_record_length), 'F');
    pb.rm_operation = op_insert;
    rm.call(pb);
  }
  if (!check_file(options, name).ok) {
    try {
      rebuild_index(options, name);
    } catch (const std::runtime_error&) {
      return;
    }
    // A rebuild must mend the index; only a unique key that the data part
    // itself holds twice (a hand-made file) stays a problem.
    for (const std::string& problem : check_file(options, name).problems)
      if (problem.find("occurs twice") == std::string::npos) __builtin_trap();
  }
}

}  // namespace orbix::fuzz
