// The network print services stand-in (platform/devices/netprint.h).
#include "platform/devices/netprint.h"

#include <algorithm>
#include <cstdlib>

namespace orbix::platform {

namespace {

constexpr unsigned char set_spool_flags = 2;
constexpr unsigned char flags_with_banner = 232;
constexpr unsigned char flags_without_banner = 104;
constexpr size_t banner_offset = 9;
constexpr size_t banner_size = 14;
constexpr int status_done = 0;
constexpr int status_no_capture = 1;
constexpr int status_unknown = 255;

struct Session {
  bool capturing = false;
  SpoolFlags flags;
};

// The one capture state of the process, built on first use. It is later assigned in place, so a
// reference from spool_flags() stays valid but shows each new set-up.
Session& session() {
  static Session s;
  return s;
}

unsigned char byte_value(int v) { return static_cast<unsigned char>(std::clamp(v, 0, 255)); }

std::string banner_value(const SpoolFlags& flags) {
  // Bit 7 decides, not the name: 232 has it set, 104 (64 + 32 + 8) does not. A set bit with no
  // usable letter or digit gives "banner", so the mark is never replaced by nothing.
  if (!flags.banner()) return "none";
  std::string name;
  for (char c : flags.banner_name) {
    bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (letter_or_digit) name += c;
  }
  return name.empty() ? "banner" : name;
}

void replace_all(std::string& word, const std::string& mark, const std::string& value) {
  // The search resumes behind the inserted value, so a value that contained the mark would not be
  // replaced again without end.
  for (size_t at = word.find(mark); at != std::string::npos; at = word.find(mark, at + value.size())) {
    word.replace(at, mark.size(), value);
  }
}

// LPT1: during a capture. The job cannot fail while it is collected; it is
// handed to the queue command at close, and a failed hand-over is retried by
// closing again (the pipe device then sends the whole job anew).
class CapturedJob : public PrinterDevice {
 public:
  void write(std::string_view bytes) override { job_.append(bytes); }
  void retry() override {}
  void drop_pending() override {}

  void close() override {
    if (closed_) return;
    if (job_.empty()) {
      closed_ = true;
      return;
    }
    if (!queue_) {
      const char* command = std::getenv("ORBIX_NETPRINT");
      // The set-up is read here, at the first close with a job, not when the device was opened.
      // Later closes reuse queue_ and so the same words.
      std::vector<std::string> words = queue_command(command ? command : "", spool_flags());
      if (words.empty()) {
        throw PrinterSetupError("ORBIX_NETPRINT is not set: there is no network print queue");
      }
      queue_ = open_pipe_device(std::move(words));
      handed_over_ = false;
    }
    if (!handed_over_) {
      // Set before the write: if write or close throws, closed_ stays false and the next close()
      // comes back here, but must not append the job to the pipe device a second time.
      handed_over_ = true;  // from here the pipe device keeps the job for retries
      queue_->write(job_);
    }
    queue_->close();
    closed_ = true;
  }

  void abandon() noexcept override {
    // An abandoned report is not queued.
    if (queue_) queue_->abandon();
    // Makes a later close() return at once, so the collected job stays unqueued.
    closed_ = true;
  }
  std::string name() const override { return "network print queue"; }

 private:
  std::string job_;
  std::unique_ptr<PrinterDevice> queue_;
  bool handed_over_ = false;
  bool closed_ = false;
};

}  // namespace

SpoolRequest set_spool_flags_request(int printer, int copies, int form, bool banner) {
  SpoolRequest r{};
  r[0] = 21;
  r[1] = 0;
  r[2] = set_spool_flags;
  r[3] = banner ? flags_with_banner : flags_without_banner;
  r[4] = 8;
  r[5] = byte_value(printer);
  r[6] = byte_value(copies);
  r[7] = byte_value(form);
  r[8] = 0;
  if (banner) {
    const std::string name = "ORBIX";
    // Fills bytes 9 to 13; the zeros from r{} behind them end the name.
    std::copy(name.begin(), name.end(), r.begin() + banner_offset);
  }
  return r;
}

SpoolReply spool_reply_area() {
  SpoolReply r{};
  r[0] = 16;
  return r;
}

int capture_control(int function) {
  Session& s = session();
  switch (function) {
    case capture_start:
      s.capturing = true;
      // Starting again also discards an earlier set-up, so print_services must be called after
      // capture_start for its values to count.
      s.flags = SpoolFlags{};
      return status_done;
    case capture_end:
      if (!s.capturing) return status_no_capture;
      s.capturing = false;
      return status_done;
    default:
      return status_unknown;
  }
}

int print_services(std::span<const unsigned char> request, std::span<unsigned char> reply) {
  (void)reply;  // nothing is answered
  if (request.size() < 3) return status_unknown;
  size_t length = request[0] | (static_cast<size_t>(request[1]) << 8);
  // The length must be at least 9 + 14 - 2 = 21 and the request must hold two bytes more, 23,
  // which keeps the indexes up to 22 below in range. Nothing is stored before this test, so a
  // refused request leaves the last set-up unchanged.
  if (request[2] != set_spool_flags || length < banner_offset + banner_size - 2 ||
      request.size() < length + 2) {
    return status_unknown;
  }
  SpoolFlags& f = session().flags;
  f.print_flags = request[3];
  f.tab_size = request[4];
  f.printer = request[5];
  f.copies = request[6];
  f.form = request[7];
  f.banner_name.clear();
  // A name that fills all 14 bytes has no closing 0; the bound ends it.
  for (size_t i = banner_offset; i < banner_offset + banner_size && request[i] != 0; ++i) {
    f.banner_name += static_cast<char>(request[i]);
  }
  return status_done;
}

bool capture_active() { return session().capturing; }

const SpoolFlags& spool_flags() { return session().flags; }

std::unique_ptr<PrinterDevice> open_captured_printer() { return std::make_unique<CapturedJob>(); }

std::vector<std::string> queue_command(const std::string& command, const SpoolFlags& flags) {
  // Splitting comes before the replacement, so no value can add a word. An empty result makes
  // CapturedJob::close() throw.
  std::vector<std::string> words = split_words(command);
  for (std::string& w : words) {
    replace_all(w, "{printer}", std::to_string(flags.printer));
    replace_all(w, "{copies}", std::to_string(flags.copies));
    replace_all(w, "{form}", std::to_string(flags.form));
    replace_all(w, "{banner}", banner_value(flags));
  }
  return words;
}

void reset_netprint_session() { session() = Session{}; }

}  // namespace orbix::platform
