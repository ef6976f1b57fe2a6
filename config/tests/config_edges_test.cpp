// The configuration's edges: members of the wrong kind or just outside their
// range, sender addresses a mail system would refuse, escapes as written
// back, and the search through places named with a trailing '/' or planted
// as links.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "testkit/support.h"

namespace orbix::config {
namespace {

namespace fs = std::filesystem;

// Each mistake as the whole message the operator reads.
TEST(ConfigEdges, AMemberOfTheWrongKindOrOutOfRangeIsNamedWithWhatItMustBe) {
  const std::string file = "configuration /etc/orbix.json: ";
  const struct Case {
    const char* json;
    std::string message;
  } cases[] = {
      {R"({"printer": 5})", "printer must be a text"},
      {R"({"network_mode": 1.5})", "network_mode must be a whole number"},
      {R"({"network_mode": -1})", "network_mode is -1; it must be from 0 to 255"},
      {R"({"cursor": {"start_line": 16}})", "cursor: start_line is 16; it must be from 0 to 15"},
      {R"({"media_type_file": 1})", "media_type_file must be true or false"},
      {R"({"colors": {"frame": [1, 2, 3]}})",
       "colors: frame must be [foreground, background], foreground 0-15, background 0-7"},
      {R"({"colors": {"spare": [-1, 0]}})",
       "colors: spare must be [foreground, background], foreground 0-15, background 0-7"},
      {R"({"colors": {"message": [0, -1]}})",
       "colors: message must be [foreground, background], foreground 0-15, background 0-7"},
      {R"({"colors": {"highlight": [1, "2"]}})",
       "colors: highlight must be [foreground, background], foreground 0-15, background 0-7"},
      {R"({"colors": 3})", "colors: must be a JSON object"},
      {R"({"posting": {"printer": "a"}})", "posting: printer is \"a\"; it must be \"\" or one digit 0-9"},
      {R"({"printer_codes": {"page_eject": "ab\\q"}})",
       "printer_codes: page_eject: bad escape at character 3 (write \\xHH with two hex digits, or \\\\ for a "
       "backslash)"},
      {R"({"station_suffix": ""})", "station_suffix is \"\"; it must be 1 to 3 letters or digits, padded with blanks"},
  };
  for (const Case& c : cases) {
    EXPECT_THROW_MSG(parse_config(c.json, "/etc/orbix.json"), ConfigError, file + c.message);
  }
}

TEST(ConfigEdges, TheSenderIsOneAddressWithTextOnBothSidesOfOneAt) {
  auto sender = [](const std::string& address) {
    return R"({"order_mail": {"outbox": "out", "sender": ")" + address + "\"}}";
  };
  for (const char* bad : {"@agency.example", "orders@", "orders@a@agency.example", "or ders@agency.example",
                          "orders@agency.example;", "orders@agency\x7f"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW_MSG(parse_config(sender(bad), "/etc/orbix.json"), ConfigError,
                     std::string("configuration /etc/orbix.json: order_mail: sender is \"") + bad +
                         "\"; it must be the agency's e-mail address, e.g. \"orders@agency.example\"");
  }
  EXPECT_EQ(parse_config(sender("o@a"), "/etc/orbix.json").order_mail_sender, "o@a");
}

// A near member is offered only within two edits and less than half its
// own length; the nearest one wins.
TEST(ConfigEdges, OnlyANearMemberIsOffered) {
  const struct Case {
    const char* json;
    std::string message;
  } cases[] = {
      {R"({"netwrk_mod": 1})", R"(unknown member "netwrk_mod"; did you mean network_mode?)"},
      {R"({"netwok_mde_": 1})", R"(unknown member "netwok_mde_")"},
      {R"({"cursor": {"stop_lin": 1}})", R"(cursor: unknown member "stop_lin"; did you mean stop_line?)"},
      {R"({"posting": {"fo": 1}})", R"(posting: unknown member "fo")"},
      {R"({"posting": {"frm": 1}})", R"(posting: unknown member "frm"; did you mean form?)"},
      {R"({"posting": {"forn": 1}})", R"(posting: unknown member "forn"; did you mean form?)"},
      {R"({"posting": {"from": 1}})", R"(posting: unknown member "from"; did you mean form?)"},
  };
  for (const Case& c : cases) {
    EXPECT_THROW_MSG(parse_config(c.json, "/etc/orbix.json"), ConfigError, "configuration /etc/orbix.json: " + c.message);
  }
}

TEST(ConfigEdges, EscapesAreWrittenForEveryByteOutsidePrintableAscii) {
  EXPECT_EQ(encode_escapes(std::string("\x1F \x7E\x7F\x80\\", 6)), "\\x1F ~\\x7F\\x80\\\\");
  EXPECT_EQ(decode_escapes("\\x7f\\x1F\\xaB", "x"), "\x7F\x1F\xAB");
  EXPECT_EQ(decode_escapes("\\x41", "x"), "A");  // the last escape of a text, ending it
}

// A trailing '/' on HOME or the data directory adds no second one; a data
// directory named with a trailing '/' in the file loses it.
TEST(ConfigEdges, PlacesNamedWithATrailingSlashGetNoSecondOne) {
  const std::pair<const char*, std::string> saved[] = {
      {"HOME", std::getenv("HOME") ? std::getenv("HOME") : ""},
      {"XDG_CONFIG_HOME", std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : ""}};
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", "/home/clerk/", 1);
  const std::vector<ConfigPlace> places = config_places("/srv/data/", "/etc/orbix");
  for (const auto& [name, value] : saved) {
    if (value.empty()) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value.c_str(), 1);
    }
  }
  ASSERT_EQ(places.size(), 4u);
  EXPECT_EQ(places[1].path, "/srv/data/orbix.json");
  EXPECT_EQ(places[2].path, "/home/clerk/.config/orbix/orbix.json");
  EXPECT_EQ(places[3].path, "/etc/orbix/orbix.json");
  EXPECT_EQ(parse_config(R"({"data_directory": "/srv/data//"})", "/etc/orbix.json").data_directory, "/srv/data");
  EXPECT_EQ(parse_config(R"({"data_directory": "./"})", "/etc/orbix/orbix.json").data_directory, "/etc/orbix");
  EXPECT_EQ(origin_name(ConfigOrigin::named), "ORBIX_CONFIG");
  EXPECT_EQ(origin_name(ConfigOrigin::data_directory), "the data directory's");
  EXPECT_EQ(origin_name(ConfigOrigin::user), "the user's");
  EXPECT_EQ(origin_name(ConfigOrigin::system), "the system's");
  EXPECT_EQ(origin_name(ConfigOrigin::defaults), "built-in defaults");
}

// The file in the shared data directory is never read through a link (one
// planted there would choose another file for every station); a file the
// user names is, as installations link their configurations.
TEST(ConfigEdges, TheDataDirectorysFileIsNotReadThroughALinkButANamedOneIs) {
  const testkit::TempDir dir("orbix-config-link");
  fs::create_directories(dir / "data");
  std::ofstream(dir / "real.json") << R"({"company_name": "Linked"})";
  fs::create_symlink(dir / "real.json", dir / "data" / "orbix.json");
  const char* named = std::getenv("ORBIX_CONFIG");
  const std::string saved = named ? named : "";
  ::unsetenv("ORBIX_CONFIG");
  const std::string in_data = (dir / "data" / "orbix.json").string();
  try {
    load_installation_config((dir / "data").string(), (dir / "etc").string());
    ADD_FAILURE() << "read through the link";
  } catch (const ConfigError& e) {
    EXPECT_EQ(std::string(e.what()), "configuration " + in_data + ": cannot be read: it is a symbolic link, which is not followed");
  }
  ::setenv("ORBIX_CONFIG", in_data.c_str(), 1);
  const Config linked = load_installation_config("", (dir / "etc").string());
  if (saved.empty()) {
    ::unsetenv("ORBIX_CONFIG");
  } else {
    ::setenv("ORBIX_CONFIG", saved.c_str(), 1);
  }
  EXPECT_EQ(linked.company_name, "Linked");
  EXPECT_EQ(load_config_file(in_data).company_name, "Linked");
  // A link that leads round to itself is said as a link, not as a system error.
  const fs::path loop = dir / "loop.json";
  fs::create_symlink(loop, loop);
  EXPECT_THROW_MSG(load_config_file(loop.string()), ConfigError,
                   "configuration " + loop.string() + ": cannot be read: it is a symbolic link, which is not followed");
}

}  // namespace
}  // namespace orbix::config
