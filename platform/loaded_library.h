// A shared library loaded by name when it is first needed, not at the start
// of every program: the PDF writer (cairo, fontconfig) and the order message
// (GMime) are used by few runs, and bring dozens of libraries with them.
// The caller keeps a table of the functions it takes; a library or function
// that is missing is named in the caller's `error`, the first one only.
#pragma once

#include <dlfcn.h>

#include <string>

namespace orbix::platform {

// Loads the library `file` (`what` names it for people, e.g. "cairo") for
// the rest of the process; nullptr, with `error` set, when it cannot be.
inline void* load_library(const char* file, const char* what, std::string& error) {
  void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!handle && error.empty()) error = std::string(what) + " (" + file + ") cannot be loaded: " + ::dlerror();
  return handle;
}

// Takes the function `name` of the library `handle` (its file `file`) into
// `function`; a missing one is named in `error`, unless it names another.
// A name not in the library itself is looked up in the libraries it loaded.
template <class Function>
void take_function(void* handle, const char* file, const char* name, Function& function, std::string& error) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  if (!function && error.empty()) error = std::string(file) + " has no function " + name;
}

}  // namespace orbix::platform
