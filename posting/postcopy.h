// POSTCOPY, the posting report reprint: after the agency's posting run it
// asks whether the posting report printed, reprints the saved copy as often
// as the operator wants (through the network print queue on a network), and
// deletes the saved copy when the operator is done.
//
// Saved copy (the work file): data_path + "MOPST" + station_suffix + ".DAT",
// plain text lines each ended by a line end (CR LF or LF), written by the
// posting run. POSTCOPY reads it and never changes it.
//
// selection positions read (1-based)
//
//   position  length  meaning
//   --------  ------  -----------------------------------------------------
//      3        1     network printer number, one digit 0-9; any other
//                     character = no network print set-up
//     4-6       3     number of copies, a number as text
//     22        1     "Y" = print a banner page
//    23-25      3     form number, a number as text
//
// One pass (the program transfers control to itself for the next):
//
//   question                                        answer  what follows
//   ----------------------------------------------  ------  ------------------------
//   "Has the Posting Report printed successfully?"  Y       done
//                                                   N       the second question
//   "Do you want to REPRINT the Posting Report?"    Y       reprint, then POSTCOPY
//                                                   N       done
//
// Done: selection, selection_extra and posting_extra emptied, the saved copy
// deleted, entry_code "1", transfer to menu_program. The error exit (a fatal
// error, or Esc at a printer error) keeps the saved copy, so that the only
// copy of a report that never printed is not lost, and transfers to
// menu_program.
#pragma once

#include <string>
#include <string_view>

#include <cstdio>

#include "frame/frame.h"
#include "frame/network_print.h"
#include "frame/program.h"

namespace orbix::posting {

inline const std::string program_name = "POSTCOPY";
inline const std::string program_title = "Posting Report Reprint";

inline const std::string first_question = "Has the Posting Report printed successfully?";
inline const std::string second_question = "Do you want to REPRINT the Posting Report?";
inline const std::string interrupted_line = "OPERATOR INTERRUPTED REPRINT";
// entry_code handed to the menu when the operator is done.
inline const std::string done_entry_code = "1";

// Where the questions stand on the screen.
constexpr int question_row = 10;
constexpr int answer_row = 12;
constexpr int answer_col = 36;

// Run-time errors of the saved copy are those of frame/errors.h:
// error_file_not_found when it cannot be opened, error_report_file_io when
// it cannot be read.

// The network print choices the posting run hands over in `selection`.
struct PrintChoices {
  int printer = -1;  // 0-9, or -1 when position 3 is no digit
  int copies = 0;    // positions 4-6, rounded, held to 0-255
  int form = 0;      // positions 23-25, rounded, held to 0-255
  bool banner = false;
};

PrintChoices read_print_choices(std::string_view selection);

// The network print set-up is made only in network mode exactly 1 with a
// printer digit at selection position 3.
bool wants_network_print(int network_mode, const PrintChoices& choices);

// The Set Spool Flags request for the choices (frame/network_print.h).
SpoolRequest spool_request(const PrintChoices& choices);

// The work file of this station: data_path + "MOPST" + station_suffix + ".DAT".
std::string work_file_name(const Frame& f);

// The question routine: at the cursor " ( " + the letters separated by "/"
// + " ) " and the current answer (`default_answer`, '\0' for none), then
// the line is ended. Keys typed ahead are thrown away first. A key that is
// one of the letters (in either case) becomes the answer, shown over the
// answer position; Enter ends the question when an answer is set; any other
// key sounds the bell. Returns the answer, an upper-case letter of `letters`.
char ask_choice(Frame& f, std::string_view letters, char default_answer);

// The program object of one pass.
class Postcopy : public Program {
 public:
  using Program::Program;
  void main() override;
  void close_files() override;
  void error_exit() override;

 private:
  std::string work_file_;
  // The program the passes end at, kept from the context as the pass began.
  std::string final_program_;
  PrintChoices choices_;
  std::FILE* work_ = nullptr;  // the saved copy while it is reprinted
  int work_channel_ = 0;       // its file number
  bool reprint_interrupted_ = false;

  void close_work_file();
  void begin_pass();
  void set_up_network_print();
  [[noreturn]] void finish();
  bool read_work_line(std::string& line);
  [[noreturn]] void reprint();
};

}  // namespace orbix::posting
