// What SKEDPREP puts into the work file MOICA? for SKEDPRNT: the month range
// of the selection, the 256-byte create definition built from the ADIDX
// record "MOICA?", and the work record of one selected insertion.
//
// Create definition (positions 1-based, 16-bit integers low byte first,
// every other byte 0)
//
//   positions  content
//   ---------  ----------------------------------------------------------------
//     6-7      the largest total segment length of any key, plus 1
//    50-51     the bytes 176, 1
//    52-53     def_number: the record length; must be 158, the work record's
//     54       0 when def_flag is "Y" (keys allow duplicates), else 1
//   55-249     for each key of key_list: its segment count n (one byte), then
//              n times the start (16 bits) and the length (one byte)
//   254-255    the bytes 2, 253
//
// key_list (ADIDX positions 40-359) is 80 numbers of 4 characters, decimal
// text, blank = 0: per key its segment count, then start and length of each
// segment; a count of 0 or less ends the list, and so does the 80th number.
//
// Refused as user error 244 naming ADIDX, before the work file is created:
// no record "MOICA?"; def_number other than 158; a segment that does not lie
// within positions 1-158 or has length 0; a list that would write past
// position 249; no key, or keys of total length 0; and a key 0 that does not
// hold the sort prefix (1-4) and the client (11-14) ahead of the media type,
// vendor and publication (15-34), since SKEDPRNT meets the records in key-0
// order and groups them by exactly these.
//
// Work record (frame/layouts.h, namespace moica)
//
//   positions  content
//   ---------  ----------------------------------------------------------------
//     1-4      sort prefix: the campaign code (sched_by "C"), blanks ("M"),
//              the product code (any other value)
//     5-10     blanks
//    11-158    the insertion's fields of the same names, the order text's
//              campaign and product codes, row_number blank
#pragma once

#include <string>
#include <string_view>

#include "frame/record.h"
#include "schedule/schedule_selection.h"

namespace orbix::schedule {

// The months of the selection: none (every insertion passes), or from the
// start month on for sched_month_count months, the year running on from 99
// to 00. Months are compared through the century window of the date
// helpers, so a range from 11/99 to 01/00 holds three months. A count of 1
// or more with a start month outside 1-12 or a year that is not a number of
// one or two digits selects nothing.
class MonthRange {
 public:
  explicit MonthRange(const ScheduleSelection& selection);

  bool applies() const { return applies_; }
  // Year and month as four characters, e.g. "8803" (empty when the range
  // does not apply or its start is not valid).
  const std::string& first_month_key() const { return first_key_; }
  const std::string& last_month_key() const { return last_key_; }
  // Whether an insertion of stored year `yy` and month `mm` is in the range.
  bool contains(std::string_view yy, std::string_view mm) const;

 private:
  bool applies_ = false;
  bool valid_ = false;
  long first_ = 0;  // full year x 12 + month - 1
  long last_ = 0;
  int this_year_ = 0;  // the century window's year, read once
  std::string first_key_;
  std::string last_key_;
};

inline constexpr int work_record_length = 158;
inline constexpr std::string_view work_file_name = "MOICA?";

// The create definition of the ADIDX record `adidx_record` (layout adidx),
// checked as the table at the top says (RuntimeError 244).
std::string create_definition(const Record& adidx_record, bool by_media_type = false);

// The sort prefix (positions 1-4) of a work record for `selection`.
std::string sort_prefix(const ScheduleSelection& selection, const Record& order_text);

// Fills `work` (layout moica) from the insertion (layout moinsert) and its
// order text (layout moprtext; blank when it has none).
void fill_work_record(Record& work, const ScheduleSelection& selection, const Record& insertion,
                      const Record& order_text);

}  // namespace orbix::schedule
