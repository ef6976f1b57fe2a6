// The data dictionary (platform/records/file_catalog.h): every record-manager file of
// the suite with its record length and keys. The record layouts that name the
// fields of these records are in frame/layouts.h; a test holds the two equal.
#include "platform/records/file_catalog.h"

#include "platform/names.h"

namespace orbix::platform {

namespace {

constexpr bool unique = false;
constexpr bool dups = true;

// Positions are 1-based; a key's segments are concatenated in the order given.
//
//   file      length  key  segments (start,length)            dups  read by
//   --------  ------  ---  ---------------------------------  ----  --------------------------------
//   CLIENT      302    0   (1,4) client_code                   no   every lookup of a client
//   MBTYPE      179    0   (1,4)(5,12) client, media type      no   GRIDPRT2, SKEDPRNT, SPOTAUDT
//   ADVENDOR    125    0   (1,4) vendor_code                   no   lookups, CODEBOOK list 3
//   MOPUBL      156    0   (1,4)(5,4) vendor, publication      no   lookups, CODEBOOK list 3
//   MOCAMP       40    0   (1,4)(5,4) client, campaign         no   lookups, CODEBOOK list 4
//   MOPROD       40    0   (1,4)(5,4) client, product          no   lookups, CODEBOOK list 5
//   MOSPACE      27    0   (1,2) space_code                    no
//   MOCOLORS     27    0   (1,2) color_code                    no
//   MOPARAMS    759    0   (1,3) param_id                      no   "PRO", "PRS"
//   MOINSERT    196    0   (1,29) client..SR#, then insertion  yes  BUYSLIPS, HOLDSLIP, DUEDATES
//                          date (34,2) year (30,2) month
//                          (32,2) day
//                      1   (191,5) order_number                yes  no program reads it; the
//                                                                   insertions of one order together
//                      2   (1,4) client, then (34,2)(30,2)     yes  SKEDPREP; a client's
//                          (32,2) insertion date                    insertions in date order
//   MOPRTEXT    549    0   (1,29) client..SR#                  no   BUYSLIPS, DUEDATES, HOLDSLIP
//                      1   (25,5) reservation_number           yes  HOLDSLIP, SKEDPREP, SKEDPRNT;
//                                                                   one SR# may recur under
//                                                                   two clients
//   MOIOCTRL     48    0   (1,34) client..SR#, order_number    no   BUYSLIPS, DUEDATES
//                      1   (30,5) order_number                 yes  BUYSLIPS, SKEDPREP;
//                                                                   BUYSLIPS checks for a used number
//                                                                   itself, and an old file with a
//                                                                   reused number still opens
//   MOICA?      158    0   (1,39) prefix..row, then (44,2)     yes  SKEDPRNT, GRIDPRT2; used
//                          (40,2)(42,2) insertion date              only when the file was not made by
//                                                                   op_create (fixtures, a lost index):
//                                                                   the order the second stages need
//   ADIDX       379    0   (1,8) index_file_name               no   SKEDPREP ("MOICA?")
//   MODAYPRT     54    0   (1,4) daypart_code                  no   CODEBOOK list 6
//   MOSPOT      588    0   (1,5) contract_number               yes  SPOTAUDT listing; a
//                                                                   contract has many spot lines,
//                                                                   kept in file order
//   MOBCTEXT    736    0   (1,5) contract_number               no   SPOTAUDT
//   APVENDOR    333    0   (1,4) vendor_code                   no   SPOTAUDT
//   MOVMAIL     158    0   (1,4)(5,4) vendor, publication      no   BUYSLIPS, HOLDSLIP with order
//                                                                   mail: the address of a
//                                                                   publication, or (publication
//                                                                   blank) of its vendor
//
// MONSPOT is no record-manager file: SPOTAUDT writes MONSPOT.DAT directly and
// renames it to MOSPOT.DAT, whose index is then rebuilt from the data part.
// Key 0 of MOINSERT never contains order_number: writing the number into an
// insertion must not move it along the index that BUYSLIPS is reading.
const std::vector<FileDef>& dictionary() {
  static const std::vector<FileDef> defs = {
      {"CLIENT", 302, {{{{1, 4}}, unique}}},
      {"MBTYPE", 179, {{{{1, 4}, {5, 12}}, unique}}},
      {"ADVENDOR", 125, {{{{1, 4}}, unique}}},
      {"MOPUBL", 156, {{{{1, 4}, {5, 4}}, unique}}},
      {"MOCAMP", 40, {{{{1, 4}, {5, 4}}, unique}}},
      {"MOPROD", 40, {{{{1, 4}, {5, 4}}, unique}}},
      {"MOSPACE", 27, {{{{1, 2}}, unique}}},
      {"MOCOLORS", 27, {{{{1, 2}}, unique}}},
      {"MOPARAMS", 759, {{{{1, 3}}, unique}}},
      {"MOINSERT",
       196,
       {{{{1, 29}, {34, 2}, {30, 2}, {32, 2}}, dups},
        {{{191, 5}}, dups},
        {{{1, 4}, {34, 2}, {30, 2}, {32, 2}}, dups}}},
      {"MOPRTEXT", 549, {{{{1, 29}}, unique}, {{{25, 5}}, dups}}},
      {"MOIOCTRL", 48, {{{{1, 34}}, unique}, {{{30, 5}}, dups}}},
      {"MOICA?", 158, {{{{1, 39}, {44, 2}, {40, 2}, {42, 2}}, dups}}},
      {"ADIDX", 379, {{{{1, 8}}, unique}}},
      {"MODAYPRT", 54, {{{{1, 4}}, unique}}},
      {"MOSPOT", 588, {{{{1, 5}}, dups}}},
      {"MOBCTEXT", 736, {{{{1, 5}}, unique}}},
      {"APVENDOR", 333, {{{{1, 4}}, unique}}},
      {"MOVMAIL", 158, {{{{1, 4}, {5, 4}}, unique}}},
  };
  return defs;
}

}  // namespace

const FileDef* find_file_def(std::string_view name) {
  for (const FileDef& def : dictionary()) {
    if (same_name(def.name, name)) return &def;
  }
  return nullptr;
}

const std::vector<FileDef>& all_file_defs() { return dictionary(); }

}  // namespace orbix::platform
