// The installation's configuration: system_options positions, escapes in
// printer strings, errors that name the member, where the file is found.
#include "config/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "testkit/support.h"

namespace orbix::config {
namespace {

namespace fs = std::filesystem;

int code_at(const std::string& options, int position) {
  return static_cast<unsigned char>(options.at(static_cast<std::size_t>(position - 1)));
}

TEST(Config, DefaultsGiveTheDocumentedSystemOptions) {
  const std::string options = build_system_options(Config{});
  ASSERT_EQ(options.size(), 301u);
  EXPECT_EQ(code_at(options, 1), 0);
  EXPECT_EQ(options.substr(1, 3), "001");
  EXPECT_EQ(code_at(options, 62), 15);
  EXPECT_EQ(code_at(options, 63), 1);
  EXPECT_EQ(code_at(options, 66), 1);
  EXPECT_EQ(code_at(options, 106), 1);
  EXPECT_EQ(options.substr(129, 30), "ORBIX DEMO AGENCY             ");
  for (int position : {5, 61, 75, 105, 107, 129, 160, 300, 301}) {
    EXPECT_EQ(options[static_cast<std::size_t>(position - 1)], ' ') << "position " << position;
  }
}

TEST(Config, EveryMemberLandsInItsPosition) {
  const Config c = parse_config(R"({
      "company_name": "Hansen & Berg Werbung",
      "date_order": "dd-mm-yy",
      "station_suffix": "A7",
      "network_mode": 1,
      "colors": {"frame": [14, 2], "frame_border": 9, "spare": [1, 2], "normal": [3, 4],
                 "spare_2": [5, 6], "message": [12, 7], "highlight": [10, 0]}
    })",
                                "/srv/agency/orbix.json");
  const std::string options = build_system_options(c);
  EXPECT_EQ(code_at(options, 1), 1);
  EXPECT_EQ(options.substr(1, 3), "A7 ");  // a short suffix keeps its blank
  const int expected[][2] = {{62, 14}, {63, 2}, {64, 1}, {65, 2}, {66, 9}, {67, 3}, {68, 4},
                             {69, 5},  {70, 6}, {71, 12}, {72, 7}, {73, 10}, {74, 0}, {106, 0}};
  for (const auto& [position, value] : expected) EXPECT_EQ(code_at(options, position), value) << position;
  EXPECT_EQ(options.substr(129, 30), "Hansen & Berg Werbung         ");

  const platform::SharedContext ctx = build_context(c, "1", "SEL");
  EXPECT_EQ(ctx.system_options, options);
  EXPECT_EQ(ctx.data_path, "/srv/agency/");
  EXPECT_EQ(ctx.entry_code, "1");
  EXPECT_EQ(ctx.selection, "SEL");
  EXPECT_EQ(ctx.menu_program, "ORBMENU");
  EXPECT_EQ(ctx.media_type_file_flag, -1);
  EXPECT_EQ(ctx.normal_colors, (platform::ColorPair{3, 4}));
}

TEST(Config, EscapesInPrinterStrings) {
  struct Case {
    const char* written;
    std::string bytes;
  } cases[] = {
      {"\\\\x1B(s0P", std::string("\x1B(s0P")},
      {"\\\\x0c", "\x0C"},
      {"\\\\x1B\\\\x45", "\x1B\x45"},
      {"\\\\\\\\", "\\"},
      {"\\u001bE", "\x1B" "E"},
      {"\\u00ff", "\xFF"},
      {"plain", "plain"},
  };
  for (const Case& k : cases) {
    const std::string json = std::string(R"({"printer_codes": {"page_eject": ")") + k.written + "\"}}";
    EXPECT_EQ(parse_config(json, "t.json").page_eject_codes, k.bytes) << k.written;
  }
  const Config c = parse_config(R"({"printer_codes": {"wide_print": "\\x1B\\x0F"}})", "t.json");
  EXPECT_EQ(c.wide_print_codes, "\x1B\x0F");
  EXPECT_EQ(c.normal_print_codes, "\x12");  // the member left out keeps its default

  for (const char* bad : {"\\x1", "\\xZZ", "\\q", "end\\"}) {
    EXPECT_THROW(decode_escapes(bad, "page_eject"), ConfigError) << bad;
  }
  EXPECT_EQ(decode_escapes(encode_escapes(std::string("\x1B\\a\xFF", 4)), "x"), std::string("\x1B\\a\xFF", 4));
}

TEST(Config, TheTopOfEveryRangeIsTaken) {
  Config c = parse_config(R"({"company_name": "Thirty characters exactly, yes",
                              "colors": {"frame_border": 15, "normal": [15, 7]},
                              "network_mode": 255, "posting": {"copies": 255, "form": 255},
                              "cursor": {"start_line": 15, "stop_line": 15}, "data_directory": "/"})",
                          "/etc/orbix.json");
  EXPECT_EQ(c.company_name.size(), 30u);
  EXPECT_EQ(c.frame_border, 15);
  EXPECT_EQ(c.normal_colors.foreground, 15);
  EXPECT_EQ(c.normal_colors.background, 7);
  EXPECT_EQ(c.network_mode, 255);
  EXPECT_EQ(c.posting_copies, 255);
  EXPECT_EQ(c.posting_form, 255);
  EXPECT_EQ(c.cursor_stop_line, 15);
  EXPECT_EQ(data_path_of(c), "/");
  // "." is the configuration file's own directory, the root too.
  EXPECT_EQ(data_path_of(parse_config(R"({"data_directory": "."})", "/orbix.json")), "/");
  EXPECT_EQ(data_path_of(parse_config(R"({"data_directory": "data"})", "/etc/orbix/orbix.json")), "/etc/orbix/data/");
}

TEST(Config, BadMembersAreNamed) {
  struct Case {
    const char* json;
    const char* message_part;
  } cases[] = {
      {R"({"compnay_name": "X"})", "unknown member \"compnay_name\""},
      {R"({"colors": {"frame": [16, 1]}})", "colors: frame"},
      {R"({"colors": {"border": 1}})", "unknown member \"border\""},
      {R"({"company_name": "An agency name far longer than thirty"})", "company_name"},
      {R"({"station_suffix": "../"})", "station_suffix"},
      {R"({"station_suffix": "ABCD"})", "station_suffix"},
      {R"({"date_order": "yy-mm-dd"})", "date_order"},
      {R"({"network_mode": 256})", "network_mode"},
      {R"({"colors": {"frame_border": 16}})", "frame_border"},
      {R"({"colors": {"normal": [15, 8]}})", "colors: normal"},
      {R"({"posting": {"copies": 256}})", "posting: copies"},
      {R"({"company_name": "Thirty-one characters, one over"})", "is 31 characters long"},
      {R"({"menu_program": "orbmenu; rm -rf"})", "menu_program"},
      {R"({"posting": {"printer": "12"}})", "posting: printer"},
      {R"({"printer_codes": {"page_eject": "\\x4"}})", "page_eject"},
      {R"({"company_name": "\u0100"})", "U+00FF"},
      {R"({"media_type_file": "yes"})", "media_type_file"},
      {R"([1, 2])", "JSON object"},
      {R"({"company_name": )", "not valid JSON at line 1, column 18"},
      {R"({"order_mail": {"sender": "a@b.example"}})", "order_mail: outbox"},
      {R"({"order_mail": {"outbox": "out", "sender": "orders"}})", "order_mail: sender"},
      {R"({"order_mail": {"outbox": "out", "sender": "Orders <a@b.example>"}})", "order_mail: sender"},
      {R"({"order_mail": {"outbox": "out", "sender": "a@b.example", "send_command": " "}})",
       "order_mail: send_command"},
      {R"({"order_mail": {"outbox": "out", "sender": "a@b.example", "subjet": "x"}})", "unknown member \"subjet\""},
  };
  for (const Case& k : cases) {
    try {
      parse_config(k.json, "/etc/orbix.json");
      ADD_FAILURE() << "accepted: " << k.json;
    } catch (const ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(k.message_part), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("/etc/orbix.json"), std::string::npos) << e.what();
    }
  }
}

// Network mode 1 reprints the posting report through the network queue only
// when the posting run names a network printer; without one it goes to the
// local printer, which the operator is told.
TEST(Config, APostingReprintThatMissesTheNetworkQueueIsWarnedOf) {
  struct Case {
    const char* json;
    bool warned;
  } cases[] = {
      {R"({"network_mode": 1, "network_print_command": "lp -d orbix{printer}"})", true},
      {R"({"network_mode": 1, "network_print_command": "lp", "posting": {"printer": ""}})", true},
      {R"({"network_mode": 1, "network_print_command": "lp", "posting": {"printer": "0"}})", false},
      {R"({"network_mode": 1})", false},
      {R"({"network_mode": 0, "network_print_command": "lp"})", false},
      {R"({"network_mode": 2, "network_print_command": "lp"})", false},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> warnings = config_warnings(parse_config(c.json, "/etc/orbix/orbix.json"));
    ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u) << c.json;
    if (c.warned) {
      EXPECT_EQ(warnings[0], "configuration /etc/orbix/orbix.json: network_mode is 1 and a network_print_command is "
                             "set, but posting.printer is empty: POSTCOPY reprints the posting report on LPT1: (the "
                             "local printer), not through the network print queue; set posting.printer to the "
                             "queue's digit 0-9");
    }
  }
}

// Whole messages: a typing mistake gets the member meant, when one is near
// in spelling; a syntax error its line and column in characters and what is
// wrong, without the JSON library's tag or its echo of the bytes.
TEST(Config, MistakesAreToldAsTheOperatorReadsThem) {
  struct Case {
    std::string json, message;
  } cases[] = {
      {R"({"compnay_name": "X"})", R"(unknown member "compnay_name"; did you mean company_name?)"},
      {R"({"Network_Mode": 1})", R"(unknown member "Network_Mode"; did you mean network_mode?)"},
      {R"({"posting": {"coppies": 2}})", R"(posting: unknown member "coppies"; did you mean copies?)"},
      {R"({"colors": {"hilight": [1, 0]}})", R"(colors: unknown member "hilight"; did you mean highlight?)"},
      {R"({"colors": {"border": 1}})", R"(colors: unknown member "border")"},
      {R"({"xyz": 1})", R"(unknown member "xyz")"},
      {"{\"company_name\": ", "not valid JSON at line 1, column 18: unexpected end of input; expected '[', '{', or a literal"},
      // The column counts characters, not bytes, and ends the token where the
      // error was found.
      {"{\n  \"company_name\": \"Ä\",\n  \"prïnter\" \"x\"\n}",
       "not valid JSON at line 3, column 15: unexpected string literal; expected ':'"},
      {"{\"company_name\": \"\xFF\"}", "not valid JSON at line 1, column 19: invalid string: ill-formed UTF-8 byte"},
      {R"({"network_mode": 1,})", "not valid JSON at line 1, column 20: unexpected '}'; expected string literal"},
      {"", "not valid JSON at line 1, column 1: unexpected end of input; expected '[', '{', or a literal"},
  };
  for (const Case& c : cases) {
    EXPECT_THROW_MSG(parse_config(c.json, "/etc/orbix/orbix.json"), ConfigError,
                     "configuration /etc/orbix/orbix.json: " + c.message);
  }
}

// Order mail reaches the programs as the context's outbox, taken from the
// data directory when relative; without it the context is as before.
TEST(Config, OrderMailGivesTheProgramsTheOutboxAndNothingWithoutIt) {
  const Config off = parse_config(R"({"data_directory": "/srv/data"})", "/etc/orbix.json");
  EXPECT_EQ(order_outbox_of(off), "");
  EXPECT_EQ(platform::context_to_json(build_context(off, "1", "")).find("order_outbox"), std::string::npos);

  const Config on = parse_config(
      R"({"data_directory": "/srv/data", "order_mail": {"outbox": "mail/outbox/", "sender": "a@b.example"}})",
      "/etc/orbix.json");
  EXPECT_EQ(on.order_mail_send_command, "/usr/sbin/sendmail -t -oi");
  EXPECT_EQ(on.order_mail_subject, "{document} {number} for {publication} from {company}");
  const platform::SharedContext ctx = build_context(on, "1", "");
  EXPECT_EQ(ctx.order_outbox, "/srv/data/mail/outbox");
  EXPECT_EQ(platform::context_from_json(platform::context_to_json(ctx), "x").order_outbox, "/srv/data/mail/outbox");

  Config absolute = on;
  absolute.order_mail_outbox = "/var/spool/orbix/";
  EXPECT_EQ(order_outbox_of(absolute), "/var/spool/orbix");
  const Config back = parse_config(config_to_json(on), "/x/orbix.json");
  EXPECT_EQ(back.order_mail_outbox, "mail/outbox/");
  EXPECT_EQ(back.order_mail_sender, "a@b.example");
}

TEST(Config, WrittenFileReadsBackTheSame) {
  Config c;
  c.company_name = "M\x81ller Media";  // a code page 437 byte
  c.date_order = 0;
  c.station_suffix = "B2 ";
  c.network_mode = 1;
  c.page_eject_codes = "\x1B&l0H\x0C";
  c.printer = "|lp -o raw -d office";
  c.network_print_command = "lp -d orbix{printer} -n {copies}";
  c.data_directory = "/srv/data";
  c.media_type_file = false;
  c.posting_printer = "3";
  c.posting_copies = 2;
  c.posting_banner = true;
  c.posting_form = 7;
  const Config back = parse_config(config_to_json(c), "/x/orbix.json");
  EXPECT_EQ(build_system_options(back), build_system_options(c));
  EXPECT_EQ(back.page_eject_codes, c.page_eject_codes);
  EXPECT_EQ(back.printer, c.printer);
  EXPECT_EQ(back.network_print_command, c.network_print_command);
  EXPECT_EQ(back.data_directory, "/srv/data");
  EXPECT_FALSE(back.media_type_file);
  EXPECT_EQ(back.posting_printer, "3");
  EXPECT_EQ(back.posting_copies, 2);
  EXPECT_TRUE(back.posting_banner);
  EXPECT_EQ(back.posting_form, 7);
}

// The configuration files of a test live in its own directory: HOME and
// XDG_CONFIG_HOME point into it, the system's directory is one of its own,
// and the environment is put back afterwards.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "data");
    for (const char* name : {"ORBIX_CONFIG", "HOME", "XDG_CONFIG_HOME"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    }
    ::unsetenv("ORBIX_CONFIG");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", (dir_ / "home").c_str(), 1);
  }
  void TearDown() override {
    for (const char* name : {"ORBIX_CONFIG", "HOME", "XDG_CONFIG_HOME"}) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  Config load(const std::string& data_dir) { return load_installation_config(data_dir, system_dir()); }
  std::string system_dir() const { return (dir_ / "etc").string(); }
  orbix::testkit::TempDir dir_{"orbix-config-test"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(ConfigFileTest, FoundAtOrbixConfigElseInTheDataDirectoryElseDefaults) {
  const std::string data = (dir_ / "data").string();
  Config none = load(data);
  EXPECT_EQ(none.source, "");
  EXPECT_EQ(data_path_of(none), data + "/");

  write(dir_ / "data" / "orbix.json", R"({"company_name": "In The Data Directory", "data_directory": "."})");
  Config in_data = load(data);
  EXPECT_EQ(in_data.company_name, "In The Data Directory");
  EXPECT_EQ(data_path_of(in_data), data + "/");

  write(dir_ / "named.json", R"({"company_name": "Named", "data_directory": "data"})");
  ::setenv("ORBIX_CONFIG", (dir_ / "named.json").c_str(), 1);
  Config named = load("");
  EXPECT_EQ(named.company_name, "Named");
  // A relative data directory is taken from where the file is.
  EXPECT_EQ(data_path_of(named), data + "/");
  // A data directory given on the command line wins over the file's.
  EXPECT_EQ(data_path_of(load("/elsewhere/")), "/elsewhere/");

  // A file that cannot be read says why.
  const std::string missing = (dir_ / "missing.json").string();
  ::setenv("ORBIX_CONFIG", missing.c_str(), 1);
  EXPECT_THROW_MSG(load(data), ConfigError,
                   "configuration " + missing + ": cannot be read: No such file or directory");
  ::setenv("ORBIX_CONFIG", data.c_str(), 1);
  EXPECT_THROW_MSG(load(data), ConfigError,
                   "configuration " + data + ": cannot be read: Is a directory");
}

// Each file is put in place from the last of the search to the first, and
// each one put in place is then the one in force.
TEST_F(ConfigFileTest, TheUsersAndTheSystemsFilesComeAfterOrbixConfigAndTheDataDirectorys) {
  const std::string data = (dir_ / "data").string();
  auto in_force = [&](const std::string& data_dir) { return place_in_force(config_places(data_dir, system_dir())); };

  write(dir_ / "etc" / "orbix.json", R"({"company_name": "System", "data_directory": "/srv/orbix/data"})");
  EXPECT_EQ(in_force(data).origin, ConfigOrigin::system);
  EXPECT_EQ(load("").company_name, "System");
  EXPECT_EQ(load("").data_directory, "/srv/orbix/data");
  EXPECT_EQ(load(data).data_directory, data);

  // Without XDG_CONFIG_HOME: ~/.config. A file there without data_directory
  // leaves the data directory to --data or the current directory, never the
  // directory the file is in.
  write(dir_ / "home" / ".config" / "orbix" / "orbix.json", R"({"company_name": "Home"})");
  EXPECT_EQ(in_force(data).path, (dir_ / "home" / ".config" / "orbix" / "orbix.json").string());
  EXPECT_EQ(load("").company_name, "Home");
  EXPECT_EQ(load("").data_directory, ".");
  EXPECT_EQ(load(data).data_directory, data);

  write(dir_ / "xdg" / "orbix" / "orbix.json", R"({"company_name": "Xdg", "station_suffix": "7"})");
  ::setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);
  EXPECT_EQ(in_force(data).origin, ConfigOrigin::user);
  EXPECT_EQ(load(data).company_name, "Xdg");
  EXPECT_EQ(load(data).station_suffix, "7  ");
  // A relative XDG_CONFIG_HOME is not a place to look: ~/.config again.
  ::setenv("XDG_CONFIG_HOME", "xdg", 1);
  EXPECT_EQ(load(data).company_name, "Home");
  ::setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);

  write(dir_ / "data" / "orbix.json", R"({"company_name": "Data"})");
  EXPECT_EQ(in_force(data).origin, ConfigOrigin::data_directory);
  EXPECT_EQ(load(data).company_name, "Data");

  write(dir_ / "named.json", R"({"company_name": "Named"})");
  ::setenv("ORBIX_CONFIG", (dir_ / "named.json").c_str(), 1);
  EXPECT_EQ(in_force(data).origin, ConfigOrigin::named);
  EXPECT_EQ(load(data).company_name, "Named");

  // The search names every place, in order, whether it is set or not.
  ::unsetenv("ORBIX_CONFIG");
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  const std::vector<ConfigPlace> places = config_places("", system_dir());
  ASSERT_EQ(places.size(), 4u);
  EXPECT_EQ(places[0].path, "");
  EXPECT_EQ(places[1].path, "./orbix.json");
  EXPECT_EQ(places[2].path, "");
  EXPECT_EQ(places[3].path, system_dir() + "/orbix.json");
}

// A file in a place of the search that is there but cannot be read is an
// error naming it, never passed over for the next place.
TEST_F(ConfigFileTest, AFileInTheSearchThatCannotBeReadIsAnErrorNotSkipped) {
  write(dir_ / "etc" / "orbix.json", R"({"company_name": "System"})");
  const fs::path user = dir_ / "home" / ".config" / "orbix" / "orbix.json";
  fs::create_directories(user);  // a directory, not a file
  EXPECT_THROW_MSG(load(""), ConfigError, "configuration " + user.string() + ": cannot be read: Is a directory");
}

}  // namespace
}  // namespace orbix::config
