// The printer devices: file, pipe, memory and planned faults (platform/devices/printer_device.h).
#include "platform/devices/printer_device.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/plain_file.h"

namespace orbix::platform {

PrinterFault::PrinterFault(int code, const std::string& detail, int system_error)
    : std::runtime_error(detail), code_(code), system_error_(system_error) {}

namespace {

std::string errno_text(int e) { return std::strerror(e); }

// Output is handed on to a file or a program a buffer at a time, not one
// system call per statement; close() delivers the rest. A program, a device
// or a FIFO is sent what a pipe holds, so that a printer gets its output
// while the report runs; a plain file takes a larger buffer, as a long
// report is written faster in fewer, larger writes.
constexpr size_t printer_buffer_bytes = size_t{64} << 10;

// ---------------------------------------------------------------- file

class FileDevice : public PrinterDevice {
 public:
  FileDevice(std::string path, FileMode mode, bool plain_only) : path_(std::move(path)) {
    int flags = O_WRONLY | O_CREAT | (mode == FileMode::append ? O_APPEND : O_TRUNC);
    if (plain_only) {
      // A file of the data directory: a planted link, FIFO or device is
      // refused before the open could follow it or wait on it.
      const PlainFile file = open_plain_file(path_, flags);
      if (file.refused() || file.error == ELOOP)
        throw PrinterFault(printer_device_fault, "cannot open " + name() + ": it " + file.why(), file.error);
      fd_ = file.fd;
      errno = file.error;
    } else {
      fd_ = ::open(path_.c_str(), flags | O_CLOEXEC, 0666);
    }
    if (fd_ < 0) {
      int e = errno;
      throw PrinterFault(printer_device_fault, "cannot open " + name() + ": " + errno_text(e), e);
    }
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) buffer_bytes_ = file_device_buffer_bytes;
    pending_.reserve(buffer_bytes_);
  }
  ~FileDevice() override { abandon(); }

  void write(std::string_view bytes) override {
    statement_start_ = pending_.size();
    pending_.append(bytes);
    if (pending_.size() >= buffer_bytes_) flush();
  }
  void retry() override { flush(); }
  void drop_pending() override {
    if (failed_) pending_.resize(statement_start_);
  }

  void close() override {
    if (fd_ < 0) return;
    flush();
    int r = ::close(fd_);
    fd_ = -1;
    if (r < 0 && errno != EINTR) {
      int e = errno;
      throw PrinterFault(printer_device_fault, "cannot close " + name() + ": " + errno_text(e), e);
    }
  }
  void abandon() noexcept override {
    if (fd_ >= 0) {
      // The statements before one given up were printed as far as the
      // program knows: they go out if the file takes them.
      if (failed_) drop_pending();
      try {
        flush();
      } catch (const PrinterFault&) {
      }
      ::close(fd_);
    }
    fd_ = -1;
    pending_.clear();
    statement_start_ = 0;
  }
  std::string name() const override { return "file " + path_; }

 private:
  void flush() {
    size_t done = 0;
    while (done < pending_.size()) {
      ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        int e = errno;
        pending_.erase(0, done);
        statement_start_ = statement_start_ > done ? statement_start_ - done : 0;
        failed_ = true;
        throw PrinterFault(printer_device_fault, "cannot write to " + name() + ": " + errno_text(e), e);
      }
      done += static_cast<size_t>(n);
    }
    pending_.clear();
    statement_start_ = 0;
    failed_ = false;
  }

  std::string path_;
  int fd_ = -1;
  size_t buffer_bytes_ = printer_buffer_bytes;  // file_device_buffer_bytes for a plain file
  std::string pending_;         // written by the program, not yet by the file
  size_t statement_start_ = 0;  // where the last statement begins in pending_
  bool failed_ = false;         // the last flush failed
};

// ---------------------------------------------------------------- pipe

void ignore_sigpipe() {
  // A program that dies must show as a failed write, not end this process.
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGPIPE, &sa, nullptr);
}

std::string wait_status_text(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// The whole job since the device was opened stays in memory: a program that
// dies is started again and sent it from the first byte (top of the header).
class PipeDevice : public PrinterDevice {
  static constexpr int abandon_grace_checks = 50;  // 50 x 0.1 s
  static constexpr useconds_t abandon_grace_step_us = 100000;

 public:
  PipeDevice(std::vector<std::string> argv, int timeout_ms)
      : argv_(std::move(argv)), timeout_ms_(timeout_ms) {
    if (argv_.empty()) throw PrinterSetupError("a printer pipe names no program");
  }
  ~PipeDevice() override {
    abandon();
    if (said_fd_ >= 0) ::close(said_fd_);
  }

  void write(std::string_view bytes) override {
    statement_start_ = job_.size();
    job_.append(bytes);
    // The program is started by the first statement; then output goes to
    // it a buffer at a time.
    if (pid_ < 0 || job_.size() - sent_ >= printer_buffer_bytes) deliver();
  }
  void retry() override { deliver(); }
  void drop_pending() override {
    // Only a statement whose delivery failed is dropped (a buffered one
    // was not tried yet). A dead program gets the job again from its
    // start, so the failed statement goes whole; a live one keeps what it
    // has already taken.
    if (failed_) job_.resize(pid_ < 0 ? statement_start_ : std::max(sent_, statement_start_));
  }

  void close() override {
    if (closed_) return;
    if (job_.empty() && pid_ < 0) {
      closed_ = true;  // nothing was printed: no job for the program
      return;
    }
    deliver();
    ::close(fd_);
    fd_ = -1;
    int status = wait_for(pid_);
    pid_ = -1;
    if (status != 0) {
      throw PrinterFault(printer_device_fault,
                         name() + " failed (" + wait_status_text(status) + ")" + said());
    }
    closed_ = true;
  }

  void abandon() noexcept override {
    if (fd_ >= 0 && !failed_) {
      // A program that takes output gets the statements still buffered.
      try {
        deliver();
      } catch (const PrinterFault&) {
      }
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ > 0) {
      // The program has its end of input and may finish what it took; one
      // that is stuck (a printer that stopped taking output) is ended.
      // It gets 5 s, or the printer's time-out when that is shorter: a
      // printer the operator lets take no output for only so long is not
      // waited for longer once its input has ended.
      int status = 0;
      pid_t r = 0;
      const int checks = std::min(abandon_grace_checks, (timeout_ms_ + 99) / 100);
      for (int i = 0; i < checks && (r = ::waitpid(pid_, &status, WNOHANG)) == 0; ++i) {
        ::usleep(abandon_grace_step_us);
      }
      if (r == 0) {
        ::kill(pid_, SIGTERM);
        wait_for(pid_);
      }
    }
    pid_ = -1;
    closed_ = true;
  }

  std::string name() const override { return "program " + argv_[0]; }

 private:
  void start() {
    ignore_sigpipe();
    std::vector<char*> args;
    for (auto& a : argv_) args.push_back(a.data());
    args.push_back(nullptr);

    int in[2], err[2];
    if (::pipe2(in, O_CLOEXEC) < 0) fail_to_start(errno);
    if (::pipe2(err, O_CLOEXEC) < 0) {
      int e = errno;
      ::close(in[0]);
      ::close(in[1]);
      fail_to_start(e);
    }
    // The program's standard error goes to a file of its own, never over
    // the screen; its last line tells the operator why printing failed.
    if (said_fd_ >= 0) ::close(said_fd_);
    said_fd_ = ::memfd_create("orbix-print-errors", MFD_CLOEXEC);
    pid_t pid = ::fork();
    if (pid < 0) {
      int e = errno;
      for (int fd : {in[0], in[1], err[0], err[1]}) ::close(fd);
      fail_to_start(e);
    }
    if (pid == 0) {
      // Child: the job on standard input, standard output away from the
      // screen, SIGPIPE as the program expects it.
      if (in[0] == 0) {
        ::fcntl(0, F_SETFD, 0);
      } else {
        ::dup2(in[0], 0);
      }
      int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0 && null != 1) {
        ::dup2(null, 1);
        ::close(null);
      }
      if (said_fd_ >= 0) ::dup2(said_fd_, 2);  // what it says, kept for the operator
      // The program gets only its three standard files; err[1] is already
      // close-on-exec and stays open for reporting a failed exec.
      ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
      struct sigaction sa {};
      sa.sa_handler = SIG_DFL;
      sigemptyset(&sa.sa_mask);
      sigaction(SIGPIPE, &sa, nullptr);
      ::execvp(args[0], args.data());
      int e = errno;
      ssize_t ignored = ::write(err[1], &e, sizeof e);
      (void)ignored;
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(err[1]);
    int e = 0;
    ssize_t n;
    do n = ::read(err[0], &e, sizeof e);
    while (n < 0 && errno == EINTR);
    ::close(err[0]);
    if (n == static_cast<ssize_t>(sizeof e)) {
      ::close(in[1]);
      wait_for(pid);
      fail_to_start(e);
    }
    ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
    fd_ = in[1];
    pid_ = pid;
    sent_ = 0;
  }

  [[noreturn]] void fail_to_start(int e) {
    throw PrinterFault(printer_device_fault, "cannot start " + name() + ": " + errno_text(e), e);
  }

  void deliver() {
    failed_ = true;  // until every byte is taken
    if (pid_ < 0) start();
    while (sent_ < job_.size()) {
      pollfd p{fd_, POLLOUT, 0};
      int r = ::poll(&p, 1, timeout_ms_);
      if (r < 0) {
        if (errno == EINTR) continue;
        died(errno);
      }
      if (r == 0) {
        throw PrinterFault(printer_device_timeout,
                           name() + " took no output for " + std::to_string(timeout_ms_ / 1000) +
                               " seconds");
      }
      ssize_t n = ::write(fd_, job_.data() + sent_, job_.size() - sent_);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        died(errno);
      }
      sent_ += static_cast<size_t>(n);
    }
    failed_ = false;
  }

  // The pipe broke: the program ended (or stopped reading for good).
  [[noreturn]] void died(int e) {
    ::close(fd_);
    fd_ = -1;
    int status = 0;
    // Only a program of our own is ended: a pid of -1 would signal every
    // process of the user.
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGTERM);
      status = wait_for(pid_);
    }
    pid_ = -1;
    sent_ = 0;
    throw PrinterFault(printer_device_fault,
                       name() + " ended before it took all output (" + wait_status_text(status) + ")" + said(),
                       e);
  }

  // ": " and the last line the program wrote on its standard error, or "".
  std::string said() const {
    if (said_fd_ < 0) return "";
    std::string text(4096, '\0');
    const off_t end = ::lseek(said_fd_, 0, SEEK_END);
    const off_t from = std::max<off_t>(0, end - static_cast<off_t>(text.size()));
    const ssize_t n = ::pread(said_fd_, text.data(), text.size(), from);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    text = text.substr(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
    return text.empty() ? "" : ": " + text;
  }

  std::vector<std::string> argv_;
  int timeout_ms_;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string job_;             // every byte written since the device was opened
  size_t sent_ = 0;             // how much of job_ the running program has taken
  size_t statement_start_ = 0;  // where the last statement begins in job_
  bool closed_ = false;
  int said_fd_ = -1;  // the program's standard error
  bool failed_ = false;         // the last delivery did not finish
};

// ---------------------------------------------------------------- memory

class MemoryDevice : public PrinterDevice {
 public:
  explicit MemoryDevice(std::shared_ptr<std::string> sink) : sink_(std::move(sink)) {}
  void write(std::string_view bytes) override { sink_->append(bytes); }
  void retry() override {}
  void drop_pending() override {}
  void close() override {}
  void abandon() noexcept override {}
  std::string name() const override { return "memory"; }

 private:
  std::shared_ptr<std::string> sink_;
};

// ---------------------------------------------------------------- faults

long statement_count = 0;  // write statements to wrapped devices in this process

class FaultyDevice : public PrinterDevice {
 public:
  FaultyDevice(std::unique_ptr<PrinterDevice> inner, std::vector<PlannedFault> plan)
      : inner_(std::move(inner)), plan_(std::move(plan)), fired_(plan_.size(), false) {}

  void write(std::string_view bytes) override {
    statement_ = ++statement_count;
    if (fire()) {
      injected_ = std::string(bytes);
      throw_injected();
    }
    inner_->write(bytes);
  }
  void retry() override {
    if (!injected_) return inner_->retry();
    if (fire()) throw_injected();
    std::string bytes = std::move(*injected_);
    injected_.reset();
    inner_->write(bytes);
  }
  void drop_pending() override {
    // An injected failure kept the whole statement here; the device below
    // failed nothing, and what it holds (a buffer) is not the caller's to drop.
    if (injected_) {
      injected_.reset();
      return;
    }
    inner_->drop_pending();
  }
  void close() override { inner_->close(); }
  void abandon() noexcept override { inner_->abandon(); }
  std::string name() const override { return inner_->name(); }

 private:
  bool fire() {
    for (size_t i = 0; i < plan_.size(); ++i) {
      if (!fired_[i] && plan_[i].statement == statement_) {
        fired_[i] = true;
        code_ = plan_[i].code;
        return true;
      }
    }
    return false;
  }
  [[noreturn]] void throw_injected() {
    PrinterFault fault(code_, name() + ": printer error " + std::to_string(code_) + " at write statement " +
                                  std::to_string(statement_) + " (ORBIX_LPT1_FAULTS)");
    fault.set_planned();
    throw fault;
  }

  std::unique_ptr<PrinterDevice> inner_;
  std::vector<PlannedFault> plan_;
  std::vector<bool> fired_;
  long statement_ = 0;
  int code_ = 0;
  std::optional<std::string> injected_;  // the statement that failed, not yet delivered
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool parse_long(std::string_view s, long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

std::unique_ptr<PrinterDevice> open_file_device(const std::string& path, FileMode mode, bool in_data_directory) {
  return std::make_unique<FileDevice>(path, mode, in_data_directory);
}

std::unique_ptr<PrinterDevice> open_pipe_device(std::vector<std::string> argv, int timeout_ms) {
  return std::make_unique<PipeDevice>(std::move(argv), timeout_ms);
}

std::unique_ptr<PrinterDevice> open_memory_device(std::shared_ptr<std::string> sink) {
  return std::make_unique<MemoryDevice>(std::move(sink));
}

std::vector<PlannedFault> parse_fault_plan(std::string_view text) {
  std::vector<PlannedFault> plan;
  if (trim(text).empty()) return plan;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string_view entry = trim(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    size_t colon = entry.find(':');
    PlannedFault fault;
    long code = 0;
    if (colon == entry.npos || !parse_long(trim(entry.substr(0, colon)), fault.statement) ||
        fault.statement < 1 || !parse_long(trim(entry.substr(colon + 1)), code) ||
        (code != printer_device_timeout && code != printer_device_fault && code != printer_out_of_paper)) {
      throw PrinterSetupError("ORBIX_LPT1_FAULTS: bad entry \"" + std::string(entry) +
                              "\" (expected N:E, N a write statement from 1, E 24, 25 or 27)");
    }
    fault.code = static_cast<int>(code);
    plan.push_back(fault);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return plan;
}

std::unique_ptr<PrinterDevice> with_faults(std::unique_ptr<PrinterDevice> device,
                                           std::vector<PlannedFault> plan) {
  return std::make_unique<FaultyDevice>(std::move(device), std::move(plan));
}

void reset_printer_statement_count() { statement_count = 0; }

std::vector<std::string> split_words(std::string_view command) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < command.size()) {
    while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
    size_t start = i;
    while (i < command.size() && command[i] != ' ' && command[i] != '\t') ++i;
    if (i > start) words.emplace_back(command.substr(start, i - start));
  }
  return words;
}

}  // namespace orbix::platform
