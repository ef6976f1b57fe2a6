// The spot file survives SPOTAUDT being killed: at every file-system step of
// the replacement (ORBIX_REPLACE_KILL_AT, platform/records/data_part_swap.h) and at
// random moments of whole runs, MOSPOT.DAT is afterwards either the old file
// or the new one, whole, and a partial last record is never lost.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/golden.h"
#include "testkit/process.h"

namespace {

namespace fs = std::filesystem;
namespace tk = orbix::testkit;

constexpr size_t spot_length = 588;

std::string spot(const std::string& contract) {
  std::string r = contract + "010126033126C001RADIO       V001";
  r.resize(spot_length, '.');
  return r;
}

const std::vector<tk::CsvFixture> lookup_files = {{"MOBCTEXT", "", "contract_number\n10001\n"}};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string keys = "2<Enter>2<Enter><wait><Enter><wait>x<wait>x<wait>x";

TEST(SpotaudtKill, KilledAtEveryStepOfTheReplacementLeavesTheOldOrTheNewFileWhole) {
  const std::string good = spot("10001"), bad = spot("99999"), tail = "partial record";
  const std::string old_file = good + bad + good + tail;
  const std::string new_file = good + good;
  int killed = 0;
  for (int step = 1; step < 40; ++step) {
    tk::RunSpec spec;
    spec.program = "SPOTAUDT";
    spec.keys = keys;
    spec.csv = lookup_files;
    spec.files = {{"MOSPOT.DAT", old_file, ""}};
    spec.env = {{"ORBIX_REPLACE_KILL_AT", std::to_string(step)}};
    tk::GoldenRun run = tk::run_program(spec);
    const std::string now = run.file("MOSPOT.DAT");
    ASSERT_TRUE(now == old_file || now == new_file) << "step " << step << ": " << now.size() << " bytes";
    // The tail is in the old file or in the tail file, or in both.
    if (now == new_file) {
      EXPECT_EQ(run.file("MOSPOT.TAIL"), tail) << "step " << step;
    }
    if (run.next_program == "KELREIDX") {
      EXPECT_EQ(now, new_file);
      break;
    }
    ++killed;
    EXPECT_NE(run.exit_status, 0) << "step " << step;
  }
  // Every step of the replacement with a tail (14) was met once.
  EXPECT_EQ(killed, 14);
}

// Starts spotaudt itself (no orbix run around it, so that the kill meets the
// program) on `data_path` with the context file `context`.
pid_t start_spotaudt(const std::string& context, const std::string& root) {
  return tk::start_process({.argv = {std::string(ORBIX_BIN_DIR) + "/spotaudt"},
                            .env = {"ORBIX_CONTEXT=" + context, "ORBIX_CONSOLE=script", "ORBIX_KEYS=" + keys,
                                    "ORBIX_CHAIN_STOP=*", "ORBIX_LPT1=/dev/null", "ORBIX_DURABLE=0",
                                    "ORBIX_SCREEN_LOG=" + root + "/kill-screens.log"},
                            .stdin_path = "",
                            .stdout_path = "/dev/null",
                            .stderr_path = "/dev/null",
                            .own_group = false});
}

TEST(SpotaudtKill, KilledAtRandomMomentsLeavesTheOldOrTheNewFileWhole) {
  // 20,000 records, every tenth bad.
  std::string old_file, new_file;
  for (int i = 0; i < 20000; ++i) {
    const std::string r = spot(i % 10 == 9 ? "99999" : "10001");
    old_file += r;
    if (i % 10 != 9) new_file += r;
  }
  // A run that stops at the confirmation sets up the data directory and a context.
  tk::RunSpec spec;
  spec.program = "SPOTAUDT";
  spec.keys = "2<Enter>2<Enter><wait><Esc>";
  spec.csv = lookup_files;
  spec.files = {{"MOSPOT.DAT", old_file, ""}};
  tk::GoldenRun setup = tk::run_program(spec);
  ASSERT_EQ(setup.next_program, "ORBMENU") << setup.summary();
  const fs::path data = setup.data_path;
  const std::string context = setup.root + "/kill-context.json";

  auto reset = [&] {
    std::ofstream(data / "MOSPOT.DAT", std::ios::binary | std::ios::trunc) << old_file;
    fs::copy_file(setup.root + "/context.json", context, fs::copy_options::overwrite_existing);
  };
  auto run_once = [&](std::chrono::microseconds kill_after) {
    const pid_t pid = start_spotaudt(context, setup.root);
    if (kill_after.count() >= 0) {
      std::this_thread::sleep_for(kill_after);
      ::kill(pid, SIGKILL);
    }
    return tk::wait_process(pid);
  };

  // A whole run, to learn how long one takes.
  reset();
  const auto start = std::chrono::steady_clock::now();
  int status = run_once(std::chrono::microseconds(-1));
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_EQ(tk::exit_status(status), 0) << status;
  ASSERT_EQ(read_file(data / "MOSPOT.DAT"), new_file);

  // At least 30 kills, and more until kills before and after the switch
  // both happened: on a loaded machine a run takes longer than the one
  // timed, so the range of moments follows what the kills find.
  std::mt19937 random(20260316);
  long upper = took.count() * 11 / 10;
  int old_seen = 0, new_seen = 0;
  for (int i = 0; i < 300 && (i < 30 || old_seen == 0 || new_seen == 0); ++i) {
    reset();
    run_once(std::chrono::microseconds(std::uniform_int_distribution<long>(0, upper)(random)));
    const std::string now = read_file(data / "MOSPOT.DAT");
    ASSERT_TRUE(now == old_file || now == new_file) << "attempt " << i << ": " << now.size() << " bytes";
    (now == old_file ? old_seen : new_seen) += 1;
    if (i % 10 == 9 && new_seen == 0) upper *= 2;
    if (i % 10 == 9 && old_seen == 0) upper = std::max(upper / 2, 1L);
  }
  // Kills before and after the switch both happened.
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
}

}  // namespace
