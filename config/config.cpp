// The installation's configuration (config/config.h): reading, checking and
// writing the file, and turning it into system_options and the context.
#include "config/config.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "config/program_name.h"
#include "platform/plain_file.h"
#include "platform/system_options.h"

namespace orbix::config {

namespace {

using Json = nlohmann::json;

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// JSON strings are UTF-8; a configuration text holds bytes, each character
// U+0000-U+00FF standing for the byte of that value.
std::string utf8_to_bytes(const std::string& text, const std::string& what) {
  std::string out;
  unsigned code = 0;
  size_t at = 0;
  if (!platform::json_text_to_bytes(text, out, code, at)) {
    throw ConfigError(what + ": holds a character above U+00FF; write such bytes as \\xHH");
  }
  return out;
}

std::string bytes_to_utf8(std::string_view bytes) { return platform::bytes_to_json_text(bytes); }

// Whether something is there under the name, a link too (a planted link or
// FIFO is then refused by the read, rather than passed over for the defaults).
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string directory_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Reads the members of one JSON object, each at most once, and complains
// about any member nobody asked for.
class Members {
 public:
  Members(const Json& object, std::string where) : object_(object), where_(std::move(where)) {
    if (!object_.is_object()) throw ConfigError(where_ + ": must be a JSON object");
  }

  const Json* get(const std::string& name) {
    seen_[name] = true;
    auto it = object_.find(name);
    return it == object_.end() ? nullptr : &*it;
  }

  std::string name(const std::string& member) const { return where_ + ": " + member; }

  void check_all_known() const {
    for (auto it = object_.begin(); it != object_.end(); ++it) {
      if (!seen_.count(it.key())) throw ConfigError(where_ + ": unknown member \"" + it.key() + "\"");
    }
  }

 private:
  const Json& object_;
  std::string where_;
  std::map<std::string, bool> seen_;
};

std::string read_text(Members& m, const std::string& member, const std::string& fallback, bool escapes) {
  const Json* value = m.get(member);
  if (!value) return fallback;
  if (!value->is_string()) throw ConfigError(m.name(member) + " must be a text");
  std::string bytes = utf8_to_bytes(value->get<std::string>(), m.name(member));
  return escapes ? decode_escapes(bytes, m.name(member)) : bytes;
}

int read_int(Members& m, const std::string& member, int fallback, int lowest, int highest) {
  const Json* value = m.get(member);
  if (!value) return fallback;
  if (!value->is_number_integer()) throw ConfigError(m.name(member) + " must be a whole number");
  long long n = value->get<long long>();
  if (n < lowest || n > highest) {
    throw ConfigError(m.name(member) + " is " + std::to_string(n) + "; it must be from " + std::to_string(lowest) +
                      " to " + std::to_string(highest));
  }
  return static_cast<int>(n);
}

bool read_bool(Members& m, const std::string& member, bool fallback) {
  const Json* value = m.get(member);
  if (!value) return fallback;
  if (!value->is_boolean()) throw ConfigError(m.name(member) + " must be true or false");
  return value->get<bool>();
}

platform::ColorPair read_pair(Members& m, const std::string& member, platform::ColorPair fallback) {
  const Json* value = m.get(member);
  if (!value) return fallback;
  auto bad = [&]() {
    return ConfigError(m.name(member) + " must be [foreground, background], foreground 0-15, background 0-7");
  };
  if (!value->is_array() || value->size() != 2 || !(*value)[0].is_number_integer() ||
      !(*value)[1].is_number_integer())
    throw bad();
  long long fg = (*value)[0].get<long long>();
  long long bg = (*value)[1].get<long long>();
  if (fg < 0 || fg > 15 || bg < 0 || bg > 7) throw bad();
  return {static_cast<int>(fg), static_cast<int>(bg)};
}

}  // namespace

std::string decode_escapes(std::string_view text, std::string_view what) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      out.push_back('\\');
      ++i;
    } else if (i + 3 < text.size() && text[i + 1] == 'x' && is_hex(text[i + 2]) && is_hex(text[i + 3])) {
      out.push_back(static_cast<char>(hex_value(text[i + 2]) * 16 + hex_value(text[i + 3])));
      i += 3;
    } else {
      throw ConfigError(std::string(what) + ": bad escape at character " + std::to_string(i + 1) +
                        " (write \\xHH with two hex digits, or \\\\ for a backslash)");
    }
  }
  return out;
}

std::string encode_escapes(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 32 && c < 127) {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

Config parse_config(const std::string& text, const std::string& path) {
  Json json;
  try {
    json = Json::parse(text);
  } catch (const Json::exception& e) {
    throw ConfigError("configuration " + path + ": not valid JSON: " + e.what());
  }
  Config c;
  c.source = path;
  c.data_directory = directory_of(path);
  const std::string where = "configuration " + path;
  Members m(json, where);

  c.company_name = read_text(m, "company_name", c.company_name, false);
  if (c.company_name.size() > 30) {
    throw ConfigError(m.name("company_name") + " is " + std::to_string(c.company_name.size()) +
                      " characters long; at most 30 fit in the report headings");
  }
  std::string order = read_text(m, "date_order", "mm-dd-yy", false);
  if (order == "mm-dd-yy") {
    c.date_order = 1;
  } else if (order == "dd-mm-yy") {
    c.date_order = 0;
  } else {
    throw ConfigError(m.name("date_order") + " is \"" + order + "\"; it must be \"mm-dd-yy\" or \"dd-mm-yy\"");
  }
  // The suffix becomes part of file names (REPORT.suf, MOICAsuf.DAT), so it
  // may hold nothing that could lead a name out of the data directory.
  std::string suffix = read_text(m, "station_suffix", c.station_suffix, false);
  bool suffix_ok = !suffix.empty() && suffix.size() <= 3;
  for (unsigned char ch : suffix) suffix_ok = suffix_ok && std::isalnum(ch);
  if (!suffix_ok) {
    throw ConfigError(m.name("station_suffix") + " is \"" + suffix + "\"; it must be 1 to 3 letters or digits");
  }
  c.station_suffix = suffix + std::string(3 - suffix.size(), ' ');
  c.network_mode = read_int(m, "network_mode", c.network_mode, 0, 255);

  if (const Json* colors = m.get("colors")) {
    Members cm(*colors, where + ": colors");
    c.frame_colors = read_pair(cm, "frame", c.frame_colors);
    c.frame_border = read_int(cm, "frame_border", c.frame_border, 0, 15);
    c.spare_colors = read_pair(cm, "spare", c.spare_colors);
    c.normal_colors = read_pair(cm, "normal", c.normal_colors);
    c.spare_colors_2 = read_pair(cm, "spare_2", c.spare_colors_2);
    c.message_colors = read_pair(cm, "message", c.message_colors);
    c.highlight_colors = read_pair(cm, "highlight", c.highlight_colors);
    cm.check_all_known();
  }
  if (const Json* codes = m.get("printer_codes")) {
    Members pm(*codes, where + ": printer_codes");
    c.page_eject_codes = read_text(pm, "page_eject", c.page_eject_codes, true);
    c.wide_print_codes = read_text(pm, "wide_print", c.wide_print_codes, true);
    c.normal_print_codes = read_text(pm, "normal_print", c.normal_print_codes, true);
    pm.check_all_known();
  }
  c.printer = read_text(m, "printer", c.printer, false);
  c.network_print_command = read_text(m, "network_print_command", c.network_print_command, false);
  std::string data_dir = read_text(m, "data_directory", "", false);
  if (!data_dir.empty()) {
    if (data_dir == "." || data_dir == "./") {
      c.data_directory = directory_of(path);
    } else {
      c.data_directory = data_dir.front() == '/' ? data_dir : directory_of(path) + "/" + data_dir;
    }
  }
  while (c.data_directory.size() > 1 && c.data_directory.back() == '/') c.data_directory.pop_back();
  c.menu_program = read_text(m, "menu_program", c.menu_program, false);
  if (!is_program_name(c.menu_program)) {
    throw ConfigError(m.name("menu_program") + " is \"" + c.menu_program +
                      "\"; a program name holds only letters and digits");
  }
  c.printer_error_text = read_text(m, "printer_error_text", c.printer_error_text, true);
  c.media_type_file = read_bool(m, "media_type_file", c.media_type_file);
  if (const Json* cursor = m.get("cursor")) {
    Members cm(*cursor, where + ": cursor");
    c.cursor_start_line = read_int(cm, "start_line", c.cursor_start_line, 0, 15);
    c.cursor_stop_line = read_int(cm, "stop_line", c.cursor_stop_line, 0, 15);
    cm.check_all_known();
  }
  c.selection_extra = read_text(m, "selection_extra", c.selection_extra, true);
  if (const Json* posting = m.get("posting")) {
    Members pm(*posting, where + ": posting");
    c.posting_printer = read_text(pm, "printer", c.posting_printer, false);
    if (!(c.posting_printer.empty() ||
          (c.posting_printer.size() == 1 && std::isdigit(static_cast<unsigned char>(c.posting_printer[0]))))) {
      throw ConfigError(pm.name("printer") + " is \"" + c.posting_printer + "\"; it must be \"\" or one digit 0-9");
    }
    c.posting_copies = read_int(pm, "copies", c.posting_copies, 0, 255);
    c.posting_banner = read_bool(pm, "banner", c.posting_banner);
    c.posting_form = read_int(pm, "form", c.posting_form, 0, 255);
    pm.check_all_known();
  }
  m.check_all_known();
  return c;
}

namespace {

// `follow_links`: a file the user named may be a link (an installation's
// configurations under /etc often are); the one in the shared data
// directory may not.
Config load_config_at(const std::string& path, bool follow_links) {
  std::string text;
  platform::PlainFile file;
  if (!read_plain_file(path, text, file, follow_links)) {
    if (file.refused() || file.error == ELOOP) throw ConfigError(file.message("configuration", path));
    throw ConfigError("configuration " + path + ": cannot be read: " + file.why());
  }
  return parse_config(text, path);
}

}  // namespace

Config load_config_file(const std::string& path) { return load_config_at(path, true); }

std::string find_config_file(const std::string& data_dir) {
  const char* named = std::getenv("ORBIX_CONFIG");
  if (named && *named) return named;
  std::string dir = data_dir.empty() ? "." : data_dir;
  std::string candidate = dir + (dir.back() == '/' ? "" : "/") + "orbix.json";
  return exists(candidate) ? candidate : "";
}

Config load_installation_config(const std::string& data_dir) {
  std::string path = find_config_file(data_dir);
  const char* named = std::getenv("ORBIX_CONFIG");
  Config c;
  if (!path.empty()) c = load_config_at(path, named && *named);
  if (!data_dir.empty()) c.data_directory = data_dir;
  while (c.data_directory.size() > 1 && c.data_directory.back() == '/') c.data_directory.pop_back();
  return c;
}

std::string config_to_json(const Config& c) {
  auto text = [](std::string_view bytes) { return bytes_to_utf8(encode_escapes(bytes)); };
  using Ordered = nlohmann::ordered_json;
  auto pair = [](const platform::ColorPair& p) { return Ordered::array({p.foreground, p.background}); };
  std::string suffix = c.station_suffix;
  while (!suffix.empty() && suffix.back() == ' ') suffix.pop_back();
  Ordered j = Ordered::object();
  j["company_name"] = bytes_to_utf8(c.company_name);
  j["date_order"] = c.date_order == 1 ? "mm-dd-yy" : "dd-mm-yy";
  j["station_suffix"] = suffix;
  j["network_mode"] = c.network_mode;
  j["colors"] = {{"frame", pair(c.frame_colors)},       {"frame_border", c.frame_border},
                 {"spare", pair(c.spare_colors)},       {"normal", pair(c.normal_colors)},
                 {"spare_2", pair(c.spare_colors_2)},   {"message", pair(c.message_colors)},
                 {"highlight", pair(c.highlight_colors)}};
  j["printer_codes"] = {{"page_eject", text(c.page_eject_codes)},
                        {"wide_print", text(c.wide_print_codes)},
                        {"normal_print", text(c.normal_print_codes)}};
  j["printer"] = bytes_to_utf8(c.printer);
  j["network_print_command"] = bytes_to_utf8(c.network_print_command);
  j["data_directory"] = bytes_to_utf8(c.data_directory);
  j["menu_program"] = c.menu_program;
  j["printer_error_text"] = text(c.printer_error_text);
  j["media_type_file"] = c.media_type_file;
  j["cursor"] = {{"start_line", c.cursor_start_line}, {"stop_line", c.cursor_stop_line}};
  j["selection_extra"] = text(c.selection_extra);
  j["posting"] = {{"printer", c.posting_printer},
                  {"copies", c.posting_copies},
                  {"banner", c.posting_banner},
                  {"form", c.posting_form}};
  return j.dump(2) + "\n";
}

std::string build_system_options(const Config& c) {
  platform::InstallationOptions options;
  options.network_mode = c.network_mode;
  options.station_suffix = c.station_suffix;
  options.frame_colors = c.frame_colors;
  options.spare_colors = c.spare_colors;
  options.frame_border = c.frame_border;
  options.normal_colors = c.normal_colors;
  options.spare_colors_2 = c.spare_colors_2;
  options.message_colors = c.message_colors;
  options.highlight_colors = c.highlight_colors;
  options.date_order = c.date_order;
  options.company_name = c.company_name;
  return platform::pack_system_options(options);
}

std::string data_path_of(const Config& c) {
  std::string path = c.data_directory.empty() ? "." : c.data_directory;
  if (path.back() != '/') path.push_back('/');
  return path;
}

platform::SharedContext build_context(const Config& c, const std::string& entry_code, const std::string& selection) {
  platform::SharedContext ctx;
  ctx.entry_code = entry_code;
  ctx.selection = selection;
  ctx.printer_error_text = c.printer_error_text;
  ctx.data_path = data_path_of(c);
  ctx.media_type_file_flag = c.media_type_file ? -1 : 0;
  ctx.cursor_start_line = c.cursor_start_line;
  ctx.cursor_stop_line = c.cursor_stop_line;
  ctx.selection_extra = c.selection_extra;
  ctx.system_options = build_system_options(c);
  ctx.menu_program = c.menu_program;
  ctx.page_eject_codes = c.page_eject_codes;
  ctx.wide_print_codes = c.wide_print_codes;
  ctx.normal_print_codes = c.normal_print_codes;
  ctx.spare_colors = c.spare_colors;
  ctx.normal_colors = c.normal_colors;
  ctx.spare_colors_2 = c.spare_colors_2;
  return ctx;
}

}  // namespace orbix::config
