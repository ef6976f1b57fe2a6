// The schedule selection that KELROPTS hands SKEDPREP and SKEDPRNT in
// `selection`, and the schedule scratch file INSCH?.DAT in whose record area
// both programs take it apart. The one place where the selection's layout is
// written down (the fields are frame/layouts.h, namespace insch).
//
//   positions  field                    meaning                                     read by
//   ---------  -----------------------  ------------------------------------------  --------
//       1      sched_by                 "M" media type, "C" campaign, any other     both
//                                       (KELROPTS offers "P") product
//      2-5     sched_client_code        the one client of the run                   SKEDPREP
//      6-9     sched_group_code         campaign ("C") or product code; blank = all SKEDPREP
//     10-21    sched_media_type         blank = all                                 SKEDPREP
//     22-25    sched_vendor_code        blank = all                                 SKEDPREP
//     26-29    sched_publication_code   blank = all                                 SKEDPREP
//      30      sched_use_print_params   "Y" = page settings and heading lines from  SKEDPRNT
//                                       MOPARAMS "PRO" (printer only)
//      31      sched_amount_basis       "G" gross, "B" billing amounts              SKEDPRNT
//     32-33    sched_month_count        decimal text; below 1 or blank = all months both
//     34-35    sched_start_month        first month, 1-12                           both
//     36-37    sched_start_year         its two-digit year                          both
//      38      sched_output             "S" report file for the screen, any other   SKEDPRNT
//                                       the printer
//     39-50    -                        not used
//
// Every field is text as entered, padded with blanks; a selection shorter
// than 38 characters reads as blanks past its end.
//
// The scratch file: data_path + "INSCH" + station_suffix + ".DAT", opened by
// both programs at their start as a file of 50-character records (created
// when it is not there) and closed at their end; no record is ever read or
// written. SKEDPRNT deletes it at its very end, SKEDPREP's error exit too.
#pragma once

#include <string>
#include <string_view>

#include "frame/frame.h"

namespace orbix::schedule {

struct ScheduleSelection {
  std::string by;                // 1
  std::string client_code;       // 4
  std::string group_code;        // 4
  std::string media_type;        // 12
  std::string vendor_code;       // 4
  std::string publication_code;  // 4
  std::string use_print_params;  // 1
  std::string amount_basis;      // 1
  std::string month_count;       // 2
  std::string start_month;       // 2
  std::string start_year;        // 2
  std::string output;            // 1

  bool by_media_type() const { return by == "M"; }
  bool by_campaign() const { return by == "C"; }
  bool to_screen() const { return output == "S"; }
  bool billing_amounts() const { return amount_basis == "B"; }
  bool print_params() const { return use_print_params == "Y"; }
};

// The selection taken apart through the scratch file's record area.
ScheduleSelection read_schedule_selection(std::string_view selection);

// The scratch file of this station. open() creates it when it is missing and
// takes a file number; close() gives both back; remove() deletes the file
// quietly. None of them does harm when run again.
class ScratchFile {
 public:
  explicit ScratchFile(Frame& frame) : f_(frame) {}
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Error 57 naming the file when it cannot be opened or created.
  void open();
  void close();
  void remove();
  bool is_open() const { return fd_ >= 0; }
  // The file's path on disk.
  std::string path() const;

 private:
  Frame& f_;
  int fd_ = -1;
  int number_ = 0;
};

inline constexpr int scratch_record_length = 50;

}  // namespace orbix::schedule
