// The data tool, `orbix data VERB NAME [--data DIR] [--station SUF]`: makes,
// fills, lists and checks the record-manager files of a data directory.
//
//   verb     what it does
//   -------  -----------------------------------------------------------------
//   create   makes NAME empty (data part made anew, index part made anew from
//            the data dictionary); a data part that holds records only with
//            --replace
//   import   appends the rows of a CSV file (--csv PATH, default standard
//            input) as records, or with --replace puts them in the place of
//            the file's records; checks every row before it writes any, and
//            a failed import leaves the file as it was; streams (two passes
//            over the CSV: one to check the rows, one to store them)
//   export   writes the records as CSV (--csv PATH, default standard output),
//            in the order of key N (--key N, default 0), or with --file-order
//            in the order of the data part
//   dump     lists the records in the order of key N (--key N, default 0),
//            each field labelled
//   check    compares data part and index part; exit status 0 when they
//            agree, 1 with what differs
//   rebuild  makes the index part anew from the data part
//   repair   moves the bytes after the last whole record of the data part to
//            N.TAIL beside it (appended to, so nothing is lost), then rebuilds
//   backup   (DIR, no NAME) copies every file of the data directory at one
//            moment into DIR, while the stations work
//   list     (no NAME) the files of the data directory with their records
//
// check and rebuild without a NAME (or with --all) do every file of the data
// dictionary whose data part is in the data directory, the station's work
// files for its suffix among them.
//
// The data directory must be there, a directory, and one this process may
// read (check_data_directory): otherwise every verb (and `orbix menu` and
// `orbix run`) says so in the same words and ends with exit status 2; only
// `data demo` makes the directory it writes into.
//
// The verbs by group: data_files.cpp (create, check, rebuild, repair),
// data_import.cpp, data_export.cpp (export, dump), data_backup.cpp, each on
// cli/tool_file.h; the command line in data_command.cpp; `data demo` in
// cli/demo_command.h.
//
// CSV of a file (cli/csv.h): the first row names the columns, each the name
// of a field of the file's layout (frame/layouts.h; unnamed fields by their
// position, "pos037"); every further row is one record. Columns may be left
// out and in any order: their fields are blank. Cells are UTF-8, stored as
// code page 437 (a character that code page 437 lacks is an error); a cell
// may be shorter than its field (padded with blanks) but not longer. Export
// writes every field in layout order, trailing blanks left off, so that
// export and import give back the same bytes.
//
// Exit status of run_data_command: 0 done, 1 check found a difference or the
// verb failed (message on standard error), 2 the command line, the
// configuration or the data directory was wrong, or check could not check.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace orbix::cli {

struct DataOptions {
  std::string data_path = "./";    // the data directory; a '/' is added when missing
  std::string station_suffix = "   ";  // stands for a trailing '?' of a name
};

// A verb of the data tool failed: names the file and, for an import, the line
// and field of the first bad row. A failure of the record manager keeps its
// error number (platform/records/record_manager.h), in the text ("error 302: ...")
// and in number(); the tool's own refusals have none (0).
class DataToolError : public std::runtime_error {
 public:
  explicit DataToolError(const std::string& what, int number = 0) : std::runtime_error(what), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

// The data directory cannot be worked in: not there, not a directory, not
// readable, or (where a command needs them) without data files.
class DataDirectoryError : public DataToolError {
 public:
  using DataToolError::DataToolError;
};

// Throws DataDirectoryError unless `data_path` (with or without its '/') is a
// directory this process may read and search: "no such data directory: DIR",
// "the data directory DIR is not a directory", "the data directory DIR
// cannot be read: REASON".
void check_data_directory(const std::string& data_path);
// The message for a data directory that holds no data file: "no data files
// in DIR".
std::string no_data_files_message(const std::string& data_path);

// A file of the data dictionary found in a data directory.
struct DataFileEntry {
  std::string name;        // the dictionary's name, e.g. MOINSERT or MOICA? (what the verbs take)
  std::string file_name;   // as it is in the directory for the station, e.g. MOICA001
  int record_length = 0;
  long records = 0;        // whole records in the data part
  long partial_bytes = 0;  // bytes after the last whole record
  std::uintmax_t bytes = 0;
};

// The files of the data dictionary whose data part is in the data directory
// (a '?' of a name stands for the station suffix), in name order.
std::vector<DataFileEntry> data_files_in(const DataOptions& options);
// `orbix data list`: the files with their records, record lengths and sizes,
// a line for a partial record at the end, and the totals.
void list_data_files(const DataOptions& options, std::ostream& out);

// The verbs, callable from C++ (test fixtures load their CSV through
// import_csv). Each throws DataToolError on failure.
// Refuses a data part that holds records unless `replace`.
void create_file(const DataOptions& options, std::string_view name, bool replace = false);
// Moves a partial record at the end of the data part to N.TAIL (appended);
// returns what it did, for the user.
std::string repair_file(const DataOptions& options, std::string_view name);
// Returns the number of records stored. A file whose data part does not
// exist yet is created first. `replace`: the file's records are replaced by
// the CSV's, all or nothing (a file of the data dictionary; the steps and
// what a kill leaves: replace_rows in data_import.cpp).
long import_csv(const DataOptions& options, std::string_view name, const std::string& csv_path, bool replace = false);
long import_csv_text(const DataOptions& options, std::string_view name, std::string_view csv_text,
                     bool replace = false);
// The CSV read from `in` (standard input): read once, a copy kept in a
// temporary file (one without a name, that nothing can be planted at) for
// the second pass.
long import_csv_stream(const DataOptions& options, std::string_view name, std::istream& in, bool replace = false);
// Writes the records as CSV, a header row of field names first, in the
// order of key `key_number` (-1: the order of the data part), streaming.
// Returns the number of records written.
long export_csv(const DataOptions& options, std::string_view name, std::ostream& out, int key_number = 0);
void dump_file(const DataOptions& options, std::string_view name, int key_number, std::ostream& out);
// True when data and index agree; what differs goes to `out`.
bool check_data_file(const DataOptions& options, std::string_view name, std::ostream& out);
// Makes the index part anew; returns the records it holds.
long rebuild_file(const DataOptions& options, std::string_view name);
// Copies every file of the data directory into `backup_dir` at one moment,
// indexes made anew; returns what it copied, for the user.
std::string backup_data(const DataOptions& options, const std::string& backup_dir);

// Adds the `data` subcommand and its verbs to `app`; the verb chosen runs
// when the app's callbacks run, and its exit status goes to `*exit_status`.
void add_data_command(CLI::App& app, int* exit_status);

// `orbix data ...` as a whole: argv[0] is "data". Returns the exit status.
int run_data_command(int argc, char** argv);

}  // namespace orbix::cli
