// The network print services stand-in: set-up bytes, capture, the queue command.
#include "platform/devices/netprint.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/devices/lpt1.h"
#include "testkit/support.h"

namespace fs = std::filesystem;
using namespace orbix::platform;

namespace {

using orbix::testkit::read_file;

// Printer, copies and form land in bytes 5, 6 and 7 counted from 0, so 3, 2, 5 appear there in
// that order. A banner turns byte 3 from 104 into 232 and puts the name ORBIX from byte 9 on;
// without one those bytes stay zero.
TEST(SpoolRequest, BytesWithAndWithoutBanner) {
  struct Case {
    int printer, copies, form;
    bool banner;
    SpoolRequest expected;
  };
  const Case cases[] = {
      {3, 2, 5, true, {21, 0, 2, 232, 8, 3, 2, 5, 0, 'O', 'R', 'B', 'I', 'X', 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0, 1, 0, false, {21, 0, 2, 104, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Values are held to 0-255.
      {9, 300, -4, false, {21, 0, 2, 104, 8, 9, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set_spool_flags_request(c.printer, c.copies, c.form, c.banner), c.expected)
        << c.printer << " " << c.copies << " " << c.form << " " << c.banner;
  }
  EXPECT_EQ(spool_reply_area(), (SpoolReply{16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The decoded values are kept in session state that spool_flags() reads, hence the reset first. An
// accepted request returns 0 and leaves the reply as it was prepared.
TEST(PrintServices, SetSpoolFlagsIsDecodedAndOtherRequestsRefused) {
  reset_netprint_session();
  SpoolReply reply = spool_reply_area();
  SpoolRequest request = set_spool_flags_request(4, 3, 12, true);
  ASSERT_EQ(print_services(request, reply), 0);
  EXPECT_EQ(spool_flags().printer, 4);
  EXPECT_EQ(spool_flags().copies, 3);
  EXPECT_EQ(spool_flags().form, 12);
  EXPECT_TRUE(spool_flags().banner());
  EXPECT_EQ(spool_flags().banner_name, "ORBIX");
  EXPECT_EQ(reply, spool_reply_area());

  // Two ways to be refused with 255: another value in byte 2, and a request cut to its first 10
  // bytes. The flags of the accepted request must outlast both.
  SpoolRequest other = request;
  other[2] = 6;
  EXPECT_EQ(print_services(other, reply), 255);
  EXPECT_EQ(print_services(std::span(request).first(10), reply), 255);
  EXPECT_EQ(spool_flags().printer, 4);
}

// The command is split on blanks, so the double blank before -o yields no empty word. With the
// default flags {banner} becomes none.
TEST(QueueCommand, MarksAreReplacedInsideTheirWords) {
  SpoolFlags flags;
  flags.printer = 7;
  flags.copies = 2;
  flags.form = 0;
  EXPECT_EQ(queue_command("lp -d orbix{printer} -n {copies}  -o job-sheets={banner} -f{form}", flags),
            (std::vector<std::string>{"lp", "-d", "orbix7", "-n", "2", "-o", "job-sheets=none", "-f0"}));
  // 232 is what a request with a banner carries in byte 3; with it the mark gives the name instead
  // of none.
  flags.print_flags = 232;
  flags.banner_name = "ORBIX";
  EXPECT_EQ(queue_command("q {banner}{banner}", flags), (std::vector<std::string>{"q", "ORBIXORBIX"}));
  // A banner name with other bytes cannot make a word of its own.
  flags.banner_name = "A B;c";
  EXPECT_EQ(queue_command("q {banner}", flags), (std::vector<std::string>{"q", "ABc"}));
}

// Capture state and the three variables outlive a test, so each test starts with no capture, no
// queue command and no planned faults.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_path_ = dir_.string() + "/";
    reset_netprint_session();
    ::unsetenv("ORBIX_LPT1");
    ::unsetenv("ORBIX_LPT1_FAULTS");
    ::unsetenv("ORBIX_NETPRINT");
  }
  void TearDown() override {
    reset_netprint_session();
    ::unsetenv("ORBIX_NETPRINT");
  }
  // Capture is ended first, with its result ignored, so that the start returns 0 even when a test
  // calls this twice. A failed ASSERT leaves only this helper, not the calling test.
  void set_up_network_print(int printer, int copies, int form, bool banner) {
    capture_control(capture_end);
    ASSERT_EQ(capture_control(capture_start), 0);
    SpoolReply reply = spool_reply_area();
    ASSERT_EQ(print_services(set_spool_flags_request(printer, copies, form, banner), reply), 0);
  }
  ::orbix::testkit::TempDir dir_{"orbix-netprint"};
  std::string data_path_;
};

TEST_F(CaptureTest, CapturedJobReachesTheQueueCommandWithTheSetUpValues) {
  ::setenv("ORBIX_NETPRINT", ("tee " + dir_.string() + "/job-{printer}-{copies}-{form}-{banner}").c_str(), 1);
  set_up_network_print(3, 2, 5, true);
  auto lpt1 = open_lpt1(data_path_);
  lpt1->write("posting line\r\n");
  // The literal is split because E is a hex digit and would otherwise be read as part of the \x1b
  // escape.
  lpt1->write("\x1b" "E\f\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "job-3-2-5-ORBIX")) << "queued before the printer was closed";
  lpt1->close();
  EXPECT_EQ(read_file(dir_ / "job-3-2-5-ORBIX"), "posting line\r\n\x1b" "E\f\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "LPT1.PRN"));

  // A second set-up replaces all the values, so this job goes to a file name of its own and the
  // first one is not touched.
  set_up_network_print(1, 1, 0, false);
  lpt1 = open_lpt1(data_path_);
  lpt1->write("again\r\n");
  lpt1->close();
  EXPECT_EQ(read_file(dir_ / "job-1-1-0-none"), "again\r\n");
}

TEST_F(CaptureTest, AfterCaptureEndLpt1IsTheLocalPrinterAgain) {
  set_up_network_print(3, 1, 0, false);
  EXPECT_EQ(capture_control(capture_end), 0);
  // A second end finds no capture to end and returns 1.
  EXPECT_EQ(capture_control(capture_end), 1);
  auto lpt1 = open_lpt1(data_path_);
  lpt1->write("local\r\n");
  lpt1->close();
  EXPECT_EQ(read_file(dir_ / "LPT1.PRN"), "local\r\n");
}

// The directory queue does not exist yet, so tee cannot create its file and ends with a non-zero
// status, which close() reports as a device fault.
TEST_F(CaptureTest, FailingQueueCommandIsDeviceFaultAndTheRetrySendsTheWholeJob) {
  fs::path out = dir_ / "queue" / "job";
  ::setenv("ORBIX_NETPRINT", ("tee " + out.string()).c_str(), 1);
  set_up_network_print(2, 1, 0, false);
  auto lpt1 = open_lpt1(data_path_);
  lpt1->write("a\r\n");
  lpt1->write("b\r\n");
  try {
    lpt1->close();
    FAIL();
  } catch (const PrinterFault& e) {
    EXPECT_EQ(e.code(), printer_device_fault);
  }
  // With the directory in place, the same device is closed again. Both lines must arrive once and
  // in order, though the first tee had already been sent them.
  fs::create_directories(out.parent_path());
  lpt1->close();
  EXPECT_EQ(read_file(out), "a\r\nb\r\n");
}

// SetUp left ORBIX_NETPRINT unset. A job without bytes needs no command and closes quietly; with
// one byte written, the missing command shows only at close(), not at the open or the write.
TEST_F(CaptureTest, MissingQueueCommandIsASetupErrorAndAnEmptyJobIsNotQueued) {
  set_up_network_print(2, 1, 0, false);
  auto empty = open_lpt1(data_path_);
  EXPECT_NO_THROW(empty->close());
  auto lpt1 = open_lpt1(data_path_);
  lpt1->write("x");
  EXPECT_THROW(lpt1->close(), PrinterSetupError);
}

}  // namespace
