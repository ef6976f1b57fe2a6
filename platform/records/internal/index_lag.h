// Index parts left unsynced at sync points, and how a power cut is found out.
//
// A sync point must leave on disk a state from which the next open brings
// the file to one that holds every write before the point. For a file of the
// data dictionary that is not large, that is the data part alone: its index
// is made from it in a moment, and its definition comes from the dictionary.
// So at
// a sync point such a file has only its data part synced (one fdatasync, not
// two), once its marker N.IDX-lag is on disk. The marker holds the machine's
// boot id (/proc/sys/kernel/random/boot_id).
//
// Why that is sound. After a killed program nothing is lost from the page
// cache: data and index part are as the write protocol left them, and the
// boot id has not changed, so the marker is ignored. After a power cut (or
// any restart) the index part on disk may be behind the data part, or a mix
// of pages of several LMDB commits (it was opened MDB_NOSYNC); its "stamp"
// and "pending" cannot be trusted, since rolling an old "pending" forward
// could undo a later write that the data part holds. The first open in the
// new boot finds the marker of an earlier boot and, under the write lock,
// throws the index part away and rebuilds it from the data part alone, which
// holds every write before the last point (synced then: bytes and size), and
// then writes the marker for the new boot. A process that leaves the index
// unsynced writes the marker for the current boot first (synced, with its
// directory), so no point returns before the marker that covers it is on
// disk. No one removes a marker: it only ever changes to the current boot's
// id (by a rename, so it is read whole), which every process of the boot
// writes alike. A station that may only read the data directory cannot
// rebuild: until a station that may write opens such a file, it reads it
// through an index part of its own (SharedFile::private_index).
//
// The cost: a rebuild of each such file at its first open after every
// restart of the machine, clean or not, which is why only files whose
// rebuild takes a moment are left unsynced (max_data_bytes).
//
// An import's intent (N.IMP beside the data part N.DAT). An import appends
// its records under a mark in the index part (platform/records/internal/rm_index.h),
// which a killed import leaves for the next open to cut them off by. After a
// power cut that mark cannot be trusted, and for a file whose index part is
// thrown away at the restart it is gone; the records that had reached the
// disk would stay, a part of the import. So an import of a durable file
// first writes its intent: the boot id, the data part's inode and its size
// before the import, synced with its directory after the mark and before
// the first record is appended. It is removed again, with its directory
// synced, only once the data part is synced with every record of the import
// (or once an import that failed is undone and that is synced), before the
// mark is dropped: while the intent is there, the index part holds the mark,
// so every writer of the file meets it (the data part differs from the
// stamp) and settles it before it writes anything of its own.
//
//   intent of   at the next open, under the write lock
//   ----------  ---------------------------------------------------------
//   this boot   the import was killed: the mark is honoured as it says (the
//               records cut off, or the index rebuilt with all of them once
//               they were all checked), the data part synced, the intent
//               removed
//   an earlier  the machine stopped during the import: the data part is cut
//   boot        back to the size before it (when it is still the same inode
//               and longer), synced, the intent removed and the index part
//               rebuilt: the import is gone whole
#pragma once

#include <cstdint>
#include <string>

namespace orbix::platform::rm::index_lag {

// The largest data part whose index may be left unsynced at a sync point:
// rebuilt in about half a second (MOINSERT of some 340,000 insertions).
inline constexpr uint64_t max_data_bytes = uint64_t{64} << 20;

// This boot's id, empty when the system does not tell it (then no index is
// left unsynced).
const std::string& boot_id();

// N.IDX-lag beside the index part at `index_path`.
std::string marker_path(const std::string& index_path);

// Writes the marker for this boot (a new file renamed over it) and syncs it
// and its directory; false when that fails (the caller then syncs the index
// part instead).
bool mark(const std::string& index_path);

// Whether a marker of an earlier boot is there: the index part may be behind
// its data part and must be rebuilt from the data part alone. Throws Failure
// when a marker is there but cannot be read.
bool from_earlier_boot(const std::string& index_path);

// An import's intent, as the file holds it (three lines: boot id, inode,
// size).
struct Intent {
  std::string boot;
  uint64_t inode = 0;
  uint64_t size = 0;
};

// N.IMP beside the data part at `data_path` (N.DAT, in whatever case).
std::string intent_path(const std::string& data_path);

// Writes the intent (a new file renamed over it) and syncs it and its
// directory, through the I/O seam. Throws Failure 302 when that fails.
void write_intent(const std::string& data_path, uint64_t inode, uint64_t size);

// The intent beside `data_path`; false when there is none. Throws Failure
// 302 when one is there that cannot be read (or is not a plain file); one
// that does not hold three lines reads as an earlier boot's with inode 0
// (it is removed, and cuts nothing off).
bool read_intent(const std::string& data_path, Intent& out);

// Removes the intent and syncs its directory; throws Failure 302 when that
// fails.
void remove_intent(const std::string& data_path);

}  // namespace orbix::platform::rm::index_lag
