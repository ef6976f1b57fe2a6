// SPOTAUDT's fatal errors name the call that failed. Each case plants a
// fault in the data directory of a prepared run (or limits the size of the
// files the run may write, as a full disk does), runs spotaudt itself, and
// checks the error box's call line, standard error, where control went and
// what became of the spot file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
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

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The two choices (contract numbers only, no report), Enter on the
// confirmation, the key after "Press any key to continue", the summary
// key, then one for the error box (or the final screen).
const std::string keys = "2<Enter>2<Enter><wait><Enter><wait>x<wait>x<wait>x<wait>x";

struct BareRun {
  int status = -1;
  std::string err;
  std::string screens;
  fs::path data;
};

// A data directory with MOBCTEXT (contract 10001) and `spot_file` as
// MOSPOT.DAT, and the context of a SPOTAUDT started from KELROPTS: a run
// that stops at the confirmation leaves both.
struct Prepared {
  tk::GoldenRun setup;
  fs::path data;
  std::string context;
};

Prepared prepare(const std::string& spot_file) {
  tk::RunSpec spec;
  spec.program = "SPOTAUDT";
  spec.keys = "2<Enter>2<Enter><wait><Esc>";
  spec.csv = {{"MOBCTEXT", "", "contract_number\n10001\n"}};
  spec.files = {{"MOSPOT.DAT", spot_file, ""}};
  Prepared p{tk::run_program(spec), "", ""};
  p.data = p.setup.data_path;
  p.context = p.setup.root + "/errors-context.json";
  fs::copy_file(p.setup.root + "/context.json", p.context, fs::copy_options::overwrite_existing);
  return p;
}

// Runs spotaudt itself on the prepared set; `file_blocks` > 0: no file it
// writes may grow past that many 512-byte blocks (the shell's ulimit -f),
// and a write past it fails as on a full disk instead of ending the process.
BareRun run_spotaudt(const Prepared& p, int file_blocks) {
  const std::string root = p.setup.root;
  std::string program = std::string(ORBIX_BIN_DIR) + "/spotaudt";
  std::vector<std::string> argv = {program};
  if (file_blocks > 0) {
    argv = {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f " + std::to_string(file_blocks) + "; exec \"$0\"", program};
  }
  const pid_t pid = tk::start_process({.argv = argv,
                                       .env = {"ORBIX_CONTEXT=" + p.context, "ORBIX_CONSOLE=script", "ORBIX_KEYS=" + keys,
                                               "ORBIX_CHAIN_STOP=*", "ORBIX_LPT1=/dev/null",
                                               "ORBIX_SCREEN_LOG=" + root + "/errors-screens.log",
                                               "PATH=/usr/bin:/bin"},
                                       .stdin_path = "",
                                       .stdout_path = "/dev/null",
                                       .stderr_path = root + "/errors-stderr.txt",
                                       .own_group = false});
  BareRun run;
  run.status = tk::exit_status(tk::wait_process(pid));
  run.err = read_file(root + "/errors-stderr.txt");
  run.screens = read_file(root + "/errors-screens.log");
  run.data = p.data;
  return run;
}

// The text of the error box's line after "Program SPOTAUDT", "" when none.
std::string box_call_line(const std::string& screens) {
  for (const tk::Snapshot& s : tk::snapshots(screens)) {
    for (size_t i = 0; i + 1 < s.lines.size(); ++i) {
      if (s.lines[i].find("Program SPOTAUDT") == std::string::npos) continue;
      const std::string& line = s.lines[i + 1];
      const size_t start = line.find("Operation ");
      if (start == std::string::npos) return "";
      const size_t end = line.find("  ", line.find("File ", start));
      return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
  }
  return "";
}

TEST(SpotaudtErrors, TheErrorBoxNamesTheFileAndOperationOfTheCallThatFailed) {
  const std::string good = spot("10001"), bad = spot("99999");
  std::string small_set, large_set;  // written to MONSPOT.DAT at the end, and while it is read
  for (int i = 0; i < 1000; ++i) small_set += i % 10 == 9 ? bad : good;
  for (int i = 0; i < 2400; ++i) large_set += i % 10 == 9 ? bad : good;
  std::string small_kept;
  for (int i = 0; i < 1000; ++i)
    if (i % 10 != 9) small_kept += good;

  struct Case {
    const char* what;
    std::string spot_file;
    std::function<void(const fs::path& data)> plant;
    int file_blocks;
    std::string call_line;   // in the box, and on standard error in brackets
    std::string spot_after;  // MOSPOT.DAT afterwards ("" = as it was)
    std::function<void(const fs::path& data)> after = [](const fs::path&) {};
  };
  const std::vector<Case> cases = {
      {"disk full at the last write of MONSPOT.DAT", small_set, [](const fs::path&) {}, 256,
       "Operation 73 write  File MONSPOT.DAT", ""},
      {"disk full while MONSPOT.DAT is written", large_set, [](const fs::path&) {}, 256,
       "Operation 73 write  File MONSPOT.DAT", ""},
      {"MONSPOT.DAT cannot be made", small_set,
       [](const fs::path& data) { fs::create_directory(data / "MONSPOT.DAT"); }, 0,
       "Operation 71 create  File MONSPOT.DAT", ""},
      {"MOSPOT.DAT is a FIFO", "",
       [](const fs::path& data) {
         fs::remove(data / "MOSPOT.DAT");
         ASSERT_EQ(::mkfifo((data / "MOSPOT.DAT").c_str(), 0666), 0);
       },
       0, "Operation 70 open  File MOSPOT.DAT", "-"},
      {"the tail file cannot take the partial record", good + "partial",
       [](const fs::path& data) { fs::create_directory(data / "MOSPOT.TAIL"); }, 0,
       "Operation 71 create  File MOSPOT.TAIL", ""},
      {"the re-index parameter file cannot be made", small_set,
       [](const fs::path& data) { fs::create_directory(data / "SPOTAUDT.001"); }, 0,
       "Operation 71 create  File SPOTAUDT.001", small_kept},
      {"a link planted as the re-index parameter file", small_set,
       [](const fs::path& data) {
         std::ofstream(data / "elsewhere") << "kept";
         fs::create_symlink(data / "elsewhere", data / "SPOTAUDT.001");
       },
       0, "Operation 71 create  File SPOTAUDT.001", small_kept,
       [](const fs::path& data) {
         // Not followed: the file it points to is as it was.
         EXPECT_EQ(read_file(data / "elsewhere"), "kept");
         EXPECT_TRUE(fs::is_symlink(data / "SPOTAUDT.001"));
       }},
      {"the record manager's own failure: no MOBCTEXT", small_set,
       [](const fs::path& data) { fs::remove(data / "MOBCTEXT.DAT"); }, 0, "Operation 0 open  File MOBCTEXT",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepared p = prepare(c.spot_file);
    ASSERT_EQ(p.setup.next_program, "ORBMENU") << p.setup.summary();
    c.plant(p.data);
    const BareRun run = run_spotaudt(p, c.file_blocks);

    EXPECT_EQ(box_call_line(run.screens), c.call_line) << run.screens;
    EXPECT_NE(run.err.find("SPOTAUDT: error "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("[" + c.call_line), std::string::npos) << run.err;
    if (c.call_line.find("MOBCTEXT") == std::string::npos) {
      EXPECT_EQ(run.err.find("File MOBCTEXT"), std::string::npos) << run.err;
    }
    // The error exit: the menu, never the re-index.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("next program: ORBMENU"), std::string::npos) << run.err;
    if (c.spot_after != "-") {
      EXPECT_EQ(read_file(run.data / "MOSPOT.DAT"), c.spot_after.empty() ? c.spot_file : c.spot_after);
    }
    c.after(run.data);
  }
}

}  // namespace
