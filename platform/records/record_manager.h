// The record manager: indexed files of fixed-length records, shared by every
// workstation of the agency on one host.
//
// A file named N lives in the data directory as N.DAT, the data part (record n
// at byte offset (n - 1) x record length, no header, nothing else in it), and
// N.IDX, the index part (an LMDB environment in that one file, with LMDB's lock
// file N.IDX-lock beside it). A trailing '?' in N stands for the station suffix.
// The index part can always be rebuilt from the data part alone.
//
// Callers speak to it through one parameter block and one verb, call(). A call
// never throws: it reports what happened in `status` (the status table below)
// and, for failures that must stop the program, in `rm_error_number` with a
// message that names the file and the operation.
//
// Status table (ParamBlock::status)
//
//   value  name                     meaning                                    returned by
//   -----  -----------------------  -----------------------------------------  -----------------------------
//     0    status_ok                done / found                               every operation
//     1    status_key_not_found     no record with that key                    get_equal
//     2    status_end_of_file       no further record in that key order        get_next, get_ge, get_first
//     3    status_duplicate_key     a unique key would occur twice             insert, update, end_load
//     4    status_conflict          the record was changed by another process  update, delete
//                                   since this handle read it; nothing written
//     5    status_no_current_record no record was read on this handle         update, delete, get_next,
//                                                                              get_position
//     6    status_bad_key_number    the file has no index of that number       get_*, get_direct
//     7    status_not_open          rm_file_state names no open file           every operation but open/create
//     8    status_bad_operation     an operation code that does not exist      -
//     9    status_bad_definition    the create definition is not valid         create
//    10    status_bad_position      no record at rm_position                   get_direct
//    11    status_empty_record      a record of zero bytes only cannot be      insert, update, load
//                                   stored (it is what marks a deleted slot)
//
// Operations on an open file and its record buffer:
//   get_equal, get_ge    key rm_key_number from the key fields of the buffer; on a
//                        key with duplicates get_equal finds the first of them
//   get_first, get_next  along index rm_key_number; get_next goes on along the
//                        index of the last read, from the place of the record read
//                        last, even when an update since moved that record
//   insert               appends the buffer as a new record and makes it current
//   update, delete       the record read last, only when no other process changed
//                        it since (else status_conflict); delete leaves a slot of
//                        zero bytes, so record positions never shift
//   get_position         rm_position and rm_key_value of the current record
//   get_direct           rm_position: makes that record current in index
//                        rm_key_number at the key it holds now
//   begin_load, load,    fill a file that holds no records (one just made by
//   end_load             op_create) in one go: load appends the buffer after
//                        the records loaded before it, at the position an
//                        insert would give it, and end_load puts the entries
//                        of all of them into the keys in key order, which is
//                        far quicker than an insert each. Until end_load the
//                        file shows none of them, and the file takes no other
//                        write (302); closing it undoes the load. A load is
//                        whole or not there, also when the process is killed.
//                        end_load with a unique key twice: status_duplicate_key,
//                        rm_position the record an insert each would have
//                        refused first, and nothing stored. The sorts of
//                        end_load hold at most 16 MiB in memory (ORBIX_SORT_MEMORY
//                        bytes when set) and write the rest to $TMPDIR (/tmp).
//
// A data part replaced whole under its name (a rename over it, the way
// SPOTAUDT puts its cleaned spot file in place, platform/records/data_part_swap.h):
// under the writer lock before each write, the record manager checks that the
// file it has open still has its one link (the rename takes it; a file with
// another number of links, or one that changed since the last write, has its
// name looked up), and before a read,
// at most every 50 ms, that the name still leads to the file it has open
// (device and inode); when not, it opens the new file
// (its index part rebuilt when needed) and carries the operation out there,
// so that no read or write goes to the unlinked old file. An index part
// that a rebuild put in place of the one open (platform/records/internal/
// rm_index.h) is noticed the same way: before a write that finds another
// process wrote, and at most every 50 ms before a read.
//
// Error numbers (ParamBlock::rm_error_number; 0 = none). The caller raises a
// non-zero number at once as a run-time error.
//
//   value  meaning
//   -----  --------------------------------------------------------------
//    301   the data part of the file does not exist (open)
//    302   an input/output error on the data or index part; also: every slot
//          of the index part's reader table is taken (open)
//    303   the index part is damaged and cannot be rebuilt
//    304   the data part is not whole records (open and every write; nothing
//          is read or written; `orbix data check` reports it and
//          `orbix data repair` moves the partial tail aside)
//    305   the file is not in the data dictionary and has no definition
//    306   no more files can be opened
//    307   the file cannot be locked for writing
//    308   the file name is not valid (empty, or holds '/' or a zero byte)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orbix::platform {

// Operation codes: the numbers the programs put into rm_operation.
enum Operation : int16_t {
  op_open = 0,
  op_close = 1,
  op_insert = 2,
  op_update = 3,
  op_delete = 4,
  op_get_equal = 5,
  op_get_next = 6,
  op_get_ge = 9,
  op_get_first = 12,
  op_create = 14,
  op_get_position = 22,
  op_get_direct = 23,
  // The load of a file without records (the station work files), below.
  op_begin_load = 50,
  op_load = 51,
  op_end_load = 52,
};

enum Status : int16_t {
  status_ok = 0,
  status_key_not_found = 1,
  status_end_of_file = 2,
  status_duplicate_key = 3,
  status_conflict = 4,
  status_no_current_record = 5,
  status_bad_key_number = 6,
  status_not_open = 7,
  status_bad_operation = 8,
  status_bad_definition = 9,
  status_bad_position = 10,
  status_empty_record = 11,
};

enum RmError : int16_t {
  rm_error_data_missing = 301,
  rm_error_io = 302,
  rm_error_index_damaged = 303,
  rm_error_partial_record = 304,
  rm_error_no_definition = 305,
  rm_error_too_many_files = 306,
  rm_error_lock = 307,
  rm_error_bad_name = 308,
};

// Text of a status value, e.g. "key not found".
std::string_view status_text(int status);
// Text of an operation code for messages, e.g. "get equal".
std::string_view operation_text(int operation);
// Text of an error number, e.g. "the data part of the file does not exist".
std::string_view rm_error_text(int error_number);

// The parameter block of one call. The caller keeps rm_file_state,
// rm_file_number and rm_record_length per file (the access routines do) and
// hands them back on every call for that file.
struct ParamBlock {
  std::string rm_file_name;       // record-manager name, e.g. "MOINSERT", "MOICA?"
  int16_t rm_operation = 0;       // an Operation
  int16_t rm_file_state[2] = {0, 0};  // [1] > 0 while the file is open
  int16_t rm_key_number = 0;      // index to read by, 0-based
  int16_t status = 0;             // a Status
  int16_t rm_extended_code = 0;   // detail for the fatal-error display only
  int16_t rm_error_number = 0;    // an RmError, 0 = none
  int16_t network_mode = 0;       // handed on by every call; files are shared either way
  int16_t rm_lock_context = 0;    // not used
  int16_t rm_file_number = 0;     // the record buffer of the open file (open/create)
  int32_t rm_position = 0;        // record number, 1-based (get_position / get_direct)
  int16_t rm_record_length = 0;   // set by open/create
  std::string rm_key_value;       // key of the current record (get_position / get_direct)
  std::string create_definition;  // 256-byte create definition (create)
  // create: true for a station work file made anew in every run (MOICA? of
  // GRIDPRT1 and SKEDPREP). Its writes are then never synced to disk, whatever
  // RecordManagerOptions::durable says: a killed program still leaves data and
  // index consistent, a power cut may lose the file, and the next run makes it
  // anew. Has no effect when the file is already open in this process.
  bool rm_unsynced_work_file = false;
  std::string rm_error_message;   // names file and operation when rm_error_number != 0
};

// The records of an import, fetched a batch at a time (RecordManager::
// insert_stream): fills `records` (each of the record length) and `tags`
// (one each: the caller's number for it, e.g. its line), and returns false
// when there are no more. It may throw to end the import, which then stores
// nothing.
using RecordSource = std::function<bool(std::vector<std::string>& records, std::vector<uint32_t>& tags)>;

// The record an import refused: `status` (status_duplicate_key,
// status_empty_record), its tag and bytes, and for a duplicate the key and
// the tag of the record of the import that has it already (0: a record of
// the file has it).
struct StreamRefusal {
  Status status = status_ok;
  uint32_t tag = 0;
  std::string record;
  size_t key = 0;
  uint32_t earlier_tag = 0;
};

struct RecordManagerOptions {
  std::string data_path;       // directory prefix, ends with '/'
  std::string station_suffix;  // three characters, replaces a trailing '?'
  // Every write is safe against a killed process once the call returns.
  // true: writes are also made safe against a power cut at sync points
  // (RecordManager::sync_point) and when a file is closed, one sync of each
  // written file per point (group commit). false: no sync ever. The
  // environment variable ORBIX_DURABLE = "0" turns it off
  // (durable_from_environment).
  bool durable = true;
};

// false when the environment variable ORBIX_DURABLE is "0", otherwise true.
bool durable_from_environment();

// One record manager per process. Every open file has a record buffer of its
// record length, numbered by rm_file_number: reads fill it, insert and update
// write it, and key reads take their key from the key fields in it.
class RecordManager {
 public:
  explicit RecordManager(RecordManagerOptions options);
  ~RecordManager();
  RecordManager(const RecordManager&) = delete;
  RecordManager& operator=(const RecordManager&) = delete;

  // One operation on the file named in pb; see the status table.
  void call(ParamBlock& pb);

  // Appends the records `source` gives to the open file named by pb, any
  // number of them in memory of one batch, under one lock: all are stored or
  // none, also when the process is killed meanwhile (the next open shows the
  // file as it was, or, once every record was checked and written, with all
  // of them). pb.status as for insert, with `refused` saying which record;
  // pb.rm_error_number as for call(); an exception of the source is thrown on
  // once the records are taken out again.
  void insert_stream(ParamBlock& pb, const RecordSource& source, StreamRefusal& refused);


  // The record buffer of an open file; its size is the record length. The
  // reference stays valid until that file is closed (op_close,
  // close_all_files) or the record manager is destroyed; after that it must
  // not be used. Throws std::invalid_argument when no file of that number is open.
  std::string& buffer(int file_number);
  // The record buffer of the open file that rm_file_state (`file_number`,
  // `serial` as open/create returned them) names, or nullptr when that open
  // is over (closed, or the number now belongs to another open). The pointer
  // is valid only until the next call of any member of this record manager.
  std::string* find_buffer(int file_number, int16_t serial);

  // A sync point: every file this process wrote since the last point is
  // synced to disk, its data part and its index part once each, all at once;
  // what was written before it survives a power cut (durable files only). A
  // file of the data dictionary up to 64 MB has its data part alone synced:
  // its index part is made anew from it at the first open after a restart of
  // the machine (platform/records/internal/index_lag.h). op_close is a sync point of its file,
  // with the index part synced in any case. Failures as for call(): rm_error_number
  // (302) and rm_error_message in pb, which is otherwise left alone.
  void sync_point(ParamBlock& pb);

  // Closes every file still open (used by the error exit), syncing them
  // as at a sync point; a failing sync is not reported.
  void close_all_files();

  const RecordManagerOptions& options() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Physical names: data_path + N (with '?' replaced) + ".DAT" / ".IDX".
std::string data_part_path(const RecordManagerOptions& options, std::string_view file_name);
std::string index_part_path(const RecordManagerOptions& options, std::string_view file_name);

}  // namespace orbix::platform
