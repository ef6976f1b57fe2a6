// The index part of a record-manager file (N.IDX): an LMDB environment kept in
// that single file (MDB_NOSUBDIR; LMDB's lock file N.IDX-lock beside it). It
// holds the file's definition, one sub-database per key, the stamp of the data
// part it describes and the last write, and can always be rebuilt from the data
// part alone. A process opens one environment per file and shares it.
//
// Sub-databases
//
//   name        key                                  value
//   ----------  -----------------------------------  -----------------------------------
//   "meta"      "format"                             4 bytes: format number 1
//               "def"                                the file's definition (below)
//               "created"                            1 byte 1: "def" came from op_create
//                                                    and wins over the data dictionary
//   "key0" ...  key bytes + record position          empty
//   "keyN"      (4 bytes, most significant first)
//   "import"    (only while an import is under way, or after one was killed)
//   (main)      "stamp"                              the data part described (below);
//                                                    missing while a rebuild is under way
//               "pending"                            the last write (below)
//
// "stamp" and "pending" change at every write. They sit in the environment's
// main database beside LMDB's own records of the sub-databases, a page that
// every commit rewrites anyway, so that a write costs no page more for them.
// An index part made before they moved there holds them in "meta": they are
// read from there while the main database has no "stamp"; its first write or
// rebuild puts them in the main database.
//
// All numbers below are little-endian.
//
//   def        offset  size  meaning
//              ------  ----  -----------------------------------------------
//                 0      2   record length
//                 2      1   number of keys k
//                 3          k times: 1 byte flags (bit 0 = duplicates allowed),
//                            1 byte segment count n, n times (2 start, 2 length)
//
//   stamp      offset  size  meaning
//              ------  ----  -----------------------------------------------
//                 0      8   inode of the data part
//                 8      8   size of the data part in bytes
//                16      8   mtime, seconds
//                24      4   mtime, nanoseconds
//
//   pending    offset  size  meaning
//              ------  ----  -----------------------------------------------
//                 0      4   record position written; 0 = a batch of
//                            inserts under way (L = 8, the bytes: the size
//                            the data part will have, little-endian): the
//                            records appended after the "before" size are
//                            not in the index and are cut off again;
//                            L = 9, the same and a byte 1: an import's
//                            records, all appended and their unique keys
//                            checked, whose entries are going in: the next
//                            open rebuilds the index with them
//                 4     28   the stamp of the data part before that write
//                32      2   L, the record length
//                34      L   the record's new bytes
//              34 + L    L   its old bytes (missing for an insert)
//
// Write protocol (platform/records/internal/rm_file.cpp): under the data part's lock, one LMDB
// transaction changes the key entries and stores "pending" and the new
// "stamp"; after it commits, the bytes go to the data part and its mtime is set
// to the stamp's. An open, and every write, first compares the data part with
// "stamp": when they differ, a "pending" write that had not reached the data
// part is completed (rolled forward); any other difference rebuilds the index.
// A writer killed inside its pwrite can leave the mtime changed and the record
// untouched or torn at a page boundary (each byte old or new): that write is
// rolled forward too, and the index then rebuilt, since such a data part cannot
// be told from one that another program also changed.
//
// An import (SharedFile::insert_stream) goes the other way round, so that it
// is whole or not there: "pending" marks the records appended after the
// "before" size, and records found marked are cut back to that size. The
// import moves the mark on over each batch it appends, checking the unique keys in the scratch
// sub-database "import" (byte k + key bytes of each unique key k, the
// record's tag as value); once all are appended it marks them as checked
// (L = 9), puts their entries in a batch at a time, and at last drops
// "pending" and "import" and stores the new stamp.
//
// Rebuild (SharedFile::rebuild_locked). Under the data part's lock the new
// index part is made beside the old one, as N.IDX-new with its own lock file
// N.IDX-new-lock, a key at a time from the key's entries in order (LMDB's
// append mode), in transactions of a bounded size, so that the memory of a
// rebuild does not grow with the file; "stamp" goes in with the last of
// them, then the file is synced (durable files). Then it is put in place:
//
//   step  call                                  why
//   ----  ------------------------------------  ---------------------------------
//     1   commit "stamp" deleted in N.IDX        every other process that writes
//                                                the file sees a commit it did not
//                                                make, looks, and opens N.IDX anew
//     2   rename(N.IDX-new, N.IDX)               the one switch of the index
//     3   rename(N.IDX-new-lock, N.IDX-lock)     its lock file follows it: the
//                                                processes still on the old index
//                                                keep the old lock file, which
//                                                only ever describes that index
//     4   fsync(directory) (durable files)       the switch is on disk
//
// A process that has the old index open reads it until it notices the switch
// (at its next write, or at a read at most every
// IndexPart::replaced_check_interval_ms) and then opens the new one, under
// the data part's lock. No process ever sees part of a new index. Every open
// first settles what a killed rebuild left (settle_beside): N.IDX-new still
// there means the switch never happened, and it goes with its lock file (the
// old index, its "stamp" deleted or not, is whole); N.IDX-new-lock alone
// means a kill between steps 2 and 3, and the rename of step 3 is made.
//
// Reader table. LMDB's lock file N.IDX-lock holds one slot for each process
// that reads the file: a process's kept read transaction (begin_read) takes
// its slot at the first read and keeps it until the file is closed, so a
// station holds one slot per file it has open (a station that may only read
// the data directory too; one that may not write the lock file, none); a
// write takes none. The lock file is made with reader_slots slots. LMDB sizes
// it only when it opens the environment while no other process has it open:
// it then grows a smaller table (126 slots, as made before the table was
// raised) to that size; while other processes have it open, it takes the
// size it finds. A station that finds every slot taken cannot open the file
// (the failure names the table's size, and says when a small one grows).
#pragma once

#include <lmdb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/records/file_catalog.h"
#include "platform/records/internal/rm_data.h"

namespace orbix::platform::rm {

inline constexpr uint32_t index_format = 1;

// The slots of a new reader table: the stations one file serves at once.
// A slot is 64 bytes of the lock file (256 KiB for the table, on disk only as
// far as used). The figure is set no higher because the stations grow costly
// before it: every open checks the slots in use for stations that were
// killed, in a time that grows with the square of their number (about 0.5 ms
// at 300 stations, 5 ms at 1,000, 0.12 s at 4,000).
inline constexpr unsigned reader_slots = 4096;

struct Pending {
  uint32_t position = 0;
  Stamp before;
  std::string bytes;      // new
  std::string old_bytes;  // empty for an insert
};

// The bytes of a batch mark ("pending" of position 0): the size the data part
// has once the batch is in, and that size read back from them.
inline std::string batch_end(uint64_t size) {
  std::string end;
  for (int i = 0; i < 8; ++i) end.push_back(static_cast<char>((size >> (8 * i)) & 0xff));
  return end;
}
inline uint64_t batch_end_size(std::string_view bytes) {
  uint64_t end = 0;
  for (int i = 7; i >= 0; --i) end = (end << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
  return end;
}

// A write about to be stored as "pending", its bytes the caller's.
struct PendingWrite {
  uint32_t position = 0;
  Stamp before;
  std::string_view bytes;
  std::string_view old_bytes;
};

std::string encode_def(const FileDef& def);
bool decode_def(std::string_view bytes, FileDef& out);  // false when damaged

// The name of the sub-database of key k: "key0" ... "key62".
std::string key_db_name(size_t k);

// Throws Failure (302, or 303 for a damaged index) when rc is not MDB_SUCCESS.
void check_mdb(int rc, const std::string& path, const char* what);

// N.IDX-new: where a rebuild makes the index part that replaces the one at
// `path` (its lock file: beside_path(path) + "-lock").
std::string beside_path(const std::string& path);
// Step 2 of the switch of a rebuild (the table above): the index part made
// at beside_path(path) takes the place of the one at `path`. Throws Failure
// 302.
void switch_to_beside(const std::string& path);
// Steps 3 and 4: its lock file follows it, and (durable) the directory is
// synced. Throws Failure 302 (the next open then makes step 3).
void lock_file_follows(const std::string& path, bool durable);
// What a rebuild killed at `path` left, settled (above): under the data
// part's lock, before the index part is opened. Read-only (a station that may
// only read the data directory): nothing can be settled, and an index part
// whose lock file may be another's is refused (302). Throws Failure 302.
void settle_beside(const std::string& path, bool read_only);

class EntrySort;

// N.IDX-ok: the marker of an index part proved whole
// (platform/records/internal/rm_index_check.cpp).
std::string checked_marker_path(const std::string& path);
// Marks the index part at `path` as proved whole as it is now: its walk
// passed, or this record manager just made it. Nothing when that cannot be
// told safely (the clock has not moved past its change time, no boot id) or
// the marker cannot be written.
void note_checked(const std::string& path);
// note_checked for an index part this record manager has just made whole (a
// rebuild, under the data part's lock): waits the few milliseconds until the
// clock has moved past the file's change time if need be, so that the first
// open after a rebuild need not walk what the rebuild made.
void note_made(const std::string& path);

// Whether the file at `path` can be handed to LMDB: missing, empty, or both
// meta pages whole (magic, version, page size, last page and roots inside the
// file). `why` gets what is wrong. A file that fails is garbage: rebuilt.
// A file whose marker shows it unchanged since it was last proved whole is
// not read again (note_checked).
bool plausible_index_file(const std::string& path, std::string& why);

class IndexPart {
 public:
  // Opens or creates the environment at `path`. Returns nullptr when the file
  // exists but is not an index part (garbage); throws Failure on other errors.
  // `read_only`: for a data directory this process may only read; LMDB's lock
  // file is then used only where it can be written. `slots`: the reader table
  // asked for (tests make the smaller tables of older lock files with it).
  static std::unique_ptr<IndexPart> open(const std::string& path, bool durable, bool read_only = false,
                                         unsigned slots = reader_slots);
  // Removes N.IDX and N.IDX-lock (to make a new one in place of garbage).
  static void remove_files(const std::string& path);
  ~IndexPart();
  IndexPart(const IndexPart&) = delete;
  IndexPart& operator=(const IndexPart&) = delete;

  const std::string& path() const { return path_; }
  bool durable() const { return durable_; }
  bool read_only() const { return read_only_; }
  MDB_env* env() { return env_; }
  MDB_dbi meta() const { return meta_; }
  MDB_dbi key(size_t k) const { return keys_[k]; }
  size_t key_count() const { return keys_.size(); }

  // The slots of the reader table this process found or made (0 without a
  // lock file).
  unsigned reader_table() const;

  // Opens (creating, unless read-only) the sub-databases of `count` keys in
  // txn (read-only: a read transaction, committed after).
  void open_keys(MDB_txn* txn, size_t count);
  // The same for an index part this process may only read, in a read
  // transaction of its own: the kept one gives up its reader slot first, so
  // that the process never holds two.
  void open_keys_reading(size_t count);
  // Deletes every key sub-database "key0".."key62" that exists, in txn.
  void drop_all_keys(MDB_txn* txn);
  // Puts the entries of `sorted` into key k, which holds none after them, in
  // their order (LMDB's append mode), committing every few megabytes.
  void append_entries(size_t k, EntrySort& sorted);

  // The index part was put in place under another name (the switch of a
  // rebuild): `path` is its name now.
  void moved_to(const std::string& path) { path_ = path; }
  // Whether path() now names another file than the one open here: a
  // rebuild of another process put a new index part in its place.
  bool replaced() const;
  // replaced(), asked of the file system at most once every
  // replaced_check_interval_ms (otherwise false): for reads, which may go on
  // in the old index for that long, as a read made a moment earlier would.
  // `now_ms`: the time of the read, coarse_now_ms() (platform/records/internal/rm_data.h).
  bool replaced_lately(int64_t now_ms);
  static constexpr long replaced_check_interval_ms = 50;

  // The stored definition (false when missing or damaged); `created` tells
  // whether op_create made it.
  bool get_def(MDB_txn* txn, FileDef& out, bool* created = nullptr);
  void put_def(MDB_txn* txn, const FileDef& def, bool created);
  bool get_stamp(MDB_txn* txn, Stamp& out);
  void put_stamp(MDB_txn* txn, const Stamp& s);
  void del_stamp(MDB_txn* txn);
  bool get_pending(MDB_txn* txn, Pending& out);
  void put_pending(MDB_txn* txn, const Pending& p);
  void put_pending(MDB_txn* txn, const PendingWrite& p);
  void del_pending(MDB_txn* txn);

  // The kept read transaction, renewed for one operation; end_read resets it
  // (once: a second end_read does nothing). See ReadScope.
  MDB_txn* begin_read();
  void end_read();
  // A cursor on key k inside the current read transaction.
  MDB_cursor* read_cursor(size_t k);
  // The id of the last committed transaction: unchanged means nothing was
  // written by any process since.
  size_t last_txnid();
  // The id of the last transaction this process committed here (0: none).
  // Equal to last_txnid() while no other process has written since.
  size_t own_txnid() const { return own_txnid_; }
  void set_own_txnid(size_t id) { own_txnid_ = id; }

 private:
  IndexPart(std::string path, bool durable, MDB_env* env);
  std::string path_;
  bool durable_;
  MDB_env* env_;
  // Where "stamp" and "pending" are read: the main database, or "meta" in
  // an index part made before they moved.
  MDB_dbi state_db(MDB_txn* txn);
  // Whether "stamp" is known to be in the main database (put_pending).
  bool state_in_main_ = false;
  MDB_dbi meta_ = 0;
  MDB_dbi main_ = 0;
  std::vector<MDB_dbi> keys_;
  MDB_txn* read_txn_ = nullptr;
  bool reading_ = false;
  bool read_only_ = false;
  std::vector<MDB_cursor*> read_cursors_;
  // A cursor is renewed when first used in a read, not at every begin_read.
  uint64_t read_epoch_ = 0;
  std::vector<uint64_t> cursor_epochs_;
  size_t own_txnid_ = 0;
  int64_t next_replaced_check_ms_ = 0;  // monotonic clock
};

// Ends the read begun on `index` when the scope is left, by a throw too: a
// kept read transaction left renewed would make the next begin_read fail.
class ReadScope {
 public:
  explicit ReadScope(IndexPart& index) : index_(index) {}
  ~ReadScope() { index_.end_read(); }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;

 private:
  IndexPart& index_;
};

// One write transaction; aborted unless committed.
class WriteTxn {
 public:
  explicit WriteTxn(IndexPart& index);
  ~WriteTxn();
  WriteTxn(const WriteTxn&) = delete;
  WriteTxn& operator=(const WriteTxn&) = delete;
  MDB_txn* get() { return txn_; }
  void commit();

 private:
  IndexPart& index_;
  MDB_txn* txn_ = nullptr;
};

inline MDB_val mdb_val(std::string_view s) { return MDB_val{s.size(), const_cast<char*>(s.data())}; }
inline std::string_view view(const MDB_val& v) { return std::string_view(static_cast<const char*>(v.mv_data), v.mv_size); }

}  // namespace orbix::platform::rm
