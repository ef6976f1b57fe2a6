// Program chaining: the shared context that survives a transfer of control,
// the context file that carries it, and the transfer itself.
//
// Context file (path in ORBIX_CONTEXT): one JSON object, one member per field
// below, named as the field. Texts are JSON strings in which each character
// U+0000 to U+00FF stands for the byte of that value ("\u00ff..." is a
// selection that starts with the byte 255); a character above U+00FF is an
// error. Integers are JSON numbers; colour pairs are arrays of two numbers;
// `file_number_table` is an array of numbers. A member that is missing keeps
// its default. The file is written as a new file renamed over the old one.
//
// Transfer of control to NAME: write the context file, then execv the program
// NAME in lower case from the program directory (ORBIX_BIN, by default the
// directory of the running executable). No shell is involved.
//   ORBIX_CHAIN_STOP  comma-separated program names, or "*": a transfer to a
//                     listed program writes the context and ends the process
//                     with exit status 0, printing "next program: NAME" on
//                     standard error.
//   ORBIX_CHAIN_LOG   a file to which every transfer appends
//                     "FROM -> TO entry_code=..." .
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orbix::platform {

struct ColorPair {
  int foreground = 7;
  int background = 0;
  bool operator==(const ColorPair&) const = default;
};

// The shared context, in the order of its fields. Texts hold bytes.
struct SharedContext {
  std::string entry_code;
  std::string program_title;
  std::string report_program;
  std::string return_program;
  std::string selection;
  std::string printer_error_text;
  std::string data_path;
  int media_type_file_flag = 0;
  int cursor_stop_line = 7;
  int cursor_start_line = 6;
  std::string reindex_parameter_file;
  std::string selection_extra;
  std::string system_options;
  std::string menu_program;
  std::string page_eject_codes;
  std::string wide_print_codes;
  std::string normal_print_codes;
  std::string posting_extra;
  ColorPair spare_colors;
  ColorPair normal_colors;
  ColorPair spare_colors_2;
  std::vector<int> file_number_table;
  // Where BUYSLIPS and HOLDSLIP put the orders they print for e-mailing
  // (frame/order_outbox.h); "" = orders are not e-mailed. Written into the
  // context file only when set, so a context without it is as before.
  std::string order_outbox;

  bool operator==(const SharedContext&) const = default;
};

// A context file that cannot be read as a context: names the file and what
// is wrong (e.g. a character above U+00FF in `selection`).
class ContextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the context file at `path`. A missing or empty file gives an empty
// context (empty entry_code). Throws ContextError for a damaged file.
SharedContext load_context(const std::string& path);
// The context of this process: from ORBIX_CONTEXT, or empty when unset.
SharedContext load_own_context();
// Writes the context file (new file renamed over the old). Throws
// ContextError when it cannot be written.
void save_context(const std::string& path, const SharedContext& context);
std::string context_to_json(const SharedContext& context);
SharedContext context_from_json(const std::string& text, const std::string& where);

// Texts of the context and the configuration files hold bytes: in their JSON
// strings each character U+0000 to U+00FF stands for the byte of that value.
std::string bytes_to_json_text(std::string_view bytes);
// The reverse, for UTF-8 text as a JSON parser gives it. On a character above
// U+00FF (or a cut-off UTF-8 sequence) returns false and says which code, and
// at which character (1-based), in `bad_code` / `bad_at`.
bool json_text_to_bytes(std::string_view text, std::string& bytes, unsigned& bad_code, size_t& bad_at);

// Why a transfer of control failed: the program is not there or cannot be
// started, or the context file cannot be written.
class TransferError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Transfers control from program `from` to program `to` with `context`. Does
// not return on success (the process image is replaced, or with
// ORBIX_CHAIN_STOP the process ends with status 0). Throws TransferError when
// `to` is empty or not a program of the program directory.
[[noreturn]] void transfer_control(const std::string& from, const std::string& to,
                                   const SharedContext& context);

// The program directory (ORBIX_BIN, or the directory of this executable).
std::string program_directory();

// Checks that a transfer to `to` can go ahead: the name is not empty, holds
// only letters and digits, and names a program of the program directory
// (unless ORBIX_CHAIN_STOP lists it). Throws TransferError naming what is wrong.
void check_transfer_target(const std::string& to);
// The path of the context file a transfer writes: ORBIX_CONTEXT, or when that
// is unset a new file orbix-context-PID.json in $TMPDIR (default /tmp).
std::string context_file_path();

}  // namespace orbix::platform
