// The access routines of the record-manager files: one FileAccess per file a
// program uses, bound to the program's Frame. It keeps the file's own
// record-manager state (rm_file_state, file number, record length), carries
// the file's record with its field views, and is the only way a program calls
// the record manager.
//
// One operation (the caller's protocol): set f.pb.rm_operation, and for reads
// f.pb.rm_key_number and the key fields of `rec`; call access(); test
// f.pb.status (0 = done / found). The helpers open(), get_equal(k), ... do
// the first part for the usual operations.
//
// What access() does, in this order:
//   1. MBTYPE when ctx.media_type_file_flag is 0: status := 0, nothing else
//      (the installation keeps no media type file; the record stays as the
//      program set it).
//   2. rm_file_name, rm_file_state, rm_file_number, rm_record_length of this
//      file and network_mode of the options go into f.pb; one call of the
//      record manager; rm_file_state comes back into this file's pair.
//   3. rm_error_number non-zero: throws RuntimeError(number, detail naming
//      the file and the operation).
//   4. `rec` is copied into the record manager's buffer of the open file
//      before the call and the buffer back into `rec` after it (a
//      successful open or create starts the buffer from `rec`, so key fields
//      set before the open stay; get_next takes nothing from the buffer, so
//      nothing goes in, and one that read no record leaves `rec` as it is). `rec` never points into the record
//      manager: see "What stays valid" below.
//   5. A failed get_equal on a file with a lookup-failure mark: the mark is
//      assigned to its field (padded to the field's width):
//
//        file      field               mark
//        --------  ------------------  --------------------------------
//        CLIENT    client_name         "*** Not in file ***"
//        ADVENDOR  vendor_name         "*** Not in file ***"
//        MOPUBL    publication_name    "*** Not in file ***"
//        MOSPACE   space_description   "*** Not in file ***"
//        MOCOLORS  color_description   "*** Not in file ***"
//        MBTYPE    media_type_name     "*** Not in media type file ***"
//        APVENDOR  vendor_name         "*** Not in file ***"
//
// The other files get no mark; a program that needs blank fields after a
// failed lookup blanks `rec` itself.
//
// What stays valid
//
//   event                                 rec                     the open of the file
//   ------------------------------------  ----------------------  ----------------------------
//   close()                               keeps its last bytes    over: is_open() false
//   close_files_directly, close_all_files keeps its last bytes    over: the next access finds
//   of the record manager                                         it closed (status_not_open
//                                                                 for a read; open() again
//                                                                 works)
//   transfer, or the record manager       keeps its last bytes    over, as above
//   destroyed or replaced
//   the FileAccess destroyed              gone with it            -
//
// References from rec.bytes() / rec.whole() live as long as the FileAccess.
// The record manager's own buffer is never handed to a program.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "frame/frame.h"
#include "frame/layouts.h"
#include "frame/record.h"

namespace orbix {

inline constexpr std::string_view not_in_file_mark = "*** Not in file ***";
inline constexpr std::string_view not_in_media_type_file_mark = "*** Not in media type file ***";

// How the writes into a created file reach the disk.
//   every_write         as every data file of the suite: each insert, update
//                       and delete is synced before it returns (unless
//                       ORBIX_DURABLE=0)
//   unsynced_work_file  a station work file made anew in every run (MOICA? of
//                       GRIDPRT1 and SKEDPREP): no write is synced. A killed
//                       program still leaves the file consistent; after a
//                       power cut the next run makes it anew. E.g.
//                         work.create(definition, CreateSync::unsynced_work_file);
//                       The choice holds while the file stays open in this
//                       program (a file the program has open already keeps
//                       the choice it was opened with).
enum class CreateSync { every_write, unsynced_work_file };

// The place of a record in its file (FileAccess::get_position).
struct RecordPlace {
  int32_t position = 0;    // record number, 1-based
  std::string key_value;   // its key along the index it was read by
};

// The statuses a program tests (the whole table: platform/records/record_manager.h).
inline constexpr int status_ok = platform::status_ok;
inline constexpr int status_key_not_found = platform::status_key_not_found;
inline constexpr int status_end_of_file = platform::status_end_of_file;
inline constexpr int status_duplicate_key = platform::status_duplicate_key;
inline constexpr int status_conflict = platform::status_conflict;
// The text of a status, e.g. "key not found".
std::string status_text(int status);

class FileAccess {
 public:
  // The access routine of the file that `layout` describes, under the
  // layout's record-manager name ("MOICA?" keeps its '?').
  FileAccess(Frame& frame, const Layout& layout);
  FileAccess(const FileAccess&) = delete;
  FileAccess& operator=(const FileAccess&) = delete;

  // One operation as f.pb says (see the top of this file); returns f.pb.status.
  int access();

  // The usual operations: set rm_operation (and rm_key_number), then access().
  int open();
  int create(const std::string& create_definition, CreateSync sync = CreateSync::every_write);
  int close();
  int get_equal(int key_number);
  int get_ge(int key_number);
  int get_first(int key_number);
  int get_next(int key_number);
  int insert();
  int update();
  int remove();

  // A file just made by create() filled in one go, far quicker than an
  // insert each (the station work files): begin_load(), then load() for each
  // record in `rec`, in the order an insert each would store them (the same
  // positions), then end_load(), which puts the keys in. Until end_load the
  // file shows none of the records; closing it before undoes the load, and a
  // killed program leaves the file as it was before the load. Statuses:
  // load() status_empty_record for a record of zero bytes; end_load()
  // status_duplicate_key when a unique key occurs twice (nothing stored).
  int begin_load();
  int load();
  int end_load();

  std::string_view name() const { return name_; }
  bool is_open() const { return file_state_[1] > 0; }
  int file_number() const { return file_number_; }
  int record_length() const { return record_length_; }
  // The lookup-failure mark of this file, empty when it has none.
  std::string_view mark() const { return mark_; }

  // Where the record read last is, to read it again later: op_get_position.
  // Status 0 with `place` set, or status_no_current_record.
  int get_position(RecordPlace& place);
  // Reads the record at `place` again, as it is on file now, and makes it the
  // current record along key `key_number` at the key it holds now (so that
  // get_next goes on from it): op_get_direct. Status 0, or status_bad_position
  // when the record is no longer there.
  int get_direct(int key_number, const RecordPlace& place);

  Record rec;  // the record buffer and its field views

 private:
  void forget_open();
  std::string* open_buffer();

  Frame& frame_;
  std::string name_;
  Field mark_field_{};
  bool has_mark_ = false;
  std::string_view mark_;
  bool media_type_file_ = false;
  int16_t file_state_[2] = {0, 0};
  int16_t file_number_ = 0;
  int16_t record_length_ = 0;
  // The record manager of the open, to tell it from a later one.
  const platform::RecordManager* record_manager_ = nullptr;
  uint64_t rm_generation_ = 0;
};

// The name of an operation code for messages, e.g. "get equal" (the record
// manager's own text; an unknown code shows its number).
std::string operation_name(int operation);

// Where the data part of the record-manager file `file_name` ('?' = the
// station suffix) of this program's data directory is (N.DAT).
std::string data_part_path(const Frame& f, std::string_view file_name);
// Rebuilds the index part of that file from its data part; throws
// std::exception naming what failed.
void rebuild_index(const Frame& f, std::string_view file_name);
// A sync point: what the program wrote so far survives a power cut (every
// file written since the last point synced once; nothing when ORBIX_DURABLE
// is 0). A program calls it where a unit of its work is complete (BUYSLIPS
// when an order is closed); closing a file is one too. Throws RuntimeError
// (302) when a sync fails.
void make_writes_durable(Frame& frame);

// Closes, in the order given, every file of a program's list that is open:
// what a program's close_all does with its own files.
void close_open_files(std::span<FileAccess* const> files);

}  // namespace orbix
