// Program chaining: the context file and the transfer of control
// (platform/chain.h, which holds the file format).
#include "platform/chain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/names.h"
#include "platform/plain_file.h"

namespace orbix::platform {

namespace {

using Json = nlohmann::ordered_json;

// The fields of the context file, in the order of the block; one table drives
// both directions. Each entry names one member of one kind.
struct Field {
  // The JSON member name for both writing and reading. Renaming one makes existing context files
  // lose that value without an error, because the reader ignores members it does not know and
  // leaves the field at its default.
  const char* name;
  // Exactly one of the three member pointers is set in each entry. Both loops test text, then
  // number, and otherwise use pair without a test, so an entry with none set would go through a
  // null member pointer.
  std::string SharedContext::*text = nullptr;
  int SharedContext::*number = nullptr;
  ColorPair SharedContext::*pair = nullptr;
};

// The initializers are positional: a number needs one nullptr before it, a pair two. Json keeps
// insertion order, so the table order is the order in the written file; reading finds members by
// name, in whatever order they stand.
const Field fields[] = {
    {"entry_code", &SharedContext::entry_code},
    {"program_title", &SharedContext::program_title},
    {"report_program", &SharedContext::report_program},
    {"return_program", &SharedContext::return_program},
    {"selection", &SharedContext::selection},
    {"printer_error_text", &SharedContext::printer_error_text},
    {"data_path", &SharedContext::data_path},
    {"media_type_file_flag", nullptr, &SharedContext::media_type_file_flag},
    {"cursor_stop_line", nullptr, &SharedContext::cursor_stop_line},
    {"cursor_start_line", nullptr, &SharedContext::cursor_start_line},
    {"reindex_parameter_file", &SharedContext::reindex_parameter_file},
    {"selection_extra", &SharedContext::selection_extra},
    {"system_options", &SharedContext::system_options},
    {"menu_program", &SharedContext::menu_program},
    {"page_eject_codes", &SharedContext::page_eject_codes},
    {"wide_print_codes", &SharedContext::wide_print_codes},
    {"normal_print_codes", &SharedContext::normal_print_codes},
    {"posting_extra", &SharedContext::posting_extra},
    {"spare_colors", nullptr, nullptr, &SharedContext::spare_colors},
    {"normal_colors", nullptr, nullptr, &SharedContext::normal_colors},
    {"spare_colors_2", nullptr, nullptr, &SharedContext::spare_colors_2},
};
// file_number_table, an array, follows the table above.

// Integers of the context are signed 16-bit values.
constexpr int int_lowest = std::numeric_limits<int16_t>::min();
constexpr int int_highest = std::numeric_limits<int16_t>::max();

// A context text from its JSON string; a character above U+00FF is an error
// naming the file and the field.
std::string utf8_to_bytes(const std::string& text, const std::string& where, const char* field) {
  std::string out;
  unsigned code = 0;
  size_t at = 0;
  if (json_text_to_bytes(text, out, code, at)) return out;
  // json_text_to_bytes reports a cut-off sequence as code 0. A refused character is above 0xFF, so
  // the two cases cannot be confused.
  if (code == 0) throw ContextError(where + ": field " + field + " is not valid UTF-8 text");
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", code);
  throw ContextError(where + ": field " + field + " holds the character " + hex + " at character " +
                     std::to_string(at) + "; only U+0000 to U+00FF (one byte each) are allowed");
}

int read_int(const Json& value, const std::string& where, const std::string& field) {
  // A number written with a fraction or exponent, such as 5.0, is parsed as floating point and is
  // refused here even when its value is whole.
  if (!value.is_number_integer()) throw ContextError(where + ": field " + field + " is not a whole number");
  auto n = value.get<long long>();
  // The range check comes before the narrowing cast, on the wider type: 32767 passes, 32768
  // throws.
  if (n < int_lowest || n > int_highest) {
    throw ContextError(where + ": field " + field + " holds " + std::to_string(n) +
                       ", outside the range of a 16-bit integer");
  }
  return static_cast<int>(n);
}

std::string lower(std::string text) {
  // Going through unsigned char is required: std::tolower is undefined for negative values, which
  // a plain char of 0x80 or more can be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

const char* env(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to the empty text counts as unset, so callers need only one test and never get
  // an empty path or list.
  return value && *value ? value : nullptr;
}

// ORBIX_CHAIN_STOP lists `to` (names compared without regard to case).
bool chain_stops_at(const std::string& to) {
  const char* list = env("ORBIX_CHAIN_STOP");
  if (!list) return false;
  std::stringstream names(list);
  std::string name;
  while (std::getline(names, name, ',')) {
    auto first = name.find_first_not_of(" \t");
    auto last = name.find_last_not_of(" \t");
    // An entry that is empty or only blanks is skipped, so " MENU ,,REPORT" yields just MENU and
    // REPORT, each trimmed of the blanks around it.
    if (first == std::string::npos) continue;
    name = name.substr(first, last - first + 1);
    if (name == "*" || same_name(name, to)) return true;
  }
  return false;
}

// Letting only letters and digits through keeps '/' and '.' out of the name, so program_path
// cannot be led out of the program directory.
bool valid_program_name(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!std::isalnum(c)) return false;
  }
  return true;
}

// Bytes outside printable ASCII become \xHH, so a line feed in the text shows as \x0A and cannot
// break a log entry into two lines.
std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

void append_chain_log(const std::string& from, const std::string& to, const SharedContext& context) {
  const char* path = env("ORBIX_CHAIN_LOG");
  if (!path) return;
  std::ofstream log(path, std::ios::app | std::ios::binary);
  log << from << " -> " << to << " entry_code=" << printable(context.entry_code) << "\n";
}

}  // namespace

std::string context_to_json(const SharedContext& context) {
  Json json = Json::object();
  for (const auto& f : fields) {
    if (f.text) {
      json[f.name] = bytes_to_json_text(context.*f.text);
    } else if (f.number) {
      json[f.name] = context.*f.number;
    } else {
      const ColorPair& pair = context.*f.pair;
      json[f.name] = Json::array({pair.foreground, pair.background});
    }
  }
  json["file_number_table"] = context.file_number_table;
  if (!context.order_outbox.empty()) json["order_outbox"] = bytes_to_json_text(context.order_outbox);
  // bytes_to_json_text turns any bytes into valid UTF-8, which dump needs: it throws on a string
  // that is not.
  return json.dump(2) + "\n";
}

// Builds on a default SharedContext and overwrites only what the text holds. Errors are thrown as
// ContextError starting with `where`, and the half-filled context is then dropped, so a caller
// gets a complete result or none.
SharedContext context_from_json(const std::string& text, const std::string& where) {
  SharedContext context;
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return context;
  Json json;
  try {
    json = Json::parse(text);
  } catch (const Json::exception& e) {
    throw ContextError(where + ": not a valid context file: " + e.what());
  }
  // Without this test a file holding just [] would pass as an empty context, since find on a value
  // that is not an object finds nothing.
  if (!json.is_object()) throw ContextError(where + ": not a valid context file: not a JSON object");

  for (const auto& f : fields) {
    auto it = json.find(f.name);
    if (it == json.end()) continue;  // keeps its default
    if (f.text) {
      if (!it->is_string()) throw ContextError(where + ": field " + f.name + " is not a text");
      context.*f.text = utf8_to_bytes(it->get<std::string>(), where, f.name);
    } else if (f.number) {
      context.*f.number = read_int(*it, where, f.name);
    } else {
      // The size is checked before the elements are indexed below; a pair such as [7] or [7, 0, 1]
      // is an error, not filled up or cut.
      if (!it->is_array() || it->size() != 2) {
        throw ContextError(where + ": field " + f.name + " is not a pair of two numbers");
      }
      ColorPair& pair = context.*f.pair;
      pair.foreground = read_int((*it)[0], where, f.name);
      pair.background = read_int((*it)[1], where, f.name);
    }
  }
  if (auto it = json.find("file_number_table"); it != json.end()) {
    if (!it->is_array()) throw ContextError(where + ": field file_number_table is not an array");
    for (const auto& entry : *it) context.file_number_table.push_back(read_int(entry, where, "file_number_table"));
  }
  if (auto it = json.find("order_outbox"); it != json.end()) {
    if (!it->is_string()) throw ContextError(where + ": field order_outbox is not a text");
    context.order_outbox = utf8_to_bytes(it->get<std::string>(), where, "order_outbox");
  }
  return context;
}

SharedContext load_context(const std::string& path) {
  std::string text;
  PlainFile file;
  if (!read_plain_file(path, text, file)) {
    if (file.refused() || file.error == ELOOP) throw ContextError(file.message("context file", path));
    // Only a file that does not exist counts as a fresh start. Other read errors throw, so that an
    // existing context is not silently taken for an empty one.
    if (file.error == ENOENT) return SharedContext{};
    throw ContextError("context file " + path + ": cannot be read: " + file.why());
  }
  return context_from_json(text, "context file " + path);
}

SharedContext load_own_context() {
  const char* path = env("ORBIX_CONTEXT");
  if (!path) return SharedContext{};
  return load_context(path);
}

void save_context(const std::string& path, const SharedContext& context) {
  // What is there under the name is replaced whole, but only a plain file:
  // anything else planted there is left alone and named.
  if (const std::string problem = plain_file_problem(path); !problem.empty())
    throw ContextError("context file " + path + " " + problem);
  const std::string text = context_to_json(context);
  // The temporary file is in the same directory as the target, hence on the same file system,
  // which rename needs to replace the target in one step.
  const std::string temporary = path + ".new-" + std::to_string(getpid());
  auto fail = [&](const char* what) {
    // Kept before unlink, which may set errno itself and so hide the cause of the failure.
    int error = errno;
    ::unlink(temporary.c_str());
    throw ContextError("context file " + path + ": " + what + ": " + std::strerror(error));
  };
  // A new file of our own: never one found in its place (the default context
  // file lives in the shared temporary directory). A stale one left by a
  // killed process of the same number is removed first.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  // With O_EXCL the open fails if the name exists, even as a symbolic link. Mode 0600 lets only
  // the owner read or write the context.
  int fd = ::open(temporary.c_str(), flags, 0600);
  if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0) fd = ::open(temporary.c_str(), flags, 0600);
  if (fd < 0) fail("cannot be created");
  size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than asked, so the loop goes on from `done`; a call interrupted
    // by a signal before writing is repeated.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A result of 0 sets no errno, so one is given here for the message that fail builds.
      if (n == 0) errno = ENOSPC;
      ::close(fd);
      fail("cannot be written");
    }
    done += static_cast<size_t>(n);
  }
  // Not synced: the file is what one program of a session hands the next,
  // read back from the page cache a moment later, and the rename below makes
  // every reader see it whole. A restart of the machine ends the session (its
  // station lock and programs with it); the next session starts from the menu
  // with a context of its own, so a sync at every transfer would only make
  // each program wait for the disk twice.
  if (::close(fd) != 0) fail("cannot be written");
  if (::rename(temporary.c_str(), path.c_str()) != 0) fail("cannot be replaced");
}

std::string program_directory() {
  if (const char* bin = env("ORBIX_BIN")) return bin;
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  // readlink puts no terminating zero after the path, so the string is built from the returned
  // length.
  std::string exe(buffer, static_cast<size_t>(n));
  auto slash = exe.rfind('/');
  // For /opt/bin/menu the result is /opt/bin. An executable directly under the root gives "/"
  // where the plain substr would give an empty text.
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string context_file_path() {
  if (const char* path = env("ORBIX_CONTEXT")) return path;
  const char* tmp = env("TMPDIR");
  return std::string(tmp ? tmp : "/tmp") + "/orbix-context-" + std::to_string(getpid()) + ".json";
}

namespace {

std::string program_path(const std::string& to) {
  std::string directory = program_directory();
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory + lower(to);
}

}  // namespace

void check_transfer_target(const std::string& to) {
  if (to.empty()) throw TransferError("no program to transfer control to (the program name is empty)");
  if (!valid_program_name(to)) {
    throw TransferError("cannot transfer control to \"" + printable(to) +
                        "\": a program name holds only letters and digits");
  }
  // A listed program need not exist: the transfer will end the process instead of starting it. The
  // name itself has been checked by now.
  if (chain_stops_at(to)) return;
  const std::string path = program_path(to);
  struct stat info{};
  // The regular-file test is needed besides X_OK, because a directory that may be searched also
  // passes access with X_OK.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(path.c_str(), X_OK) != 0) {
    throw TransferError("cannot transfer control to " + to + ": no program " + path);
  }
}

void transfer_control(const std::string& from, const std::string& to, const SharedContext& context) {
  // Checked before anything is written, so a wrong program name leaves the context file and the
  // log as they were and the caller still running.
  check_transfer_target(to);
  const std::string path = context_file_path();
  try {
    save_context(path, context);
  } catch (const ContextError& e) {
    throw TransferError(std::string("cannot transfer control to ") + to + ": " + e.what());
  }
  // execv passes the environment on, so this is how the next program finds the file. From then on
  // context_file_path returns this same path, and a whole chain of programs shares one context
  // file.
  if (!env("ORBIX_CONTEXT")) ::setenv("ORBIX_CONTEXT", path.c_str(), 1);
  // Logged before the stop and the execv below, since neither comes back; a program that then
  // fails to start therefore has its line in the log too.
  append_chain_log(from, to, context);

  if (chain_stops_at(to)) {
    std::fflush(nullptr);
    std::fprintf(stderr, "next program: %s\n", to.c_str());
    std::fflush(stderr);
    std::exit(0);
  }
  const std::string program = program_path(to);
  // execv replaces the process without flushing stdio, so output still buffered would be lost.
  std::fflush(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  ::execv(program.c_str(), argv);
  // Reached only when execv fails, as it does not return on success. The context file has already
  // been replaced at this point.
  throw TransferError("cannot transfer control to " + to + ": " + program + " cannot be started: " +
                      std::strerror(errno));
}

std::string bytes_to_json_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      // Two bytes are enough, since a byte has at most 8 bits and this form carries 11. For 0xE9:
      // 0xE9 >> 6 is 3, giving 0xC3, and the low six bits 0x29 give 0xA9.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

bool json_text_to_bytes(std::string_view text, std::string& bytes, unsigned& bad_code, size_t& bad_at) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    unsigned code = 0;
    size_t length = 1;
    // The lead byte alone sets the length, and the following bytes are not checked for their
    // 10xxxxxx form: the text is expected to be UTF-8 that a JSON parser has already accepted.
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else {
      length = 4;
      code = lead & 0x07;
    }
    if (i + length > text.size()) {
      bad_code = 0;
      // Each character decoded so far has added one byte to `out`, so its size plus one is the
      // 1-based number of the current character, not a byte offset.
      bad_at = out.size() + 1;
      return false;
    }
    // Each following byte adds six bits. For C3 BF: 0xC3 & 0x1F is 3, shifted to 192, and 0x3F
    // added gives 255. For E2 82 AC the result is 0x20AC, which is refused below.
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (code > 0xFF) {
      bad_code = code;
      bad_at = out.size() + 1;
      return false;
    }
    out.push_back(static_cast<char>(code));
    i += length;
  }
  // Set only on success; after a failure the caller's `bytes` is unchanged.
  bytes = std::move(out);
  return true;
}

}  // namespace orbix::platform
