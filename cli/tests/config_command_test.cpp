// `orbix config` as the user reads it: each place of the search on its own
// line, in order, with what was found there, the one in force named, and
// the settings; a file in force that cannot be read is exit status 2.
#include "cli/config_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "testkit/support.h"

namespace orbix::cli {
namespace {

namespace fs = std::filesystem;
using testkit::write_file;

// Each test calls show_config in this process against a temporary root holding a data directory
// and a home directory, so what the search finds there is what the test wrote. SetUp clears the
// variables that steer the search and points HOME into the root, show() runs the command and keeps
// its two streams, and TearDown puts the environment back for the next test.
class ConfigCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "ORBIX_CONFIG"}) {
      const char* value = std::getenv(name);
      // The value is copied before unsetenv, which may invalidate getenv's pointer; nullopt keeps
      // "not set" apart from "set but empty".
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    // Only the data directory is made; a test that wants a user's file creates the path under
    // home_ first.
    fs::create_directories(data_);
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  // Empty `data` stands for data_, so a run without --data has to call show_config directly. The
  // streams are emptied first, so expectations see the latest run only.
  int show(bool json_only = false, const std::string& data = "") {
    out_.str("");
    err_.str("");
    return show_config(data.empty() ? data_.string() : data, json_only, out_, err_);
  }
  std::string user_file() const { return home_.string() + "/.config/orbix/orbix.json"; }
  std::string data_file() const { return data_.string() + "/orbix.json"; }

  testkit::TempDir root_{"orbix-config-command"};
  // data_ and home_ are initialised from root_, so they must stay declared after it.
  const fs::path data_ = root_ / "data";
  const fs::path home_ = root_ / "home";
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::ostringstream out_, err_;
};

TEST_F(ConfigCommandTest, ListsEveryPlaceOfTheSearchWithWhatIsThere) {
  // This path lies outside the temporary root, so the test needs a machine without that file.
  const std::string places_tail = "  /etc/orbix/orbix.json (the system's): not there\n";
  // Nothing anywhere: the defaults.
  ASSERT_EQ(show(), 0) << err_.str();
  // Everything before the settings is compared whole, so an added, missing or reordered line fails
  // here.
  EXPECT_EQ(out_.str().substr(0, out_.str().find("Settings:\n")),
            "Configuration in force: none; the built-in defaults\n"
            "Looked for, in order:\n"
            "  ORBIX_CONFIG: not set\n"
            "  " + data_file() + " (the data directory's): not there\n"
            "  " + user_file() + " (the user's): not there\n" + places_tail +
            "Data directory: " + data_.string() + " (--data)\n");
  // The 10 skips "Settings:\n" itself; the rest must parse as a configuration.
  EXPECT_EQ(config::parse_config(out_.str().substr(out_.str().find("Settings:\n") + 10), "out").company_name,
            config::Config{}.company_name);

  // The user's file in force; the data directory's then before it.
  fs::create_directories(home_ / ".config/orbix");
  write_file(user_file(), R"({"company_name": "At Home"})");
  ASSERT_EQ(show(), 0);
  EXPECT_NE(out_.str().find("Configuration in force: " + user_file() + " (the user's)\n"), std::string::npos);
  EXPECT_NE(out_.str().find("  " + user_file() + " (the user's): in force\n"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("\"company_name\": \"At Home\""), std::string::npos) << out_.str();

  write_file(data_file(), R"({"company_name": "In Data"})");
  ASSERT_EQ(show(), 0);
  // One string spans both lines, which checks their order as well as their wording.
  EXPECT_NE(out_.str().find("  " + data_file() + " (the data directory's): in force\n  " + user_file() +
                            " (the user's): there, not read (an earlier file is in force)\n"),
            std::string::npos)
      << out_.str();

  // No home directory at all.
  ::unsetenv("HOME");
  // SetUp already removed XDG_CONFIG_HOME, so no home is left; the data directory's file still
  // gives status 0.
  ASSERT_EQ(show(), 0);
  EXPECT_NE(out_.str().find("  the user's: no home directory (HOME and XDG_CONFIG_HOME are not set)\n"),
            std::string::npos)
      << out_.str();

  // ORBIX_CONFIG is the one meant, there or not.
  const std::string named = (root_ / "named.json").string();
  ::setenv("ORBIX_CONFIG", named.c_str(), 1);
  // The named file does not exist yet, and the readable data directory's file is not used in its
  // place.
  EXPECT_EQ(show(), 2);
  EXPECT_NE(out_.str().find("  ORBIX_CONFIG=" + named + ": in force\n"), std::string::npos) << out_.str();
  EXPECT_NE(err_.str().rfind("orbix config: ", 0), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find(named), std::string::npos) << err_.str();
  write_file(named, R"({"company_name": "Named"})");
  ASSERT_EQ(show(), 0);
  EXPECT_NE(out_.str().find("  " + data_file() + " (the data directory's): there, not read (an earlier file is in force)\n"),
            std::string::npos)
      << out_.str();
}

// Without --data, the configuration's own data directory, from where the
// command runs.
TEST_F(ConfigCommandTest, WithoutDataTheSearchStartsHere) {
  const fs::path here = fs::current_path();
  fs::current_path(data_);
  write_file("orbix.json", R"({"data_directory": "/srv/agency"})");
  const int status = show_config("", false, out_, err_);
  // The working directory belongs to the whole process, so it is restored before the first ASSERT,
  // which would return early on failure.
  fs::current_path(here);
  ASSERT_EQ(status, 0) << err_.str();
  EXPECT_NE(out_.str().find("Configuration in force: ./orbix.json (the data directory's)\n"), std::string::npos)
      << out_.str();
  EXPECT_NE(out_.str().find("\nData directory: /srv/agency\nSettings:\n"), std::string::npos) << out_.str();
}

// --json: only the settings, as a file the command takes again.
TEST_F(ConfigCommandTest, JsonGivesOnlyTheSettings) {
  write_file(data_file(), R"({"company_name": "In Data", "station_suffix": "7"})");
  ASSERT_EQ(show(true), 0);
  EXPECT_EQ(out_.str().front(), '{') << out_.str();
  const config::Config shown = config::parse_config(out_.str(), "out");
  EXPECT_EQ(shown.company_name, "In Data");
  // The suffix "7" comes back padded with blanks to three characters.
  EXPECT_EQ(shown.station_suffix, "7  ");

  write_file(data_file(), R"({"company_nmae": "Typo"})");
  EXPECT_EQ(show(true), 2);
  // An unknown key fails the run before anything reaches the output, so a reader of the JSON never
  // gets part of it.
  EXPECT_EQ(out_.str(), "");
  EXPECT_NE(err_.str().find("company_nmae"), std::string::npos) << err_.str();
}

}  // namespace
}  // namespace orbix::cli
