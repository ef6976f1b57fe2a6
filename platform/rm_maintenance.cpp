// The integrity check and the index rebuild of record-manager files
// (platform/rm_maintenance.h).
#include "platform/rm_maintenance.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <map>

#include "platform/names.h"
#include "platform/rm_data.h"
#include "platform/rm_failure.h"
#include "platform/rm_file.h"
#include "platform/rm_index.h"
#include "platform/rm_key.h"

namespace orbix::platform {
namespace {

using rm::Failure;

// Builds the entries each key should hold from the live records of the data part, then compares
// them in both directions with what the index part holds. Differences go into `result` and are not
// thrown. The caller holds the write lock on the data part, so both parts are read in one state.
void check_locked(rm::DataPart& data, rm::IndexPart& index, const std::string& name, CheckResult& result) {
  auto problem = [&](const std::string& text) {
    result.ok = false;
    // Only the first 50 problems are kept, but each one still clears `ok`.
    if (result.problems.size() < 50) result.problems.push_back(text);
  };
  FileDef def;
  def.name = name;
  bool created = false;
  rm::Stamp stored;
  rm::Pending pending;
  bool have_def, have_stamp, have_pending;  // no stamp: a rebuild did not finish
  {
    // One read transaction gives all three from the same snapshot, so the stamp and the pending
    // write belong together.
    MDB_txn* txn = index.begin_read();
    rm::ReadScope reading(index);
    have_def = index.get_def(txn, def, &created);
    have_stamp = index.get_stamp(txn, stored);
    have_pending = index.get_pending(txn, pending);
    index.end_read();
  }
  const FileDef* dictionary = find_file_def(name);
  if (!have_def && !dictionary) {
    problem(name + ": the index part holds no definition and the file is not in the data dictionary");
    return;
  }
  // A created file carries its own definition and is not held against the dictionary. For others
  // the dictionary wins, and the rest of the check goes by its record length and keys.
  if (dictionary && !created && (!have_def || rm::encode_def(def) != rm::encode_def(*dictionary))) {
    problem(name + ": the index part's definition differs from the data dictionary");
    def = *dictionary;
  }
  data.set_record_length(def.record_length);
  rm::Stamp current = data.stamp();
  // A batch of inserts that did not finish: the next open cuts it off.
  if (have_stamp && current != stored && have_pending && pending.position == 0 && pending.bytes.size() == 8 &&
      current.inode == pending.before.inode && current.size > pending.before.size) {
    // The check leaves out the records of the unfinished batch. With 20-byte records, a size of
    // 140 and a size before the batch of 100, it counts 5 records and not 7.
    current.size = pending.before.size;
    have_pending = false;
  }

  // A write whose index entries committed but whose bytes did not reach the
  // data part is completed by the next open: the check counts it as written.
  // Any other difference of stamps only means that the next open rebuilds;
  // the entries are compared with the records all the same.
  uint32_t overlay = 0;
  // Positions start at 1, so an `overlay` of 0 means that no record is taken from the pending
  // write.
  if (have_stamp && current != stored && have_pending && pending.bytes.size() == static_cast<size_t>(def.record_length) &&
      (current == pending.before || rm::write_interrupted(data, current, stored, pending)))
    overlay = pending.position;
  // An insert torn by a kill is a partial record the next open completes.
  if (data.has_partial_record(current) && overlay != data.record_count(current) + 1)
    problem(name + ": the data part ends in a partial record of " +
            std::to_string(current.size % static_cast<uint64_t>(def.record_length)) + " bytes (record length " +
            std::to_string(def.record_length) + ")");

  // The pending record may lie just past the end: with 5 whole records and an overlay of 6 the
  // loop must run to 6, where the record comes from the pending bytes.
  const uint32_t count = std::max(data.record_count(current), overlay);
  const size_t keys = def.keys.size();
  std::vector<std::vector<std::string>> expected(keys);
  std::string record, entry;
  for (uint32_t p = 1; p <= count; ++p) {
    if (p == overlay)
      record = pending.bytes;
    else if (!data.read(p, record))
      break;
    // A deleted slot adds nothing to the expected entries, so an index entry that still points to
    // it is reported as extra.
    if (rm::is_deleted_slot(record)) continue;
    ++result.records;
    for (size_t k = 0; k < keys; ++k) {
      // The entry holds the record's position as well as its key, so records with equal keys still
      // give different entries to compare.
      rm::entry_of(def.keys[k], record, p, entry);
      expected[k].push_back(entry);
    }
  }
  MDB_txn* txn = index.begin_read();
  rm::ReadScope reading(index);
  for (size_t k = 0; k < keys; ++k) {
    // set_difference needs both lists in the same order. These entries were gathered in record
    // order, while the cursor below delivers the index's in key order.
    std::sort(expected[k].begin(), expected[k].end());
    MDB_dbi dbi;
    // Without a create flag a missing key database is an error here; the remaining keys are still
    // compared.
    if (mdb_dbi_open(txn, rm::key_db_name(k).c_str(), 0, &dbi) != MDB_SUCCESS) {
      problem(name + ": the index part has no key " + std::to_string(k));
      continue;
    }
    std::vector<std::string> actual;
    MDB_cursor* cursor = nullptr;
    rm::check_mdb(mdb_cursor_open(txn, dbi, &cursor), index.path(), "cannot read a key");
    // The whole entry is the LMDB key, so the value in `mv` is not looked at.
    MDB_val mk, mv;
    for (int rc = mdb_cursor_get(cursor, &mk, &mv, MDB_FIRST); rc == MDB_SUCCESS; rc = mdb_cursor_get(cursor, &mk, &mv, MDB_NEXT))
      actual.emplace_back(rm::view(mk));
    mdb_cursor_close(cursor);
    std::vector<std::string> missing, extra;
    std::set_difference(expected[k].begin(), expected[k].end(), actual.begin(), actual.end(), std::back_inserter(missing));
    std::set_difference(actual.begin(), actual.end(), expected[k].begin(), expected[k].end(), std::back_inserter(extra));
    for (const std::string& e : missing)
      problem(name + ": key " + std::to_string(k) + " lacks the entry of record " + std::to_string(rm::entry_position(e)));
    for (const std::string& e : extra)
      problem(name + ": key " + std::to_string(k) + " has an entry for record " + std::to_string(rm::entry_position(e)) +
              " that does not match the data part");
    // Duplicates are looked for in the records themselves, so they show even when the index part
    // agrees. Entries of one key sort side by side, so three records sharing a key give two lines.
    if (!def.keys[k].duplicates) {
      for (size_t i = 1; i < expected[k].size(); ++i)
        if (rm::entry_key(expected[k][i]) == rm::entry_key(expected[k][i - 1]))
          problem(name + ": unique key " + std::to_string(k) + " occurs twice, in records " +
                  std::to_string(rm::entry_position(expected[k][i - 1])) + " and " + std::to_string(rm::entry_position(expected[k][i])));
    }
  }
  index.end_read();
}

}  // namespace

// A Failure on the way becomes a problem line in the result, so callers look at `ok` instead of
// catching it.
CheckResult check_file(const RecordManagerOptions& options, std::string_view file_name) {
  CheckResult result;
  std::string name = upper_case(file_name);
  std::string data_path = data_part_path(options, name), index_path = index_part_path(options, name);
  try {
    // The record length of 1 is a placeholder until the definition is known; check_locked sets the
    // real one before it counts or reads records.
    rm::DataPart data(data_path, 1, false);
    rm::WriteLock lock(data);
    // LMDB must not have one environment open twice in a process, so an index part already open
    // here is used through its SharedFile.
    if (auto open = rm::SharedFile::find_open(data_path)) {
      check_locked(data, open->index(), name, result);
      return result;
    }
    if (::access(index_path.c_str(), F_OK) != 0) {
      result.ok = false;
      result.problems.push_back(name + ": the index part " + index_path + " does not exist");
      return result;
    }
    auto index = rm::IndexPart::open(index_path, false, data.read_only());
    if (!index) {
      result.ok = false;
      std::string why;
      // Called only for the reason it puts in `why`; the file has already been refused.
      rm::plausible_index_file(index_path, why);
      result.problems.push_back(name + ": " + index_path + " is not an index part" + (why.empty() ? "" : " (" + why + ")"));
      return result;
    }
    check_locked(data, *index, name, result);
  } catch (const Failure& f) {
    result.ok = false;
    result.problems.push_back(name + ": " + f.what());
  }
  return result;
}

void rebuild_index(const RecordManagerOptions& options, std::string_view file_name) {
  std::string name = upper_case(file_name);
  std::string data_path = data_part_path(options, name), index_path = index_part_path(options, name);
  try {
    // Durable only if both the options and the environment say so.
    auto file = rm::SharedFile::open(name, data_path, index_path, options.durable && durable_from_environment());
    file->rebuild();
  } catch (const Failure& f) {
    throw std::runtime_error(name + " rebuild: " + f.what());
  }
}

RepairResult repair_data_part(const RecordManagerOptions& options, std::string_view file_name) {
  std::string name = upper_case(file_name);
  std::string data_path = data_part_path(options, name), index_path = index_part_path(options, name);
  RepairResult result;
  try {
    // The record length: the dictionary's, or that of a made file's index part.
    int record_length = 0;
    if (const FileDef* def = find_file_def(name)) record_length = def->record_length;
    rm::DataPart data(data_path, 1, false);
    rm::WriteLock lock(data);
    FileDef stored;
    stored.name = name;
    bool created = false;
    // The index part's record length is used when the file was created with its own definition or
    // the dictionary does not know it. Otherwise the dictionary's stands.
    if (auto index = ::access(index_path.c_str(), F_OK) == 0 ? rm::IndexPart::open(index_path, false) : nullptr) {
      MDB_txn* txn = index->begin_read();
      rm::ReadScope reading(*index);
      bool have = index->get_def(txn, stored, &created);
      index->end_read();
      if (have && (created || record_length == 0)) record_length = stored.record_length;
    }
    // Must be ruled out here, since the length is the divisor below.
    if (record_length == 0)
      throw Failure(rm_error_no_definition, "not in the data dictionary and no index part gives its record length");
    data.set_record_length(record_length);
    rm::Stamp s = data.stamp();
    // With a size of 110 and 20-byte records, `whole` is 100: 5 records stay and 10 bytes are
    // moved.
    const uint64_t whole = s.size - s.size % static_cast<uint64_t>(record_length);
    result.records = static_cast<long>(whole / static_cast<uint64_t>(record_length));
    // Replaces the four-character extension of the data part. It is set even when there is no tail
    // to move, so the path alone does not mean that the file exists.
    result.tail_path = data_path.substr(0, data_path.size() - 4) + ".TAIL";
    if (whole == s.size) return result;
    std::string tail(static_cast<size_t>(s.size - whole), '\0');
    data.read_block(whole, tail.data(), tail.size());
    int fd = ::open(result.tail_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) rm::fail_errno(rm_error_io, "cannot open " + result.tail_path);
    // The tail must be written in full and synced before the data part is cut, as it is the only
    // other copy. A short write counts as a failure, and the throw below then leaves the data part
    // as it was.
    bool written = ::write(fd, tail.data(), tail.size()) == static_cast<ssize_t>(tail.size()) && ::fsync(fd) == 0;
    // close may change errno, which the error message needs.
    int e = errno;
    ::close(fd);
    errno = e;
    if (!written) rm::fail_errno(rm_error_io, "cannot write " + result.tail_path);
    // No process has the file open with its tail (an open refuses it), and
    // those that opened it before never read past its whole records.
    data.truncate_to(whole);
    result.bytes_moved = static_cast<long>(tail.size());
  } catch (const Failure& f) {
    throw std::runtime_error(name + " repair: " + f.what());
  }
  // Runs after the block above has released the lock and closed its data part, because the rebuild
  // opens the file itself. If it throws, the tail has already been moved and the error speaks of
  // the rebuild.
  rebuild_index(options, name);
  return result;
}

}  // namespace orbix::platform
