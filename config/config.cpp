// The installation's configuration (config/config.h): reading, checking and
// writing the file, and turning it into system_options and the context.
#include "config/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "config/program_name.h"
#include "platform/names.h"
#include "platform/system_options.h"

namespace orbix::config {

namespace {

using Json = nlohmann::json;

// The cast to unsigned char is needed because isxdigit is undefined for a negative value, and a
// byte from 0x80 up can be negative in a plain char.
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The caller must have passed the character through is_hex first, since nothing here rejects
// another one. Either letter case works: 'b' and 'B' both give 'b' - 'a' + 10 = 11.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// JSON strings are UTF-8; a configuration text holds bytes, each character
// U+0000-U+00FF standing for the byte of that value.
std::string utf8_to_bytes(const std::string& text, const std::string& what) {
  // On failure the conversion also reports the offending code and its position, but the message
  // names just the member, which `what` already identifies for the operator.
  std::string out;
  unsigned code = 0;
  size_t at = 0;
  if (!platform::json_text_to_bytes(text, out, code, at)) {
    throw ConfigError(what + ": holds a character above U+00FF; write such bytes as \\xHH");
  }
  return out;
}

std::string bytes_to_utf8(std::string_view bytes) { return platform::bytes_to_json_text(bytes); }

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The edits (a letter put in, left out, changed, or two side by side
// swapped) that make `a` into `b`.
size_t edit_distance(const std::string& a, const std::string& b) {
  // Cell d[i][j] holds the distance between the first i letters of `a` and the first j of `b`. The
  // extra row and column stand for the empty prefix, whose distance is simply the length of the
  // other one, and they let the loops look back without a bounds check.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      // The cheapest of three ways to get here: drop a letter of `a`, put in a letter of `b`, or
      // pair the two letters, which costs nothing when they are equal.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap of two neighbours counts as one edit instead of two changes, so "compnay" is 1 away
      // from "company". The tests on i and j keep the look back by two inside the table.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// A JSON syntax error as the operator reads it: where in the file (line and
// column, counted in characters from 1) and what is wrong there, without
// the JSON library's own tag and its echo of the bytes last read.
std::string syntax_error_text(const Json::parse_error& e, const std::string& text) {
  const size_t at = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
  size_t line = 1;
  size_t column = 1;
  for (size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // UTF-8 continuation bytes have the form 10xxxxxx and are passed over, so a two-byte letter
      // moves the column by one, as an editor shows it.
      ++column;
    }
  }
  std::string what = e.what();
  // The library's syntax errors read "[tag] parse error at ...: syntax error while parsing X -
  // reason"; the part after the dash is kept. A message of another shape loses just its tag, up to
  // the first colon and blank.
  if (const size_t dash = what.find(" - "); what.find("syntax error while parsing") != std::string::npos &&
                                           dash != std::string::npos) {
    what = what.substr(dash + 3);
  } else if (const size_t colon = what.find(": "); colon != std::string::npos) {
    what = what.substr(colon + 2);
  }
  if (const size_t echo = what.find("; last read: '"); echo != std::string::npos) {
    const size_t expected = what.find("'; expected", echo);
    // Cuts out the echo but keeps what was expected. "invalid literal; last read: '{x'; expected
    // string literal" becomes "invalid literal; expected string literal": the +1 steps over the
    // closing quote and leaves the semicolon as the joint.
    what = what.substr(0, echo) + (expected == std::string::npos ? "" : what.substr(expected + 1));
  }
  return "not valid JSON at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
}

// stat follows symbolic links, so a link whose target is gone counts as absent. A directory of
// that name counts as present, and the failure then comes from reading it.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Gives "." for a bare file name and "/" for a file in the root, so the result is not empty and
// can have "/" and a name added to it.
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
  // Keeps a reference to the JSON object, not a copy, so the parsed document must outlive this
  // reader and the pointers that get() hands out. A JSON null is not an object and is refused here
  // too.
  Members(const Json& object, std::string where) : object_(object), where_(std::move(where)) {
    if (!object_.is_object()) throw ConfigError(where_ + ": must be a JSON object");
  }

  const Json* get(const std::string& name) {
    // The name is noted before the lookup, so a member that is absent from the file still counts
    // as known and can be offered as the right spelling. This makes the calls to get() the list of
    // permitted names; there is no separate table to keep in step.
    seen_[name] = true;
    auto it = object_.find(name);
    return it == object_.end() ? nullptr : &*it;
  }

  std::string name(const std::string& member) const { return where_ + ": " + member; }

  // Every member of the object must be one asked for; one that is not is
  // named, with the member nearest to it in spelling when one is near.
  void check_all_known() const {
    // Meant to run after the last get() on this object, because a member not yet asked for would
    // be reported as unknown. The first stranger found ends the check with an exception.
    for (auto it = object_.begin(); it != object_.end(); ++it) {
      if (seen_.count(it.key())) continue;
      std::string message = where_ + ": unknown member \"" + it.key() + "\"";
      if (const std::string near = nearest_member(it.key()); !near.empty()) message += "; did you mean " + near + "?";
      throw ConfigError(message);
    }
  }

 private:
  // The member asked for whose spelling is nearest `typed` (letter case
  // aside), within two edits and less than half its length; "" when none.
  std::string nearest_member(const std::string& typed) const {
    std::string best;
    // Starting at 3 with a strict comparison admits distances 0 to 2.
    size_t best_distance = 3;
    for (const auto& [member, asked] : seen_) {
      const size_t distance = edit_distance(lower(typed), lower(member));
      // The length test keeps short names from matching almost anything: for "form", one edit
      // passes (2 < 4) and two do not (4 < 4 fails). On a tie the name first in the map's sorted
      // order stays.
      if (distance < best_distance && 2 * distance < member.size()) {
        best = member;
        best_distance = distance;
      }
    }
    return best;
  }

  const Json& object_;
  std::string where_;
  std::map<std::string, bool> seen_;
};

// Returns the fallback as it is, without decoding, because the defaults in Config are already
// bytes. A member that is present but null is an error, not a missing one.
std::string read_text(Members& m, const std::string& member, const std::string& fallback, bool escapes) {
  const Json* value = m.get(member);
  if (!value) return fallback;
  if (!value->is_string()) throw ConfigError(m.name(member) + " must be a text");
  std::string bytes = utf8_to_bytes(value->get<std::string>(), m.name(member));
  // Escapes are decoded after the change to bytes, so the position in an error message counts
  // characters of the text the operator wrote, one byte to each.
  return escapes ? decode_escapes(bytes, m.name(member)) : bytes;
}

// Both bounds are inclusive. The value is compared as a long long before it is narrowed, so a
// number too large for int is refused instead of being cut down to one that seems to fit.
int read_int(Members& m, const std::string& member, int fallback, int lowest, int highest) {
  const Json* value = m.get(member);
  if (!value) return fallback;
  // A number written with a fraction or exponent, even 3.0, is a floating-point value to the JSON
  // library and is refused here.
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
  // Shared by the shape test and the range test, so both failures give the operator the same full
  // rule.
  auto bad = [&]() {
    return ConfigError(m.name(member) + " must be [foreground, background], foreground 0-15, background 0-7");
  };
  // The order matters: the value must be known to be an array of two before its elements are
  // indexed, since indexing a constant array past its end is undefined.
  if (!value->is_array() || value->size() != 2 || !(*value)[0].is_number_integer() ||
      !(*value)[1].is_number_integer())
    throw bad();
  long long fg = (*value)[0].get<long long>();
  long long bg = (*value)[1].get<long long>();
  if (fg < 0 || fg > 15 || bg < 0 || bg > 7) throw bad();
  return {static_cast<int>(fg), static_cast<int>(bg)};
}

}  // namespace

// Works from left to right in one pass and does not look again at what it has put out. Anything
// after a backslash other than a second backslash or x with two hex digits is an error, and so is
// a backslash at the very end.
std::string decode_escapes(std::string_view text, std::string_view what) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    // Both characters are consumed together, so the second backslash cannot begin an escape of its
    // own: two backslashes followed by x41 come out as one backslash and the text x41, not as the
    // letter A.
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      out.push_back('\\');
      ++i;
    } else if (i + 3 < text.size() && text[i + 1] == 'x' && is_hex(text[i + 2]) && is_hex(text[i + 3])) {
      // For \x1B this is 1 * 16 + 11 = 27. The skip of 3 below and the loop's own step together
      // pass the four characters of the escape.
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
  // The unsigned type is needed for the table lookups below: byte 0xE9 gives indexes 14 and 9,
  // hence \xE9, whereas a negative char would shift to a negative index.
  for (unsigned char c : bytes) {
    // The backslash is printable but must be doubled, or decode_escapes would take it for the
    // start of an escape when the text is read back.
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

namespace {
// An address a mail system can take as the sender: text, one '@', text, and
// no blanks or characters that would end a header field.
bool is_mail_address(const std::string& a) {
  const size_t at = a.find('@');
  // Refuses a missing '@', one at either end, and a second one.
  if (at == std::string::npos || at == 0 || at + 1 >= a.size() || a.find('@', at + 1) != std::string::npos) return false;
  for (unsigned char ch : a) {
    // The test for blanks and control characters has to come before strchr, which would find a
    // zero byte as the end of its list. Line breaks fall under it as well, so the address cannot
    // run on into another header line.
    if (ch <= 32 || ch >= 127 || std::strchr("<>()[]\\,;:\"", ch)) return false;
  }
  return true;
}
}  // namespace

// Starts from a Config full of defaults and passes each current value as the fallback for its
// member, so a member left out changes nothing. The first problem found throws, and no half-filled
// configuration is returned.
Config parse_config(const std::string& text, const std::string& path) {
  Json json;
  try {
    json = Json::parse(text);
  } catch (const Json::parse_error& e) {
    // This handler must stand before the one for Json::exception, its base class. The general one
    // takes the failures that carry no byte position, such as a number too large to be
    // represented.
    throw ConfigError("configuration " + path + ": " + syntax_error_text(e, text));
  } catch (const Json::exception& e) {
    throw ConfigError("configuration " + path + ": not valid JSON: " + e.what());
  }
  Config c;
  c.source = path;
  // The default for a file without data_directory; load_installation_config replaces it when the
  // file came from the user's or the system's configuration directory.
  c.data_directory = directory_of(path);
  const std::string where = "configuration " + path;
  Members m(json, where);

  c.company_name = read_text(m, "company_name", c.company_name, false);
  // Measured after the change to bytes, where one character is one byte, so an accented letter
  // counts once and not as its two UTF-8 bytes.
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
  if (!platform::valid_station_suffix(suffix)) {
    throw ConfigError(m.name("station_suffix") + " is \"" + suffix + "\"; it must be " +
                      platform::station_suffix_rule);
  }
  // Pads to the fixed width of three, "A" becoming "A" and two blanks. This depends on the check
  // above: with more than three characters the unsigned subtraction would wrap to a huge count.
  c.station_suffix = suffix + std::string(3 - suffix.size(), ' ');
  c.network_mode = read_int(m, "network_mode", c.network_mode, 0, 255);

  // A group has its own Members, so its names are checked separately and its errors carry the
  // group's name. The final check on `m` sees just the group's own name.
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
  // An empty text counts as not given, which matters later: load_installation_config consults this
  // flag before it puts the current directory in place of the file's.
  c.data_directory_given = !data_dir.empty();
  if (!data_dir.empty()) {
    if (data_dir == "." || data_dir == "./") {
      c.data_directory = directory_of(path);
    } else {
      // A relative path hangs on the file's directory, not on the process's current one: "data" in
      // /srv/ads/orbix.json gives /srv/ads/data. The loop below strips trailing slashes but leaves
      // a lone "/" standing.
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
    // Kept as text and not as a number, because "" (no network printer) has to stay distinct from
    // printer 0.
    if (!(c.posting_printer.empty() ||
          (c.posting_printer.size() == 1 && std::isdigit(static_cast<unsigned char>(c.posting_printer[0]))))) {
      throw ConfigError(pm.name("printer") + " is \"" + c.posting_printer + "\"; it must be \"\" or one digit 0-9");
    }
    c.posting_copies = read_int(pm, "copies", c.posting_copies, 0, 255);
    c.posting_banner = read_bool(pm, "banner", c.posting_banner);
    c.posting_form = read_int(pm, "form", c.posting_form, 0, 255);
    pm.check_all_known();
  }
  if (const Json* mail = m.get("order_mail")) {
    Members om(*mail, where + ": order_mail");
    // The presence of the group switches order mail on, so outbox and sender fall back to "" and
    // are then refused when empty. Without the group the outbox stays "", which is what the rest
    // of the code tests for "off".
    c.order_mail_outbox = read_text(om, "outbox", "", false);
    if (c.order_mail_outbox.empty()) {
      throw ConfigError(om.name("outbox") + " is missing or empty; it names the folder of the orders to be e-mailed");
    }
    c.order_mail_sender = read_text(om, "sender", "", false);
    if (!is_mail_address(c.order_mail_sender)) {
      throw ConfigError(om.name("sender") + " is \"" + c.order_mail_sender +
                        "\"; it must be the agency's e-mail address, e.g. \"orders@agency.example\"");
    }
    c.order_mail_send_command = read_text(om, "send_command", c.order_mail_send_command, false);
    // A command of blanks and tabs alone counts as empty, as it names no program.
    if (c.order_mail_send_command.find_first_not_of(" \t") == std::string::npos) {
      throw ConfigError(om.name("send_command") + " is empty; it must name the program that sends a message");
    }
    c.order_mail_subject = read_text(om, "subject", c.order_mail_subject, false);
    om.check_all_known();
  }
  // Comes last, once the members above have been asked for. A bad value in a known member is
  // therefore reported ahead of a misspelt name at this level.
  m.check_all_known();
  return c;
}

Config load_config_file(const std::string& path) {
  // Reads errno at the moment it is called, so it has to be called before anything else that may
  // change errno.
  auto unreadable = [&]() { return ConfigError("configuration " + path + ": cannot be read: " + std::strerror(errno)); };
  // Close-on-exec keeps the descriptor from passing to a program started while the file is being
  // read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw unreadable();
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal has failed without losing data and is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The error text is built before close, which may overwrite errno.
      const ConfigError error = unreadable();
      ::close(fd);
      throw error;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return parse_config(text, path);
}

// Returns four entries in order of precedence even when some are not set; those carry an empty
// path, which place_in_force skips. Nothing is looked up on disk here.
std::vector<ConfigPlace> config_places(const std::string& data_dir, const std::string& system_directory) {
  std::vector<ConfigPlace> places;
  const char* named = std::getenv("ORBIX_CONFIG");
  // An ORBIX_CONFIG set to the empty string ends up the same as an unset one, since both give an
  // empty path.
  places.push_back({ConfigOrigin::named, named ? named : ""});
  std::string dir = data_dir.empty() ? "." : data_dir;
  places.push_back({ConfigOrigin::data_directory, dir + (dir.back() == '/' ? "" : "/") + "orbix.json"});
  // The user's configuration directory as the XDG base directories have
  // it: a relative XDG_CONFIG_HOME is not taken.
  std::string user;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && xdg[0] == '/') {
    user = xdg;
  } else if (home && *home) {
    // The slash is added only where HOME lacks one, so a HOME of "/" gives "/.config".
    user = std::string(home) + (std::string_view(home).back() == '/' ? "" : "/") + ".config";
  }
  places.push_back({ConfigOrigin::user, user.empty() ? "" : user + "/orbix/orbix.json"});
  places.push_back({ConfigOrigin::system, system_directory + "/orbix.json"});
  return places;
}

ConfigPlace place_in_force(const std::vector<ConfigPlace>& places) {
  for (const ConfigPlace& place : places) {
    // This test comes first so that an unset ORBIX_CONFIG, whose origin is `named`, does not win
    // with an empty path.
    if (place.path.empty()) continue;
    // A file named by ORBIX_CONFIG is the one meant, there or not: one that
    // is missing is reported rather than passed over.
    if (place.origin == ConfigOrigin::named || exists(place.path)) return place;
  }
  return {};
}

std::string origin_name(ConfigOrigin origin) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point here
  // when an origin is added. `defaults` leaves the switch for the return below.
  switch (origin) {
    case ConfigOrigin::named:
      return "ORBIX_CONFIG";
    case ConfigOrigin::data_directory:
      return "the data directory's";
    case ConfigOrigin::user:
      return "the user's";
    case ConfigOrigin::system:
      return "the system's";
    case ConfigOrigin::defaults:
      break;
  }
  return "built-in defaults";
}

std::string find_config_file(const std::string& data_dir) { return place_in_force(config_places(data_dir)).path; }

// The data directory is settled in rising precedence: the place's default, the file's
// data_directory, then the `data_dir` argument. With no file in force the built-in "." is the
// starting point.
Config load_installation_config(const std::string& data_dir, const std::string& system_directory) {
  const ConfigPlace place = place_in_force(config_places(data_dir, system_directory));
  Config c;
  if (!place.path.empty()) {
    c = load_config_file(place.path);
    const bool configuration_directory = place.origin == ConfigOrigin::user || place.origin == ConfigOrigin::system;
    // Undoes the default set by parse_config: /etc/orbix/orbix.json without data_directory arrives
    // with "/etc/orbix" and leaves with ".". A file named by ORBIX_CONFIG or found in the data
    // directory keeps its own directory.
    if (configuration_directory && !c.data_directory_given) c.data_directory = ".";
  }
  if (!data_dir.empty()) c.data_directory = data_dir;
  while (c.data_directory.size() > 1 && c.data_directory.back() == '/') c.data_directory.pop_back();
  return c;
}

// Meant for combinations in which each member is valid alone, so they are returned as texts and do
// not stop the load as a ConfigError would. An empty list means there is nothing to tell.
std::vector<std::string> config_warnings(const Config& c) {
  std::vector<std::string> warnings;
  const std::string file = c.source.empty() ? "the built-in configuration" : "configuration " + c.source;
  if (c.network_mode == 1 && !c.network_print_command.empty() && c.posting_printer.empty()) {
    warnings.push_back(file + ": network_mode is 1 and a network_print_command is set, but posting.printer is "
                       "empty: POSTCOPY reprints the posting report on LPT1: (the local printer), not through the "
                       "network print queue; set posting.printer to the queue's digit 0-9");
  }
  return warnings;
}

std::string config_to_json(const Config& c) {
  // For the members that parse_config reads with escapes. Byte 0x1B becomes \x1B here, and the
  // JSON writer then doubles the backslash in the file. The other texts must not pass through
  // this, or their backslashes would come back doubled when the file is read.
  auto text = [](std::string_view bytes) { return bytes_to_utf8(encode_escapes(bytes)); };
  using Ordered = nlohmann::ordered_json;
  auto pair = [](const platform::ColorPair& p) { return Ordered::array({p.foreground, p.background}); };
  // Takes off the blanks parse_config padded with, so the file shows the suffix as an operator
  // would write it.
  std::string suffix = c.station_suffix;
  while (!suffix.empty() && suffix.back() == ' ') suffix.pop_back();
  // The ordered JSON type keeps members in the order of insertion, so the statements below fix the
  // order in the file; the plain type would sort them by name.
  Ordered j = Ordered::object();
  j["company_name"] = bytes_to_utf8(c.company_name);
  j["date_order"] = c.date_order == 1 ? "mm-dd-yy" : "dd-mm-yy";
  j["station_suffix"] = suffix;
  j["network_mode"] = c.network_mode;
  // The library turns a braced list into an object when each entry is a pair that starts with a
  // text, which is how these nested braces become JSON objects and not arrays.
  j["colors"] = {{"frame", pair(c.frame_colors)},       {"frame_border", c.frame_border},
                 {"spare", pair(c.spare_colors)},       {"normal", pair(c.normal_colors)},
                 {"spare_2", pair(c.spare_colors_2)},   {"message", pair(c.message_colors)},
                 {"highlight", pair(c.highlight_colors)}};
  j["printer_codes"] = {{"page_eject", text(c.page_eject_codes)},
                        {"wide_print", text(c.wide_print_codes)},
                        {"normal_print", text(c.normal_print_codes)}};
  // The writer throws on text that is not valid UTF-8, so byte strings that may hold characters
  // above 127 are converted back first.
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
  // Left out while order mail is off, because parse_config refuses an order_mail group with an
  // empty outbox and the written file could not be read again.
  if (!c.order_mail_outbox.empty()) {
    j["order_mail"] = {{"outbox", bytes_to_utf8(c.order_mail_outbox)},
                       {"sender", c.order_mail_sender},
                       {"send_command", bytes_to_utf8(c.order_mail_send_command)},
                       {"subject", bytes_to_utf8(c.order_mail_subject)}};
  }
  return j.dump(2) + "\n";
}

// Fields are copied by name, so the order here has no effect on the packed layout. A new option
// must be added both here and to the packing table.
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

std::string order_outbox_of(const Config& c) {
  if (c.order_mail_outbox.empty()) return {};
  // Resolved on request and not while parsing, because load_installation_config may still replace
  // data_directory afterwards. With "/srv/ads" and "outbox/" the result is "/srv/ads/outbox".
  std::string path = c.order_mail_outbox.front() == '/' ? c.order_mail_outbox : data_path_of(c) + c.order_mail_outbox;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string data_path_of(const Config& c) {
  // An empty directory becomes ".", which also makes back() below valid. A root of "/" stays as it
  // is, without a second slash.
  std::string path = c.data_directory.empty() ? "." : c.data_directory;
  if (path.back() != '/') path.push_back('/');
  return path;
}

// The printer, network_print_command, the posting members and the mail sender, command and subject
// are not copied here; of the order mail settings just the resolved outbox goes along.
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
  // These three colour pairs travel twice, here and packed inside system_options. Both copies come
  // from the same Config, so a change to one route must be made to the other.
  ctx.spare_colors = c.spare_colors;
  ctx.normal_colors = c.normal_colors;
  ctx.spare_colors_2 = c.spare_colors_2;
  ctx.order_outbox = order_outbox_of(c);
  return ctx;
}

}  // namespace orbix::config
