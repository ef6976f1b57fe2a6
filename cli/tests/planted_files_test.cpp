// Files planted in the data directory under the names of the suite's own:
// a FIFO, a directory, a device and a symbolic link in place of each file
// the suite opens, through the commands that open it. Each is refused with
// an error that names the file and what it is, and nothing waits on it.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <vector>

#include "cli/demo_data.h"
#include "testkit/process.h"
#include "testkit/support.h"

namespace orbix::cli {
namespace {

namespace fs = std::filesystem;
using testkit::read_file;

const std::string orbix_command = std::string(ORBIX_BIN_DIR) + "/orbix";

// The parameter is unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

class PlantedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_demo_data(data_.string(), 20);
    // The target of the planted symbolic links; its content shows afterwards whether a command
    // wrote through one.
    testkit::write_file(dir_ / "precious", "precious");
  }

  // Look at ended before status: a run that was killed keeps status -1, which would pass for a
  // refusal where only a nonzero status is asked for.
  struct Run {
    bool ended = false;
    int status = -1;
    std::string output;  // standard output, standard error and the screens
  };

  // `orbix ARGS --data DATA`, at most 20 seconds.
  Run orbix(std::vector<std::string> args) {
    // The arguments are taken by value, so the command lists in the test stay as they are and
    // serve again for the next kind of file.
    args.insert(args.begin(), orbix_command);
    args.insert(args.end(), {"--data", data_.string()});
    testkit::ProcessSpec spec;
    spec.argv = args;
    spec.env = testkit::environment_without_orbix({"ORBIX_TODAY=2026-03-16 09:30", "ORBIX_BIN=" ORBIX_BIN_DIR});
    // With standard input at its end from the start, a command that asks for input cannot sit
    // waiting for it.
    spec.stdin_path = "/dev/null";
    spec.stdout_path = (dir_ / "out").string();
    spec.stderr_path = (dir_ / "err").string();
    // A process group of its own lets the kill(-pid) below reach the programs the command started
    // as well.
    spec.own_group = true;
    // Not every command writes screens, so a file left from the run before would be read as this
    // run's output.
    fs::remove(dir_ / "screens");
    Run run;
    const pid_t pid = testkit::start_process(spec);
    if (std::optional<int> status = testkit::wait_process_for(pid, 20)) {
      run.ended = true;
      run.status = testkit::exit_status(*status);
    } else {
      ::kill(-pid, SIGKILL);
      // The killed process is still waited for, so that it does not stay behind as a zombie.
      testkit::wait_process(pid);
    }
    run.output = read_file(dir_ / "out") + read_file(dir_ / "err") + read_file(dir_ / "screens");
    return run;
  }

  testkit::TempDir dir_{"planted"};
  // Initialised from dir_, so it has to be declared after it.
  fs::path data_ = dir_ / "data";
};

TEST_F(PlantedFilesTest, AnythingButAPlainFileInPlaceOfAFileOfTheSuiteIsRefusedNamingItAndNothingWaits) {
  const std::string screens = (dir_ / "screens").string();
  const std::vector<std::string> dump = {"data", "dump", "CLIENT"};
  const std::vector<std::string> check = {"data", "check", "CLIENT"};
  // The two selections differ in their last character alone, S for the screen and P for the
  // printer; LPT1.PRN is tried with the printer one.
  const std::vector<std::string> to_screen = {"run", "CODEBOOK", "--selection", "YYY    Y    Y    YS", "--screen",
                                              screens};
  const std::vector<std::string> to_printer = {"run", "CODEBOOK", "--selection", "YYY    Y    Y    YP", "--screen",
                                               screens};
  // Each row pairs a file with the commands expected to open it. A command that never touched the
  // file would succeed and fail the check on its status.
  struct File {
    const char* name;
    std::vector<std::vector<std::string>> commands;
    const char* called;  // how the message names it ("": the name alone, as the
                         // printer error line shows the end of a long path)
  } files[] = {
      {"CLIENT.DAT", {dump, check}, "the data part"},
      {"CLIENT.IDX", {dump, check}, "the index part"},
      {"CLIENT.IDX-lock", {dump, check}, "the lock file of the index part"},
      {"CLIENT.IDX-lag", {dump}, "the index part's marker"},
      {"CLIENT.IDX-ok", {dump, check}, "the proved-whole marker of the index part"},
      {"CLIENT.IMP", {dump}, "the import's intent"},
      {"orbix.json", {dump, to_screen}, "configuration"},
      {"CONTEXT.001.json", {{"menu"}}, "context file"},
      {"REPORT.001", {to_screen}, "file"},
      {"LPT1.PRN", {to_printer}, ""},
      {"STATION.001", {to_printer, {"menu"}}, "station lock file"},
  };
  // The text in what serves twice: it labels failures, and the command's message has to contain
  // it, capitals aside.
  struct Kind {
    const char* what;
    std::function<bool(const fs::path&)> plant;  // false: cannot be planted here
  } kinds[] = {
      {"a FIFO (named pipe)", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0666) == 0; }},
      {"a directory", [](const fs::path& p) { return fs::create_directory(p); }},
      {"a character device", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
      {"a symbolic link", [this](const fs::path& p) {
         // The link leads to an existing plain file, so following it would work; the refusal has
         // to come from looking at the link itself.
         fs::create_symlink(dir_ / "precious", p);
         return true;
       }},
  };
  for (const File& file : files) {
    // The real file waits outside the data directory, where the commands do not see it, and goes
    // back after all kinds are tried, so the next row starts from a complete set.
    const fs::path planted = data_ / file.name, kept = dir_ / "kept";
    const bool was_there = fs::exists(planted);
    if (was_there) fs::rename(planted, kept);
    for (const Kind& kind : kinds) {
      // Nothing was created in this case, so there is nothing to remove either.
      if (!kind.plant(planted)) continue;  // a device needs root
      for (const std::vector<std::string>& command : file.commands) {
        const std::string where = std::string(file.name) + " as " + kind.what + ", orbix " + command[0] + " " +
                                  (command.size() > 1 ? command[1] : "");
        const Run run = orbix(command);
        // Stops the whole test at the first hang, where going on could cost 20 seconds for each
        // further combination.
        ASSERT_TRUE(run.ended) << where << ": still running after 20 seconds";
        EXPECT_NE(run.status, 0) << where << ": " << run.output;
        // A row with a text in called expects it before the full path, as "the data part" and then
        // the path of CLIENT.DAT; the empty one of LPT1.PRN expects the bare file name.
        const std::string named = *file.called ? std::string(file.called) + " " + planted.string() : file.name;
        EXPECT_NE(run.output.find(named), std::string::npos) << where << ": does not name it: " << run.output;
        EXPECT_NE(lower(run.output).find(lower(kind.what)), std::string::npos)
            << where << ": does not say what it is: " << run.output;
      }
      // Removing a symbolic link takes away the link and not its target, so precious can still be
      // read in the next line. A planted directory goes only if it is still empty; otherwise
      // fs::remove throws.
      fs::remove(planted);
      EXPECT_EQ(read_file(dir_ / "precious"), "precious") << file.name << ": written through the link";
    }
    if (was_there) fs::rename(kept, planted);
  }
}

}  // namespace
}  // namespace orbix::cli
