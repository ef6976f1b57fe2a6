// One live session per station, with real sessions on one demo data set: a
// session held in the middle of its run by a printer that nobody reads (a
// FIFO: the program waits in the printer's open), and second sessions
// started beside it through every way in.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "cli/demo_data.h"
#include "testkit/support.h"

namespace orbix::cli {
namespace {

namespace fs = std::filesystem;
using testkit::read_file;
using testkit::TempDir;

const std::string bin = ORBIX_BIN_DIR;
// CODEBOOK: every list, to the printer.
const std::string code_lists = "YYY    Y    Y    YP";
// SKEDPREP: client BWSB's schedule by campaign, gross amounts, to the printer.
const std::string schedule = "CBWSB" + std::string(24, ' ') + "NG      P";

struct Exit {
  int status = -1;  // the exit status, or -1 when it did not exit
  std::string err;  // what it wrote on standard error
};

class StationSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_demo_data(data_.string(), 60);
    fifo_ = (dir_ / "lpt.fifo").string();
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    for (const char* station : {"001", "002"}) {
      std::ofstream(config(station)) << "{\"station_suffix\": \"" << station << "\", \"data_directory\": \""
                                     << data_.string() << "\", \"printer\": \"" << fifo_ << "\"}";
    }
  }
  void TearDown() override {
    if (first_ > 0) end_first();
  }

  std::string config(const std::string& station) const { return (dir_ / ("orbix" + station + ".json")).string(); }

  // Starts a session in a process group of its own, standard error into
  // `err`; its process id.
  pid_t spawn(const std::vector<std::string>& args, const std::string& station, std::vector<std::string> env,
              const std::string& err) {
    env.insert(env.end(), {"PATH=/usr/bin:/bin", "ORBIX_CONFIG=" + config(station), "ORBIX_TODAY=2026-03-16 09:30",
                           "ORBIX_DURABLE=0"});
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return pid;
  }

  // A session run to its end (60 seconds at most).
  Exit run(const std::vector<std::string>& args, const std::string& station, std::vector<std::string> env = {}) {
    const std::string err = (dir_ / "second.err").string();
    const pid_t pid = spawn(args, station, std::move(env), err);
    Exit exit;
    if (pid < 0) return exit;
    int status = 0;
    for (int i = 0; i < 6000 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(10000);
    if (::waitpid(pid, &status, WNOHANG) == 0) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    if (WIFEXITED(status)) exit.status = WEXITSTATUS(status);
    exit.err = read_file(err);
    return exit;
  }

  // Starts the first session and waits until it holds station 001 and
  // `ready` says it is where the test wants it (at most 60 seconds).
  void start_first(const std::vector<std::string>& args, std::vector<std::string> env,
                   const std::function<bool()>& ready) {
    first_ = spawn(args, "001", std::move(env), (dir_ / "first.err").string());
    ASSERT_GT(first_, 0);
    const std::string holder = std::to_string(first_) + "\n";
    for (int i = 0; i < 6000; ++i) {
      if (read_file(data_ / "STATION.001") == holder && ready()) return;
      ASSERT_EQ(::waitpid(first_, nullptr, WNOHANG), 0) << "the first session ended: " << first_err();
      ::usleep(10000);
    }
    FAIL() << "the first session did not get to its printer: " << first_err();
  }
  bool first_alive() { return ::waitpid(first_, nullptr, WNOHANG) == 0; }
  std::string first_err() { return read_file(dir_ / "first.err"); }
  // Killed as a whole, as a clerk's session that is shut down.
  void end_first() {
    ::kill(-first_, SIGKILL);
    ::waitpid(first_, nullptr, 0);
    first_ = -1;
  }
  std::string in_use(const std::string& who) const {
    return who + ": station 001 is in use (process " + std::to_string(first_) + ")\n";
  }

  TempDir dir_{"orbix-station-session"};
  fs::path data_ = dir_ / "data";
  std::string fifo_;
  pid_t first_ = -1;
};

TEST_F(StationSessionTest, TheMenusSessionHoldsItsStationThroughItsProgramsAndEveryOtherWayInIsRefused) {
  // orbix menu -> ORBMENU -> KELROPTS -> CODEBOOK, one process throughout,
  // held at the printer.
  start_first({bin + "/orbix", "menu"}, {"ORBIX_CONSOLE=script", "ORBIX_KEYS=6Y<F10><wait><Enter>",
                                         "ORBIX_CHAIN_LOG=" + (dir_ / "chain.log").string()},
              [&] { return read_file(dir_ / "chain.log").find("KELROPTS -> CODEBOOK") != std::string::npos; });
  const std::string context_file = (data_ / "CONTEXT.001.json").string();
  const std::string context = read_file(context_file);
  ASSERT_NE(context, "");
  fs::copy_file(context_file, dir_ / "context.json");
  const std::string printer = (dir_ / "second.prn").string();

  struct Case {
    const char* way_in;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string err;
  } cases[] = {
      {"orbix run", {bin + "/orbix", "run", "CODEBOOK", "--selection", code_lists, "--printer", printer}, {}, 2,
       in_use("orbix run")},
      {"orbix menu", {bin + "/orbix", "menu"}, {"ORBIX_CONSOLE=script", "ORBIX_KEYS=<Esc>"}, 2, in_use("orbix menu")},
      // Started by hand with a context of the station: ends at once, without
      // the error exit (which would lead into the menu).
      {"the program itself",
       {bin + "/codebook"},
       {"ORBIX_CONSOLE=script", "ORBIX_KEYS=<wait><Enter>", "ORBIX_CONTEXT=" + (dir_ / "context.json").string(),
        "ORBIX_LPT1=" + printer, "ORBIX_CHAIN_LOG=" + (dir_ / "second.log").string()},
       1,
       in_use("CODEBOOK")},
  };
  for (const Case& c : cases) {
    const Exit second = run(c.args, "001", c.env);
    EXPECT_EQ(second.status, c.status) << c.way_in << ": " << second.err;
    EXPECT_EQ(second.err, c.err) << c.way_in;
  }
  EXPECT_FALSE(fs::exists(printer)) << "a refused session printed";
  EXPECT_FALSE(fs::exists(dir_ / "second.log")) << "a refused program handed on";
  EXPECT_EQ(read_file(context_file), context) << "a refused session wrote the station's context file";
  EXPECT_TRUE(first_alive());

  // Another station of the same data directory runs beside it.
  const Exit other = run({bin + "/orbix", "run", "CODEBOOK", "--selection", code_lists, "--keys", "<wait><Enter>",
                          "--printer", printer},
                         "002");
  EXPECT_EQ(other.status, 0) << other.err;

  // A killed session leaves its station free at once.
  end_first();
  const Exit after = run({bin + "/orbix", "run", "CODEBOOK", "--selection", code_lists, "--keys", "<wait><Enter>",
                          "--printer", printer},
                         "001");
  EXPECT_EQ(after.status, 0) << after.err;
}

TEST_F(StationSessionTest, AHeadlessRunHoldsItsStationAcrossItsTransferOfControl) {
  // orbix run -> SKEDPREP -> SKEDPRNT, held at the printer in SKEDPRNT: the
  // program the run started and the one it handed on to go on with the
  // run's lock, not refused by it.
  start_first({bin + "/orbix", "run", "SKEDPREP", "--follow", "--selection", schedule},
              {"ORBIX_CHAIN_LOG=" + (dir_ / "chain.log").string()},
              [&] { return read_file(dir_ / "chain.log") == "SKEDPREP -> SKEDPRNT entry_code=1\n"; });
  const Exit second = run({bin + "/orbix", "run", "SKEDPREP", "--follow", "--selection", schedule, "--printer",
                           (dir_ / "second.prn").string()},
                          "001");
  EXPECT_EQ(second.status, 2);
  EXPECT_EQ(second.err, in_use("orbix run"));

  // Read, the printer lets the run go on to its end: SKEDPRNT was not
  // refused by the lock it inherited.
  const int reader = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  char buffer[4096];
  int status = -1;
  for (int i = 0; i < 6000; ++i) {
    while (::read(reader, buffer, sizeof buffer) > 0) {
    }
    if (::waitpid(first_, &status, WNOHANG) == first_) {
      first_ = -1;
      break;
    }
    ::usleep(10000);
  }
  ::close(reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << first_err();
  EXPECT_EQ(first_err(), "");
}

}  // namespace
}  // namespace orbix::cli
