// Printing one code list of CODEBOOK onto the open report output: its pages
// with their headings, the record loop in key order with the print-control
// poll and the code filter, the lines of each list and the list's end.
//
// Page of a list (page length 60 lines, line step 1)
//
//   what                                            lines used after it
//   ----------------------------------------------  -------------------
//   page_eject_codes (not on the first page), then
//   normal_print_codes as a line; heading line 1
//   (date, time, page number); heading line 2;
//   three empty lines; the column headings          9 (list 3: 10)
//   one line per record                             + 1 each
//
// A record that would go past line 60 starts a new page first. In the
// publication list a change of vendor is set off by a line holding one
// blank and a vendor line, or starts a new page when both would not fit with
// the publication; every page opens its first publication with the vendor
// line. In the campaign and product lists the client code and name show only
// on the first line of a client on a page.
//
// End of a list: the termination line (when the operator pressed Esc, no line
// end), or "     THERE ARE NO RECORDS TO PRINT." when the list ran to its end
// without a line; then normal_print_codes and page_eject_codes ending the line.
#pragma once

#include <string>

#include "codelists/code_lists.h"
#include "frame/file_access.h"
#include "frame/frame.h"

namespace orbix::codelists {

inline const std::string no_records_line = "     THERE ARE NO RECORDS TO PRINT.";
constexpr int code_list_page_length = 60;
constexpr int code_list_line_width = 77;  // of the page heading

// The files CODEBOOK reads, in the order it opens and closes them.
struct CodebookFiles {
  explicit CodebookFiles(Frame& f);

  FileAccess advendor;
  FileAccess mopubl;
  FileAccess mospace;
  FileAccess mocolors;
  FileAccess mocamp;
  FileAccess moprod;
  FileAccess client;
  FileAccess modayprt;

  // The eight files in their order.
  FileAccess* in_order[8];
  // The file a list is read from.
  FileAccess& file_of(ListKind kind);
};

// How a list ended.
enum class ListEnd { finished, terminated };

// Prints list `list` from its file (the files open, the report output open),
// with the code filter of the selection for lists 3-5.
ListEnd print_code_list(Frame& f, CodebookFiles& files, const CodeList& list, const CodeListSelection& selection);

}  // namespace orbix::codelists
