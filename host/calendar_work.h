// The calendar work file MOICA? as GRIDPRT1 fills it for GRIDPRT2: which
// insertions go in, the order GRIDPRT2 reads them in, and the row numbers
// that keep two insertions of one publication in one month apart.
//
// Work record positions written besides the copied insertion fields
// (frame/layouts.h, namespace moica)
//
//   positions  content
//   ---------  ------------------------------------------------------------------
//     1-8      the record's campaign/product group in the order of the sequence:
//              "C" campaign code then product code, "M" blanks, any other
//              product code then campaign code
//     9-10     group: blank (GRIDPRT1 makes no break group of its own)
//    35-39     row_number, five digits from 00001
//
// Key 0 of the file, created by GRIDPRT1 with the definition below: positions
// 1-39, then insertion year, month and day (duplicates allowed, in the order
// written). The same key as the data dictionary's, so an index rebuilt from
// the data part keeps the order. Reading by it gives what GRIDPRT2 relies on:
// client and group; campaign and product (or product and campaign); media
// type, vendor, publication, row number; then the insertion date. The file
// holds one client, so positions 1-8 need not start with it.
//
// Row numbers: within one publication of one group (same positions 1-34) the
// insertions are taken in the order they are written, which is date order
// within a month (GRIDPRT1 reads MOINSERT by client and date), and each gets
// the row after the last row used in its month: the first insertion of a
// month is on row 1, a second of the same month on row 2, and so on.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "frame/record.h"

namespace orbix::host {

// The calendar selection, as GRIDPRT1 writes it into `selection`.
//
//   positions  field          read by
//   ---------  -------------  ----------------------------------------------
//     1-2      month count    GRIDPRT2 (1-12)
//     3-4      first month    GRIDPRT2
//     5-6      year           GRIDPRT2 (two digits)
//      7       sequence       GRIDPRT2 ("M", "C", other)
//      8       amount basis   GRIDPRT2 ("B" billed, other gross)
//      9       separator      GRIDPRT2
//    10-13     client code    GRIDPRT1 only, to fill its form again
//     490      destination    GRIDPRT2 ("S" screen, other printer)
namespace calendar_selection {
constexpr int month_count = 1, first_month = 3, year = 5, sequence = 7, amount_basis = 8, separator = 9,
              client_code = 10, destination = 490, length = 490;
}

// The months of a calendar: `count` two-digit year + month texts ("8911",
// "8912", "9001", ...) from the first month on, the year running on from 99
// to 00.
std::vector<std::string> calendar_months(const std::string& yy, const std::string& mm, int count);

// Sets positions 1-8, the group and the row number of work records as they
// are written one by one (rules above). Keeps one counter per publication
// and month, so its memory grows with those, not with the insertions.
class WorkRecordArranger {
 public:
  explicit WorkRecordArranger(char sequence) : sequence_(sequence) {}
  void arrange(Record& work);

 private:
  char sequence_;
  std::unordered_map<std::string, int> last_row_;  // by positions 1-34, year and month
  std::string month_key_;                          // the key of the record being arranged
};

// The 256-byte create definition of MOICA? (platform/records/rm_create_definition.cpp).
std::string work_file_definition();

}  // namespace orbix::host
