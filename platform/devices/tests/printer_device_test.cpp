// The printer device LPT1: and its file, pipe, memory and fault backends.
#include "platform/devices/printer_device.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/devices/lpt1.h"
#include "platform/devices/netprint.h"
#include "testkit/support.h"

namespace fs = std::filesystem;
using namespace orbix::platform;

namespace {

// Bytes a printer must receive unchanged: escape sequences, a 0 byte, a
// form feed, bytes above 127 and the line ends.
const std::string printer_bytes = std::string("\x1b&l0O\x1b(s16.66H") + '\0' + "\f\xff\xb3 line\r\n";

using orbix::testkit::read_file;

class PrinterDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_path_ = dir_.string() + "/";
    ::unsetenv("ORBIX_LPT1");
    ::unsetenv("ORBIX_LPT1_FAULTS");
    reset_printer_statement_count();
    reset_netprint_session();
  }
  void TearDown() override {
    ::unsetenv("ORBIX_LPT1");
    ::unsetenv("ORBIX_LPT1_FAULTS");
  }
  void print_twice(const std::string& first, const std::string& second) {
    for (const std::string& text : {first, second}) {
      auto lpt1 = open_lpt1(data_path_);
      lpt1->write(text);
      lpt1->close();
    }
  }

  ::orbix::testkit::TempDir dir_{"orbix-printer"};
  std::string data_path_;
};

TEST_F(PrinterDeviceTest, Lpt1UnsetAppendsToLpt1PrnInTheDataDirectory) {
  print_twice(printer_bytes, "second\r\n");
  EXPECT_EQ(read_file(dir_ / "LPT1.PRN"), printer_bytes + "second\r\n");
}

TEST_F(PrinterDeviceTest, Lpt1PathAppendsToThatFile) {
  fs::path out = dir_ / "printer.out";
  std::ofstream(out) << "before\r\n";
  ::setenv("ORBIX_LPT1", out.c_str(), 1);
  print_twice(printer_bytes, "second\r\n");
  EXPECT_EQ(read_file(out), "before\r\n" + printer_bytes + "second\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "LPT1.PRN"));
}

TEST_F(PrinterDeviceTest, Lpt1PipeHandsTheBytesToTheProgramWithoutAShell) {
  fs::path out = dir_ / "piped.out";
  // The words are the program's own arguments: a ';' is no shell separator.
  fs::path odd = dir_ / "a;rm";
  ::setenv("ORBIX_LPT1", ("|/usr/bin/tee  " + out.string() + "\t" + odd.string()).c_str(), 1);
  auto lpt1 = open_lpt1(data_path_);
  lpt1->write(printer_bytes);
  lpt1->write("more\r\n");
  lpt1->close();
  EXPECT_EQ(read_file(out), printer_bytes + "more\r\n");
  EXPECT_EQ(read_file(odd), printer_bytes + "more\r\n");
}

TEST_F(PrinterDeviceTest, Lpt1PipeWithoutAProgramIsASetupError) {
  ::setenv("ORBIX_LPT1", "|  ", 1);
  EXPECT_THROW(open_lpt1(data_path_), PrinterSetupError);
}

TEST_F(PrinterDeviceTest, FileThatCannotBeOpenedIsDeviceFault) {
  ::setenv("ORBIX_LPT1", (dir_ / "no-such-dir" / "out").c_str(), 1);
  try {
    open_lpt1(data_path_);
    FAIL() << "no fault";
  } catch (const PrinterFault& e) {
    EXPECT_EQ(e.code(), printer_device_fault);
    EXPECT_NE(std::string(e.what()).find("no-such-dir"), std::string::npos) << e.what();
  }
}

TEST_F(PrinterDeviceTest, ALinkPlantedForLpt1PrnIsRefusedAndItsTargetLeftAlone) {
  fs::path target = dir_ / "outside";
  std::ofstream(target) << "precious";
  fs::create_symlink(target, dir_ / "LPT1.PRN");
  try {
    open_lpt1(data_path_);
    FAIL() << "the link was followed";
  } catch (const PrinterFault& e) {
    EXPECT_EQ(e.code(), printer_device_fault);
    EXPECT_NE(std::string(e.what()).find("LPT1.PRN: it is a symbolic link"), std::string::npos) << e.what();
  }
  EXPECT_EQ(read_file(target), "precious");
  // A printer the installation names may well be a link (a device alias).
  ::setenv("ORBIX_LPT1", (dir_ / "LPT1.PRN").c_str(), 1);
  print_twice("one\r\n", "two\r\n");
  EXPECT_EQ(read_file(target), "preciousone\r\ntwo\r\n");
}

TEST_F(PrinterDeviceTest, AWriteCutShortIsRetriedFromWhereItStopped) {
  // A file size limit lets the first 10 bytes through, then refuses the rest.
  fs::path out = dir_ / "limited.out";
  const std::string statement = "0123456789abcdefghij" + std::string(file_device_buffer_bytes, 'x') + "\r\n";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    rlimit small = limit;
    small.rlim_cur = 10;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(2);
    auto dev = open_file_device(out.string(), FileMode::replace);
    try {
      // Larger than the device's buffer, so that the write itself delivers.
      dev->write(statement);
      ::_exit(3);
    } catch (const PrinterFault&) {
    }
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(4);
    dev->retry();
    dev->write("next\r\n");
    dev->close();
    ::_exit(0);
  }
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << wstatus;
  EXPECT_EQ(read_file(out), statement + "next\r\n");
}

TEST_F(PrinterDeviceTest, PrintingGivenUpAfterAFailedWriteDropsOnlyTheStatementThatFailed) {
  // The file takes 10 bytes: all of the first statement and the start of
  // the second, whose write fails; given up, the rest of it never goes out.
  fs::path out = dir_ / "limited.out";
  const std::string first = "one\r\n", second = "0123456789" + std::string(file_device_buffer_bytes, 'x') + "\r\n";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    rlimit small = limit;
    small.rlim_cur = 10;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(2);
    auto dev = open_file_device(out.string(), FileMode::replace);
    dev->write(first);
    try {
      dev->write(second);
      ::_exit(3);
    } catch (const PrinterFault&) {
    }
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(4);
    dev->abandon();
    ::_exit(0);
  }
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << wstatus;
  EXPECT_EQ(read_file(out), first + "01234");
}

TEST_F(PrinterDeviceTest, ReplaceModeCreatesTheFileAnew) {
  fs::path out = dir_ / "REPORT.001";
  std::ofstream(out) << "an old report that is longer";
  auto dev = open_file_device(out.string(), FileMode::replace);
  dev->write("new\r\n");
  dev->close();
  EXPECT_EQ(read_file(out), "new\r\n");
}

TEST_F(PrinterDeviceTest, BufferedStatementsReachTheFileAtCloseOrWhenPrintingIsGivenUp) {
  fs::path out = dir_ / "LPT1.PRN";
  auto dev = open_file_device(out.string(), FileMode::replace);
  dev->write("one\r\n");
  dev->write("two\r\n");
  dev->abandon();  // the operator stopped printing: what was printed stays
  EXPECT_EQ(read_file(out), "one\r\ntwo\r\n");
  dev = open_file_device(out.string(), FileMode::replace);
  const std::string line(1000, 'x');
  const size_t lines = file_device_buffer_bytes / line.size() + 100;
  for (size_t i = 0; i < lines; ++i) dev->write(line);
  EXPECT_GE(read_file(out).size(), file_device_buffer_bytes) << "a full buffer goes out before the close";
  dev->close();
  EXPECT_EQ(read_file(out).size(), lines * line.size());
}

// A printer the installation names as a FIFO (or a device) gets the output
// a pipe's worth at a time while the report runs, not at its end.
TEST_F(PrinterDeviceTest, AFifoGetsItsOutputWhileTheReportRuns) {
  const fs::path fifo = dir_ / "printer.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<size_t> taken{0};
  std::thread printer([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    char buf[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) taken += static_cast<size_t>(n);
    if (fd >= 0) ::close(fd);
  });
  auto dev = open_file_device(fifo.string(), FileMode::append);
  const std::string line(1000, 'x');
  for (int i = 0; i < 100; ++i) dev->write(line);
  for (int wait = 0; taken < 64000 && wait < 500; ++wait) ::usleep(10000);
  EXPECT_GE(taken.load(), 64000u) << "a pipe's worth goes out before the close";
  dev->close();
  printer.join();
  EXPECT_EQ(taken.load(), 100000u);
}

TEST(FaultPlan, ParsesEntriesAndRejectsBadOnes) {
  EXPECT_EQ(parse_fault_plan(""), std::vector<PlannedFault>{});
  EXPECT_EQ(parse_fault_plan("2:27"), (std::vector<PlannedFault>{{2, 27}}));
  EXPECT_EQ(parse_fault_plan("1:24, 7:25 ,7:27"),
            (std::vector<PlannedFault>{{1, 24}, {7, 25}, {7, 27}}));
  for (const char* bad : {"2", "2:26", "0:27", "x:27", "2:27,", "2:27;3:24", "-1:24", ":25"}) {
    EXPECT_THROW(parse_fault_plan(bad), PrinterSetupError) << bad;
  }
}

TEST(FaultyDevice, RetriedStatementArrivesOnceAndKeepsItsNumber) {
  reset_printer_statement_count();
  auto sink = std::make_shared<std::string>();
  auto dev = with_faults(open_memory_device(sink), {{2, 24}, {2, 27}, {3, 25}});
  dev->write("1\r\n");
  try {
    dev->write("2\r\n");
    FAIL();
  } catch (const PrinterFault& e) {
    EXPECT_EQ(e.code(), 24);
  }
  try {
    dev->retry();  // still statement 2: its second planned fault
    FAIL();
  } catch (const PrinterFault& e) {
    EXPECT_EQ(e.code(), 27);
  }
  dev->retry();
  EXPECT_EQ(*sink, "1\r\n2\r\n");
  EXPECT_THROW(dev->write("3\r\n"), PrinterFault);
  dev->drop_pending();  // the caller gives statement 3 up
  dev->write("4\r\n");
  dev->close();
  EXPECT_EQ(*sink, "1\r\n2\r\n4\r\n");
}

// A device that holds what it is given until it is closed, as a buffered
// printer does; drop_pending forgets all it holds.
class HoldingDevice : public PrinterDevice {
 public:
  explicit HoldingDevice(std::shared_ptr<std::string> sink) : sink_(std::move(sink)) {}
  void write(std::string_view bytes) override { held_.append(bytes); }
  void retry() override {}
  void drop_pending() override { held_.clear(); }
  void close() override { sink_->append(held_); }
  void abandon() noexcept override {}
  std::string name() const override { return "holding"; }

 private:
  std::shared_ptr<std::string> sink_;
  std::string held_;
};

TEST(FaultyDevice, GivingUpAnInjectedStatementLeavesWhatTheDeviceBelowHolds) {
  reset_printer_statement_count();
  auto sink = std::make_shared<std::string>();
  auto dev = with_faults(std::make_unique<HoldingDevice>(sink), {{2, 27}});
  dev->write("1\r\n");
  EXPECT_THROW(dev->write("2\r\n"), PrinterFault);
  dev->drop_pending();
  dev->write("codes 2\r\n");
  dev->close();
  EXPECT_EQ(*sink, "1\r\ncodes 2\r\n");
}

TEST_F(PrinterDeviceTest, FaultsVariableCountsStatementsAcrossOpensOfTheProcess) {
  ::setenv("ORBIX_LPT1_FAULTS", "3:27", 1);
  auto first = open_lpt1(data_path_);
  first->write("a");
  first->write("b");
  first->close();
  auto second = open_lpt1(data_path_);
  try {
    second->write("c");
    FAIL();
  } catch (const PrinterFault& e) {
    EXPECT_EQ(e.code(), printer_out_of_paper);
  }
  second->retry();
  second->close();
  EXPECT_EQ(read_file(dir_ / "LPT1.PRN"), "abc");
}

TEST_F(PrinterDeviceTest, MalformedFaultsVariableIsASetupError) {
  ::setenv("ORBIX_LPT1_FAULTS", "2:99", 1);
  EXPECT_THROW(open_lpt1(data_path_), PrinterSetupError);
}

TEST(PipeDevice, ProgramThatCannotBeStartedIsDeviceFault) {
  auto dev = open_pipe_device({"/nonexistent/orbix-printer"});
  try {
    dev->write("x");
    FAIL();
  } catch (const PrinterFault& e) {
    EXPECT_EQ(e.code(), printer_device_fault);
    EXPECT_NE(std::string(e.what()).find("cannot start"), std::string::npos) << e.what();
  }
}

TEST(PipeDevice, ProgramThatExitsAtOnceIsDeviceFaultAtWriteOrClose) {
  // More than a pipe holds, so the write itself must see the program gone.
  const std::string job(1 << 20, 'x');
  for (const char* program : {"true", "false"}) {
    auto dev = open_pipe_device({program});
    int code = 0;
    try {
      dev->write(job);
      dev->close();
    } catch (const PrinterFault& e) {
      code = e.code();
    }
    EXPECT_EQ(code, printer_device_fault) << program;
    // Retrying starts the program again, which fails again.
    EXPECT_THROW({ dev->retry(); dev->close(); }, PrinterFault) << program;
  }
}

TEST_F(PrinterDeviceTest, FailedProgramIsStartedAgainAndGetsTheWholeJobOnce) {
  // tee cannot open its file until the folder exists; it still reads all of
  // its input and then ends with status 1.
  fs::path out = dir_ / "later" / "job.out";
  auto dev = open_pipe_device({"tee", out.string()});
  dev->write("line 1\r\n");
  dev->write("line 2\r\n");
  try {
    dev->close();
    FAIL() << "tee cannot have succeeded";
  } catch (const PrinterFault& e) {
    // What the program said on its standard error ends the fault's text
    // (and never reached the screen).
    const std::string said = ": tee: " + out.string() + ": No such file or directory";
    const std::string what = e.what();
    EXPECT_EQ(what.substr(what.size() - std::min(what.size(), said.size())), said) << what;
  }
  fs::create_directories(out.parent_path());
  dev->close();
  EXPECT_EQ(read_file(out), "line 1\r\nline 2\r\n");
}

TEST(PipeDevice, ProgramEndedBySignalIsSaidSo) {
  // The shell sends itself the signal 9 once it has read its input.
  auto dev = open_pipe_device({"sh", "-c", "cat >/dev/null; kill -s KILL $$"});
  dev->write("x");
  try {
    dev->close();
    FAIL() << "a program ended by a signal printed";
  } catch (const PrinterFault& e) {
    EXPECT_EQ(e.code(), printer_device_fault);
    EXPECT_NE(std::string(e.what()).find("program sh failed (killed by signal 9)"), std::string::npos) << e.what();
  }
}

TEST(PipeDevice, ProgramThatTakesNoOutputIsDeviceTimeout) {
  auto dev = open_pipe_device({"sleep", "1"}, 200);
  try {
    dev->write(std::string(1 << 20, 'x'));
    FAIL();
  } catch (const PrinterFault& e) {
    EXPECT_EQ(e.code(), printer_device_timeout);
  }
  dev->abandon();
}

TEST_F(PrinterDeviceTest, WhatAPipeProgramTookOfADroppedStatementStaysAndTheNextStatementFollowsIt) {
  // The program takes part of a long statement, then stops for a while: the
  // write times out, the operator drops the statement; the next one must
  // follow what was taken, not vanish behind it.
  fs::path out = dir_ / "piped.out";
  auto dev = open_pipe_device({"/bin/sh", "-c", "head -c 70000 > \"$0\"; sleep 1; cat >> \"$0\"", out.string()}, 300);
  const std::string statement(400000, 's');
  try {
    dev->write(statement);
    FAIL() << "no time-out";
  } catch (const PrinterFault& e) {
    EXPECT_EQ(e.code(), printer_device_timeout);
  }
  dev->drop_pending();
  for (int attempt = 0;; ++attempt) {  // Enter at the printer error until the program reads again
    try {
      if (attempt == 0)
        dev->write("next\r\n");
      else
        dev->retry();
      break;
    } catch (const PrinterFault& e) {
      ASSERT_LT(attempt, 20) << e.what();
    }
  }
  for (int attempt = 0;; ++attempt) {  // the buffered rest goes at the close, retried the same way
    try {
      dev->close();
      break;
    } catch (const PrinterFault& e) {
      ASSERT_LT(attempt, 20) << e.what();
    }
  }
  std::string got = read_file(out);
  ASSERT_GE(got.size(), 70000u + 6);
  EXPECT_EQ(got.substr(got.size() - 6), "next\r\n");
  EXPECT_EQ(got.substr(0, got.size() - 6), statement.substr(0, got.size() - 6));
}

// Printing given up: the program gets what is still buffered and its end of
// input, and may finish what it took within its grace (the time-out here);
// one that does not end then is sent SIGTERM, and the give-up returns.
TEST_F(PrinterDeviceTest, AProgramGivenUpOnMayFinishWithinItsGraceAndIsEndedWhenStuck) {
  const fs::path out = dir_ / "given-up.out";
  struct Case {
    const char* what;
    const char* script;
    const char* left;
  } cases[] = {
      {"finishes", "cat > \"$0\"; sleep 0.1; echo finished >> \"$0\"", "job\r\nmore\r\nfinished\n"},
      {"stuck", "trap 'echo ended >> \"$0\"; exit 0' TERM; cat > \"$0\"; while :; do sleep 0.05; done",
       "job\r\nmore\r\nended\n"},
  };
  for (const Case& c : cases) {
    fs::remove(out);
    auto dev = open_pipe_device({"/bin/sh", "-c", c.script, out.string()}, 600);
    dev->write("job\r\n");
    dev->write("more\r\n");  // still buffered: handed on before the end of input
    const auto start = std::chrono::steady_clock::now();
    dev->abandon();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.what << ": waited past its grace";
    EXPECT_EQ(read_file(out), c.left) << c.what;
  }
}

TEST(SplitWords, SplitsOnBlanksAndTabs) {
  EXPECT_EQ(split_words("  lp\t-o raw  -d office "),
            (std::vector<std::string>{"lp", "-o", "raw", "-d", "office"}));
  EXPECT_TRUE(split_words(" \t ").empty());
}

}  // namespace
