// Report output and print control: destinations, line ends and control
// strings, the suspend and terminate keys, and printer-error recovery.
#include "frame/report_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frame/errors.h"
#include "frame/network_print.h"
#include "frame/screen.h"
#include "platform/devices/netprint.h"
#include "testkit/support.h"

namespace fs = std::filesystem;
using namespace orbix;

namespace {

// The expected wording is written out here and also handed to the context in SetUp, so counting it
// in the screen log tells how often the printer question was put.
const std::string error_text = "PRINTER NOT READY.  Press <Enter> to retry, <Esc> to cancel.";

using orbix::testkit::read_file;

// Searches again one character after each hit, so overlapping matches would count too. The tests
// compare the result with the number of times a question was shown.
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Each test drives the output routines through one Frame, with a scripted keyboard and a data
// directory of its own. Printer output lands in LPT1.PRN and report files in REPORT.001 there, so
// results are checked by reading files back.
class ReportOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The printer settings are process-wide environment variables. They are cleared before and
    // after each test, so that neither the shell nor an earlier test can redirect the output.
    for (const char* v : {"ORBIX_LPT1", "ORBIX_LPT1_FAULTS", "ORBIX_NETPRINT"}) ::unsetenv(v);
    // Fault lists such as "2:27" name a statement by its number, so counting has to start afresh
    // for each test.
    platform::reset_printer_statement_count();
    platform::reset_netprint_session();
    f_.program_name = "TESTPROG";
    f_.ctx.data_path = dir_.string() + "/";
    f_.ctx.printer_error_text = error_text;
    f_.options.station_suffix = "001";
    // An empty script still gives the frame a console; tests that need keys replace it.
    keys("");
  }
  void TearDown() override {
    // The output goes first, while the environment and the network session it was opened under are
    // still in place.
    f_.report.reset();
    for (const char* v : {"ORBIX_LPT1", "ORBIX_LPT1_FAULTS", "ORBIX_NETPRINT"}) ::unsetenv(v);
    platform::reset_netprint_session();
  }
  // Replaces the whole console, so row() shows what was drawn since the latest call.
  void keys(const std::string& script) {
    f_.console = platform::make_script_console(script, (dir_ / "screens.log").string());
  }
  std::string screens() { return read_file(dir_ / "screens.log"); }
  // Rows and columns count from 1 while the returned string counts from 0: column 1 is s[0].
  std::string row(int r) {
    std::string s;
    for (int c = 1; c <= platform::screen_cols; ++c) s += static_cast<char>(f_.console->char_at(r, c));
    return s;
  }
  fs::path printer_file() { return dir_ / "LPT1.PRN"; }

  ::orbix::testkit::TempDir dir_{"orbix-report"};
  // Declared after dir_ and therefore destroyed before it, so the console goes before the
  // directory its log lies in.
  Frame f_;
};

// The old file is longer than a short report, so any leftover of it would show in the exact
// comparison at the end. The control string has a zero byte and a 0xFF byte to prove that bytes
// pass through untouched.
TEST_F(ReportOutputTest, ReportFileIsCreatedAnewWithCrLfLinesAndControlStringsUnchanged) {
  fs::path report = dir_ / "REPORT.001";
  std::ofstream(report) << "yesterday's report, longer than today's";
  // The zero byte is added as a character because a string literal converted to std::string would
  // end at it.
  const std::string codes = std::string("\x1b&k2S") + '\0' + "\xff";
  open_report_output(f_, true);
  ASSERT_TRUE(f_.report);
  EXPECT_EQ(f_.report->name(), report.string());
  EXPECT_EQ(f_.report->width(), 154);
  // Kept in a variable because closing destroys the report, and the table entry has to be looked
  // up afterwards.
  int channel = f_.report->channel();
  EXPECT_GE(channel, 1);
  EXPECT_NE(f_.ctx.file_number_table.at(channel), 0);

  // Control strings get no line end, so "HEADING" follows directly in the file. For the same
  // reason the form feed shares its line with the CR LF from end_line.
  print_codes(f_, codes);
  print_line(f_, "HEADING");
  print_line(f_, std::string(200, 'w'));  // longer than the width: whole, not wrapped
  print_codes(f_, "\f");
  end_line(f_);
  close_report_output(f_);

  EXPECT_EQ(read_file(report), codes + "HEADING\r\n" + std::string(200, 'w') + "\r\n\f\r\n");
  EXPECT_FALSE(f_.report);
  EXPECT_EQ(f_.ctx.file_number_table.at(channel), 0);
}

// Unlike the report file, the printer keeps what is already there. The width passed in, 132,
// replaces the default 154.
TEST_F(ReportOutputTest, PrinterOutputIsAppendedToTheLpt1Device) {
  std::ofstream(printer_file()) << "earlier job\r\n";
  open_report_output(f_, false, spot_report_line_width);
  EXPECT_TRUE(f_.report->to_printer());
  EXPECT_EQ(f_.report->width(), 132);
  print_line(f_, "line");
  close_report_output(f_);
  EXPECT_EQ(read_file(printer_file()), "earlier job\r\nline\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "REPORT.001"));
}

TEST_F(ReportOutputTest, PrinterErrorRetriedWithEnterPrintsEveryLineOnce) {
  ::setenv("ORBIX_LPT1_FAULTS", "2:27,4:24", 1);
  // The Esc typed ahead after the first answer is thrown away by the print
  // prompt and does not answer the second question.
  keys("<wait><Enter><Esc><wait><Enter>");
  // The fault list must be set before this call, since opening the printer already examines it.
  open_report_output(f_, false);
  for (const char* line : {"one", "two", "three"}) {
    print_line(f_, line);
    // The whole question, answer and retry happens inside print_line; no retry may be left over
    // when it returns.
    EXPECT_FALSE(f_.retry_pending);
  }
  print_codes(f_, "\f");
  close_report_output(f_);
  // Two faults and two retries, yet no line is missing or doubled.
  EXPECT_EQ(read_file(printer_file()), "one\r\ntwo\r\nthree\r\n\f");
  EXPECT_EQ(count_of(screens(), error_text), 2u);
  EXPECT_EQ(row(25).substr(0, print_prompt.size()), print_prompt);
}

// The fault list names statement 2 alone. The exception for "three" therefore comes from the
// output staying abandoned, not from a second printer fault. Closing must still work quietly and
// give the channel number back.
TEST_F(ReportOutputTest, EscAtAPrinterErrorAbandonsTheReport) {
  ::setenv("ORBIX_LPT1_FAULTS", "2:25", 1);
  keys("<wait><Esc>");
  open_report_output(f_, false);
  int channel = f_.report->channel();
  print_line(f_, "one");
  EXPECT_THROW(print_line(f_, "two"), PrintingAbandoned);
  EXPECT_THROW(print_line(f_, "three"), PrintingAbandoned);
  EXPECT_NO_THROW(close_report_output(f_));
  EXPECT_EQ(read_file(printer_file()), "one\r\n");
  EXPECT_EQ(f_.ctx.file_number_table.at(channel), 0);
}

// A setting that begins with "|" sends the output to a program. Depending on when that program
// ends, the failure can surface at either line or at the close, so all three calls stand inside
// the one expectation.
TEST_F(ReportOutputTest, PipeToAProgramThatExitsAtOnceIsOfferedForRetry) {
  ::setenv("ORBIX_LPT1", "|false", 1);
  keys("<wait><Enter><wait><Esc>");
  open_report_output(f_, false);
  EXPECT_THROW(
      {
        print_line(f_, "one");
        print_line(f_, "two");
        close_report_output(f_);
      },
      PrintingAbandoned);
  // Offered, retried (the program fails again), then abandoned.
  EXPECT_EQ(count_of(screens(), error_text), 2u);
  EXPECT_FALSE(f_.retry_pending);
  // The abandoned output is still attached to the frame; this second close releases it without
  // another question.
  close_report_output(f_);
  EXPECT_FALSE(f_.report);
}

// With this error step, Enter sends the control string first and then the failed line whole.
// Statement 2 is "two", so the string appears between "one" and "two" and nowhere else.
TEST_F(ReportOutputTest, CalendarVariantSendsTheCodesAgainBeforeTheRetriedLine) {
  ::setenv("ORBIX_LPT1_FAULTS", "2:24", 1);
  keys("<wait><Enter>");
  open_report_output(f_, false);
  f_.report->error_step = PrinterErrorStep{true, true, "\x1b(s16.66H"};
  print_line(f_, "one");
  print_line(f_, "two");
  print_line(f_, "three");
  close_report_output(f_);
  EXPECT_EQ(read_file(printer_file()), "one\r\n\x1b(s16.66Htwo\r\nthree\r\n");
}

// A printer that takes half of one statement, then fails, keeping the rest
// pending as the file device does: later writes send the pending part first.
class HalfTakingPrinter : public platform::PrinterDevice {
 public:
  // fail_at counts calls of write from 1. The sink belongs to the test and must outlive the
  // printer.
  HalfTakingPrinter(std::string* sink, int fail_at) : sink_(sink), fail_at_(fail_at) {}
  // New bytes join the pending ones before anything is sent, which keeps the order. With fail_at
  // 2, the second call holds "two!" and CR LF, six bytes: three reach the sink, "!" and the line
  // end stay pending, and the fault is thrown.
  void write(std::string_view bytes) override {
    pending_.append(bytes);
    if (++statements_ == fail_at_) {
      size_t half = pending_.size() / 2;
      sink_->append(pending_, 0, half);
      pending_.erase(0, half);
      throw platform::PrinterFault(24, "paper out");
    }
    retry();
  }
  // Does not count as a statement, so a retry cannot hit the planned fault again.
  void retry() override {
    sink_->append(pending_);
    pending_.clear();
  }
  void drop_pending() override { pending_.clear(); }
  void close() override { retry(); }
  void abandon() noexcept override {}
  std::string name() const override { return "half-taking printer"; }

 private:
  std::string* sink_;
  int fail_at_;
  int statements_ = 0;
  std::string pending_;
};

// After the fault the printer holds "!" and a line end. If the error step did not drop them, the
// next write would send them ahead of the control string and the line would appear twice.
TEST_F(ReportOutputTest, CalendarVariantDropsThePendingPartBeforeItSendsTheLineAgain) {
  keys("<wait><Enter>");
  std::string printed;
  open_report_output(f_, std::make_unique<HalfTakingPrinter>(&printed, 2), OutputKind::printer, "LPT1:");
  f_.report->error_step = PrinterErrorStep{true, true, "\x1b(s16.66H"};
  print_line(f_, "one");
  print_line(f_, "two!");
  print_line(f_, "three");
  close_report_output(f_);
  // The half already printed stays; the line then comes whole after the codes, once.
  EXPECT_EQ(printed, "one\r\ntwo\x1b(s16.66Htwo!\r\nthree\r\n");
}

// On Linux every write to /dev/full fails as if the disk were full, and opening it succeeds. The
// error must name the file and the write, and must not lead to the printer question.
TEST_F(ReportOutputTest, ReportFileThatCannotBeWrittenIsAFatalErrorNamingIt) {
  open_report_output(f_, platform::open_file_device("/dev/full", platform::FileMode::append),
                     OutputKind::report_file, "/dev/full");
  // Each line is 62 bytes with its line end, so 2000 lines offer 124,000 bytes, meant to be more
  // than the buffer holds.
  try {
    // Output is buffered: the error comes with the line that fills the buffer.
    for (int i = 0; i < 2000; ++i) print_line(f_, std::string(60, 'x'));
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), error_report_disk_full);
    EXPECT_NE(e.detail().find("/dev/full"), std::string::npos) << e.detail();
    // The fatal-error report names this write, not the last look-up.
    ASSERT_TRUE(e.call());
    EXPECT_EQ(e.call()->file, "full");
    EXPECT_EQ(e.call()->operation, direct_write);
  }
  EXPECT_EQ(count_of(screens(), error_text), 0u);
  // Closing after the fatal error must not raise it a second time.
  EXPECT_NO_THROW(close_report_output(f_));
}

TEST_F(ReportOutputTest, ReportFileThatCannotBeCreatedIsAFatalErrorAndFreesTheNumber) {
  // A missing directory, and a link planted in the data directory (never
  // followed: the program would overwrite a file outside it).
  fs::create_directories(dir_ / "linked");
  std::ofstream(dir_ / "outside") << "precious";
  fs::create_symlink(dir_ / "outside", dir_ / "linked" / "REPORT.001");
  // Both directories must give the same error number. ADD_FAILURE is used instead of FAIL so that
  // the second one is tried even if the first goes wrong.
  for (const char* sub : {"missing", "linked"}) {
    f_.ctx.data_path = (dir_ / sub).string() + "/";
    try {
      open_report_output(f_, true);
      ADD_FAILURE() << sub << ": no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), error_report_file_access);
      EXPECT_NE(e.detail().find(std::string(sub) + "/REPORT.001"), std::string::npos) << e.detail();
      ASSERT_TRUE(e.call());
      EXPECT_EQ(e.call()->file, "REPORT.001");
      EXPECT_EQ(e.call()->operation, direct_create);
    }
    EXPECT_FALSE(f_.report);
    // The failed opening must leave no file number taken.
    for (int entry : f_.ctx.file_number_table) EXPECT_EQ(entry, 0);
  }
  EXPECT_EQ(read_file(dir_ / "outside"), "precious");
}

// The fault is reported when the printer is opened, before any line is printed.
TEST_F(ReportOutputTest, MisconfiguredPrinterIsAFatalErrorNamingTheSetting) {
  ::setenv("ORBIX_LPT1_FAULTS", "2:99", 1);
  try {
    open_report_output(f_, false);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), error_printer_setup);
    EXPECT_NE(e.detail().find("ORBIX_LPT1_FAULTS"), std::string::npos) << e.detail();
  }
}

// The print prompt throws away keys typed ahead, so the <idle> entries keep F10 and the last Esc
// from counting as such. The x and Esc between the two F10 keys are read during the suspension and
// must leave no stop request behind.
TEST_F(ReportOutputTest, F10SuspendsUntilF10AndEscWhileSuspendedIsDropped) {
  keys("<idle><F10><wait>x<Esc><F10><idle><idle><Esc>");
  open_report_output(f_, false);
  show_print_prompt(f_);
  poll_print_keys(f_);  // suspends, reads x and Esc, resumes at F10
  EXPECT_FALSE(f_.stop_requested);
  EXPECT_EQ(f_.termination_code, 0);
  EXPECT_NE(screens().find(resume_prompt), std::string::npos);
  EXPECT_EQ(row(25).substr(0, print_prompt.size()), print_prompt);
  poll_print_keys(f_);  // no key
  EXPECT_FALSE(f_.stop_requested);
  poll_print_keys(f_);  // Esc
  EXPECT_TRUE(f_.stop_requested);
  EXPECT_EQ(f_.termination_code, 1);
}

// The same texts serve two paths: a poll with no output open, and the prompt redrawn after a
// printer error on an output opened with them.
TEST_F(ReportOutputTest, ProgramsOwnPromptsServeThePollWithoutAnOutputAndThePrinterErrorRetry) {
  const PrintControlTexts texts{"Own prompt.", "Own resume.", false};
  // No output open: the poll suspends and resumes with the texts given, and
  // leaves the Esc typed after the resume for the next poll.
  keys("<F10><wait><F10><Esc>");
  poll_print_keys(f_, texts);
  EXPECT_NE(screens().find("Own resume."), std::string::npos);
  EXPECT_EQ(row(25).substr(0, 11), "Own prompt.");
  EXPECT_FALSE(f_.stop_requested);
  poll_print_keys(f_, texts);
  EXPECT_TRUE(f_.stop_requested);

  // The printer-error step shows the output's own prompt after Enter.
  ::setenv("ORBIX_LPT1_FAULTS", "1:27", 1);
  keys("<wait><Enter>");
  open_report_output(f_, false, spot_report_line_width, texts);
  print_line(f_, "one");
  close_report_output(f_);
  EXPECT_EQ(read_file(printer_file()), "one\r\n");
  EXPECT_EQ(row(25).substr(0, 11), "Own prompt.");
}

// EXPECT_EXIT runs the poll in a child process, because the script console ends the process when a
// wait finds no more keys.
TEST_F(ReportOutputTest, SuspendedRunWithoutKeysEndsInsteadOfSpinning) {
  keys("<F10>");
  open_report_output(f_, false);
  EXPECT_EXIT(poll_print_keys(f_), ::testing::ExitedWithCode(3), "key script exhausted");
}

TEST_F(ReportOutputTest, OtherKeysWhilePrintingAreDropped) {
  keys("a<F1><Enter>");
  open_report_output(f_, false);
  // One poll for each of the three keys in the script.
  for (int i = 0; i < 3; ++i) poll_print_keys(f_);
  EXPECT_FALSE(f_.stop_requested);
  EXPECT_EQ(f_.termination_code, 0);
}

// The setting is a command whose placeholders are filled from the spool flags: printer 3, 2
// copies, form 0 and a banner give the file name queued-3-2-0-ORBIX, to which tee copies the job.
TEST_F(ReportOutputTest, DuringANetworkCaptureThePrinterJobGoesToTheQueueAtClose) {
  ::setenv("ORBIX_NETPRINT", ("tee " + dir_.string() + "/queued-{printer}-{copies}-{form}-{banner}").c_str(), 1);
  end_printer_capture();
  ASSERT_EQ(start_printer_capture(), 0);
  ASSERT_EQ(set_spool_flags(3, 2, 0, true), 0);
  open_report_output(f_, false);
  print_line(f_, "posting report");
  close_report_output(f_);
  EXPECT_EQ(read_file(dir_ / "queued-3-2-0-ORBIX"), "posting report\r\n");
  // The captured job must not reach the printer file as well.
  EXPECT_FALSE(fs::exists(printer_file()));
}

}  // namespace
