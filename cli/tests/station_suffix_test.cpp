// A station suffix goes into the names of files that are made and deleted, so
// every way it comes in holds it to one rule (platform/names.h): the data
// tool's --station, the installation's configuration and the shared context a
// program starts with; and the record manager refuses a '?' name that the
// suffix would turn into a path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/data_tool.h"
#include "config/config.h"
#include "frame/errors.h"
#include "frame/startup.h"
#include "platform/names.h"
#include "platform/records/record_manager.h"
#include "platform/system_options.h"
#include "testkit/support.h"

namespace orbix::cli {
namespace {

namespace fs = std::filesystem;

int data_command(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return run_data_command(static_cast<int>(argv.size()), argv.data());
}

// Every entry below `dir`, as paths relative to it.
std::vector<std::string> tree(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(entry.path(), dir));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StationSuffix, EveryWayInTakesTheSameSuffixesAndRefusesTheSameOthers) {
  const struct Case {
    std::string suffix;
    bool good;
  } cases[] = {
      {"001", true},  {"A", true},    {"w1", true},   {"AB ", true},  {"7  ", true},  {"   ", false},
      {" 01", false}, {"0 1", false}, {"../", false}, {"..", false},  {"a/b", false}, {"A.B", false},
      {"ABCD", false}, {"A\t", false}, {"\xC3\xA9", false}, {"A-1", false}, {"A*", false},
      {std::string("A\0", 2), false},
  };
  const testkit::TempDir root("station-suffix");
  const fs::path data = root / "data";
  fs::create_directories(data);
  for (const Case& c : cases) {
    SCOPED_TRACE("suffix \"" + c.suffix + "\"");
    // --station (no zero byte can be in a command line): exit status 2 for a
    // suffix refused, and no file made.
    if (c.suffix.find('\0') == std::string::npos) {
      const std::vector<std::string> before = tree(root);
      const int status = data_command({"data", "create", "MOICA?", "--data", data.string(), "--station", c.suffix});
      EXPECT_EQ(status, c.good ? 0 : 2);
      if (c.good) {
        std::string padded = platform::upper_case(c.suffix);
        padded.resize(3, ' ');
        EXPECT_TRUE(fs::exists(data / ("MOICA" + padded + ".DAT")));
      } else {
        EXPECT_EQ(tree(root), before);
      }
    }

    // The configuration: refused naming the member.
    std::string json = "{\"station_suffix\": \"";
    for (char ch : c.suffix) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(ch));
      json += static_cast<unsigned char>(ch) < 0x20 ? std::string(escaped) : std::string(1, ch);
    }
    json += "\"}";
    try {
      const config::Config config = config::parse_config(json, "/etc/orbix/anna.json");
      EXPECT_TRUE(c.good) << "the configuration took it";
      EXPECT_EQ(config.station_suffix.size(), 3u);
    } catch (const config::ConfigError& e) {
      EXPECT_FALSE(c.good) << e.what();
      EXPECT_NE(std::string(e.what()).find("station_suffix"), std::string::npos) << e.what();
    }

    // The shared context: positions 2-4 of system_options, error 249 at
    // start-up. (Four characters do not fit there.)
    if (c.suffix.size() <= 3) {
      platform::InstallationOptions options;
      options.station_suffix = c.suffix;
      SharedContext ctx;
      ctx.system_options = platform::pack_system_options(options);
      int number = 0;
      try {
        unpack_system_options(ctx);
      } catch (const RuntimeError& e) {
        number = e.number();
      }
      EXPECT_EQ(number, c.good ? 0 : error_bad_station_suffix);
    }
  }
}

TEST(StationSuffix, TheRecordManagerRefusesANameTheSuffixMakesAPath) {
  const testkit::TempDir root("station-suffix-rm");
  for (const std::string suffix : {"../", "a/b"}) {
    platform::RecordManagerOptions options;
    options.data_path = root.slash();
    options.station_suffix = suffix;
    options.durable = false;
    platform::RecordManager rm(options);
    platform::ParamBlock pb;
    pb.rm_file_name = "MOICA?";
    pb.rm_operation = platform::op_open;
    rm.call(pb);
    EXPECT_EQ(pb.rm_error_number, platform::rm_error_bad_name) << suffix;
    EXPECT_NE(pb.rm_error_message.find("\"MOICA" + suffix + "\""), std::string::npos) << pb.rm_error_message;
  }
  EXPECT_TRUE(fs::is_empty(root.path()));
}

}  // namespace
}  // namespace orbix::cli
