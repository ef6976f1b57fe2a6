// The demo data set: a made-up agency's data, written into a data directory
// so that every report of the suite has something real to show. The same
// scale always gives the same bytes; the only thing taken from the clock is
// the year (today(), so ORBIX_TODAY fixes it): the insertions fall in the
// current year, stored with two-digit years.
//
// What it holds (scale = number of insertions, roughly):
//
//   file      records                 what they are for
//   --------  ----------------------  --------------------------------------------
//   CLIENT    4                       four clients
//   MBTYPE    18                      their media types, every media class
//                                     N G C B R O, markups blank, 7.5, 10, 15, 17.65
//   ADVENDOR  7                       vendors with addresses and cash discounts
//   MOPUBL    10                      publications, some with an own address and
//                                     attention, some without (the vendor's is used);
//                                     outdoor is ordered from the vendor itself
//   MOCAMP    8, MOPROD 9             two campaigns and two or three products a client
//   MOSPACE   9, MOCOLORS 5           space and colour codes (one code left undefined
//                                     on purpose: "*** Not in file ***")
//   MOPARAMS  2                       "PRO" and "PRS": letterhead, headings,
//                                     column headings, footer; page length 66
//   MOPRTEXT  one per reservation     order texts with remarks and budget periods
//   MOINSERT  about `scale`           a year of insertions, 3-6 per reservation
//   MOIOCTRL  one per printed order   printed orders; one with reprint requested,
//                                     a revised one (B after A), a cancelled one
//   ADIDX     1                       "MOICA?": the key of the work file (below)
//   MODAYPRT  6                       dayparts
//   MOSPOT    about scale / 10, +9    spot lines, then nine damaged ones, one reason
//                                     of the spot check each
//   MOBCTEXT  one per good contract   broadcast texts
//   APVENDOR  4                       payables vendors of the spot lines
//   MOVMAIL   7                       e-mail addresses of five vendors and two
//                                     publications; LEDG and SIGN have none
//
// Reservations cycle through twelve states, so a scale of 60 or more shows
// them all: new (several), already on a printed order, reprint requested,
// revised, cancelled, and a reservation printed once already (letter A).
//
// The work file MOICA? is not written: it is made by SKEDPREP or GRIDPRT1 in
// every run. Its ADIDX key is positions 1-39 (sort prefix 1-10, client, media
// type, vendor, publication, row number), then the insertion date as year,
// month, day; duplicates allowed. The first stage puts its grouping (campaign
// or product code) in the sort prefix, so the second stage meets the records
// in the order it groups by.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace orbix::cli {

constexpr int default_demo_scale = 200;
// The largest set `orbix data demo --scale` makes (it is built in memory first).
constexpr int max_demo_scale = 2000000;

// The records of the demo data set, file name -> records in writing order,
// each exactly its layout's length. `damaged_spot_records` come after the
// good spot lines; the first of them is all zero bytes and goes straight into
// MOSPOT.DAT (the record manager stores no such record).
struct DemoData {
  std::map<std::string, std::vector<std::string>> files;
  std::vector<std::string> damaged_spot_records;
};

// Builds the data set for `scale` insertions and the two-digit year `yy`.
DemoData build_demo_data(int scale, int year);

// The writing of the data set was stopped by SIGINT, SIGTERM or SIGHUP;
// nothing of the set was left behind.
class DemoInterrupted : public std::runtime_error {
 public:
  explicit DemoInterrupted(int signal);
  int signal;  // the signal that stopped it
};

// Writes the data set into `data_dir` (made when missing), and the
// configuration file orbix.json there unless one is there already. A data
// file already in the directory stops it before anything is written, unless
// `replace` is set. Throws std::runtime_error naming the file.
//
// The set is written whole or not at all: built in a new directory inside
// `data_dir` and moved in file by file when complete. A signal that stops
// the command (SIGINT, SIGTERM, SIGHUP) while it is built is caught: what was
// built is removed (and `data_dir`, when it was made for the set and is
// empty), the handlers as they were are put back, and DemoInterrupted is
// thrown, for the caller to end as the signal says. On a terminal the
// progress in records goes to standard error. `stored`, when given, is
// called after each record is stored with the number stored so far.
void write_demo_data(const std::string& data_dir, int scale, bool replace = false,
                     const std::function<void(long)>& stored = {});

// Whether `data_dir` already holds a demo data set (its CLIENT.DAT).
bool demo_data_present(const std::string& data_dir);

}  // namespace orbix::cli
