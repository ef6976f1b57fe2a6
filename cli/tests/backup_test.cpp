// `orbix data backup DIR`: every data part copied at one moment while two
// stations print insertion orders (and so write MOINSERT, MOIOCTRL and
// MOPARAMS), the indexes of the copy made anew; every copy passes the
// integrity check, file by file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/data_tool.h"
#include "platform/records/rm_maintenance.h"
#include "testkit/order_set.h"
#include "testkit/process.h"
#include "testkit/stations.h"
#include "testkit/support.h"

namespace {

namespace fs = std::filesystem;
namespace tk = orbix::testkit;

// `orbix` with `args`, waited for; its exit status. Its output is not
// wanted in the test's.
int orbix_command(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<std::string> argv = {std::string(ORBIX_BIN_DIR) + "/orbix"};
  argv.insert(argv.end(), args.begin(), args.end());
  return tk::exit_status(tk::wait_process(tk::start_process({.argv = argv,
                                                             .env = env,
                                                             .stdin_path = "",
                                                             .stdout_path = "/dev/null",
                                                             .stderr_path = "/dev/null",
                                                             .own_group = false})));
}

// Builds a selection of 40 characters, blank but for six digits at offset 0 and the client code at
// offset 19. The replacement takes out four characters, so a code of another length would change
// the total length.
std::string selection(const std::string& client) {
  std::string s(40, ' ');
  s.replace(0, 6, "123126");
  s.replace(19, 4, client);
  return s;
}

// Lists the data parts of a directory by name without .DAT. A directory iterator gives no fixed
// order, so the names are sorted to let two directories be compared with a plain ==.
std::vector<std::string> data_parts(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    if (file.size() > 4 && file.substr(file.size() - 4) == ".DAT") names.push_back(file.substr(0, file.size() - 4));
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Backup, CopiesTakenWhileTwoStationsPrintOrdersEachPassTheCheck) {
  const std::string bin = ORBIX_BIN_DIR;
  if (!fs::exists(bin + "/buyslips")) GTEST_SKIP() << "BUYSLIPS is not built";
  const tk::TempDir root("orbix-backup");
  fs::create_directories(root / "data");
  const orbix::cli::DataOptions data{.data_path = (root / "data").string() + "/", .station_suffix = "001"};
  // Two clients with 400 one-insertion orders each.
  tk::load_order_set(data, {.clients = {"C001", "C002"}, .orders = 400},
                     {"CLIENT", "ADVENDOR", "MOPUBL", "MOCAMP", "MOPROD", "MOSPACE", "MOCOLORS", "MOPARAMS"},
                     "orders/tests/fixtures");

  std::vector<pid_t> stations;
  for (const std::string station : {"001", "002"}) {
    stations.push_back(tk::start_station({.program = "BUYSLIPS",
                                          .station = station,
                                          .data_dir = (root / "data").string(),
                                          .work_dir = root.string(),
                                          .selection = selection(station == "001" ? "C001" : "C002"),
                                          .keys = "<wait><Enter>",
                                          .printer = (root / ("lpt" + station + ".prn")).string(),
                                          .screen = ""}));
  }
  // Backups one after the other until both stations are done (and one more).
  std::vector<fs::path> copies;
  bool running = true;
  while (running && copies.size() < 40) {
    running = false;
    for (pid_t pid : stations) {
      siginfo_t info{};
      running = running || (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                            info.si_pid == 0);
    }
    const fs::path copy = root / ("backup-" + std::to_string(copies.size()));
    ASSERT_EQ(orbix_command({"data", "backup", copy.string(), "--data", (root / "data").string()},
                            {"ORBIX_DURABLE=0", "PATH=/usr/bin:/bin"}),
              0)
        << copy;
    copies.push_back(copy);
  }
  for (pid_t pid : stations) EXPECT_EQ(tk::exit_status(tk::wait_station(pid)), 0);
  ASSERT_GE(copies.size(), 2u);

  const std::vector<std::string> names = data_parts(root / "data");
  for (const fs::path& copy : copies) {
    ASSERT_EQ(data_parts(copy), names) << copy;
    for (const std::string& name : names) {
      orbix::platform::RecordManagerOptions options;
      options.data_path = copy.string() + "/";
      const auto result = orbix::platform::check_file(options, name);
      EXPECT_TRUE(result.ok) << copy << " " << name << ": "
                             << (result.problems.empty() ? "" : result.problems.front());
    }
  }
  // The last copy, taken after both stations ended, is the data set itself.
  for (const std::string& name : names) {
    std::ifstream a(root / "data" / (name + ".DAT"), std::ios::binary), b(copies.back() / (name + ".DAT"),
                                                                          std::ios::binary);
    std::stringstream sa, sb;
    sa << a.rdbuf();
    sb << b.rdbuf();
    EXPECT_EQ(sa.str(), sb.str()) << name;
  }
  // A second backup into the same directory is refused: nothing is written over.
  EXPECT_EQ(orbix_command({"data", "backup", copies.back().string(), "--data", (root / "data").string()},
                          {"PATH=/usr/bin:/bin"}),
            1);
}

int data_command(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return orbix::cli::run_data_command(static_cast<int>(argv.size()), argv.data());
}

// What a backup cut short leaves (DIR.partial, its marker BACKUP.PARTIAL
// still there) is called so by `orbix data check`, for a file it holds and
// for one it does not hold yet; the next backup into DIR makes it anew.
TEST(Backup, ABackupCutShortIsCalledSoByTheCheckAndGivesWayToTheNext) {
  const tk::TempDir root("orbix-backup-partial");
  const orbix::cli::DataOptions data{.data_path = (root / "data").string() + "/", .station_suffix = "001"};
  fs::create_directories(root / "data");
  orbix::cli::import_csv_text(data, "MOSPACE", "space_code,space_description\nFP,Full page\n");
  orbix::cli::import_csv_text(data, "MOCOLORS", "color_code,color_description\nBW,Black and white\n");
  const fs::path partial = root / "backup.partial";
  fs::create_directories(partial);
  fs::copy_file(root / "data" / "MOSPACE.DAT", partial / "MOSPACE.DAT");
  tk::write_file(partial / "BACKUP.PARTIAL", "");

  const struct Case {
    const char* name;
    int status;
    const char* says;
  } cases[] = {
      {"MOSPACE", 1, "MOSPACE: data and index differ"},
      {"MOCOLORS", 2, ""},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(data_command({"data", "check", c.name, "--data", partial.string()}), c.status) << c.name;
    const std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_NE(out.find(partial.string() + "/ is a backup that did not finish"), std::string::npos) << out;
  }
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(data_command({"data", "backup", (root / "backup").string(), "--data", (root / "data").string()}), 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fs::exists(partial));
  for (const char* name : {"MOSPACE", "MOCOLORS"}) {
    orbix::platform::RecordManagerOptions options;
    options.data_path = (root / "backup").string() + "/";
    EXPECT_TRUE(orbix::platform::check_file(options, name).ok) << name;
  }
  // A second one into the same directory is refused with the record
  // manager's number.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(data_command({"data", "backup", (root / "backup").string(), "--data", (root / "data").string()}), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "orbix data backup: error 308: the backup directory " + (root / "backup").string() +
                "/ holds MOCOLORS.DAT already\n");
}

}  // namespace
