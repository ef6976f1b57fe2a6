// HOLDSLIP, the space reservation run: prints one space reservation order
// per order text of MOPRTEXT, in SR# order (key 1), with the insertions of
// its client, media type, vendor, publication and SR# from MOINSERT (key 0),
// and marks each order text printed with the revision letter it was printed
// under. The document is reservations/holdslip_document.h on the order page
// engine of orderpage/order_page.h.
//
// selection positions read (1-based)
//
//   positions  width  criterion
//   ---------  -----  -----------------------------------------------------
//     1-5        5    SR#: the one reservation to print; blanks = every
//                     order text not yet printed
//     6          1    revise flag: "Y" prints a new revision, anything
//                     else is "N"
//
// Which order texts are printed (read along key 1 from the SR# criterion)
//
//   SR# criterion  order text                       what happens
//   -------------  -------------------------------  ----------------------------
//   blank          reservation_printed "Y"          skipped
//   blank          not printed                      printed
//   given          reservation_number = SR#         printed, whatever its flag
//   given          any other (the first past it)    the run stops
//
// A selected order text is claimed before anything of it prints
// (frame/record_claims.h, the lock file MOPRTEXT.CLM beside the data part),
// and read again at its place, so that a reservation prints at one station
// only and from the record as it is on file now:
//
//   claim found     what it means                            with SR# blank     with SR# given
//   --------------  ---------------------------------------  -----------------  -----------------
//   claimed         no live station holds it, and it is the  printed           printed
//                   reservation as read (client..SR#,
//                   printed mark, revision letter)
//   held_elsewhere  a live station is printing it now        skipped quietly    skipped, told
//   changed         another station printed or changed it    skipped quietly    skipped, told
//                   since it was read                        when now printed,
//                                                            else told
//   gone            another station deleted it               skipped quietly    skipped, told
//
// "Told" is a message on the message line and the count of reservations
// taken by another station below the status row. The claim is held until
// the printed mark is written and made durable (the sync point of the
// reservation), and dies with the station however it ends: a reservation of
// a station that was stopped in the middle of it prints at the next run.
//
// Esc and F10 are seen once per order text read, so a reservation is always
// printed whole.
//
// Files written back
//
//   file      what                                   when
//   --------  -------------------------------------  ---------------------------------
//   MOPRTEXT  reservation_printed := "Y",            after the reservation's closing
//             revision_letter := the letter used     block, through the frame's
//             (blank when none)                      conflict-safe update
//                                                    (frame/record_update.h),
//                                                    mark_attempts in all
//
// With an outbox in the context, a reservation whose mark was written goes
// into it as a PDF of its pages, to be e-mailed (orderpage/order_mail.h).
//
// No insertion is changed. The revision letter on file never goes back: the
// claim keeps other stations' HOLDSLIP runs off the order text while it
// prints, and should a later letter still be on file when the mark is
// written (by a writer that claims nothing), that letter stays (the order
// text is not written) and the message line says so. A reservation that
// cannot be marked is shown on the message line and counted on the final
// screen: it prints again at the next run without SR#. A revision asked for
// a reservation at letter Z (or with a damaged letter, not A to Z) is
// refused the same way, and its order text is left as it is.
//
// Next program: KELROPTS with the byte 255 put in front of selection after
// Esc; menu_program with selection emptied when the SR# criterion was blank;
// otherwise KELROPTS (return_program "KELROPTS", the byte 255 in front). The
// error exit chooses the same way.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "frame/file_access.h"
#include "frame/frame.h"
#include "frame/record_claims.h"
#include "frame/record_update.h"
#include "orderpage/order_run.h"

namespace orbix::reservations {

inline const std::string program_name = "HOLDSLIP";
inline const std::string program_title = "Print Space Reservation Orders";

using orderpage::complete_message;
using orderpage::status_banner;
using orderpage::terminated_line;
inline const std::string status_heading =
    " RECORD#  #SP RES  #PAGES  #INSERTIONS         TOTAL NET         TOTAL GROSS   ";
inline const std::string status_picture =
    "   #####    #####    ####        #####    ###,###,###.##      ###,###,###.##   ";
// The counts of reservations the run could not finish, below the status row
// (shown only when not zero).
inline const std::string refused_picture =
    "   #####  revision(s) refused: no revision letter follows the one on file";
inline const std::string unmarked_picture =
    "   #####  reservation(s) not marked printed: they will print again";
inline const std::string taken_picture =
    "   #####  reservation(s) taken by another station meanwhile: not printed here";
// Both kinds of reservations not printed share their row.
inline const std::string refused_taken_picture =
    "   #####  revision(s) refused,  #####  taken by another station: not printed";

// Screen rows below the status display (orderpage/order_run.h); the
// reservations taken by another station are counted on the refused row.
constexpr int refused_row = 22;
constexpr int unmarked_row = 23;

// How often the printed mark is tried in all before the reservation is
// reported as not marked.
constexpr int mark_attempts = 3;

struct Criteria {
  std::string reservation_number;  // 5 characters, blanks = none given
  bool revise = false;
  bool all_unprinted() const;
};
Criteria read_criteria(std::string_view selection);

// The message-line texts of a reservation the run could not finish
// (`letter` = the revision letter on file, Z or a damaged one).
std::string refused_message(std::string_view reservation_number, std::string_view letter);
std::string unmarked_message(std::string_view reservation_number);
std::string later_letter_message(std::string_view reservation_number, std::string_view letter);
std::string held_message(std::string_view reservation_number);
std::string changed_message(std::string_view reservation_number);

// The order of revision letters: blank 0, "A" to "Z" 1 to 26, anything else
// (a damaged letter) 27, so that it is never written over.
int letter_rank(std::string_view letter);

// Writes reservation_printed "Y" and `letter` into the order text last read
// on `moprtext` through update_record along key 1 (so the key-1 scan goes on
// from it), mark_attempts in all. Declined when the letter on file is later
// than `letter` (another station printed a later revision meanwhile).
UpdateOutcome mark_printed(FileAccess& moprtext, const std::string& letter);

// What claiming the order text last read on `moprtext` found (the table at
// the top). Only `claimed` leaves the claim held; `moprtext.rec` then holds
// the order text as it is on file now, and the key-1 scan goes on from it.
// The run holds one claim at a time: a claim not kept is released with
// release_all. Throws RuntimeError when the place cannot be read or the
// lock file cannot be used.
enum class ClaimOutcome { claimed, held_elsewhere, changed, gone };
ClaimOutcome claim_reservation(FileAccess& moprtext, RecordClaims& claims);

// Whether a reservation that was not claimed is told on the screen; false:
// it is simply not selected any more. `text` is the order text as the claim
// left it in the buffer.
bool skip_told(ClaimOutcome outcome, const Criteria& criteria, const Record& text);

// The program's files, opened in this order.
struct HoldslipFiles {
  explicit HoldslipFiles(Frame& f);
  FileAccess moinsert, moprtext, mocamp, moprod, moparams, mospace, mocolors, mopubl, advendor, client;
  std::array<FileAccess*, 10> in_order;
};

// The program object of one run (orderpage/order_run.h has the run's skeleton).
class Holdslip : public orderpage::OrderRun {
 public:
  explicit Holdslip(Frame& frame);

 private:
  Criteria criteria_;
  int refused_ = 0;   // revisions asked at letter Z, not printed
  int unmarked_ = 0;  // printed, but the printed mark could not be written
  int taken_ = 0;     // asked for, but printed or changed at another station
  std::unique_ptr<HoldslipFiles> files_;
  // This station's claim on the order text it prints.
  RecordClaims claims_;

  void read_selection() override { criteria_ = read_criteria(f.ctx.selection); }
  bool selection_blank() const override { return criteria_.all_unprinted(); }
  std::span<FileAccess* const> open_files() override;
  std::span<FileAccess* const> files_made() override;
  std::unique_ptr<orderpage::OrderPage> make_page() override;
  void record_loop() override;
  void close_files() override;
  void status_extra() override;
  bool status_extra_shown() const override { return refused_ > 0 || unmarked_ > 0 || taken_ > 0; }
  std::string error_exit_target(NextProgram next) override {
    return next == NextProgram::options ? options_program : f.ctx.menu_program;
  }

  HoldslipFiles& files() { return *files_; }
  bool select_text();
  bool claim_text();
  void print_reservation();
};

}  // namespace orbix::reservations
