// Printing through CUPS, the print system of a Linux server: a scheduler of
// our own (cupsd from Debian's cups package, in the foreground, with its own
// configuration, socket and spool directory, and a raw queue) takes
//   - LPT1: as ORBIX_LPT1='|lp -d QUEUE -o raw' (the viewer's p), and
//   - the network print queue as ORBIX_NETPRINT='lp -d orbix{printer}
//     -n {copies} -o job-sheets={banner} -o orbix-form={form}',
// and the spooled jobs hold the report's bytes, the copies, the banner and
// the form. Skipped, saying why, only where cupsd cannot be started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/devices/netprint.h"
#include "platform/devices/printer_device.h"
#include "host/tests/host_station.h"

namespace orbix::host {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::Station;

bool command_ok(const std::string& line) { return std::system((line + " >/dev/null 2>&1").c_str()) == 0; }

// One scheduler for the tests of this file.
class Cups {
 public:
  Cups() {
    if (!fs::exists("/usr/sbin/cupsd") || !command_ok("command -v lp") || !command_ok("command -v lpadmin")) {
      why_not_ = "the cups package (cupsd, lp, lpadmin) is not installed";
      return;
    }
    root_ = fs::temp_directory_path() / ("orbix-cups-" + std::to_string(getpid()));
    fs::remove_all(root_);
    for (const char* dir : {"spool", "cache", "state", "log", "run", "data"}) fs::create_directories(root_ / dir);
    // The scheduler's data with one banner more: "ORBIX", the name that
    // {banner} gives (a copy of the standard banner, as the administrator
    // would add it).
    for (const auto& entry : fs::directory_iterator("/usr/share/cups")) {
      if (entry.path().filename() != "banners") fs::create_symlink(entry.path(), root_ / "data" / entry.path().filename());
    }
    fs::create_directories(root_ / "data" / "banners");
    for (const auto& entry : fs::directory_iterator("/usr/share/cups/banners"))
      fs::create_symlink(entry.path(), root_ / "data" / "banners" / entry.path().filename());
    fs::copy_file("/usr/share/cups/banners/standard", root_ / "data" / "banners" / "ORBIX");
    const std::string user = ::getuid() == 0 ? "lp" : "";
    std::ofstream(root_ / "cups-files.conf") << "ServerRoot " << root_.string() << "\nRequestRoot "
                                             << (root_ / "spool").string() << "\nCacheDir " << (root_ / "cache").string()
                                             << "\nStateDir " << (root_ / "state").string() << "\nDataDir "
                                             << (root_ / "data").string() << "\nErrorLog "
                                             << (root_ / "log/error_log").string() << "\nAccessLog "
                                             << (root_ / "log/access_log").string() << "\nPageLog "
                                             << (root_ / "log/page_log").string() << "\nFileDevice Yes\n"
                                             << (user.empty() ? "" : "User lp\nGroup lp\n");
    socket_ = (root_ / "run/cups.sock").string();
    std::ofstream(root_ / "cupsd.conf") << "Listen " << socket_
                                        << "\nLogLevel warn\nPreserveJobFiles Yes\nPreserveJobHistory Yes\n"
                                           "Browsing No\nDefaultAuthType None\n"
                                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                           "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
                                           "  </Limit>\n</Policy>\n";
    fs::permissions(root_, fs::perms::all);
    for (const char* dir : {"spool", "cache", "state", "log", "run"}) fs::permissions(root_ / dir, fs::perms::all);
    {
      testkit::ProcessSpec cupsd;
      cupsd.argv = {"/usr/sbin/cupsd", "-f", "-c", (root_ / "cupsd.conf").string(), "-s",
                    (root_ / "cups-files.conf").string()};
      cupsd.env = testkit::environment_without_orbix();
      cupsd.stdout_path = "/dev/null";
      cupsd.stderr_path = (root_ / "log/cupsd.out").string();
      try {
        pid_ = testkit::start_process(cupsd);
      } catch (const std::runtime_error& e) {
        why_not_ = e.what();
        return;
      }
    }
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    for (int i = 0; i < 100 && !command_ok("lpstat -r"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!command_ok("lpstat -r")) {
      why_not_ = "cupsd cannot start here: " + read_file((root_ / "log/cupsd.out").string()) +
                 read_file((root_ / "log/error_log").string());
      return;
    }
    for (const std::string queue : {"orbixraw", "orbix3"}) {
      if (!command_ok("lpadmin -p " + queue + " -E -v file:///dev/null -m raw")) {
        why_not_ = "lpadmin cannot make the raw queue " + queue;
        return;
      }
    }
    ready_ = true;
  }
  ~Cups() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    ::unsetenv("CUPS_SERVER");
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  bool ready() const { return ready_; }
  const std::string& why_not() const { return why_not_; }
  const std::string& socket() const { return socket_; }

  // The data file and the control file of job `id`, once it is spooled.
  std::string job_data(int id, int document = 1) const {
    char name[32];
    std::snprintf(name, sizeof name, "d%05d-%03d", id, document);
    return wait_read(root_ / "spool" / name);
  }
  std::string job_control(int id) const {
    char name[16];
    std::snprintf(name, sizeof name, "c%05d", id);
    return wait_read(root_ / "spool" / name);
  }

 private:
  static std::string wait_read(const fs::path& path) {
    for (int i = 0; i < 100 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return read_file(path.string());
  }
  fs::path root_;
  std::string socket_;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::string why_not_;
};

// The value of an IPP integer attribute in a job's control file.
int ipp_integer(const std::string& control, const std::string& name) {
  const std::string marker = std::string(1, '\0') + static_cast<char>(name.size()) + name + std::string("\0\4", 2);
  const size_t at = control.find(marker);
  if (at == std::string::npos) return -1;
  const auto* v = reinterpret_cast<const unsigned char*>(control.data() + at + marker.size());
  return (v[0] << 24) | (v[1] << 16) | (v[2] << 8) | v[3];
}

// The first value of an IPP text or name attribute.
std::string ipp_text(const std::string& control, const std::string& name) {
  const std::string marker = std::string(1, '\0') + static_cast<char>(name.size()) + name;
  const size_t at = control.find(marker);
  if (at == std::string::npos || at + marker.size() + 2 > control.size()) return "";
  const size_t length = (static_cast<unsigned char>(control[at + marker.size()]) << 8) |
                        static_cast<unsigned char>(control[at + marker.size() + 1]);
  return control.substr(at + marker.size() + 2, length);
}

TEST(Cups, Lpt1ThroughLpAndTheNetworkPrintQueueReachTheSpoolWithTheirBytesCopiesBannerAndForm) {
  Cups cups;
  if (!cups.ready()) GTEST_SKIP() << cups.why_not();

  // LPT1: as a pipe into lp: the viewer's p sends the report's bytes as they are.
  Station s;
  const std::string report = "\x1B\x0F" "FIRST PAGE\r\n\x0CSECOND\r\n\xC9\xCD\xBB\r\n";
  test::write_file(s.data_path + "REPORT.001", report);
  s.context.return_program = "KELROPTS";
  auto run = s.run("keldispl", "<wait>p<wait>q", "*",
                   {{"ORBIX_LPT1", "|lp -d orbixraw -o raw"}, {"CUPS_SERVER", cups.socket()}});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.screens.find("Printed REPORT.001 to the print program lp -d orbixraw -o raw."), std::string::npos)
      << run.screens;
  EXPECT_EQ(cups.job_data(1), report);

  // The network print queue: printer 3, 2 copies, a banner, form 5.
  platform::reset_netprint_session();
  ::setenv("ORBIX_NETPRINT", "lp -d orbix{printer} -n {copies} -o job-sheets={banner} -o orbix-form={form}", 1);
  ASSERT_EQ(platform::capture_control(platform::capture_start), 0);
  platform::SpoolReply reply = platform::spool_reply_area();
  ASSERT_EQ(platform::print_services(platform::set_spool_flags_request(3, 2, 5, true), reply), 0);
  {
    auto job = platform::open_captured_printer();
    job->write(report);
    job->close();
  }
  // The banner page is the job's first document, the report its second.
  EXPECT_EQ(cups.job_data(2, 2), report);
  const std::string control = cups.job_control(2);
  EXPECT_EQ(ipp_integer(control, "copies"), 2);
  EXPECT_EQ(ipp_text(control, "job-sheets"), "ORBIX");
  EXPECT_NE(control.find("orbix-form"), std::string::npos);

  // Copies 0 is refused by lp: a printer error whose reason is lp's own words.
  ASSERT_EQ(platform::print_services(platform::set_spool_flags_request(3, 0, 5, false), reply), 0);
  auto refused = platform::open_captured_printer();
  refused->write(report);
  try {
    refused->close();
    ADD_FAILURE() << "a job of 0 copies was queued";
  } catch (const platform::PrinterFault& e) {
    EXPECT_NE(std::string(e.what()).find("copies must be 1 or more"), std::string::npos) << e.what();
  }
  refused->abandon();
  platform::capture_control(platform::capture_end);
  platform::reset_netprint_session();
  ::unsetenv("ORBIX_NETPRINT");
}

}  // namespace
}  // namespace orbix::host
