// POSTCOPY, the posting report reprint (posting/postcopy.h).
#include "posting/postcopy.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/amounts.h"
#include "frame/network_print.h"
#include "frame/error_exits.h"
#include "frame/file_numbers.h"
#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/report_output.h"
#include "frame/screen.h"
#include "frame/text.h"

namespace orbix::posting {

namespace {

// What one pass of the program keeps between its routines.
struct Pass {
  std::string work_file;
  // The program the passes end at, kept from the context as the pass began.
  std::string final_program;
  PrintChoices choices;
  std::FILE* work = nullptr;  // the saved copy while it is reprinted
  int work_channel = 0;       // its file number
  bool reprint_interrupted = false;
};

Pass pass;

int rounded_byte(std::string_view text) {
  const double value = std::round(text_value(text));
  return static_cast<int>(std::clamp(value, 0.0, 255.0));
}

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void close_work_file(Frame& f) {
  if (pass.work) {
    std::fclose(pass.work);
    pass.work = nullptr;
  }
  if (pass.work_channel != 0) {
    release_file_number(f, pass.work_channel);
    pass.work_channel = 0;
  }
}

// The start of a pass: names, the kept final program, the print choices.
void begin_pass(Frame& f) {
  pass = Pass{};
  pass.work_file = work_file_name(f);
  pass.final_program = f.ctx.menu_program;
  if (f.ctx.return_program.empty()) f.ctx.return_program = f.ctx.menu_program;
  f.ctx.report_program = program_name;
  f.ctx.program_title = program_title;
  pass.choices = read_print_choices(f.ctx.selection);
}

// A new printer capture with the posting run's choices, so that the
// reprint goes to the network print queue. The results are not looked at:
// a workstation without the print services prints locally.
void set_up_network_print() {
  end_printer_capture();
  start_printer_capture();
  const PrintChoices& c = pass.choices;
  set_spool_flags(c.printer, c.copies, c.form, c.banner);
}

char ask(Frame& f, const std::string& question) {
  draw_program_screen(f);
  set_cursor(f, question_row, 1);
  bell(f);
  f.message_text = question;
  show_message_line(f);
  set_cursor(f, answer_row, answer_col);
  return ask_choice(f, "YN", 'N');
}

// The operator is done with the posting report.
[[noreturn]] void finish(Frame& f) {
  close_all(f);
  f.ctx.selection.clear();
  f.ctx.selection_extra.clear();
  f.ctx.posting_extra.clear();
  // A saved copy that is already gone (deleted by hand, or never saved by the
  // posting run) is no reason to stop: the error exit would end here again.
  delete_quietly(pass.work_file);
  f.ctx.entry_code = done_entry_code;
  transfer(f, pass.final_program);
}

// Reads one line of the saved copy without its line end; false at the end.
bool read_work_line(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    const int c = std::getc(pass.work);
    if (c == EOF) break;
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (std::ferror(pass.work)) {
    throw RuntimeError(error_report_file_io,
                       "the saved posting report " + pass.work_file + " cannot be read: " + std::strerror(errno));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

// The reprint: the saved copy to the printer, line by line, under the print control.
[[noreturn]] void reprint(Frame& f) {
  pass.work_channel = free_file_number(f);
  pass.work = std::fopen(pass.work_file.c_str(), "rb");
  if (!pass.work) {
    const int e = errno;
    throw RuntimeError(error_file_not_found,
                       "the saved posting report " + pass.work_file + " cannot be opened: " + std::strerror(e));
  }
  open_report_output(f, false);
  show_print_prompt(f);
  std::string line;
  while (!pass.reprint_interrupted && read_work_line(line)) {
    print_line(f, line);
    poll_print_keys(f);
    if (f.stop_requested) pass.reprint_interrupted = true;
  }
  if (pass.reprint_interrupted) {
    print_line(f, " ");
    print_line(f, interrupted_line);
    print_codes(f, f.ctx.normal_print_codes);
    print_line(f, f.ctx.page_eject_codes);
  }
  close_report_output(f);
  close_work_file(f);
  transfer(f, program_name);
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

platform::SpoolRequest spool_request(const PrintChoices& c) {
  return platform::set_spool_flags_request(c.printer, c.copies, c.form, c.banner);
}

std::string work_file_name(const Frame& f) { return f.ctx.data_path + "MOPST" + f.options.station_suffix + ".DAT"; }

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
  const int next_row = std::min(row + 1, platform::screen_rows);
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

void postcopy_main(Frame& f) {
  begin_pass(f);
  if (wants_network_print(f.options.network_mode, pass.choices)) set_up_network_print();
  bool done = ask(f, first_question) == 'Y';
  if (!done) done = ask(f, second_question) != 'Y';
  if (done) finish(f);
  reprint(f);
}

void postcopy_close_files(Frame& f) {
  close_report_output(f);
  close_work_file(f);
}

void postcopy_error_exit(Frame& f) {
  close_work_file(f);
  close_files_directly(f);
  // The saved copy stays: the report may never have printed, and it is the
  // only copy. It goes when the operator ends the passes normally.
  transfer_or_stop(f, pass.final_program.empty() ? f.ctx.menu_program : pass.final_program);
}

}  // namespace orbix::posting
