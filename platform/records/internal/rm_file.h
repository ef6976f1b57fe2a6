// One record-manager file as a process holds it open: its data part, its index
// part and its definition, shared by every handle of the file in the process
// (LMDB allows one environment per file per process). It keeps the index in
// line with the data part and carries out the writes under the write protocol
// documented at the top of platform/records/internal/rm_index.h. A process uses its files from
// one thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/records/file_catalog.h"
#include "platform/records/internal/entry_sort.h"
#include "platform/records/internal/rm_data.h"
#include "platform/records/internal/rm_index.h"
#include "platform/records/record_manager.h"

namespace orbix::platform::rm {

// Whether the data part, found with stamp `current` where the index part says
// `stored`, looks like the writer of `pending` was killed inside its pwrite:
// same inode, size between before and after, and every byte of the record
// either old or new.
bool write_interrupted(const DataPart& data, const Stamp& current, const Stamp& stored, const Pending& pending);

// Thrown by a write that found, once it held the lock, that its data part
// had been replaced (DataPart::replaced): nothing was written; the caller
// opens the file anew under its name and writes there.
struct DataPartReplaced {};

// Throws Failure 304 naming the file, its length and the record length when
// the data part with stamp `s` is not whole records.
void refuse_partial(const DataPart& data, const Stamp& s);

class SharedFile {
 public:
  // The file with data part `data_path`, already open in this process or
  // opened now: the index part is made, rolled forward or rebuilt as needed.
  // `name` is the record-manager name ("MOICA?") the dictionary knows it by.
  // Throws Failure.
  static std::shared_ptr<SharedFile> open(const std::string& name, const std::string& data_path,
                                          const std::string& index_path, bool durable);
  // Makes the file anew with definition `def`: data part emptied (made when
  // missing), index part holding `def` and no entries. Throws Failure.
  static std::shared_ptr<SharedFile> create(const FileDef& def, const std::string& data_path,
                                            const std::string& index_path, bool durable);
  // The file if this process has it open, else nullptr.
  static std::shared_ptr<SharedFile> find_open(const std::string& data_path);

  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;
  ~SharedFile();

  const FileDef& def() const { return def_; }
  DataPart& data() { return *data_; }
  IndexPart& index() { return *index_; }
  bool durable() const { return durable_; }
  // Changes whenever this process wrote, rebuilt or re-created the file.
  uint64_t generation() const { return generation_; }

  // The writes. `as_read` is the record as the handle last read it: when the
  // data part now holds other bytes, the write is refused with status_conflict.
  // Throw Failure (304 when the data part is not whole records), and
  // DataPartReplaced when the data part was replaced.
  Status insert(std::string_view record, uint32_t& position);
  Status update(uint32_t position, std::string_view as_read, std::string_view record);
  Status remove(uint32_t position, std::string_view as_read);
  // Appends the records `source` gives (RecordManager::insert_stream), a
  // batch at a time, under one lock: all of them are stored, or none. The
  // unique keys of the records are checked in a scratch sub-database of the
  // index part as they come, with the records appended under the batch mark;
  // only when all are in do their entries go into the keys.
  Status insert_stream(const RecordSource& source, StreamRefusal& refused);

  // The load of a file that holds no records (one just made by create, as
  // the station work files are): begin_load takes the write lock and keeps
  // it until end_load or abandon_load; load appends the record after those
  // before it (the positions one insert each would give) and notes its
  // entries (EntrySort); end_load puts each key's entries in, in key order
  // (LMDB's append mode). A load is whole or not there, as an import (the
  // import paragraph of rm_index.h): a kill before its entries go in has the
  // next open cut the records off, one after has it rebuild the index with
  // them. end_load refuses a load in which a unique key occurs twice
  // (status_duplicate_key, `refused` the position of the record an insert of
  // each would have refused first) and stores nothing then. No other write
  // of the file is taken while a load is under way. Throw Failure as the
  // writes; a failed load is abandoned.
  void begin_load();
  Status load(std::string_view record);
  Status end_load(uint32_t& refused);
  // Undoes a load under way (nothing of it stays) and drops the lock.
  void abandon_load() noexcept;
  bool loading() const { return load_ != nullptr; }

  // A sync point: when this process wrote the file since the last one and
  // the file is durable, the data part and the index part are synced to disk,
  // one sync each (a file of the dictionary that is not large: its data part
  // alone, but for the point of its close;
  // platform/records/internal/index_lag.h). sync_jobs adds the syncs to
  // `jobs`, to be run side by side with those of the other files of the point
  // (platform/records/internal/sync_crew.h); each throws Failure 302. Once all
  // of them succeeded, synced().
  void sync_jobs(std::vector<std::function<void()>>& jobs, bool closing);
  void synced();
  // Whether the point (`closing`: of the close) has anything to sync.
  bool needs_sync(bool closing) const { return unsynced_ || (closing && index_lags_); }

  // Brings the index part in line with the data part under the write lock:
  // completes a pending write or rebuilds; `force` rebuilds in any case
  // (a reader found an entry that does not match its record).
  void repair(bool force);
  // Rebuilds the index part from the data part alone, under the write lock.
  void rebuild();
  // Opens the index part anew, under the write lock, when a rebuild of
  // another process put a new one in place of the one open here.
  void reopen_index_if_replaced();

 private:
  SharedFile() = default;

  // The phases of open, in order; all but the first two under the write lock.
  // The file if this process has its data part open already, else nullptr;
  // throws 301 when there is no data part at `data_path` (302 when it cannot be looked up).
  static std::shared_ptr<SharedFile> already_open(const std::string& data_path);
  // A file not yet registered, holding its data part open (open and create).
  static std::shared_ptr<SharedFile> with_data_part(const std::string& data_path, int record_length, bool create,
                                                    bool durable);
  // Removes an index part that may have been left behind its data part by
  // the machine's restart (platform/records/internal/index_lag.h); true when it did (302 for a
  // station that may only read the data directory).
  bool drop_index_of_earlier_boot(const std::string& index_path);
  // Opens the index part: as it is on a station that may only read (302 when
  // it is missing or damaged), else made when missing and made anew in place
  // of a file that is not one (then true).
  bool open_index_part(const std::string& index_path, bool index_existed);
  // Takes the definition: the stored one when op_create made it, else the
  // data dictionary's, else the stored one (303 or 305 when there is none).
  // True when the index part must be rebuilt for it.
  bool choose_definition(const std::string& name, const FileDef* dictionary, bool index_existed, bool garbage);
  // Opens the keys and rebuilds the index, or brings it in line with the data
  // part (make_consistent); 304 for a data part that is not whole records.
  void bring_index_in_line(bool rebuild);
  // Writes this boot's marker for an index part rebuilt after a restart, so
  // that later opens of this boot keep it.
  void mark_rebuilt_this_boot();

  // Under the lock: the data part's stamp once the index describes it.
  Stamp make_consistent();
  // The phases of a rebuild, in order (the rebuild paragraph of rm_index.h):
  // every live record's entries, sorted key by key; the new index part made
  // from them beside the old one, "stamp" last; the switch, after which
  // index_ is the new one.
  void rebuild_locked();
  std::vector<std::unique_ptr<EntrySort>> sort_entries(const Stamp& stamp);
  std::unique_ptr<IndexPart> build_beside(std::vector<std::unique_ptr<EntrySort>>& sorted, const Stamp& stamp);
  void put_in_place(std::unique_ptr<IndexPart> fresh);
  // Opens the index part that now has the name of the one open here.
  void reopen_index_locked();
  // The opening and closing steps of every write, under the lock: the stamp
  // of the data part once consistent (304 for a partial record), and the
  // commit of `txn` with "pending" and the new stamp, then the bytes.
  Stamp begin_write();
  void commit_write(WriteTxn& txn, const PendingWrite& pending, uint64_t size_after);
  void finish_write(uint32_t position, std::string_view bytes, const Stamp& after);
  void undo_write(const PendingWrite& pending);
  // Cuts a marked batch of inserts off the data part (see rm_index.h).
  void undo_batch(const Stamp& before);

  // The phases of insert_stream, in order, under the lock (the import
  // paragraph of rm_index.h).
  struct Import;
  // Clears the scratch sub-database and marks an empty batch at the end of
  // the data part.
  void begin_import(Import& import);
  // Takes the source's batches until it has no more or a record is refused:
  // each part of a batch checked, then appended under the mark.
  void append_import_batches(const RecordSource& source, Import& import, StreamRefusal& refused);
  // Checks records [from, to) of a batch in `txn` (of the record length,
  // not a deleted slot, their unique keys free) and gathers them in
  // import.block; false, with `refused` filled in, at the first refused.
  bool check_import_records(WriteTxn& txn, Import& import, const std::vector<std::string>& records,
                            const std::vector<uint32_t>& tags, size_t from, size_t to, StreamRefusal& refused);
  // Whether each unique key of `record` is free in the file and in the
  // import so far; notes it in the scratch sub-database when it is.
  bool note_unique_keys(WriteTxn& txn, Import& import, const std::string& record, uint32_t tag,
                        StreamRefusal& refused);
  // Moves the mark on over import.block with `txn`, commits, then appends it.
  void append_under_mark(WriteTxn& txn, Import& import);
  // Marks the records appended as checked, before their entries go in.
  void mark_import_entries_going_in(const Import& import);
  // Puts the entries of the records appended into the keys, a block at a time.
  void put_import_entries(const Import& import);
  // Drops the mark and the scratch sub-database and stores the new stamp.
  void finish_import(const Import& import);
  // The same for an import that appended nothing.
  void end_import_without_records(const Import& import);
  // Undoes an import cut short before its entries went in: the records cut
  // off, the scratch sub-database dropped.
  void undo_import_appends(const Import& import);
  // Undoes an import cut short while its entries went in: the records
  // deleted in place and the index rebuilt (failures left to the next open).
  void delete_import_records(const Import& import);

  // The phases of a load (begin_load ... end_load).
  struct Load;
  // Moves the mark on over the records gathered, then appends them.
  void append_load_block();
  // The position of the record an insert of each would have refused first
  // for a unique key that occurs twice, else 0.
  uint32_t first_duplicate();
  // Every key's entries in, then the mark dropped and the new stamp stored.
  void put_load_entries();
  // Throws std::logic_error naming `what` while a load is under way: its
  // lock must not be dropped by another write.
  void refuse_during_load(const char* what) const;

  Stamp next_stamp(const Stamp& before, uint64_t size);
  static bool key_taken(MDB_txn* txn, MDB_dbi dbi, std::string_view key, const std::string& path);
  // Whether the key of `entry` is taken, looked up with `cursor` (`probe`:
  // room for the key searched), which is left where `entry` goes.
  static bool key_taken(MDB_cursor* cursor, std::string_view entry, std::string& probe, const std::string& path);

  FileDef def_;
  std::unique_ptr<DataPart> data_;
  std::unique_ptr<IndexPart> index_;
  bool durable_ = true;
  bool created_ = false;  // made by op_create: its own definition wins over the dictionary
  // Its definition is the data dictionary's, so the index part can be made
  // anew from the data part alone; and whether this process has written the
  // marker that lets its sync points leave the index part unsynced
  // (platform/records/internal/index_lag.h).
  bool in_dictionary_ = false;
  bool lag_marked_ = false;
  bool index_lags_ = false;     // left unsynced at a sync point since its last sync
  bool syncing_index_ = false;  // the jobs of the point under way sync the index part
  bool index_may_lag() const;
  uint64_t generation_ = 0;
  bool unsynced_ = false;     // written by this process since the last sync point
  // The data part's stamp after this process's last write, when known: while
  // the index saw no other commit since and the data part still shows it,
  // the next write needs no consistency check.
  bool own_stamp_known_ = false;
  Stamp own_stamp_;
  bool exact_times_ = false;  // the file system keeps the mtime a write sets
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::unique_ptr<Load> load_;
  // Room kept from write to write, so that a write allocates nothing.
  std::string entry_, old_entry_, probe_, old_record_, deleted_slot_;
};

}  // namespace orbix::platform::rm
