// The key script of the script console: its notation parsed into a list of
// steps, and the rules by which reads with and without waiting consume them.
//
//   notation        step
//   a plain char    that key (UTF-8 is taken as code page 437; line feeds
//                   and carriage returns are layout only and skipped)
//   <Enter> <F1>    the named key (platform/console/internal/console_keys.h; any letter case)
//   <lt>            the key '<'
//   <xHH>           the one-byte key HH (two hex digits)
//   <idle>          a read without waiting that finds no key
//   <idle*N>        N of them
//   <wait>          holds what follows for the next wait: reads without
//                   waiting find no key and leave it in place; a wait
//                   drops it and reads on
//
// Snapshots in the screen log (ORBIX_SCREEN_LOG) each open with one header
// line, then the 25 screen lines of 80 characters:
//
//   === wait N      before the N-th wait for a key reads it
//   === bell        when the bell sounds
//   === exit        when the console is handed back (program end, also
//                   through exit())
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/console/console.h"

namespace orbix::platform {

// A key script that cannot be read: names what is wrong and where.
class KeyScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct KeyStep {
  enum class Kind { key, idle, wait };
  Kind kind = Kind::key;
  std::string key;   // the key text (Kind::key)
  long count = 1;    // reads without waiting still to find no key (Kind::idle)
  bool operator==(const KeyStep&) const = default;
};

// Throws KeyScriptError for an unknown name, an unclosed '<', a bad count or
// byte, or a character that code page 437 has not.
std::deque<KeyStep> parse_key_script(std::string_view script);

// Hand-on of the keys: the script console made from ORBIX_KEYS or
// ORBIX_KEYS_FILE (make_console) sets ORBIX_KEYS to the keys it has not
// read when it is handed back (unsetting ORBIX_KEYS_FILE), so that the
// program a transfer of control starts goes on with the next key of the
// same script instead of the first.
std::unique_ptr<Console> make_chained_script_console(std::string key_script, std::string screen_log);

// The steps of one script and the two ways to read them.
class KeyScript {
 public:
  explicit KeyScript(std::deque<KeyStep> steps) : steps_(std::move(steps)) {}

  // The next key, or "" for an idle step (used up), a <wait> (left in
  // place) or an empty script.
  std::string read_nowait();
  // The next key, passing over idle steps and <wait>s; false when none is left.
  bool read_wait(std::string& key);
  bool empty() const { return steps_.empty(); }
  size_t steps_left() const { return steps_.size(); }
  // The steps not yet read, in the notation above, so that a program that
  // transfers control can hand them on to the next one.
  std::string notation() const;

 private:
  std::deque<KeyStep> steps_;
};

}  // namespace orbix::platform
