// The script console: the cell buffer fed by a key script, with snapshots
// to the screen log (platform/console/internal/console_script.h).
#include "platform/console/internal/console_script.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/console/console.h"
#include "platform/console/internal/console_cells.h"
#include "platform/console/internal/console_keys.h"

namespace orbix::platform {

namespace {

// Runs a console without a terminal: a key script is parsed into a queue of steps, reads take
// their keys from that queue, and drawing goes into a cell buffer. With a log name set, the buffer
// is appended to the log at waits, at the bell and at the end. restore closes a console's work
// once and, for a chained console, puts the unread keys into the environment. Live consoles are
// registered in a set so that an exit hook can restore those whose destructors have not run.
constexpr long max_idle_count = 100'000'000;
constexpr int exhausted_status = 3;

// Offsets count bytes from 0, messages from 1.
std::string at_position(size_t pos) { return " at position " + std::to_string(pos + 1); }

// A name in angle brackets: a key, <lt>, <xHH>, <idle>, <idle*N> or <wait>.
KeyStep parse_name(std::string_view name, size_t pos) {
  auto lower = [](std::string_view s) {
    std::string out(s);
    // The cast matters because std::tolower is undefined for negative char values.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string low = lower(name);
  if (low == "lt") return {KeyStep::Kind::key, "<", 1};
  if (low == "wait") return {KeyStep::Kind::wait, "", 1};
  if (low == "idle") return {KeyStep::Kind::idle, "", 1};
  if (low.starts_with("idle*")) {
    std::string digits = low.substr(5);
    // Nine digits at most keep std::stol from overflowing even where long has 32 bits; a longer
    // count is refused here even if it is padded with zeros.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
      throw KeyScriptError("key script: <" + std::string(name) + "> needs a count of 0 to " +
                           std::to_string(max_idle_count) + at_position(pos));
    long count = std::stol(digits);
    // Nine digits can still exceed the limit, as in <idle*999999999>.
    if (count > max_idle_count)
      throw KeyScriptError("key script: the count of <" + std::string(name) + "> is above " +
                           std::to_string(max_idle_count) + at_position(pos));
    return {KeyStep::Kind::idle, "", count};
  }
  // Both digits are checked beforehand, so std::stoi cannot fail: "x1b" passes "1b" and gives byte
  // 27.
  if (low.size() == 3 && low[0] == 'x' && std::isxdigit(static_cast<unsigned char>(low[1])) &&
      std::isxdigit(static_cast<unsigned char>(low[2]))) {
    return {KeyStep::Kind::key, std::string(1, static_cast<char>(std::stoi(low.substr(1), nullptr, 16))), 1};
  }
  if (auto key = key_by_name(name)) return {KeyStep::Kind::key, *key, 1};
  throw KeyScriptError("key script: unknown key name <" + std::string(name) + ">" + at_position(pos));
}

// The snapshot log and the consoles to hand back when the program ends
// through exit() without unwinding.
class ScriptConsole;
// Holds plain pointers and owns nothing: the constructor enters a console, the destructor takes it
// out.
std::set<ScriptConsole*>& live_consoles() {
  // Never destroyed: the exit hook may run after static destructors.
  static auto* consoles = new std::set<ScriptConsole*>;
  return *consoles;
}
void restore_live_consoles();

class ScriptConsole final : public Console {
 public:
  ScriptConsole(std::deque<KeyStep> steps, std::string log, bool hand_on_keys = false)
      : keys_(std::move(steps)), log_(std::move(log)), hand_on_keys_(hand_on_keys) {
    // Opening for append and closing at once creates a missing log, keeps an existing one, and
    // reports a bad path before any key is read.
    if (!log_.empty()) {
      std::FILE* f = std::fopen(log_.c_str(), "ab");
      if (!f) throw std::runtime_error("the screen log " + log_ + " cannot be opened: " + std::strerror(errno));
      std::fclose(f);
    }
    // A static initialiser runs once per process, so several consoles share one exit hook.
    static const bool hooked = [] { return std::atexit(restore_live_consoles) == 0; }();
    (void)hooked;
    // Entered last, so that a constructor that throws on the log leaves no dangling pointer in the
    // set.
    live_consoles().insert(this);
  }
  ~ScriptConsole() override {
    // Must come while the members are still alive, as it writes the last snapshot; after an
    // earlier restore it does nothing.
    restore();
    live_consoles().erase(this);
  }

  // A drawing left to the console is drawn first in every call but a read
  // without waiting, which shows nothing here.
  void set_colors(int foreground, int background) override {
    draw_deferred();
    screen_.set_colors(foreground, background);
  }
  void clear() override {
    draw_deferred();
    screen_.clear();
  }
  void write(std::string_view bytes) override {
    draw_deferred();
    screen_.write(bytes);
  }
  void move_cursor(int row, int col) override {
    draw_deferred();
    screen_.move_cursor(row, col);
  }
  int cursor_row() const override {
    draw_deferred();
    return screen_.row();
  }
  int cursor_col() const override {
    draw_deferred();
    return screen_.col();
  }
  void show_cursor(int, int) override {
    draw_deferred();
    cursor_visible_ = true;
  }
  void hide_cursor() override {
    draw_deferred();
    cursor_visible_ = false;
  }
  void bell() override {
    draw_deferred();
    log_snapshot("bell");
  }

  std::string read_key_nowait() override { return keys_.read_nowait(); }

  std::string read_key_wait() override {
    draw_deferred();
    // Logged before the key is taken, so the snapshot shows the screen which that key answers.
    log_snapshot("wait " + std::to_string(++waits_));
    std::string key;
    if (keys_.read_wait(key)) return key;
    // exit() does not unwind the stack, so the console is restored here; the exit hook then finds
    // restored_ set and returns at once.
    restore();
    std::fputs("key script exhausted\n", stderr);
    std::fflush(stderr);
    std::exit(exhausted_status);
  }

  unsigned char char_at(int row, int col) const override {
    draw_deferred();
    return screen_.at(row, col).byte;
  }
  std::string snapshot() const override {
    draw_deferred();
    return screen_.snapshot();
  }
  std::pair<int, int> colors_at(int row, int col) const override {
    draw_deferred();
    const Cell& cell = screen_.at(row, col);
    return {cell.foreground, cell.background};
  }

  void restore() override {
    // A caller, the destructor and the exit hook may all come here; the first call does the work,
    // so a console logs "=== exit" once.
    if (restored_) return;
    draw_deferred();
    restored_ = true;
    log_snapshot("exit");
    // After one read of "ab<Enter>", ORBIX_KEYS becomes "b<Enter>".
    if (hand_on_keys_) {
      ::setenv("ORBIX_KEYS", keys_.notation().c_str(), 1);
      ::unsetenv("ORBIX_KEYS_FILE");
    }
  }

 private:
  // Takes the buffer as it stands, so callers must run draw_deferred first, as bell, read_key_wait
  // and restore do.
  void log_snapshot(const std::string& event) {
    if (log_.empty()) return;
    const std::string text = "=== " + event + "\n" + screen_.snapshot();
    std::FILE* f = std::fopen(log_.c_str(), "ab");
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered data may reach the disk as late as fclose, so its result counts as part of the
    // write.
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok && !log_failed_) {
      // Said once: a full disk must not turn every key into a message.
      log_failed_ = true;
      std::fprintf(stderr, "the screen log %s cannot be written: %s\n", log_.c_str(), std::strerror(errno));
    }
  }

  CellScreen screen_;
  KeyScript keys_;
  std::string log_;
  long waits_ = 0;
  bool cursor_visible_ = true;
  bool restored_ = false;
  bool log_failed_ = false;
  bool hand_on_keys_ = false;
};

void restore_live_consoles() {
  // restore leaves the set unchanged, which keeps this loop valid; erasing a console belongs to
  // its destructor.
  for (ScriptConsole* console : live_consoles()) console->restore();
}

}  // namespace

// Goes through the script from left to right and leaves i after the item just read; "a<F1>" gives
// two steps, 'a' and the text 0, 59. An error throws, so no partial list is returned.
std::deque<KeyStep> parse_key_script(std::string_view script) {
  std::deque<KeyStep> steps;
  size_t i = 0;
  while (i < script.size()) {
    const char c = script[i];
    if (c == '\n' || c == '\r') {
      ++i;
    } else if (c == '<') {
      size_t close = script.find('>', i + 1);
      size_t next_open = script.find('<', i + 1);
      // Another '<' before the next '>' counts as unclosed too: "<F1 <Enter>" is reported at its
      // first '<' instead of as an unknown name.
      if (close == std::string_view::npos || (next_open != std::string_view::npos && next_open < close))
        throw KeyScriptError("key script: '<' without its '>'" + at_position(i) + " (write <lt> for the key '<')");
      steps.push_back(parse_name(script.substr(i + 1, close - i - 1), i));
      i = close + 1;
    } else if (static_cast<unsigned char>(c) < 0x80) {
      steps.push_back({KeyStep::Kind::key, std::string(1, c), 1});
      ++i;
    } else {
      // One UTF-8 character, taken as its code page 437 byte.
      size_t n = 1;
      while (i + n < script.size() && (static_cast<unsigned char>(script[i + n]) & 0xC0) == 0x80) ++n;
      // Continuation bytes have 10 as their top bits, so "é" (C3 A9) is taken as two bytes and
      // becomes the single key byte 0x82.
      const std::string_view one = script.substr(i, n);
      // A "?" result can be taken as "no such character" because a typed '?' is ASCII and went
      // through the branch above.
      const std::string byte = utf8_to_cp437(one);
      if (byte.size() != 1 || byte == "?")
        throw KeyScriptError("key script: the character \"" + std::string(one) + "\"" + at_position(i) +
                             " is not in code page 437");
      steps.push_back({KeyStep::Kind::key, byte, 1});
      i += n;
    }
  }
  return steps;
}

std::string KeyScript::read_nowait() {
  while (!steps_.empty()) {
    // A reference, because an idle count is reduced in place between calls.
    KeyStep& step = steps_.front();
    switch (step.kind) {
      case KeyStep::Kind::wait:
        return "";
      case KeyStep::Kind::idle:
        // Uses up no read: the loop goes on to the next step within the same call.
        if (step.count <= 0) {  // <idle*0>
          steps_.pop_front();
          continue;
        }
        // With "<idle*2>a" two calls return "" and the third returns "a".
        if (--step.count == 0) steps_.pop_front();
        return "";
      case KeyStep::Kind::key: {
        // Moved out before the pop, which destroys the step that the reference points to.
        std::string key = std::move(step.key);
        steps_.pop_front();
        return key;
      }
    }
  }
  return "";
}

// Removes an idle step whole, whatever its count: "<wait><idle*5>a" yields "a" in one call. key
// stays as it was when the result is false.
bool KeyScript::read_wait(std::string& key) {
  while (!steps_.empty()) {
    KeyStep step = std::move(steps_.front());
    steps_.pop_front();
    if (step.kind == KeyStep::Kind::key) {
      key = std::move(step.key);
      return true;
    }
  }
  return false;
}

std::unique_ptr<Console> make_script_console(std::string key_script, std::string screen_log) {
  // The script is parsed before the constructor runs, so a bad one throws before the log is
  // opened.
  return std::make_unique<ScriptConsole>(parse_key_script(key_script), std::move(screen_log));
}

std::unique_ptr<Console> make_chained_script_console(std::string key_script, std::string screen_log) {
  // The last argument makes restore hand on the unread keys.
  return std::make_unique<ScriptConsole>(parse_key_script(key_script), std::move(screen_log), true);
}

std::string KeyScript::notation() const {
  std::string out;
  for (const KeyStep& step : steps_) {
    switch (step.kind) {
      case KeyStep::Kind::key: out += key_name(step.key); break;
      // Writes the reads still left, so <idle*5> after two polls is handed on as <idle*3>.
      case KeyStep::Kind::idle: out += "<idle*" + std::to_string(step.count) + ">"; break;
      case KeyStep::Kind::wait: out += "<wait>"; break;
    }
  }
  return out;
}

}  // namespace orbix::platform
