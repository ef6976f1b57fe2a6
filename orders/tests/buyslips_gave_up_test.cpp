// BUYSLIPS when the control records change at another station at every
// attempt to mark a reprint printed: the run gives that write up, says so,
// counts it on the status row and goes on to the end; the order stays due
// for a reprint, and a reprint whose control record changed before its claim
// is left whole. The run is the program's own run in a process of the test;
// the "other station" is a change of every control record on file each time
// the run is about to take the write lock of MOIOCTRL (the test's own fcntl
// passes every call on to the system and, when armed, makes that change
// first).
#include "orders/buyslips.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/csv.h"
#include "cli/data_tool.h"
#include "config/config.h"
#include "frame/layouts.h"
#include "frame/order_outbox.h"
#include "frame/program.h"
#include "platform/chain.h"
#include "testkit/golden.h"
#include "testkit/support.h"

namespace {

// Armed in the run's process only.
bool change_controls_before_a_write = false;
int changes_made = 0;

constexpr orbix::Field pos044() { return orbix::field_named(orbix::moioctrl::fields, "pos044"); }

bool is_control_file(int fd) {
  char link[4096];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
  if (n <= 0) return false;
  const std::string path(link, static_cast<size_t>(n));
  return path.size() > 13 && path.compare(path.size() - 13, 13, "/MOIOCTRL.DAT") == 0;
}

// Another station's change of every control record: a digit of pos044,
// a field no key holds and BUYSLIPS does not write.
void change_every_control_record(int fd) {
  const size_t length = static_cast<size_t>(orbix::moioctrl::layout.record_length);
  const size_t at = static_cast<size_t>(pos044().position + pos044().width - 2);
  std::string record(length, '\0');
  for (off_t offset = 0; ::pread(fd, record.data(), length, offset) == static_cast<ssize_t>(length);
       offset += static_cast<off_t>(length)) {
    record[at] = static_cast<char>('1' + changes_made % 9);
    if (::pwrite(fd, record.data(), length, offset) != static_cast<ssize_t>(length)) std::abort();
  }
  ++changes_made;
}

}  // namespace

// Every fcntl of this test program: passed on to the system, after the
// change above when armed and a write lock of MOIOCTRL is asked for.
extern "C" int fcntl(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (change_controls_before_a_write && cmd == F_OFD_SETLKW &&
      static_cast<struct flock*>(arg)->l_type == F_WRLCK && is_control_file(fd)) {
    change_every_control_record(fd);
  }
  return static_cast<int>(::syscall(SYS_fcntl, fd, cmd, arg));
}

namespace orbix::orders {
namespace {

namespace tk = orbix::testkit;

const std::vector<std::string> fixture_files = {"CLIENT", "ADVENDOR", "MOPUBL",   "MOCAMP",   "MOPROD",  "MOSPACE",
                                                "MOCOLORS", "MOPARAMS", "MOPRTEXT", "MOINSERT", "MOIOCTRL"};

TEST(BuyslipsGivenUp, AReprintWhoseControlRecordChangesAtEveryAttemptIsReportedAndTheRunGoesOn) {
  const tk::TempDir root("buyslips-given-up");
  const std::string data_dir = (root / "data").string();
  std::filesystem::create_directories(data_dir);
  const cli::DataOptions data{.data_path = data_dir + "/", .station_suffix = "001"};
  for (const std::string& name : fixture_files) {
    cli::import_csv(data, name, tk::source_path("orders/tests/fixtures/" + name + ".csv"));
  }
  // The orders are e-mailed: an order goes out once it is on file.
  cli::import_csv_text(data, "MOVMAIL",
                       "vendor_code,publication_code,email,cc,attention\n"
                       "V001,,orders@herald-group.example,,\n"
                       "V002,,orders@outdoor-signs.example,,\n");
  // The reprints of client C002 (orders 00050 and 00051) and its new order.
  nlohmann::json settings = tk::test_config();
  settings["data_directory"] = data_dir;
  settings["order_mail"] = {{"outbox", "outbox"}, {"sender", "orders@agency.example"}, {"send_command", "true"}};
  const config::Config config = config::parse_config(settings.dump(), (root / "orbix.json").string());
  std::string selection(40, ' ');
  selection.replace(0, 6, "123126");
  selection.replace(19, 4, "C002");
  const std::string context = (root / "context.json").string();
  platform::save_context(context, config::build_context(config, "1", selection));
  const std::string printer = (root / "lpt1.prn").string();
  const std::string screen = (root / "screen.log").string();

  std::fflush(nullptr);
  const pid_t run = ::fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    for (const auto& [name, value] : std::vector<std::pair<const char*, std::string>>{
             {"ORBIX_CONTEXT", context}, {"ORBIX_CONSOLE", "script"}, {"ORBIX_KEYS", "<wait><Enter>"},
             {"ORBIX_SCREEN_LOG", screen}, {"ORBIX_LPT1", printer}, {"ORBIX_CHAIN_STOP", "*"},
             {"ORBIX_TODAY", "2026-03-16 09:30"}, {"ORBIX_DURABLE", "0"}}) {
      ::setenv(name, value.c_str(), 1);
    }
    ::unsetenv("ORBIX_KEYS_FILE");
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    change_controls_before_a_write = true;
    std::fflush(nullptr);
    ::_exit(orbix::run_program<Buyslips>(program_name));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(run, &status, 0), run);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  const std::string log = tk::read_file(screen);
  EXPECT_EQ(log.find("RUN-TIME ERROR"), std::string::npos) << log;
  EXPECT_NE(log.find(unstamped_message("00050")), std::string::npos) << log;
  const std::vector<tk::Snapshot> shots = tk::snapshots(log);
  ASSERT_FALSE(shots.empty());
  std::string row = shots.back().lines.at(unwritten_row - 1);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  EXPECT_EQ(row, "       1  write(s) given up: changed at another station meanwhile") << log;
  EXPECT_NE(shots.back().lines.at(24).find("Processing complete"), std::string::npos) << log;

  // Order 00050 printed and left due for a reprint. Order 00051's control
  // record changed before its group was claimed: it is left whole to the
  // other station (or the next run), also due. The new order prints.
  const std::string printed = tk::read_file(printer);
  EXPECT_NE(printed.find("Order number:     P50-C"), std::string::npos);
  EXPECT_EQ(printed.find("P51-B"), std::string::npos);
  EXPECT_NE(printed.find("Order number:      P300"), std::string::npos);
  std::ostringstream controls;
  cli::export_csv(data, "MOIOCTRL", controls);
  const auto rows = cli::parse_csv(controls.str());
  int due = 0;
  for (size_t r = 1; r < rows.size(); ++r) {
    const auto& cells = rows[r].cells;
    if (cells.at(5) == "00050" || cells.at(5) == "00051") {
      EXPECT_EQ(cells.at(13), "Y") << cells.at(5) << " marked printed";
      ++due;
    }
  }
  EXPECT_EQ(due, 2);

  // Only what is on file goes out: the new order, not the order left due.
  std::vector<std::string> mailed;
  for (const std::string& id : outbox::entry_ids(data_dir + "/outbox")) {
    std::string text;
    ASSERT_TRUE(outbox::read_file(data_dir + "/outbox", outbox::description_name(id), text));
    mailed.push_back(outbox::description_from_json(text, id).number);
  }
  EXPECT_EQ(mailed, (std::vector<std::string>{"P300"}));
  EXPECT_TRUE(outbox::held_ids(data_dir + "/outbox").empty());
}

}  // namespace
}  // namespace orbix::orders
