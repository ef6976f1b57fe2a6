// A clerk who may only read the data directory, on a fresh demo set, on a
// copy made with `cp -a`, and on a copy whose files lost the nanoseconds of
// their times (a restore by a tool that keeps whole seconds): the menu on a
// real terminal (tmux) and the code lists to the viewer through it, the
// reading programs headless, the data tool's reading verbs. The clerk gets
// the same reports as a station that may write, and nothing in the data
// directory changes. Tests run as root: the clerk is played by user 65534
// (setpriv); run by another user, the data directory is made read-only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/demo_data.h"
#include "testkit/process.h"
#include "testkit/support.h"

namespace orbix::cli {
namespace {

namespace fs = std::filesystem;
using testkit::command_output;
using testkit::read_file;
using testkit::shell_quoted;

const fs::path bin = ORBIX_BIN_DIR;
constexpr auto step_limit = std::chrono::seconds(20);

// Every file of a directory with its size and time: what a clerk must leave
// as it was.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    files[e.path().filename().string()] = std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
                                          std::to_string(st.st_mtim.tv_nsec);
  }
  return files;
}

class ReadOnlyClerk : public ::testing::Test {
 protected:
  void SetUp() override {
    as_root_ = ::geteuid() == 0;
    if (as_root_ && ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    fs::permissions(dir_, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    fs::create_directories(tmp_);
    fs::permissions(tmp_, fs::perms::all | fs::perms::sticky_bit);
    // The demo set's insertions fall in the year the programs take as this one.
    ::setenv("ORBIX_TODAY", "2026-03-16 09:30", 1);
    write_demo_data((dir_ / "fresh").string(), 60);
    ::unsetenv("ORBIX_TODAY");
    ASSERT_EQ(command_output("cp -a " + shell_quoted((dir_ / "fresh").string()) + " " +
                             shell_quoted((dir_ / "copy").string()) + " && cp -a " +
                             shell_quoted((dir_ / "fresh").string()) + " " + shell_quoted((dir_ / "restored").string()) +
                             " && cp -a " + shell_quoted((dir_ / "fresh").string()) + " " +
                             shell_quoted((dir_ / "writer").string()) + " && echo ok"),
              "ok\n");
    for (const auto& e : fs::directory_iterator(dir_ / "restored")) {
      struct stat st {};
      ::stat(e.path().c_str(), &st);
      const timespec times[2] = {{st.st_atim.tv_sec, 0}, {st.st_mtim.tv_sec, 0}};
      ::utimensat(AT_FDCWD, e.path().c_str(), times, 0);
    }
    if (!as_root_) {
      for (const char* set : {"fresh", "copy", "restored"}) {
        for (const auto& e : fs::directory_iterator(dir_ / set))
          fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                          fs::perm_options::remove);
        fs::permissions(dir_ / set, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
      }
    }
  }
  void TearDown() override {
    if (tmux_started_) command_output(tmux("kill-server") + " 2>/dev/null");
    for (const char* set : {"fresh", "copy", "restored"})
      if (fs::exists(dir_ / set)) fs::permissions(dir_ / set, fs::perms::owner_all, fs::perm_options::add);
  }

  // The words that start a program as the clerk.
  std::vector<std::string> as_clerk() const {
    if (!as_root_) return {};
    return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  std::vector<std::string> environment() const {
    return {"PATH=/usr/bin:/bin", "HOME=" + tmp_.string(), "TMPDIR=" + tmp_.string(), "LANG=C.UTF-8",
            "ORBIX_TODAY=2026-03-16 09:30", "ORBIX_BIN=" + bin.string()};
  }

  struct Run {
    int status = -1;  // -1: did not end in time
    std::string out, err;
  };
  // `orbix ARGS`, as the clerk or as the writing station.
  Run orbix(const std::vector<std::string>& args, bool clerk = true) {
    testkit::ProcessSpec spec;
    if (clerk) spec.argv = as_clerk();
    spec.argv.push_back((bin / "orbix").string());
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env = environment();
    spec.stdin_path = "/dev/null";
    spec.stdout_path = (dir_ / "out").string();
    spec.stderr_path = (dir_ / "err").string();
    spec.own_group = true;
    Run run;
    const pid_t pid = testkit::start_process(spec);
    if (std::optional<int> status = testkit::wait_process_for(pid, 60)) {
      run.status = testkit::exit_status(*status);
    } else {
      ::kill(-pid, SIGKILL);
      testkit::wait_process(pid);
    }
    run.out = read_file(dir_ / "out");
    run.err = read_file(dir_ / "err");
    return run;
  }

  // The reading programs, each to a printer file of its own in `out`;
  // their printed bytes, by program.
  std::map<std::string, std::string> reports(const fs::path& data, const fs::path& out, bool clerk) {
    fs::create_directories(out);
    fs::permissions(out, fs::perms::all);
    struct Job {
      const char* name;
      std::vector<std::string> args;
    } jobs[] = {
        {"CODEBOOK", {"run", "CODEBOOK", "--selection", "YYY    Y    Y    YP"}},
        {"DUEDATES", {"run", "DUEDATES", "--selection", "123126BWSB    P"}},
        {"SKEDPREP", {"run", "SKEDPREP", "--follow", "--selection", "CBWSB" + std::string(24, ' ') + "NG      P"}},
        {"GRIDPRT1",
         {"run", "GRIDPRT1", "--follow", "--keys", "BWSB<Tab><Tab><Backspace><Backspace>01<F10>"}},
    };
    std::map<std::string, std::string> printed;
    for (const Job& job : jobs) {
      std::vector<std::string> args = job.args;
      const std::string printer = (out / job.name).string();
      args.insert(args.end(), {"--data", data.string(), "--printer", printer, "--context",
                               (out / (std::string(job.name) + ".json")).string()});
      const Run run = orbix(args, clerk);
      EXPECT_EQ(run.status, 0) << job.name << " on " << data << ":\n" << run.out << run.err;
      printed[job.name] = read_file(printer);
      EXPECT_FALSE(printed[job.name].empty()) << job.name << " printed nothing on " << data;
    }
    return printed;
  }

  // Where the clerk's sessions keep their own files (platform/session_dir.h).
  fs::path session_root() const { return tmp_ / ("orbix-" + std::to_string(as_root_ ? 65534 : ::geteuid())); }

  // tmux, with a server of the test's own.
  std::string tmux(const std::string& args) const {
    return "env -u TMUX LANG=C.UTF-8 LC_ALL=C.UTF-8 tmux -L orbix-clerk-" + std::to_string(::getpid()) + " -f " +
           shell_quoted((dir_ / "tmux.conf").string()) + " " + args;
  }
  std::string screen() const { return command_output(tmux("capture-pane -p -t clerk 2>&1")); }
  bool wait_for(const std::vector<std::string>& texts) {
    const auto deadline = std::chrono::steady_clock::now() + step_limit;
    for (;;) {
      last_ = screen();
      bool all = true;
      for (const std::string& t : texts) all = all && last_.find(t) != std::string::npos;
      if (all) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  void keys(const std::vector<std::string>& names) const {
    for (const std::string& k : names) command_output(tmux("send-keys -t clerk " + k));
  }

  // `orbix menu` on `data` as the clerk in a pane of 80 x 25; the code lists
  // to the viewer and back, then out of the menu: its exit status.
  int menu_road(const fs::path& data) {
    const fs::path status = dir_ / "exit-status";
    fs::remove(status);
    std::ofstream(dir_ / "tmux.conf") << "set -g status off\n";
    std::string line;
    for (const std::string& w : as_clerk()) line += shell_quoted(w) + " ";
    line += "env -i";
    for (const std::string& e : environment()) line += " " + shell_quoted(e);
    line += " TERM=tmux-256color ORBIX_CONSOLE=terminal " + shell_quoted((bin / "orbix").string()) + " menu --data " +
            shell_quoted(data.string());
    std::ofstream(dir_ / "menu.sh") << line << "\necho $? >" << shell_quoted(status.string() + ".new") << " && mv "
                                    << shell_quoted(status.string() + ".new") << " " << shell_quoted(status.string())
                                    << "\n";
    tmux_started_ = true;
    command_output(tmux("new-session -d -s clerk -x 80 -y 25 " +
                        shell_quoted("sh " + shell_quoted((dir_ / "menu.sh").string()))));
    EXPECT_TRUE(wait_for({"ORBIX Media Ordering", "6  Print Code Lists", "Printer output goes to the file"})) << last_;
    // The printer file is the session's own, outside the data directory.
    EXPECT_EQ(last_.find(data.string()), std::string::npos) << last_;
    keys({"6"});
    EXPECT_TRUE(wait_for({"Print Lists", "Colour code list", "F10: done"})) << last_;
    keys({"Y", "Tab", "Y", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Y", "Tab", "S", "Enter"});
    EXPECT_TRUE(wait_for({"REPORT.001  line 1 of", "COLOR CODE LIST", "BW     Black and white"})) << last_;
    keys({"Escape"});
    EXPECT_TRUE(wait_for({"Output to screen or printer..... S"})) << last_;
    keys({"Escape"});
    EXPECT_TRUE(wait_for({"ORBIX Media Ordering", "6  Print Code Lists"})) << last_;
    keys({"Escape"});
    const auto deadline = std::chrono::steady_clock::now() + step_limit;
    while (!fs::exists(status) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    command_output(tmux("kill-server") + " 2>/dev/null");
    tmux_started_ = false;
    std::istringstream in(read_file(status));
    int code = -1;
    in >> code;
    return code;
  }

  testkit::TempDir dir_{"read-only-clerk"};
  fs::path tmp_ = dir_ / "tmp";
  bool as_root_ = false;
  bool tmux_started_ = false;
  std::string last_;
};

TEST_F(ReadOnlyClerk, OnAFreshSetACopyAndARestoreGetsTheMenuAndEveryReadingJobAndChangesNothing) {
  const std::map<std::string, std::string> expected = reports(dir_ / "writer", dir_ / "by-writer", false);
  const bool have_tmux = std::system("tmux -V >/dev/null 2>&1") == 0;
  for (const char* set : {"fresh", "copy", "restored"}) {
    SCOPED_TRACE(set);
    const fs::path data = dir_ / set;
    const auto before = snapshot(data);

    if (have_tmux) {
      EXPECT_EQ(menu_road(data), 0) << last_;
    }
    EXPECT_EQ(reports(data, dir_ / ("by-clerk-" + std::string(set)), true), expected);

    // The session's own directory is emptied: the data tool's run is then
    // the first of the session.
    fs::remove_all(session_root());
    const Run dump = orbix({"data", "dump", "MOINSERT", "--data", data.string()});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find("MOINSERT record 1"), std::string::npos) << dump.out;
    const Run check = orbix({"data", "check", "MOINSERT", "--data", data.string()});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    const Run exported =
        orbix({"data", "export", "CLIENT", "--data", data.string(), "--csv", (tmp_ / "clients.csv").string()});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_NE(read_file(tmp_ / "clients.csv").find("BWSB"), std::string::npos);
    // Only a set whose index parts no longer describe their data parts is
    // indexed for the session; the note comes once, with the first file.
    const std::string note = "made for this session only";
    const bool restored = std::string(set) == "restored";
    EXPECT_EQ(dump.err.find(note) != std::string::npos, restored) << dump.err;

    EXPECT_EQ(snapshot(data), before) << "the clerk changed the data directory";
  }
  // A reading program's screen says it, once.
  const fs::path screens = tmp_ / "screens";
  fs::remove_all(session_root());
  const Run codes = orbix({"run", "CODEBOOK", "--data", (dir_ / "restored").string(), "--selection",
                           "YYY    Y    Y    YP", "--printer", (tmp_ / "codes.prn").string(), "--screen",
                           screens.string()});
  EXPECT_EQ(codes.status, 0) << codes.out << codes.err;
  const std::string shown = read_file(screens);
  const size_t at = shown.find("Data directory read-only: index of ");
  EXPECT_NE(at, std::string::npos) << shown;
}

}  // namespace
}  // namespace orbix::cli
