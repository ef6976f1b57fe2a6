// A progress line on standard error for the long verbs of the data tool
// (import, export, check, rebuild, demo): "MOINSERT import: 42000 of 100000
// records, 42% (85000/s)", redrawn in place at most ten times a second, and
// ended with the total and the rate. Only when standard error is a terminal:
// a script or a log sees nothing of it.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace orbix::cli {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  // `what` names the work, `total` the records (or files) it has, `unit`
  // what they are, in the plural; `out` and `active` for tests.
  Progress(std::string what, long total, std::string unit = "records", std::FILE* out = stderr,
           bool active = ::isatty(STDERR_FILENO) == 1)
      : what_(std::move(what)), unit_(std::move(unit)), total_(total), out_(out), active_(active),
        start_(Clock::now()), last_(start_) {}
  ~Progress() {
    if (shown_ && !finished_) std::fputs("\n", out_);
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void step(long done) {
    if (!active_) return;
    const auto now = Clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    std::fprintf(out_, "\r%s: %ld of %ld %s%s (%s)\x1b[K", what_.c_str(), done, total_, unit(total_).c_str(),
                 percent(done).c_str(), rate(done, now).c_str());
    std::fflush(out_);
  }
  void finish(long done) {
    if (!active_ || finished_) return;
    finished_ = true;
    std::fprintf(out_, "\r%s: %ld %s in %.1f s (%s)\x1b[K\n", what_.c_str(), done, unit(done).c_str(),
                 seconds(Clock::now()), rate(done, Clock::now()).c_str());
    std::fflush(out_);
  }

 private:
  // The unit (given in the plural) as a count of `n` takes it: "1 record".
  std::string unit(long n) const {
    if (n == 1 && !unit_.empty() && unit_.back() == 's') return unit_.substr(0, unit_.size() - 1);
    return unit_;
  }
  // ", 42%": whole percents, never 100 before the end.
  std::string percent(long done) const {
    if (total_ <= 0) return "";
    const long whole = static_cast<long>(static_cast<double>(done) * 100 / static_cast<double>(total_));
    return ", " + std::to_string(done < total_ ? std::min(whole, 99L) : 100L) + "%";
  }
  double seconds(Clock::time_point now) const { return std::chrono::duration<double>(now - start_).count(); }
  std::string rate(long done, Clock::time_point now) const {
    const double s = seconds(now);
    return s > 0 ? std::to_string(static_cast<long>(done / s)) + "/s" : "-";
  }

  std::string what_;
  std::string unit_;
  long total_;
  std::FILE* out_;
  bool active_;
  bool shown_ = false;
  bool finished_ = false;
  Clock::time_point start_;
  Clock::time_point last_;
};

}  // namespace orbix::cli
