// Helpers for the fuzz targets: the input split into parts at zero bytes,
// and a scratch data directory of the process.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orbix::fuzz {

inline std::string_view bytes(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The input cut at each zero byte; at least `n` parts (empty ones added).
inline std::vector<std::string> parts(std::string_view in, size_t n) {
  std::vector<std::string> out(1);
  for (char c : in) {
    if (c == '\0')
      out.emplace_back();
    else
      out.back().push_back(c);
  }
  while (out.size() < n) out.emplace_back();
  return out;
}

// A data directory of this process, emptied for every input.
inline std::string scratch_directory() {
  struct Scratch {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("orbix-fuzz-" + std::to_string(::getpid()));
    ~Scratch() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  };
  static const Scratch scratch;
  const std::filesystem::path& dir = scratch.dir;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string() + "/";
}

}  // namespace orbix::fuzz
