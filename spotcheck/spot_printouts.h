// SPOTAUDT's two printouts on the printer LPT1: (line width 132) and the
// texts of its print control.
//
// Bad-record report, written during the verification run:
//
//   line                                                        when
//   ----------------------------------------------------------  ----------------------------------
//   [page_eject_codes] normal_print_codes, 8 blanks, title     page heading (no eject before the
//   " "                                                         first); the title is "Media
//   wide_print_codes "  CLIENT  VENDOR MEDIA TYPE   ..."        Ordering spot file  BAD RECORDS AS
//   " "                                                         OF mm-dd-yyyy  hh:mm:ss"
//   "Unprintable characters "                                   a record refused as unprintable:
//                                                               no fields, no page check
//   wide_print_codes, client, vendor, media type, contract,     any other bad record; a heading
//   reason through the picture below                            first when 60 lines are on the page
//   " " / " *****  n  Blank or unprintable records were         after the last record of a run
//   removed. ***** " / " " / " *****  n  Invalid records were   that was not aborted
//   removed. ***** " / normal_print_codes page_eject_codes
//
// So a page holds its 4 heading lines and at most 56 field lines; lines of
// unprintable records may go beyond that.
//
// Spot file listing, printed in the order of MOSPOT's key 0 after the
// re-index: a heading (normal_print_codes, the date mm-dd-yy, the time
// hh:mm, "MEDIA ORDERING SPOT FILE LISTING", "Page ##", three empty lines,
// the column heads) and 50 record lines a page; pages after the first begin
// with page_eject_codes; at the end page_eject_codes and normal_print_codes,
// also when the operator pressed Esc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/frame.h"
#include "frame/report_output.h"

namespace orbix::spotcheck {

// The prompts of the print control (message line, and while suspended).
PrintControlTexts run_with_report_texts();     // verification run with the bad-record report
PrintControlTexts run_without_report_texts();  // verification run without report
PrintControlTexts listing_texts();             // spot file listing

// A count as the printer and the run's counters show it: a blank for the
// sign, the digits, one blank (" 12 ").
std::string count_text(int64_t n);

class BadRecordReport {
 public:
  explicit BadRecordReport(Frame& f) : f_(f) {}
  void heading();
  // One bad record with its reason (spotcheck/spot_rules.h).
  void bad_record(std::string_view record, std::string_view reason);
  void closing_lines(int64_t unprintable, int64_t invalid);

 private:
  Frame& f_;
  int lines_ = 0;
  bool first_page_ = true;
};

// The listing of MOSPOT through the record manager, with its own print
// control; Esc ends it as its last step says.
void print_spot_listing(Frame& f);

}  // namespace orbix::spotcheck
