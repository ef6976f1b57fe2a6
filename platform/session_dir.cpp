// The session's own files (platform/session_dir.h).
#include "platform/session_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orbix::platform {
namespace {

std::string directory_name(const std::string& data_path) { return data_path.empty() ? "." : data_path; }

// Whether `path` is a directory of this user's own (not a link) that no one
// else may write; `why` says why not.
bool own_directory(const std::string& path, bool private_only, std::string& why) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = path + " is not a directory";
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    why = path + " belongs to another user";
    return false;
  }
  if (private_only && (st.st_mode & 077) != 0) {
    why = path + " may be used by other users too";
    return false;
  }
  return true;
}

// Makes `path` (0700) when missing; then it must be this user's own.
bool own_made_directory(const std::string& path, std::string& why) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "cannot make " + path + ": " + std::strerror(errno);
    return false;
  }
  return own_directory(path, true, why);
}

struct Place {
  std::string path;     // ends in '/'
  std::string problem;  // "" when it can be used
};

Place private_place(const std::string& data_path) {
  Place place;
  struct stat data {};
  if (::stat(directory_name(data_path).c_str(), &data) != 0) {
    place.path = data_path;
    place.problem = "the data directory " + directory_name(data_path) + ": " + std::strerror(errno);
    return place;
  }
  char leaf[64];
  std::snprintf(leaf, sizeof leaf, "%llx-%llx", static_cast<unsigned long long>(data.st_dev),
                static_cast<unsigned long long>(data.st_ino));
  std::string base;
  std::string why;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && own_directory(runtime, false, why)) {
    base = std::string(runtime) + "/orbix";
  } else {
    const char* tmp = std::getenv("TMPDIR");
    base = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/orbix-" + std::to_string(::geteuid());
  }
  place.path = base + "/" + leaf + "/";
  why.clear();
  if (!own_made_directory(base, why) || !own_made_directory(base + "/" + leaf, why))
    place.problem = "this station may only read the data directory " + directory_name(data_path) +
                    ", and the directory for its own files cannot be used: " + why;
  return place;
}

}  // namespace

bool data_directory_writable(const std::string& data_path) {
  return ::access(directory_name(data_path).c_str(), W_OK | X_OK) == 0;
}

std::string session_directory(const std::string& data_path) {
  if (data_directory_writable(data_path)) return data_path;
  // A place that cannot be used safely is not given out: the data directory
  // then refuses the file, as the session's start said why.
  Place place = private_place(data_path);
  return place.problem.empty() ? place.path : data_path;
}

std::string session_directory_problem(const std::string& data_path) {
  if (data_directory_writable(data_path)) return "";
  return private_place(data_path).problem;
}

}  // namespace orbix::platform
