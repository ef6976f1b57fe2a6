// POSTCOPY, the posting report reprint (posting/postcopy.h).
#include "posting/postcopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/station_files.h"
#include "frame/amounts.h"
#include "frame/network_print.h"
#include "frame/error_exits.h"
#include "frame/file_numbers.h"
#include "frame/program_end.h"
#include "frame/report_output.h"
#include "frame/screen.h"
#include "frame/text.h"
#include "platform/plain_file.h"

namespace orbix::posting {

namespace {

int rounded_byte(std::string_view text) {
  const double value = std::round(text_value(text));
  return static_cast<int>(std::clamp(value, 0.0, 255.0));
}

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char ask(Frame& f, const std::string& question) {
  draw_program_screen(f);
  set_cursor(f, question_row, 1);
  bell(f);
  f.message_text = question;
  show_message_line(f);
  set_cursor(f, answer_row, answer_col);
  return ask_choice(f, "YN", 'N');
}

}  // namespace

PrintChoices read_print_choices(std::string_view selection) {
  PrintChoices c;
  const char digit = text_at(selection, 3)[0];
  if (digit >= '0' && digit <= '9') c.printer = digit - '0';
  c.copies = rounded_byte(text_at(selection, 4, 3));
  c.banner = text_at(selection, 22) == "Y";
  c.form = rounded_byte(text_at(selection, 23, 3));
  return c;
}

bool wants_network_print(int network_mode, const PrintChoices& choices) {
  return network_mode == 1 && choices.printer >= 0;
}

SpoolRequest spool_request(const PrintChoices& c) {
  return set_spool_flags_request(c.printer, c.copies, c.form, c.banner);
}

std::string work_file_name(const Frame& f) { return station_file(f, posting_copy_pattern); }

char ask_choice(Frame& f, std::string_view letters, char default_answer) {
  flush_keyboard(f);
  std::string prompt = " ( ";
  for (size_t i = 0; i < letters.size(); ++i) {
    if (i > 0) prompt += '/';
    prompt += letters[i];
  }
  prompt += " ) ";
  const int row = f.console->cursor_row();
  const int answer_at = f.console->cursor_col() + static_cast<int>(prompt.size());
  const int next_row = std::min(row + 1, screen_rows);
  char answer = default_answer;
  put_text(f, row, f.console->cursor_col(), answer ? prompt + answer : prompt);
  set_cursor(f, next_row, 1);
  for (;;) {
    wait_key(f);
    const std::string& key = f.last_key;
    if (key.size() == 1) {
      const char c = upper_ascii(key[0]);
      if (letters.find(c) != std::string_view::npos) {
        answer = c;
        put_text(f, row, answer_at, std::string(1, answer));
        set_cursor(f, next_row, 1);
        continue;
      }
      if (key == enter_key && answer) return answer;
    }
    bell(f);
  }
}

void Postcopy::close_work_file() {
  if (work_) {
    std::fclose(work_);
    work_ = nullptr;
  }
  if (work_channel_ != 0) {
    release_file_number(f, work_channel_);
    work_channel_ = 0;
  }
}

// The start of a pass: names, the kept final program, the print choices.
void Postcopy::begin_pass() {
  work_file_ = work_file_name(f);
  final_program_ = f.ctx.menu_program;
  if (f.ctx.return_program.empty()) f.ctx.return_program = f.ctx.menu_program;
  f.ctx.report_program = program_name;
  f.ctx.program_title = program_title;
  choices_ = read_print_choices(f.ctx.selection);
}

// A new printer capture with the posting run's choices, so that the
// reprint goes to the network print queue. The results are not looked at:
// a workstation without the print services prints locally.
void Postcopy::set_up_network_print() {
  end_printer_capture();
  start_printer_capture();
  const PrintChoices& c = choices_;
  set_spool_flags(c.printer, c.copies, c.form, c.banner);
}

// The operator is done with the posting report.
void Postcopy::finish() {
  close_all(f);
  f.ctx.selection.clear();
  f.ctx.selection_extra.clear();
  f.ctx.posting_extra.clear();
  // A saved copy that is already gone (deleted by hand, or never saved by the
  // posting run) is no reason to stop: the error exit would end here again.
  delete_quietly(work_file_);
  f.ctx.entry_code = done_entry_code;
  transfer(f, final_program_);
}

// Reads one line of the saved copy without its line end; false at the end.
bool Postcopy::read_work_line(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    const int c = std::getc(work_);
    if (c == EOF) break;
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (std::ferror(work_)) {
    throw RuntimeError(error_report_file_io,
                       "the saved posting report " + work_file_ + " cannot be read: " + std::strerror(errno));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

// The reprint: the saved copy to the printer, line by line, under the print control.
void Postcopy::reprint() {
  work_channel_ = free_file_number(f);
  const platform::PlainFile file = platform::open_plain_file(work_file_, O_RDONLY);
  work_ = file.ok() ? ::fdopen(file.fd, "rb") : nullptr;
  if (!work_) {
    if (file.ok()) ::close(file.fd);
    throw RuntimeError(file.refused() ? error_report_file_io : error_file_not_found,
                       "the saved posting report " + work_file_ + " cannot be opened: " +
                           (file.refused() ? "it " + file.why() : file.why()));
  }
  open_report_output(f, false);
  show_print_prompt(f);
  std::string line;
  while (!reprint_interrupted_ && read_work_line(line)) {
    print_line(f, line);
    poll_print_keys(f);
    if (f.stop_requested) reprint_interrupted_ = true;
  }
  if (reprint_interrupted_) {
    print_line(f, " ");
    print_line(f, interrupted_line);
    print_codes(f, f.ctx.normal_print_codes);
    print_line(f, f.ctx.page_eject_codes);
  }
  close_report_output(f);
  close_work_file();
  transfer(f, program_name);
}

void Postcopy::main() {
  begin_pass();
  if (wants_network_print(f.options.network_mode, choices_)) set_up_network_print();
  bool done = ask(f, first_question) == 'Y';
  if (!done) done = ask(f, second_question) != 'Y';
  if (done) finish();
  reprint();
}

void Postcopy::close_files() {
  close_report_output(f);
  close_work_file();
}

void Postcopy::error_exit() {
  close_work_file();
  close_files_directly(f);
  // The saved copy stays: the report may never have printed, and it is the
  // only copy. It goes when the operator ends the passes normally.
  transfer_or_stop(f, final_program_.empty() ? f.ctx.menu_program : final_program_);
}

}  // namespace orbix::posting
