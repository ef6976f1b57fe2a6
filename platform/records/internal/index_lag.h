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
// rebuild: it refuses such a file until a station that may write opens it.
//
// The cost: a rebuild of each such file at its first open after every
// restart of the machine, clean or not, which is why only files whose
// rebuild takes a moment are left unsynced (max_data_bytes).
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

}  // namespace orbix::platform::rm::index_lag
