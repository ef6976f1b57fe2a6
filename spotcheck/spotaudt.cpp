// SPOTAUDT, the spot file check: reads the broadcast spot file's data part
// MOSPOT.DAT record by record, keeps the good records in their order in
// MONSPOT.DAT, optionally prints the bad ones, puts the new file in the
// place of the old one and hands on to the re-index program; started again
// after the re-index, it offers a printed listing of the repaired file.
//
// Steps, by entry_code (report_program and return_program are "SPOTAUDT" at
// every start, program_title "Media Ordering Spot File Verification"):
//
//   entry_code      step                                          next program
//   --------------  --------------------------------------------  ------------------------------
//   anything else   system_options positions 300 and 301 := the   KELROPTS (entry_code "1")
//   (the menu)      codes 2 and 4 (padded with blanks to 301)
//   "1"             option screens, confirmation; the check and   KELREIDX (entry_code "AUTO",
//                   the replacement of the spot file              return_program "SPOTAUDT",
//                                                                 reindex_parameter_file
//                                                                 "SPOTAUDT." + station suffix);
//                                                                 menu_program after Esc on an
//                                                                 option screen, the confirmation
//                                                                 or during the run, or when there
//                                                                 is no spot file
//   "AUTO"          the parameter file deleted; the listing       menu_program
//                   question, the listing on "Y" (Esc: no)
//
// The spot file stays whole. The old data part is read under its writer lock
// (no other station writes to it during the run, and none writes to the old
// file after it was replaced), and the new one is synced, given the old
// file's permission bits and group, and renamed over it; only then is the
// index part deleted (frame/data_part_copy.h). A partial record at the end
// of MOSPOT.DAT is neither tested nor copied, and its bytes are kept in
// MOSPOT.TAIL (appended to when there is one). A missing MOSPOT.DAT is said
// and nothing is made. Counters are 64-bit.
//
// The final screen says what the run did below its verdict (row 6) and the
// tail note (rows 8, 9): rows 11 to 14 the records checked, kept, removed as
// blank or unprintable and removed as invalid (the counts of the summary and
// of the printed report), row 16 that the bad records are in the printed
// report; after a stop, row 11 how many of how many were checked and row 12
// that the spot file was not changed.
//
// Errors go through the error exit: close all, return_program :=
// menu_program, transfer. An aborted or failed run leaves MOSPOT.DAT and its
// index as they were, and MONSPOT.DAT holding the good records found so far.
// The fatal-error report names the call that failed: a direct one on
// MOSPOT.DAT, MONSPOT.DAT, MOSPOT.TAIL or the parameter file by that file and
// its operation (the rename that puts the new file in place is operation
// 78), a look-up by the parameter block the record manager left.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "frame/data_part_copy.h"
#include "frame/error_exits.h"
#include "frame/errors.h"
#include "frame/file_access.h"
#include "frame/file_numbers.h"
#include "frame/startup.h"
#include "frame/layouts.h"
#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/report_output.h"
#include "frame/screen.h"
#include "frame/status_row.h"
#include "spotcheck/spot_printouts.h"
#include "spotcheck/spot_rules.h"

namespace {

using namespace orbix;
using namespace orbix::spotcheck;

const std::string program_name = "SPOTAUDT";
const std::string reindex_program = "KELREIDX";
constexpr ColorPair screen_colors{15, 0};

class Spotaudt : public Program {
 public:
  using Program::Program;

  void main() override {
    f.ctx.report_program = program_name;
    f.ctx.return_program = f.ctx.report_program;
    f.ctx.program_title = "Media Ordering Spot File Verification";
    draw_program_screen(f);
    if (f.ctx.entry_code != "1" && f.ctx.entry_code != "AUTO") {
      // What KELROPTS reads in them is its own business; the options text
      // is made long enough to hold them first.
      const OptionsField codes = options_fields::spot_check_codes;
      if (f.ctx.system_options.size() < codes.position + 1) f.ctx.system_options.resize(codes.position + 1, ' ');
      f.ctx.system_options[codes.position - 1] = '\x02';
      f.ctx.system_options[codes.position] = '\x04';
      f.ctx.entry_code = "1";
      transfer(f, options_program);
    }
    f.ctx.return_program = f.ctx.menu_program;
    if (f.ctx.entry_code == "AUTO") after_reindex();
    options_and_run();
  }

  void close_files() override {
    spot_file_.reset();
    for (int& number : file_numbers_) {
      if (number) release_file_number(f, number);
      number = 0;
    }
    if (lookups_) {
      FileAccess* files[] = {&lookups_->broadcast_texts, &lookups_->clients, &lookups_->media_types, &lookups_->vendors};
      close_open_files(files);
      lookups_.reset();
    }
    close_report_output(f);
  }

  void error_exit() override {
    close_all(f);
    f.ctx.return_program = f.ctx.menu_program;
    transfer(f, f.ctx.return_program);
  }

 private:
  // read_choice: one character typed at (row, col), ended with Enter;
  // nothing when Esc was pressed.
  std::optional<std::string> read_choice(int row, int col) {
    set_cursor(f, row, col);
    f.console->write(std::string(80, ' '));
    set_cursor(f, row, col);
    show_text_cursor(f);
    std::optional<std::string> typed = read_line_input_or_esc(f, 1);
    hide_text_cursor(f);
    return typed;
  }

  // The option screen's lines from row 7, the last one left open; returns
  // the choice, 1 or 2. Esc leaves for the menu before anything is opened,
  // as Esc on the confirmation does; row 20 says so.
  int option_screen(std::initializer_list<const char*> lines) {
    draw_program_screen(f);
    set_colors(f, screen_colors);
    put_text(f, 20, 1, "           Press <Esc> to return to the menu; nothing is changed.");
    int row = 7;
    for (const char* line : lines) put_text(f, row++, 1, line);
    const int choice_row = row - 1;
    const int choice_col = f.console->cursor_col();
    for (;;) {
      const std::optional<std::string> typed = read_choice(choice_row, choice_col);
      if (!typed) {
        clear_screen(f);
        transfer(f, f.ctx.return_program);
      }
      if (*typed == "1") return 1;
      if (*typed == "2") return 2;
      bell(f);
    }
  }

  void options_and_run() {
    print_bad_records_ =
        option_screen({"     Media Ordering Broadcast spot file utility program.", " ",
                       " **WARNING!  DO NOT CONTINUE UNLESS INSTRUCTED TO DO SO BY DKT STAFF.** ", " ",
                       "               First options", " ",
                       "  1.  Remove bad records from master file and PRINT out bad records.", "",
                       "  2.  Remove bad records from master file and NOT print them.", " ", "           Choice ? "}) == 1;
    verify_all_fields_ =
        option_screen({"     Media Ordering Broadcast spot file utility program.", " ", "               Second options",
                       " ", "  1. Look for invalid records and verify all fields.", " ",
                       "  2. Look for invalid records and verify only contract number.", " ",
                       "           Choice ? "}) == 1;
    confirmation();
    if (!run_confirmed_) transfer(f, f.ctx.return_program);
    open_files();
    verify();
    if (run_confirmed_) replace_spot_file();
    end_of_run();
  }

  void confirmation() {
    draw_program_screen(f);
    set_colors(f, screen_colors);
    int row = 7;
    auto line = [&](const std::string& text) { put_text(f, row++, 1, text); };
    line("     Media Ordering Broadcast Spot file utility program.");
    line("");
    line("    Your program options are : ");
    line("");
    line(std::string("           ") + (print_bad_records_ ? "Remove bad records and print out bad records."
                                                          : "Remove bad records but don't print out bad records."));
    line("");
    line(std::string("           ") + (verify_all_fields_ ? "Verify all fields." : "Verify contract number only."));
    line("");
    if (print_bad_records_) {
      line("                         Turn on your printer now.");
      line("");
    }
    line("                  Do not stop this operation once you start.");
    line("");
    line("  Press the <Enter> key to begin or press the <Esc> key to return to the menu.");
    line("");
    run_confirmed_ = true;
    flush_keyboard(f);
    wait_enter_or_esc(f);
    if (f.last_key == esc_key) run_confirmed_ = false;
    clear_screen(f);
  }

  // prepare_file_access: MOSPOT.DAT opened directly, under its writer lock.
  void open_files() {
    spot_file_ = std::make_unique<DataPartCopy>(f, "MOSPOT", "MONSPOT", mospot::layout.record_length);
    file_numbers_[0] = free_file_number(f);
    if (!spot_file_->open()) no_spot_file();
    records_ = spot_file_->record_count();
    file_numbers_[1] = free_file_number(f);
    spot_file_->create_copy();

    lookups_ = std::make_unique<SpotLookups>(f);
    lookups_->broadcast_texts.open();
    if (verify_all_fields_) {
      lookups_->clients.open();
      lookups_->media_types.open();
      lookups_->vendors.open();
    }
    if (print_bad_records_) {
      open_report_output(f, false, spot_report_line_width, run_with_report_texts());
      report_ = std::make_unique<BadRecordReport>(f);
    }
    draw_program_screen(f);
    show_message(f, 6,
                 print_bad_records_ ? "Check your printer and paper.  Press any key to continue." : "Press any key to continue.");
    wait_key(f);
    if (report_) report_->heading();
  }

  // No data part: nothing is made, and the run goes back to the menu.
  [[noreturn]] void no_spot_file() {
    close_all(f);
    draw_program_screen(f);
    show_message(f, 6, "There is no Media Ordering Spot file: MOSPOT.DAT is not in the data directory.");
    show_message(f, 8, "Nothing was checked or changed.");
    show_message(f, 20, "Press any key to return to the Orbix menu.");
    wait_key(f);
    transfer(f, f.ctx.return_program);
  }

  void verify() {
    draw_program_screen(f);
    show_message(f, 6, "Checking the Media Ordering Spot file for invalid records.");
    set_colors(f, f.options.message_colors);
    put_text(f, 12, 20, " There are " + count_text(static_cast<int64_t>(records_)) + " records to process. ");
    const std::string checking = " Checking record # ";
    put_text(f, 14, 20, checking);
    const int number_col = 20 + static_cast<int>(checking.size()) - 1 + 2;
    // The number of the record being checked, drawn when the screen can be seen.
    StatusRow<uint64_t> record_number(f, {.row = 14, .col = number_col, .colors = StatusColors::message},
                                      [](const uint64_t& n) {
                                        std::string text = count_text(static_cast<int64_t>(n));
                                        text += ' ';
                                        return text;
                                      });

    const PrintControlTexts texts = print_bad_records_ ? run_with_report_texts() : run_without_report_texts();
    f.message_text = texts.prompt;
    clear_message_lines(f);
    show_message_line(f);

    // The bound is checked before every read; the keyboard is looked at
    // between records, not after the last one.
    for (uint64_t n = 1; n <= records_; ++n) {
      record_number.show([n](uint64_t& shown) { shown = n; });
      const std::string_view record = spot_file_->read(n);
      const SpotCheck check = verify_spot_record(*lookups_, record, verify_all_fields_);
      checked_ = n;
      if (check.verdict == Verdict::good) {
        spot_file_->append(record);
        ++written_;
      } else {
        if (check.verdict == Verdict::invalid) ++invalid_;
        if (report_) report_->bad_record(record, check.reason);
      }
      if (n == records_) break;
      poll_print_keys(f, texts);
      if (f.stop_requested) {
        run_confirmed_ = false;
        break;
      }
    }
    const int64_t unprintable = static_cast<int64_t>(records_) - written_ - invalid_;
    if (!run_confirmed_) return;
    if (report_) {
      report_->closing_lines(unprintable, invalid_);
      return;
    }
    draw_program_screen(f);
    show_message(f, 6, " ***  " + std::to_string(unprintable) + " Blank or unprintable records were removed. ***");
    show_message(f, 8, " *****  " + std::to_string(invalid_) + " Invalid records were removed. ***** ");
    show_message(f, 20, " Press any key to continue. ");
    wait_key(f);
  }

  // A failure names its own call (the write or sync of MONSPOT.DAT, the
  // tail file, the rename: operation 78); the old file then stays.
  void replace_spot_file() {
    tail_bytes_ = spot_file_->replace();
    spot_file_.reset();
    release_file_number(f, file_numbers_[0]);
    release_file_number(f, file_numbers_[1]);
    file_numbers_[0] = file_numbers_[1] = 0;
  }

  void end_of_run() {
    if (print_bad_records_) print_codes(f, f.ctx.normal_print_codes);
    close_all(f);
    draw_program_screen(f);
    show_message(f, 6, run_confirmed_ ? "File verification successfully completed." : "File verification aborted.");
    if (tail_bytes_ > 0) {
      show_message(f, 8, "The last " + std::to_string(tail_bytes_) +
                             " bytes of the spot file were not a whole record.");
      show_message(f, 9, "They were not checked; they are kept in MOSPOT.TAIL.");
    }
    show_counts();
    show_message(f, 20,
                 run_confirmed_ ? "Press any key to reindex the Media Ordering Spot file."
                                : "Press any key to return to the Orbix menu.");
    wait_key(f);
    if (!run_confirmed_) transfer(f, f.ctx.return_program);

    const std::string parameter_file = program_name + "." + f.options.station_suffix;
    write_parameter_file(parameter_file);
    f.ctx.reindex_parameter_file = parameter_file;
    f.ctx.return_program = program_name;
    f.ctx.entry_code = "AUTO";
    transfer(f, reindex_program);
  }

  // What the run did, in the free rows between the notes and the key
  // prompt: the counts of the summary and of the printed report, whole
  // numbers however large the file; after a stop, how far it came and that
  // the spot file is as it was.
  void show_counts() {
    auto row = [&](int at, const std::string& label, const std::string& value) {
      std::string text = "    " + label;
      text.resize(std::max<size_t>(text.size() + 1, 40), ' ');
      show_message(f, at, text + value);
    };
    if (!run_confirmed_) {
      row(11, "Records checked before the stop", std::to_string(checked_) + " of " + std::to_string(records_));
      show_message(f, 12, "    The spot file was not changed.");
      return;
    }
    const int64_t unprintable = static_cast<int64_t>(records_) - written_ - invalid_;
    row(11, "Records checked", std::to_string(records_));
    row(12, "Kept in the spot file", std::to_string(written_));
    row(13, "Removed, blank or unprintable", std::to_string(unprintable));
    row(14, "Removed, invalid", std::to_string(invalid_));
    if (print_bad_records_) show_message(f, 16, "    The bad records are listed in the printed report.");
  }

  // The re-index parameter file, made anew. Not through a link planted in
  // its place, and never into a FIFO or a device: what is there instead is
  // refused by name.
  void write_parameter_file(const std::string& name) {
    const std::string path = f.ctx.data_path + name;
    int fd = -1;
    auto fail = [&](int operation, const std::string& why) {
      if (fd >= 0) ::close(fd);
      throw RuntimeError(error_report_file_io, "the re-index parameter file " + path + " " + why,
                         FailedCall{name, operation});
    };
    auto system_error = [] { return std::string(": ") + std::strerror(errno); };
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) fail(direct_create, "cannot be created" + system_error());
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(direct_state, "cannot be read" + system_error());
    if (!S_ISREG(st.st_mode)) fail(direct_create, "is not a plain file");
    if (::ftruncate(fd, 0) != 0) fail(direct_write, "cannot be emptied" + system_error());
    const std::string line = "MOSPOT\r\n";
    for (size_t done = 0; done < line.size();) {
      const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fail(direct_write, "cannot be written" + (n < 0 ? system_error() : std::string()));
      done += static_cast<size_t>(n);
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) fail(direct_close, "cannot be written" + system_error());
  }

  [[noreturn]] void after_reindex() {
    delete_quietly(f.ctx.data_path + program_name + "." + f.options.station_suffix);
    draw_program_screen(f);
    set_colors(f, screen_colors);
    const std::string question = " Do you want to print your spot file ? (Y/N) ";
    put_text(f, 20, 1, "           Press <Esc> for no: back to the menu.");
    put_text(f, 12, 10, question);
    const int col = 10 + static_cast<int>(question.size());
    for (;;) {
      // Esc here is a "no": the spot file is already repaired and indexed.
      std::string answer = read_choice(12, col).value_or("N");
      if (answer.size() == 1) answer[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
      if (answer == "Y") {
        print_spot_listing(f);
        break;
      }
      if (answer == "N") break;
      bell(f);
    }
    transfer(f, f.ctx.return_program);
  }

  bool print_bad_records_ = false;
  bool verify_all_fields_ = false;
  bool run_confirmed_ = false;
  std::unique_ptr<DataPartCopy> spot_file_;
  int file_numbers_[2] = {0, 0};  // MOSPOT.DAT, MONSPOT.DAT
  std::unique_ptr<SpotLookups> lookups_;
  std::unique_ptr<BadRecordReport> report_;
  uint64_t records_ = 0;
  uint64_t checked_ = 0;  // records verified so far
  int64_t written_ = 0;
  int64_t invalid_ = 0;
  uint64_t tail_bytes_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  return orbix::run_program<Spotaudt>("SPOTAUDT", argc, argv);
}
