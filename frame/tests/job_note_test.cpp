// What a report's run tells the next screen (frame/job_note.h): the note of
// each kind of output as the output is closed, the note left beside the
// context file at the transfer out of the suite (or kept from an earlier
// stage of the job), and the note taken by the next program; and where a
// station's own files go (frame/station_files.h).
#include "frame/job_note.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "frame/errors.h"
#include "frame/report_output.h"
#include "frame/station_files.h"
#include "testkit/support.h"

namespace orbix {
namespace {

namespace fs = std::filesystem;
using testkit::read_file;
using testkit::write_file;

class JobNoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"ORBIX_LPT1", "ORBIX_LPT1_FAULTS", "ORBIX_NETPRINT"}) ::unsetenv(v);
    ::setenv("ORBIX_CONTEXT", (dir_ / "context.json").c_str(), 1);
    f_.program_name = "CODEBOOK";
    f_.ctx.data_path = dir_.slash();
    f_.ctx.page_eject_codes = "\x0C";
    f_.options.station_suffix = "001";
    f_.console = platform::make_script_console("", "");
  }
  void TearDown() override {
    f_.report.reset();
    ::unsetenv("ORBIX_LPT1");
    ::unsetenv("ORBIX_CONTEXT");
  }
  // A report of `pages` pages (an eject between them) to the screen or the printer.
  void report(bool to_screen, int pages) {
    open_report_output(f_, to_screen);
    for (int p = 0; p < pages; ++p) {
      if (p > 0) print_codes(f_, f_.ctx.page_eject_codes);
      print_line(f_, "LINE");
    }
    close_report_output(f_);
  }
  std::string note_file() const { return (dir_ / "context.json.job").string(); }

  testkit::TempDir dir_{"orbix-job-note"};
  Frame f_;
};

TEST_F(JobNoteTest, EachOutputIsToldInTheClerksWords) {
  struct Case {
    const char* name;
    bool to_screen;
    int pages;
    int termination;
    const char* note;
  } cases[] = {
      {"the report file, empty", true, 0, 0, "The report is empty: nothing was shown."},
      {"the report file, one page", true, 1, 0, "Report shown on the screen (1 page)."},
      {"the report file, three pages", true, 3, 0, "Report shown on the screen (3 pages)."},
      {"the printer, nothing", false, 0, 0, "Nothing was printed."},
      {"the printer, one page", false, 1, 0, "1 page to LPT1.PRN."},
      {"the printer, two pages", false, 2, 0, "2 pages to LPT1.PRN."},
      {"the printer, terminated", false, 2, 1, "Printing terminated: 2 pages to LPT1.PRN."},
      {"the printer, terminated before a page", false, 0, 1, "Printing terminated: 0 pages to LPT1.PRN."},
  };
  for (const Case& c : cases) {
    f_.job_note.clear();
    open_report_output(f_, c.to_screen);
    f_.termination_code = c.termination;
    for (int p = 0; p < c.pages; ++p) {
      if (p > 0) print_codes(f_, f_.ctx.page_eject_codes);
      print_line(f_, "LINE");
    }
    close_report_output(f_);
    EXPECT_EQ(f_.job_note, c.note) << c.name;
  }
  // A run that prints twice tells both.
  f_.job_note.clear();
  f_.termination_code = 0;
  report(false, 1);
  report(false, 2);
  EXPECT_EQ(f_.job_note, "1 page to LPT1.PRN.  2 pages to LPT1.PRN.");
}

TEST_F(JobNoteTest, PrintingStoppedAtAPrinterErrorIsToldSo) {
  ::setenv("ORBIX_LPT1_FAULTS", "2:25", 1);
  f_.console = platform::make_script_console("<wait><Esc>", "");
  f_.ctx.printer_error_text = "PRINTER NOT READY.";
  open_report_output(f_, false);
  f_.termination_code = 1;  // stopped, not only terminated
  print_line(f_, "one");
  EXPECT_THROW(print_line(f_, "two"), PrintingAbandoned);
  close_report_output(f_);
  ::unsetenv("ORBIX_LPT1_FAULTS");
  EXPECT_EQ(f_.job_note, "Printing stopped: 1 page to LPT1.PRN.");
}

TEST_F(JobNoteTest, ThePrinterIsNamedAsItsRouteIs) {
  const std::string elsewhere = (dir_ / "out" / "printer.prn").string();
  fs::create_directories(dir_ / "out");
  struct Case {
    std::string route, note;
  } cases[] = {
      {elsewhere, "1 page to " + elsewhere + "."},
      {"|/bin/dd of=/dev/null status=none", "1 page to dd."},
      {"|dd of=/dev/null status=none", "1 page to dd."},
  };
  for (const Case& c : cases) {
    ::setenv("ORBIX_LPT1", c.route.c_str(), 1);
    f_.job_note.clear();
    report(false, 1);
    EXPECT_EQ(f_.job_note, c.note) << c.route;
  }
}

TEST_F(JobNoteTest, TheNoteIsLeftAtATransferOutOfTheSuiteAndTakenOnce) {
  // A report that printed leaves its note, whatever it hands on to.
  f_.job_note = "2 pages to LPT1.PRN.";
  leave_job_note(f_, "KELROPTS");
  EXPECT_EQ(read_file(note_file()), "2 pages to LPT1.PRN.");
  EXPECT_EQ(job_note_path(), note_file());

  // One that printed nothing keeps an earlier stage's note ...
  f_.job_note.clear();
  leave_job_note(f_, "ORBMENU");
  EXPECT_EQ(read_file(note_file()), "2 pages to LPT1.PRN.");
  // ... and with none says nothing was selected, unless it hands on to
  // another report of the job.
  EXPECT_EQ(take_job_note(), "2 pages to LPT1.PRN.");
  EXPECT_FALSE(fs::exists(note_file()));
  EXPECT_EQ(take_job_note(), "");
  leave_job_note(f_, "SKEDPRNT");
  EXPECT_FALSE(fs::exists(note_file()));
  leave_job_note(f_, "KELROPTS");
  EXPECT_EQ(read_file(note_file()), "Nothing selected: nothing was printed.");

  // An error exit leaves none: the one there goes.
  f_.no_job_note = true;
  f_.job_note = "1 page to LPT1.PRN.";
  leave_job_note(f_, "ORBMENU");
  EXPECT_FALSE(fs::exists(note_file()));
  f_.no_job_note = false;

  // A program that is not a report of the suite leaves nothing.
  f_.program_name = "KELROPTS";
  leave_job_note(f_, "CODEBOOK");
  EXPECT_FALSE(fs::exists(note_file()));
}

TEST_F(JobNoteTest, ATakenNoteIsOneLineOfPrintableText) {
  write_file(note_file(), "3 pages\tto LPT1.PRN.\r\n\n");
  EXPECT_EQ(take_job_note(), "3 pages to LPT1.PRN.");
  EXPECT_FALSE(fs::exists(note_file()));
  write_file(note_file(), "\x1b[2Jcleared\n");
  EXPECT_EQ(take_job_note(), " [2Jcleared");
}

TEST(SuiteReports, TheNineReportsOfTheSuite) {
  for (const char* name : {"BUYSLIPS", "HOLDSLIP", "SKEDPREP", "SKEDPRNT", "GRIDPRT2", "DUEDATES", "CODEBOOK",
                           "SPOTAUDT", "POSTCOPY"}) {
    EXPECT_TRUE(is_suite_report(name)) << name;
  }
  for (const char* name : {"ORBMENU", "KELROPTS", "KELDISPL", "GRIDPRT1", "KELREIDX", "POSTRUN", "codebook", ""}) {
    EXPECT_FALSE(is_suite_report(name)) << name;
  }
}

TEST(StationFiles, AStationsFileIsNamedByItsSuffixInTheDataDirectory) {
  testkit::TempDir dir("orbix-station-files");
  EXPECT_EQ(station_file(dir.slash(), "001", report_file_pattern), dir.slash() + "REPORT.001");
  EXPECT_EQ(station_file(dir.slash(), "W1 ", posting_copy_pattern), dir.slash() + "MOPSTW1 .DAT");
  EXPECT_EQ(station_file(dir.slash(), "7  ", menu_context_pattern), dir.slash() + "CONTEXT.7  .json");
  Frame f;
  f.ctx.data_path = dir.slash();
  f.options.station_suffix = "002";
  EXPECT_EQ(station_file(f, report_file_pattern), dir.slash() + "REPORT.002");
}

}  // namespace
}  // namespace orbix
