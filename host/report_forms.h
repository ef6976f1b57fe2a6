// The selection forms of the report-options program KELROPTS: one form per
// report, laid out on the positions of `selection` that the report reads.
//
//   report_program  title                              selection positions
//   --------------  ---------------------------------  ------------------------------------
//   BUYSLIPS        Print Insertion Orders             1-6 cut-off date (mm dd yy), 7-10
//                                                      vendor, 11-14 publication, 15-19 SR#,
//                                                      20-23 client, 24-35 media type,
//                                                      36-40 order number
//   HOLDSLIP        Print Space Reservation Orders     1-5 SR#, 6 revise (Y/N)
//   SKEDPREP        Print an Insertion Schedule        1 by (M/C/P), 2-5 client, 6-9 campaign
//                                                      or product, 10-21 media type, 22-25
//                                                      vendor, 26-29 publication, 30 print
//                                                      parameters (Y/N), 31 amounts (G/B),
//                                                      32-33 months, 34-35 first month,
//                                                      36-37 year, 38 output (S/P)
//   DUEDATES        Print Ad Material Closing List     1-6 closing through (mm dd yy), 7-10
//                                                      client, 11-14 vendor, 15 output (S/P)
//   CODEBOOK        Print Lists                        1 colours, 2 spaces, 3 publications,
//                                                      4-7 vendor, 8 campaigns, 9-12 client,
//                                                      13 products, 14-17 client, 18
//                                                      dayparts, 19 output (S/P)
//
// SPOTAUDT has no form: KELROPTS starts it again with entry_code "1".
// GRIDPRT1 keeps its own form (host/gridprt1.cpp, host/calendar_work.h);
// KELROPTS hands a calendar selection straight back to it.
#pragma once

#include <string>

#include "host/entry_form.h"

namespace orbix::host {

struct ReportForm {
  std::string program;  // the report program, e.g. "BUYSLIPS"
  std::string title;    // its program_title
  FormSpec form;
};

// The form of report `program` (upper case), or nullptr when it has none.
// The date fields of a new form hold today's date (frame/dates.h today()).
const ReportForm* find_report_form(const std::string& program);

}  // namespace orbix::host
