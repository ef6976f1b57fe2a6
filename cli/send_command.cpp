// `orbix send` (cli/send_command.h, which holds the steps of a send).
#include "cli/send_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "cli/order_message.h"
#include "cli/tool_file.h"
#include "frame/layouts.h"
#include "frame/order_outbox.h"
#include "frame/record.h"
#include "platform/chain.h"

namespace orbix::cli {

namespace {

using Json = nlohmann::ordered_json;
namespace ob = outbox;

// Bounds what the watcher holds and what ID.result stores. While reading, the text may grow to
// twice this before it is cut back, so not every read has to shift it; a last cut after the loop
// brings it down to 2000.
constexpr size_t output_kept = 2000;  // the last bytes of the command's output kept

std::string now_text() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// ORBIX_SEND_STOP_AT (cli/send_command.h).
bool stop_named(const char* step) {
  // With the variable unset, getenv gives null and no step matches.
  const char* at = std::getenv("ORBIX_SEND_STOP_AT");
  return at && std::strcmp(at, step) == 0;
}
// SIGKILL lets no destructor, handler or buffer flush run, so the outbox is left just as a sudden
// end at this step would leave it.
void stop_at(const char* step) {
  if (stop_named(step)) ::kill(::getpid(), SIGKILL);
}

// The words of the send command: split at blanks, '...' and "..." keep
// blanks inside a word.
std::vector<std::string> command_words(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word.empty() so that a quoted empty word counts. The text prog -s "a b" ''
  // gives four words: prog, -s, a b and an empty one.
  bool in_word = false;
  char quote = 0;
  for (char c : command) {
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      // A quote may open in the middle of a word and does not end it: x"a b"y is the single word
      // xa by. There is no escape character, and an unclosed quote runs to the end of the text.
      quote = c;
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// Text as one line of a report: control characters as blanks, runs of
// blanks as one, no blanks at the ends.
std::string one_line(std::string_view text) {
  std::string line;
  for (char c : text) {
    // Without the cast, bytes above 127 would be negative where char is signed and would count as
    // control characters.
    const char shown = static_cast<unsigned char>(c) < 32 ? ' ' : c;
    // Skipping a blank at the start or after another blank does both the leading trim and the
    // joining: "a\n\n b" becomes "a b". At most one blank is then left at the end.
    if (shown == ' ' && (line.empty() || line.back() == ' ')) continue;
    line += shown;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Gives a null Json when read_file finds nothing to read, which callers tell from a real entry by
// is_object(). Text that does not parse throws, so a damaged file is not taken for a missing one.
Json read_json(const std::string& dir, const std::string& name) {
  std::string text;
  if (!ob::read_file(dir, name, text)) return Json();
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    throw ob::OutboxError("the outbox file " + dir + "/" + name + " is damaged: " + e.what());
  }
}

// A null document, a missing member and a member that is no string all give the empty string, so
// the report texts can be put together even from an incomplete file.
std::string text_member(const Json& j, const char* name) {
  if (!j.is_object()) return {};
  auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// lstat looks at the name itself, so a symbolic link counts as there even when its target is gone.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A file already gone is no error: a cleanup that was cut off can be run again from its start.
void remove_file(const std::string& dir, const std::string& name) {
  if (::unlink((dir + "/" + name).c_str()) != 0 && errno != ENOENT) {
    throw ob::OutboxError("the outbox file " + dir + "/" + name + " cannot be removed: " + std::strerror(errno));
  }
}

// What the send command's exit said, as the watcher wrote it.
struct CommandResult {
  // The defaults describe a try that did not succeed, so a result that is missing or only partly
  // filled does not read as sent.
  bool started = false;
  int exit_status = -1;  // -1 = ended by a signal or not started
  int signal = 0;
  std::string output;  // its last words
  std::string error;   // why it could not be started
  std::string ended_at;

  bool sent() const { return started && exit_status == 0; }
  // Three cases: the start failed (error holds the whole text), a signal ended the command, or it
  // exited with a status. For the last two its output follows on the same line, as in "... ended
  // with exit status 75: no route".
  std::string reason(const std::string& program) const {
    if (!started) return error;
    std::string why = signal ? "the send command " + program + " was ended by signal " + std::to_string(signal)
                             : "the send command " + program + " ended with exit status " + std::to_string(exit_status);
    const std::string said = one_line(output);
    if (!said.empty()) why += ": " + said;
    return why;
  }
};

// The member names here are the ones result_from reads back, possibly in a later run; change both
// together.
Json result_json(const CommandResult& r) {
  Json j = Json::object();
  j["ended_at"] = r.ended_at;
  j["started"] = r.started;
  j["exit_status"] = r.exit_status;
  j["signal"] = r.signal;
  j["output"] = r.output;
  j["error"] = r.error;
  return j;
}

// Members that are missing keep the defaults of CommandResult.
CommandResult result_from(const Json& j) {
  CommandResult r;
  if (!j.is_object()) return r;
  r.started = j.value("started", false);
  r.exit_status = j.value("exit_status", -1);
  r.signal = j.value("signal", 0);
  r.output = text_member(j, "output");
  r.error = text_member(j, "error");
  r.ended_at = text_member(j, "ended_at");
  return r;
}

// Output bytes as JSON text can hold them (the command's words may be in
// any character set): bytes above 127 that are no UTF-8 become '?'.
std::string printable_output(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The lead byte gives the length of the sequence: 110xxxxx two bytes, 1110xxxx three, 11110xxx
    // four. A continuation byte (10xxxxxx) in lead position gives 0 and so is invalid.
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool valid = length > 0 && i + static_cast<size_t>(length) <= bytes.size();
    // Each following byte must be 10xxxxxx. C3 A4 passes, since A4 >> 6 is 2; E4 72 61 announces
    // three bytes but 72 >> 6 is 1, so it fails.
    for (int k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]) >> 6) == 2;
    if (!valid) {
      out += '?';
      // Only the lead byte is given up, so the readable bytes after it are still looked at: E4 72
      // 61 comes out as "?ra".
      ++i;
      continue;
    }
    out.append(bytes, i, static_cast<size_t>(length));
    i += static_cast<size_t>(length);
  }
  return out;
}

// The watcher (step 3): starts the command with the message on its standard
// input, reads its output, waits for it and writes ID.result. Runs in a
// child process of its own and never returns.
[[noreturn]] void watch_command(const std::vector<std::string>& words, const std::string& message,
                                const std::string& dir, const std::string& id) {
  ::signal(SIGPIPE, SIG_IGN);
  CommandResult result;
  // input carries the message to the command, output brings back its standard output and standard
  // error together, and failure carries the errno of a failed exec. O_CLOEXEC matters most for
  // failure: a successful exec closes its write end, and that end of file is the sign that the
  // command started.
  int input[2], output[2], failure[2];
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(failure, O_CLOEXEC) != 0) {
    result.error = std::string("the send command cannot be started: ") + std::strerror(errno);
  } else {
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(input[0], 0);
      ::dup2(output[1], 1);
      ::dup2(output[1], 2);
      // Nothing of this process (the outbox's lock, the station's) goes
      // with the command, but the report of a failed start.
      const int report = failure[1];
      // The report descriptor has to outlive this loop; its O_CLOEXEC closes it when the exec
      // succeeds.
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != report) ::close(fd);
      // The pointers lead into the strings of words, which stay alive up to the exec. words must
      // not be empty, which send_entry checks before it forks.
      std::vector<char*> argv;
      for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      // Taken before the write, which may change errno itself.
      const int error = errno;
      (void)!::write(report, &error, sizeof error);
      ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    ::close(failure[1]);
    if (child < 0) {
      result.error = std::string("the send command cannot be started: ") + std::strerror(errno);
    } else {
      int error = 0;
      ssize_t n;
      // Blocks until the start is decided: 0 bytes when the exec closed the pipe, or the child's
      // errno when it failed. This works because the write end here was closed above; with it
      // open, the end of file would not come.
      do n = ::read(failure[0], &error, sizeof error);
      while (n < 0 && errno == EINTR);
      result.started = n == 0;
      if (!result.started) {
        result.error = "the send command " + words[0] + " cannot be started: " + std::strerror(error);
      } else {
        // Kills the sending run but not this watcher, which goes on to write ID.result. The next
        // run then finds a result left over, while "watcher" below kills both and leaves
        // ID.sending without a result.
        if (stop_named("command")) ::kill(::getppid(), SIGKILL);
        if (stop_named("watcher")) {
          ::kill(::getppid(), SIGKILL);
          ::kill(::getpid(), SIGKILL);
        }
      }
      // The message in, the output out, side by side, so that neither pipe
      // can stop the other.
      ::fcntl(input[1], F_SETFL, O_NONBLOCK);
      // Partial writes move this offset on: a message of 150000 bytes may go as 65536, 65536 and
      // 18928. The pipe does not block, so a full one hands control back to poll instead of
      // holding up the reading.
      size_t written = 0;
      bool writing = result.started;
      if (!writing) ::close(input[1]);
      std::string said;
      for (;;) {
        // poll skips an entry whose descriptor is -1 and reports no events for it, so once the
        // message is through the loop waits for output alone.
        pollfd fds[2] = {{output[0], POLLIN, 0}, {writing ? input[1] : -1, POLLOUT, 0}};
        if (::poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          break;
        }
        // POLLERR means that the command has closed its input. The write then fails with EPIPE, as
        // SIGPIPE is ignored, and the branch below ends the writing.
        if (writing && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
          const ssize_t w = ::write(input[1], message.data() + written, message.size() - written);
          if (w > 0) written += static_cast<size_t>(w);
          // EAGAIN and EINTR leave the offset as it is and try again at the next poll. Closing the
          // pipe after the last byte matters: it is the end of file a command that reads its whole
          // input waits for.
          if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == message.size()) {
            ::close(input[1]);
            writing = false;
          }
        }
        // POLLHUP is included because a closed pipe with nothing left to read may report that
        // alone. The loop ends at end of file, when no process holds the write end any more; a
        // background process that the command left with its output open prolongs it.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
          char buffer[4096];
          const ssize_t r = ::read(output[0], buffer, sizeof buffer);
          if (r > 0) {
            said.append(buffer, static_cast<size_t>(r));
            if (said.size() > 2 * output_kept) said.erase(0, said.size() - output_kept);
          } else if (r == 0 || errno != EINTR) {
            break;
          }
        }
      }
      // The output can end before the message is all taken. Without this close, a command still
      // reading its input would wait for more while waitpid below waits for it.
      if (writing) ::close(input[1]);
      ::close(output[0]);
      int status = 0;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      // The cut counts bytes and can split a character; the stray continuation bytes at the front
      // then become '?' in printable_output.
      if (said.size() > output_kept) said.erase(0, said.size() - output_kept);
      result.output = printable_output(said);
      // For a failed start the child's status 127 is not recorded; error tells the reason. After a
      // signal exit_status stays -1.
      if (result.started) {
        if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
      }
    }
    ::close(failure[0]);
  }
  // Set on every path, failed starts included, since settle shows it as the time of the try.
  result.ended_at = now_text();
  // When the result cannot be written the watcher ends without one. The sending run then finds no
  // ID.result and reports the try as cut off, leaving ID.sending in place. _exit skips the
  // destructors and buffers copied from the parent.
  try {
    ob::replace_file(dir, ob::result_name(id), result_json(result).dump(2) + "\n");
  } catch (...) {
    ::_exit(3);
  }
  ::_exit(0);
}

// Whether the order of a held entry is on file: its record found by key 0
// with every field as the description's on_file says.
bool order_on_file(const config::Config& config, const ob::OrderDescription& d, const std::string& id) {
  const Layout* layout = find_layout(d.on_file_name);
  // Without a known layout and at least one field there is nothing to compare, so the entry is
  // reported as an error instead of being judged on file or not.
  if (!layout || d.on_file_fields.empty()) {
    throw ob::OutboxError("the held entry " + id + " names no record to look for (on_file)");
  }
  Record wanted(*layout);
  std::vector<Field> fields;
  for (const auto& [name, value] : d.on_file_fields) {
    const Field* field = layout->find(name);
    if (!field) throw ob::OutboxError("the held entry " + id + " names no field " + name + " of " + d.on_file_name);
    wanted.set(*field, value);
    fields.push_back(*field);
  }
  const DataOptions options{config::data_path_of(config), config.station_suffix};
  detail::ToolFile file(options, std::string(layout->file_name));
  detail::check_record_length(file, *layout, std::string(layout->file_name));
  // The buffer serves both ways: it goes in with the wanted values and comes out with the record
  // read. wanted is a record of its own, so its values are still there for the comparison.
  file.buffer() = wanted.bytes();
  if (file.call(platform::op_get_equal, 0) != platform::status_ok) return false;
  Record found(*layout);
  found.bytes() = file.buffer();
  // A match on the key does not suffice; every field named in the description must agree. Both
  // sides are read through the same layout, so they compare in the form the record holds.
  for (const Field& field : fields) {
    if (found.get(field) != wanted.get(field)) return false;
  }
  return true;
}

// The outbox of one run, with its lock.
class Outbox {
 public:
  Outbox(const config::Config& config, std::ostream& out, std::ostream& err)
      : config_(config), dir_(config::order_outbox_of(config)), sent_dir_(dir_ + "/" + std::string(ob::sent_folder)),
        out_(out), err_(err) {}
  // Closing drops this process's hold on the lock. A watcher still at work has inherited the same
  // open file, so the lock stays taken until its copy is closed too.
  ~Outbox() {
    if (lock_fd_ >= 0) ::close(lock_fd_);
  }

  const std::string& dir() const { return dir_; }

  // Takes the outbox's lock; false when another run (or a watcher of one)
  // holds it.
  bool lock() {
    // Comes first because the lock file lies in the folder above sent/, and finish_sent needs
    // sent/ to be there.
    ob::make_folder(sent_dir_);
    const std::string path = dir_ + "/" + std::string(ob::lock_name);
    // The lock belongs to the open file, which fork shares: the watcher keeps it if this run dies.
    // O_CLOEXEC keeps it from the send command, and O_NOFOLLOW refuses a symbolic link at this
    // name. The file stays behind after the run; its existence alone means nothing.
    lock_fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0664);
    if (lock_fd_ < 0) throw ob::OutboxError("the outbox lock " + path + " cannot be opened: " + std::strerror(errno));
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) throw ob::OutboxError("the outbox lock " + path + " cannot be taken: " + std::strerror(errno));
    ::close(lock_fd_);
    // Keeps the destructor from closing a number that may by then belong to another file.
    lock_fd_ = -1;
    return false;
  }

  // What the entry is now (frame/order_outbox.h, cli/send_command.h).
  enum class State { waiting, failed, cut_off, result_left, sent_recorded, being_sent };
  // The checks go from the last step of a send back to the first, because files of earlier steps
  // are still there later. An entry cut off in finish_sent can have ID.result, ID.sending and an
  // older ID.failed beside sent/ID.json, and the last of these decides. ID.sending without a
  // result is read by the lock: whoever holds it knows that no sender is alive, so the try was cut
  // off.
  State state_of(const std::string& id, bool locked) const {
    if (exists(sent_dir_ + "/" + ob::description_name(id))) return State::sent_recorded;
    if (exists(dir_ + "/" + ob::result_name(id))) return State::result_left;
    if (exists(dir_ + "/" + ob::sending_name(id))) return locked ? State::cut_off : State::being_sent;
    if (exists(dir_ + "/" + ob::failed_name(id))) return State::failed;
    return State::waiting;
  }

  // Throws when the entry has no description, so callers need not test for an empty one.
  ob::OrderDescription description(const std::string& id) const {
    std::string text;
    if (!ob::read_file(dir_, ob::description_name(id), text)) {
      throw ob::OutboxError("the outbox entry " + id + " has no description");
    }
    return ob::description_from_json(text, dir_ + "/" + ob::description_name(id));
  }

  std::string subject(const ob::OrderDescription& d) const { return order_subject(subject_pattern(), d); }
  // The configured subject as the text it was written in: the configuration
  // keeps each of its characters U+0000 to U+00FF as one byte.
  std::string subject_pattern() const { return platform::bytes_to_json_text(config_.order_mail_subject); }

  // Settles the held entries whose program is gone (frame/order_outbox.h):
  // an order on file becomes an entry, one that is not is set aside in
  // unfinished/. Returns how many could not be settled.
  int settle_held() {
    int unsettled = 0;
    for (const std::string& id : ob::held_ids(dir_)) {
      // An order still being recorded is left alone and not counted as unsettled, so it does not
      // change the exit status.
      if (!ob::held_entry_left(dir_, id)) {
        out_ << "printing " << id << ": its program is recording the order now; it waits for the next run\n";
        continue;
      }
      try {
        std::string text;
        if (!ob::read_file(dir_, ob::held_name(id), text)) continue;  // completed meanwhile
        const ob::OrderDescription d = ob::description_from_json(text, dir_ + "/" + ob::held_name(id));
        if (order_on_file(config_, d, id)) {
          // The rename turns the held file into the entry's description in one step, with no
          // moment at which both names or neither exist. send_orders lists the entries after this
          // method, so the order goes out in the same run.
          if (::rename((dir_ + "/" + ob::held_name(id)).c_str(), (dir_ + "/" + ob::description_name(id)).c_str()) != 0) {
            throw ob::OutboxError("the held entry " + id + " cannot be completed: " + std::strerror(errno));
          }
          ob::sync_folder(dir_);
          out_ << "found    " << id << ": its program stopped after order " << d.number
               << " was on file; it is sent now\n";
        } else {
          const std::string aside = dir_ + "/" + std::string(ob::unfinished_folder);
          ob::make_folder(aside);
          // The PDF moves first and the held file last: a cut between the two leaves the held
          // name, and the next run does the rest. The PDF already moved then gives ENOENT, which
          // is let through.
          for (const std::string& name : {ob::pdf_name(id), ob::held_name(id)}) {
            if (::rename((dir_ + "/" + name).c_str(), (aside + "/" + name).c_str()) != 0 && errno != ENOENT) {
              throw ob::OutboxError("the held entry " + id + " cannot be set aside: " + std::strerror(errno));
            }
          }
          ob::sync_folder(aside);
          ob::sync_folder(dir_);
          out_ << "aside    " << id << ": order " << d.number
               << " never got on file (its program stopped first) and prints again at its next run; kept in "
               << aside << "\n";
        }
      } catch (const std::exception& e) {
        // One entry that cannot be settled does not keep the others from it; it counts as not sent
        // at the end.
        out_ << "failed   " << id << ": " << e.what() << "\n";
        unsettled += 1;
      }
    }
    return unsettled;
  }

  // Reports without settling, so --list can call it while another run holds the lock.
  void list_held() {
    for (const std::string& id : ob::held_ids(dir_)) {
      out_ << "printing " << id
           << (ob::held_entry_left(dir_, id) ? ": its program stopped while recording the order; the next orbix send "
                                               "settles it by the record on file"
                                             : ": its program is recording the order now")
           << "\n";
    }
  }

  // One line of the list for entry `id`.
  void list_entry(const std::string& id, bool locked) {
    const ob::OrderDescription d = description(id);
    const State state = state_of(id, locked);
    out_ << status_word(state) << "  " << id << "  to " << d.to << "  \"" << subject(d) << "\"\n";
    // These three states get a second line with the reason; for the others the status word says
    // enough.
    switch (state) {
      case State::failed:
        out_ << "           " << failure_text(id) << "\n";
        break;
      case State::cut_off:
        out_ << "           " << cut_off_text(id) << "\n";
        break;
      case State::being_sent:
        out_ << "           being sent now by another orbix send\n";
        break;
      default: break;
    }
  }

  // Sends or finishes entry `id`; true when it is sent (or was).
  bool send_entry(const std::string& id) {
    // Passes true because the caller must hold the lock: with it, an ID.sending found here cannot
    // belong to a live try.
    const State state = state_of(id, true);
    // Only the moves are left, so the empty result is not used: sent/ID.json holds the real one
    // already.
    if (state == State::sent_recorded) {
      finish_sent(id, Json());
      return true;
    }
    // An earlier run ended before it could settle, but its watcher wrote the outcome. That outcome
    // is used and no command is started.
    if (state == State::result_left) return settle(id, result_from(read_json(dir_, ob::result_name(id))));
    const ob::OrderDescription d = description(id);
    // Whether the mail went is unknown, and a second try could deliver the order twice, so it
    // waits for --mark-sent or --resend. Waiting and failed entries go on to a new try.
    if (state == State::cut_off) {
      out_ << "asked    " << id << "  to " << d.to << ": " << cut_off_text(id) << "\n";
      return false;
    }
    std::string pdf;
    if (!ob::read_file(dir_, ob::pdf_name(id), pdf)) {
      return fail(id, "its PDF " + ob::pdf_name(id) + " is missing from the outbox");
    }
    std::string message;
    try {
      message = order_message(id, d, pdf, {config_.order_mail_sender, subject_pattern()});
    } catch (const std::exception& e) {
      return fail(id, e.what());
    }
    // The PDF, the message and the command are checked before ID.sending is written. A failure up
    // to here leaves only ID.failed, which the next run tries again by itself.
    const std::vector<std::string> words = command_words(config_.order_mail_send_command);
    if (words.empty()) return fail(id, "order_mail.send_command names no program");

    // Written before the fork, so that a cut at any later moment leaves a trace of the try. The
    // Message-ID is what the operator looks for at the mail system, and finish_sent copies it into
    // the record of the sent order.
    Json sending = Json::object();
    sending["started_at"] = now_text();
    sending["process"] = static_cast<long>(::getpid());
    sending["message_id"] = order_message_id(id, config_.order_mail_sender);
    sending["command"] = config_.order_mail_send_command;
    ob::replace_file(dir_, ob::sending_name(id), sending.dump(2) + "\n");
    stop_at("marked");

    // Text still in buffers would be lost if this process were killed during the send, and the
    // fork would copy it into the watcher.
    out_.flush();
    err_.flush();
    std::fflush(nullptr);
    // A process of its own waits for the command, so the outcome is written to ID.result even if
    // this run is killed meanwhile.
    const pid_t watcher = ::fork();
    if (watcher < 0) {
      // Nothing was started: the try is undone.
      remove_file(dir_, ob::sending_name(id));
      return fail(id, std::string("the send command cannot be started: ") + std::strerror(errno));
    }
    if (watcher == 0) watch_command(words, message, dir_, id);
    int status = 0;
    // The status is not looked at; ID.result tells the outcome.
    while (::waitpid(watcher, &status, 0) < 0 && errno == EINTR) {
    }
    stop_at("result");
    Json result = read_json(dir_, ob::result_name(id));
    // The watcher was killed or could not write its result. ID.sending stays, so later runs see
    // the entry as cut off and ask as well.
    if (!result.is_object()) {
      out_ << "asked    " << id << "  to " << d.to << ": " << cut_off_text(id) << "\n";
      return false;
    }
    return settle(id, result_from(result));
  }

  // The operator's answer for a try that was cut: it went.
  void mark_sent(const std::string& id) {
    check_entry(id);
    // Filled in as a command that ended with status 0 would be, so the record in sent/ has the
    // usual members; the output text shows that the operator said so.
    CommandResult r;
    r.started = true;
    r.exit_status = 0;
    r.ended_at = now_text();
    r.output = "marked sent by the operator";
    Json j = result_json(r);
    finish_sent(id, j);
    out_ << "marked   " << id << ": sent, as the operator says\n";
  }

  // The operator's answer for a try that was cut: it did not go.
  void resend(const std::string& id) {
    // With both files gone the entry is waiting again, or failed if an older ID.failed is there.
    // send_orders calls this before its loop, so the new try happens in the same run.
    check_entry(id);
    remove_file(dir_, ob::sending_name(id));
    remove_file(dir_, ob::result_name(id));
    ob::sync_folder(dir_);
  }

 private:
  static const char* status_word(State s) {
    // The words are padded to seven characters to keep the columns of the list in line.
    switch (s) {
      case State::waiting: return "waiting";
      case State::failed: return "failed ";
      case State::cut_off: return "asked  ";
      case State::result_left: return "ended  ";
      case State::sent_recorded: return "sent   ";
      case State::being_sent: return "sending";
    }
    return "";
  }

  void check_entry(const std::string& id) const {
    // The id is typed by the operator and becomes part of a file name; a slash in it would lead to
    // another folder.
    if (id.find('/') != std::string::npos || !exists(dir_ + "/" + ob::description_name(id))) {
      throw ob::OutboxError("no order " + id + " waits in the outbox " + dir_);
    }
  }

  std::string failure_text(const std::string& id) const {
    // Where the file or a member is missing, that part of the text stays empty.
    const Json j = read_json(dir_, ob::failed_name(id));
    return "last try " + text_member(j, "at") + ": " + text_member(j, "reason");
  }

  std::string cut_off_text(const std::string& id) const {
    const Json j = read_json(dir_, ob::sending_name(id));
    return "the send started " + text_member(j, "started_at") +
           " was cut off, and whether it reached the mail system is not known. Look for Message-ID <" +
           text_member(j, "message_id") + "> at the mail system, then answer with orbix send --mark-sent " + id +
           " (it went) or --resend " + id + " (it did not).";
  }

  // The outcome of a try whose command ended.
  bool settle(const std::string& id, const CommandResult& r) {
    const ob::OrderDescription d = description(id);
    if (r.sent()) {
      finish_sent(id, result_json(r));
      out_ << "sent     " << id << "  to " << d.to << (d.cc.empty() ? "" : " (cc " + d.cc + ")") << "  \""
           << subject(d) << "\"\n";
      return true;
    }
    // Read here just for the program's name in the reason. A result left by an earlier run may be
    // settled under a configuration that names no command, hence the test before words[0].
    const std::vector<std::string> words = command_words(config_.order_mail_send_command);
    const std::string reason = r.reason(words.empty() ? std::string() : words[0]);
    Json failed = Json::object();
    failed["at"] = r.ended_at.empty() ? now_text() : r.ended_at;
    failed["reason"] = reason;
    // The reason is on file before the marks of the try go. A cut right after this write still
    // leaves ID.result, and the next run settles the entry again with the same outcome.
    ob::replace_file(dir_, ob::failed_name(id), failed.dump(2) + "\n");
    remove_file(dir_, ob::result_name(id));
    remove_file(dir_, ob::sending_name(id));
    ob::sync_folder(dir_);
    out_ << "failed   " << id << "  to " << d.to << ": " << reason << "\n";
    return false;
  }

  // For a try that ended before any command ran, so no result is there to remove. Returns false so
  // that send_entry can pass it on as its own answer.
  bool fail(const std::string& id, const std::string& reason) {
    Json failed = Json::object();
    failed["at"] = now_text();
    failed["reason"] = reason;
    ob::replace_file(dir_, ob::failed_name(id), failed.dump(2) + "\n");
    out_ << "failed   " << id << ": " << reason << "\n";
    return false;
  }

  // Step 5: the sent order recorded in sent/, then out of the outbox. With
  // sent/ID.json there already (a run cut after it), only the move is left.
  void finish_sent(const std::string& id, const Json& result) {
    const std::string recorded = ob::description_name(id);
    // A record already there is not written again: it holds the result of the real send, while the
    // caller may have passed an empty one.
    if (!exists(sent_dir_ + "/" + recorded)) {
      std::string text;
      if (!ob::read_file(dir_, recorded, text)) throw ob::OutboxError("the outbox entry " + id + " has no description");
      Json j = Json::parse(text);
      Json sent = result;
      // Read now because ID.sending is removed below, and its Message-ID, start time and command
      // are to stay with the order. An entry marked sent without that file gets empty texts.
      const Json sending = read_json(dir_, ob::sending_name(id));
      sent["message_id"] = text_member(sending, "message_id");
      sent["started_at"] = text_member(sending, "started_at");
      sent["command"] = text_member(sending, "command");
      j["sent"] = sent;
      // From this write on the order counts as sent: state_of looks at sent/ID.json first, so a
      // cut after it leads to the remaining moves and not to another mail.
      ob::replace_file(sent_dir_, recorded, j.dump(2) + "\n");
      stop_at("recorded");
    }
    // Missing when an earlier run was cut after the move; the cleanup below still has to be done.
    if (exists(dir_ + "/" + ob::pdf_name(id))) {
      if (::rename((dir_ + "/" + ob::pdf_name(id)).c_str(), (sent_dir_ + "/" + ob::pdf_name(id)).c_str()) != 0) {
        throw ob::OutboxError("the PDF of " + id + " cannot be moved to " + sent_dir_ + ": " + std::strerror(errno));
      }
      ob::sync_folder(sent_dir_);
      stop_at("moved");
    }
    // The description goes last. It is what makes the entry one of the outbox, so a cut before its
    // removal lets the next run come back and finish.
    for (const std::string& name : {ob::result_name(id), ob::sending_name(id), ob::failed_name(id), recorded})
      remove_file(dir_, name);
    ob::sync_folder(dir_);
  }

  // Held by reference, like the streams: all three must outlive the Outbox.
  const config::Config& config_;
  // dir_ must stay declared before sent_dir_: members are initialised in this order, and sent_dir_
  // is built from dir_.
  std::string dir_, sent_dir_;
  std::ostream& out_;
  std::ostream& err_;
  int lock_fd_ = -1;
};

}  // namespace

// Returns 2 when no outbox is configured, 1 when the lock is held by another run, an order was not
// sent or an error ended the run, else 0. A --list that runs through gives 0 whatever it shows.
int send_orders(const config::Config& config, const SendRequest& request, std::ostream& out, std::ostream& err) {
  if (config.order_mail_outbox.empty()) {
    err << "orbix send: the configuration " << (config.source.empty() ? "(built-in defaults)" : config.source)
        << " has no order_mail: orders are not e-mailed\n";
    return 2;
  }
  Outbox box(config, out, err);
  struct stat st {};
  if (::stat(box.dir().c_str(), &st) != 0 && errno == ENOENT) {
    // No order was put there yet (or the data directory is not the one
    // meant): nothing is made at a path that may be wrong.
    out << "orbix send: nothing waits; the outbox " << box.dir() << " does not exist yet\n";
    return 0;
  }
  try {
    // --list goes on without the lock and passes the answer along, so that an entry with
    // ID.sending is shown as being sent and not as cut off.
    const bool locked = box.lock();
    if (!locked && !request.list) {
      err << "orbix send: another orbix send is at work on " << box.dir()
          << " (or the send command it started has not ended yet); nothing was sent\n";
      return 1;
    }
    // Returns before the operator's answers are looked at, so --mark-sent and --resend have no
    // effect together with --list.
    if (request.list) {
      box.list_held();
      const std::vector<std::string> ids = ob::entry_ids(box.dir());
      for (const std::string& id : ids) box.list_entry(id, locked);
      out << ids.size() << (ids.size() == 1 ? " order waits" : " orders wait") << " in " << box.dir() << "\n";
      return 0;
    }
    // The answers come before the loop, which would otherwise still find these entries cut off and
    // ask about them again.
    if (!request.mark_sent.empty()) box.mark_sent(request.mark_sent);
    if (!request.resend.empty()) box.resend(request.resend);
    // Must run before entry_ids below, so that orders just found on file are among the entries
    // sent now. Its count starts not_sent, so an unsettled held entry makes the exit status 1.
    int sent = 0, not_sent = box.settle_held();
    for (const std::string& id : ob::entry_ids(box.dir())) {
      bool done = false;
      // An OutboxError costs this entry alone and the loop goes on; any other exception reaches
      // the outer handler and ends the run.
      try {
        done = box.send_entry(id);
      } catch (const ob::OutboxError& e) {
        out << "failed   " << id << ": " << e.what() << "\n";
      }
      (done ? sent : not_sent) += 1;
    }
    out << "orbix send: " << sent << " sent, " << not_sent << " not sent, from " << box.dir() << "\n";
    return not_sent == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    err << "orbix send: " << e.what() << "\n";
    return 1;
  }
}

void add_send_command(CLI::App& app, int* exit_status) {
  struct Args {
    std::string data_dir;
    SendRequest request;
  };
  // The options are bound to these members and the callback runs during parsing, after this
  // function has returned. The callback's copy of the pointer keeps them alive until then.
  auto args = std::make_shared<Args>();
  CLI::App* send = app.add_subcommand("send", "e-mail the orders waiting in the outbox, each once");
  send->add_flag("--list", args->request.list, "show what waits in the outbox and why; send nothing");
  send->add_option("--data", args->data_dir, "the data directory (its orbix.json, and the outbox below it)");
  send->add_option("--mark-sent", args->request.mark_sent,
                   "an order whose cut-off send reached the mail system: recorded as sent");
  send->add_option("--resend", args->request.resend,
                   "an order whose cut-off send did not reach the mail system: sent again");
  send->callback([args, exit_status]() {
    // Loaded in the callback because --data is known only after parsing. A configuration that
    // cannot be loaded gives status 2, like one without an outbox.
    config::Config config;
    try {
      config = config::load_installation_config(args->data_dir);
    } catch (const std::exception& e) {
      std::cerr << "orbix send: " << e.what() << "\n";
      *exit_status = 2;
      return;
    }
    *exit_status = send_orders(config, args->request, std::cout, std::cerr);
  });
}

}  // namespace orbix::cli
