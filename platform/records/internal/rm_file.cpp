// One record-manager file shared by the handles of a process
// (platform/records/internal/rm_file.h); the write protocol is documented in
// platform/records/internal/rm_index.h.
#include "platform/records/internal/rm_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "platform/records/internal/entry_sort.h"
#include "platform/records/internal/index_lag.h"
#include "platform/records/internal/rm_io.h"
#include "platform/records/internal/rm_key.h"
#include "platform/records/rm_failure.h"
#include "platform/session_dir.h"

namespace orbix::platform::rm {
namespace {

// The files this process has open, by the data part's device and inode. A
// child made by fork() must not use its parent's environments, so the table
// starts empty again in a new process.
struct Registry {
  pid_t pid = 0;
  std::map<std::pair<dev_t, ino_t>, std::weak_ptr<SharedFile>> files;

  std::map<std::pair<dev_t, ino_t>, std::weak_ptr<SharedFile>>& current() {
    if (pid != ::getpid()) {
      files.clear();
      pid = ::getpid();
    }
    return files;
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

std::shared_ptr<SharedFile> lookup(dev_t dev, ino_t ino) {
  auto& files = registry().current();
  auto it = files.find({dev, ino});
  if (it == files.end()) return nullptr;
  auto f = it->second.lock();
  if (!f) files.erase(it);
  return f;
}

bool same_def(const FileDef& a, const FileDef& b) { return encode_def(a) == encode_def(b); }

// Opens the index part, making a new one in place of a file that is not one.
std::unique_ptr<IndexPart> open_index(const std::string& path, bool durable, bool& was_garbage) {
  was_garbage = false;
  auto index = IndexPart::open(path, durable);
  if (index) return index;
  // Only LMDB's lock file may be damaged (no process has the environment open,
  // or this one would have opened too): it is made anew first, then both.
  ::unlink((path + "-lock").c_str());
  index = IndexPart::open(path, durable);
  if (index) return index;
  was_garbage = true;
  IndexPart::remove_files(path);
  index = IndexPart::open(path, durable);
  if (!index) throw Failure(rm_error_index_damaged, "the index part " + path + " cannot be made anew");
  return index;
}

}  // namespace

void refuse_partial(const DataPart& data, const Stamp& s) {
  if (!data.has_partial_record(s)) return;
  const uint64_t length = static_cast<uint64_t>(data.record_length());
  std::string text = "the data part " + data.path() + " is " + std::to_string(s.size) +
                     " bytes long, not whole records of " + std::to_string(length) + " bytes (" +
                     std::to_string(s.size % length) + " bytes over)";
  if (s.size % (length + 2) == 0 || s.size % (length + 1) == 0)
    text += "; its records look like lines of " + std::to_string(length + (s.size % (length + 2) == 0 ? 2 : 1)) +
            " bytes, with a line end after each";
  throw Failure(rm_error_partial_record, text);
}

SharedFile::~SharedFile() {
  abandon_load();
  auto& files = registry().current();
  auto it = files.find({device_, inode_});
  if (it != files.end() && it->second.expired()) files.erase(it);
}

std::shared_ptr<SharedFile> SharedFile::find_open(const std::string& data_path) {
  struct stat st {};
  if (::stat(data_path.c_str(), &st) != 0) return nullptr;
  return lookup(st.st_dev, st.st_ino);
}

std::shared_ptr<SharedFile> SharedFile::open(const std::string& name, const std::string& data_path,
                                             const std::string& index_path, bool durable) {
  if (auto f = already_open(data_path)) return f;
  std::shared_ptr<SharedFile> f = with_data_part(data_path, 1, false, durable);
  WriteLock lock(*f->data_);
  // Replaced whole while this process waited for the lock: open the file
  // that has the name now, so that no index is made for the unlinked one.
  if (f->data_->replaced()) return open(name, data_path, index_path, durable);

  const FileDef* dictionary = find_file_def(name);
  if (f->data_->read_only()) {
    if (!f->open_shared_for_reading(name, dictionary, index_path)) f->open_private_index(name, dictionary, index_path);
    registry().current()[{f->device_, f->inode_}] = f;
    return f;
  }
  const bool lagging = dictionary && f->drop_index_of_earlier_boot(index_path);
  settle_beside(index_path, f->data_->read_only());
  const bool index_existed = ::access(index_path.c_str(), F_OK) == 0;
  const bool garbage = f->open_index_part(index_path);
  const bool need_rebuild = f->choose_definition(name, dictionary, index_existed, garbage) ||
                            f->intent_of_earlier_boot();
  try {
    f->bring_index_in_line(need_rebuild);
    if (lagging) f->mark_rebuilt_this_boot();
  } catch (const Failure&) {
    // An index part this open made is not left behind half made.
    if (!index_existed) {
      f->index_.reset();
      IndexPart::remove_files(index_path);
    }
    throw;
  }
  registry().current()[{f->device_, f->inode_}] = f;
  return f;
}

std::shared_ptr<SharedFile> SharedFile::already_open(const std::string& data_path) {
  struct stat st {};
  if (::stat(data_path.c_str(), &st) != 0) {
    if (errno == ENOENT) throw Failure(rm_error_data_missing, "the data part " + data_path + " does not exist");
    fail_errno(rm_error_io, "cannot find the data part " + data_path);
  }
  return lookup(st.st_dev, st.st_ino);
}

std::shared_ptr<SharedFile> SharedFile::with_data_part(const std::string& data_path, int record_length, bool create,
                                                       bool durable) {
  std::shared_ptr<SharedFile> f(new SharedFile());
  f->durable_ = durable;
  f->data_ = std::make_unique<DataPart>(data_path, record_length, create);
  f->device_ = static_cast<dev_t>(f->data_->device());
  f->inode_ = static_cast<ino_t>(f->data_->inode());
  return f;
}

bool SharedFile::open_shared_for_reading(const std::string& name, const FileDef* dictionary,
                                         const std::string& index_path) {
  // The shared index part is trusted as it is, or not at all: the writes
  // that would bring it in line are not this station's to make. Its
  // definition is taken all the same where it has one (a file made by
  // op_create knows its keys from there only).
  try {
    settle_beside(index_path, true);
  } catch (const Failure&) {
    if (!dictionary) throw;
    return false;  // a rebuild stopped halfway, which only a writing station settles
  }
  const bool index_existed = ::access(index_path.c_str(), F_OK) == 0;
  if (index_existed) index_ = IndexPart::open(index_path, durable_, true);
  if (!index_) {
    if (!dictionary)
      throw Failure(rm_error_io, "the index part " + index_path + (index_existed ? " is damaged" : " does not exist") +
                                     " and cannot be made here: this station may only read the data directory");
    return false;
  }
  if (choose_definition(name, dictionary, true, false)) return false;
  if (dictionary && index_lag::from_earlier_boot(index_path)) return false;
  index_lag::Intent intent;
  if (index_lag::read_intent(data_->path(), intent)) return false;  // an import cut short, not settled yet
  index_->open_keys_reading(def_.keys.size());
  Stamp stored;
  bool have_stamp;
  {
    MDB_txn* txn = index_->begin_read();
    ReadScope reading(*index_);
    have_stamp = index_->get_stamp(txn, stored);
    index_->end_read();
  }
  const Stamp current = data_->stamp();
  if (!have_stamp || (current != stored && !copy_of_described(current, stored))) return false;
  refuse_partial(*data_, current);
  return true;
}

namespace {

// The files given a private index part by this process since the note was
// last taken (RecordManager::take_private_index_note).
std::vector<std::string>& private_index_names() {
  static std::vector<std::string> names;
  return names;
}

std::string directory_part(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string name_part(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void SharedFile::open_private_index(const std::string& name, const FileDef* dictionary,
                                    const std::string& index_path) {
  // The definition: the one open_shared_for_reading chose, else the
  // dictionary's (it threw when there is neither).
  if (def_.keys.empty()) {
    def_ = *dictionary;
    created_ = false;
    in_dictionary_ = true;
    data_->set_record_length(def_.record_length);
  }
  index_.reset();
  const std::string data_dir = directory_part(data_->path());
  const std::string own = session_directory(data_dir);
  if (own == data_dir)
    throw Failure(rm_error_io, "the index part " + index_path + " does not describe the data part " + data_->path() +
                                   " and cannot be rebuilt here: " + session_directory_problem(data_dir));
  const std::string private_path = own + name_part(index_path);
  settle_beside(private_path, false);
  bool garbage = false;
  index_ = open_index(private_path, false, garbage);
  private_index_ = true;
  private_upto_ = records_before_cut_import();
  // One made by an earlier program of this session is kept while it
  // describes the data part exactly (this inode, size and time).
  FileDef stored;
  stored.name = def_.name;
  Stamp stamp;
  bool same = false;
  {
    MDB_txn* txn = index_->begin_read();
    ReadScope reading(*index_);
    same = index_->get_def(txn, stored) && same_def(stored, def_) && index_->get_stamp(txn, stamp) &&
           stamp == data_->stamp();
    index_->end_read();
  }
  WriteTxn txn(*index_);
  index_->open_keys(txn.get(), def_.keys.size());
  txn.commit();
  if (!same) {
    rebuild_locked();
    private_index_names().push_back(name);
  }
  private_stamp_ = data_->stamp();
  refuse_partial(*data_, private_stamp_);
}

void SharedFile::refresh_private_index() {
  if (!private_index_) return;
  if (data_->stamp() == private_stamp_) return;
  // Another station wrote the file: the index of this session follows it,
  // under the shared lock, which keeps writers out while it is made.
  WriteLock lock(*data_);
  private_upto_ = records_before_cut_import();
  rebuild_locked();
  private_stamp_ = data_->stamp();
}

uint32_t SharedFile::records_before_cut_import() const {
  // The records of an import the machine stopped in are cut off by the next
  // station that may write; until then this one reads the file without them.
  index_lag::Intent intent;
  if (!index_lag::read_intent(data_->path(), intent) || intent.boot == index_lag::boot_id() ||
      intent.inode != data_->inode())
    return UINT32_MAX;
  return data_->record_count(Stamp{0, intent.size, 0, 0});
}

std::string take_private_index_note() {
  std::vector<std::string>& names = private_index_names();
  if (names.empty()) return "";
  std::string list = names.front();
  for (size_t i = 1; i < names.size(); ++i) {
    if (list.size() + names[i].size() > 30) {
      list += " +" + std::to_string(names.size() - i);
      break;
    }
    list += ", " + names[i];
  }
  names.clear();
  return "Data directory read-only: index of " + list + " made for this session only.";
}

bool SharedFile::drop_index_of_earlier_boot(const std::string& index_path) {
  // An index part left unsynced before the machine restarted may be behind
  // its data part: it is made anew from the data part (platform/records/internal/index_lag.h).
  if (!index_lag::from_earlier_boot(index_path)) return false;
  IndexPart::remove_files(index_path);
  return true;
}

bool SharedFile::open_index_part(const std::string& index_path) {
  bool garbage = false;
  index_ = open_index(index_path, durable_, garbage);
  return garbage;
}

bool SharedFile::choose_definition(const std::string& name, const FileDef* dictionary, bool index_existed,
                                   bool garbage) {
  FileDef stored;
  stored.name = dictionary ? dictionary->name : name;
  bool have_stored = false, created = false;
  {
    MDB_txn* txn = index_->begin_read();
    ReadScope reading(*index_);
    have_stored = index_->get_def(txn, stored, &created);
  }
  bool need_rebuild = false;
  created_ = created;
  in_dictionary_ = dictionary && !(have_stored && created);
  if (have_stored && created) {
    def_ = stored;
  } else if (dictionary) {
    def_ = *dictionary;
    need_rebuild = !have_stored || !same_def(stored, *dictionary);
  } else if (have_stored) {
    def_ = stored;
  } else {
    const std::string& index_path = index_->path();
    if (!index_existed) IndexPart::remove_files(index_path);
    if (garbage || index_existed)
      throw Failure(rm_error_index_damaged, "the index part " + index_path + " is damaged and " + name +
                                                " is not in the data dictionary, so it cannot be rebuilt");
    throw Failure(rm_error_no_definition, name + " is not in the data dictionary and has no index part " + index_path);
  }
  data_->set_record_length(def_.record_length);
  return need_rebuild;
}

void SharedFile::bring_index_in_line(bool rebuild) {
  if (rebuild) {
    rebuild_locked();
  } else {
    WriteTxn txn(*index_);
    index_->open_keys(txn.get(), def_.keys.size());
    txn.commit();
    make_consistent();  // completes a write torn by a kill, which can leave a partial record
  }
  refuse_partial(*data_, data_->stamp());
}

void SharedFile::mark_rebuilt_this_boot() {
  // Rebuilt (and synced, when durable): later opens of this boot keep it.
  // Without the marker for this boot the next open would remove the index
  // part while this process has it open, so the open fails instead.
  if (!index_lag::mark(index_->path()))
    throw Failure(rm_error_io, "cannot write " + index_lag::marker_path(index_->path()) + " after rebuilding the index part");
  lag_marked_ = true;
}

std::shared_ptr<SharedFile> SharedFile::create(const FileDef& def, const std::string& data_path,
                                               const std::string& index_path, bool durable) {
  std::shared_ptr<SharedFile> f = find_open(data_path);
  bool fresh = !f;
  if (fresh) f = with_data_part(data_path, def.record_length, true, durable);
  WriteLock lock(*f->data_);
  // A marker of an earlier boot: the index part may be a mix of pages after
  // a power cut, and it is made anew here in any case. The marker is then
  // this boot's (below), or the next open would throw away the index part
  // this process has open.
  const bool lagging = index_lag::from_earlier_boot(index_path);
  if (fresh) {
    if (lagging) IndexPart::remove_files(index_path);
    bool garbage = false;
    f->index_ = open_index(index_path, durable, garbage);
  }
  f->data_->truncate_empty();
  if (f->durable_) f->data_->sync();
  index_lag::remove_intent(data_path);  // an import's, about records that are gone now
  f->def_ = def;
  f->created_ = true;
  f->data_->set_record_length(def.record_length);
  {
    WriteTxn txn(*f->index_);
    f->index_->drop_all_keys(txn.get());
    f->index_->put_def(txn.get(), def, true);
    f->index_->del_pending(txn.get());
    f->index_->put_stamp(txn.get(), f->data_->stamp());
    f->index_->open_keys(txn.get(), def.keys.size());
    txn.commit();
  }
  if (lagging && !index_lag::mark(index_path))
    throw Failure(rm_error_io, "cannot write " + index_lag::marker_path(index_path) + " after making the index part anew");
  // The new definition is in the index part only once it is synced: the
  // next sync point (or the close) does that, as after any write.
  f->unsynced_ = true;
  ++f->generation_;
  if (fresh) registry().current()[{f->device_, f->inode_}] = f;
  return f;
}

bool write_interrupted(const DataPart& data, const Stamp& current, const Stamp& stored, const Pending& pending) {
  if (current.inode != stored.inode || pending.before.inode != stored.inode || current.size < pending.before.size ||
      current.size > stored.size || pending.position < 1)
    return false;
  std::string on_disk(pending.bytes.size(), '\0');
  uint64_t offset = uint64_t{pending.position - 1} * pending.bytes.size();
  size_t got = data.read_block(offset, on_disk.data(), on_disk.size());
  if (got < on_disk.size() && !pending.old_bytes.empty()) return false;  // an update never shortens the file
  for (size_t i = 0; i < got; ++i) {
    bool is_new = on_disk[i] == pending.bytes[i];
    bool is_old = !pending.old_bytes.empty() && on_disk[i] == pending.old_bytes[i];
    if (!is_new && !is_old) return false;
  }
  return true;
}

Stamp SharedFile::make_consistent() {
  // A rebuild of another process may have put a new index part in place.
  if (index_->replaced()) reopen_index_locked();
  Stamp current = data_->stamp();
  Stamp stored;
  Pending pending;
  bool have_stamp, have_pending;
  {
    MDB_txn* txn = index_->begin_read();
    ReadScope reading(*index_);
    have_stamp = index_->get_stamp(txn, stored);
    have_pending = have_stamp && index_->get_pending(txn, pending);
    index_->end_read();
  }
  if (have_stamp && current != stored && copy_of_described(current, stored)) {
    // The directory was copied (cp -a, rsync -a, a restore): the index part
    // describes this data part as it was under its old inode. A station that
    // may write notes the new one, so that the next open finds it at once.
    if (!data_->read_only()) {
      WriteTxn txn(*index_);
      index_->put_stamp(txn.get(), current);
      txn.commit();
    }
    stored = current;
  }
  if (have_stamp && current == stored) {
    // An import killed before it appended anything leaves its mark (and its
    // intent): settled here, before anything else is written.
    if (have_pending && pending.position == 0 && !data_->read_only()) {
      settle_intent();
      WriteTxn txn(*index_);
      index_->del_pending(txn.get());
      txn.commit();
    }
    return current;
  }
  if (have_pending && pending.position == 0 && pending.bytes.size() == 8) {
    // A batch of inserts that did not finish, unless the data part has been
    // changed otherwise since (then it is whatever it holds now).
    if (current.inode == pending.before.inode && current.size > pending.before.size &&
        current.size <= batch_end_size(pending.bytes)) {
      undo_batch(pending.before);
      return data_->stamp();
    }
  }
  if (have_pending && pending.position >= 1 && pending.bytes.size() == static_cast<size_t>(def_.record_length)) {
    if (current == pending.before) {
      // The last write committed its index entries but its bytes never
      // reached the data part: complete it.
      data_->write(pending.position, pending.bytes);
      finish_write(0, {}, stored);
      return data_->stamp();
    }
    if (write_interrupted(*data_, current, stored, pending)) {
      data_->write(pending.position, pending.bytes);
      finish_write(0, {}, stored);
    }
  }
  rebuild_locked();
  return data_->stamp();
}

bool SharedFile::copy_of_described(const Stamp& current, const Stamp& stored) {
  // A copy keeps the size and the time to the nanosecond (cp -a, rsync -a,
  // tar in its pax format); the record manager sets the time of every write
  // itself, just before the moment of the write, so another file of the same
  // size and time is a copy of this one as the stamp saw it. A sample of
  // records is looked up all the same, so that a file made to look like
  // one (touch -r) is rebuilt for rather than read through a wrong index.
  if (current.inode == stored.inode || current.size != stored.size || current.mtime_sec != stored.mtime_sec ||
      current.mtime_nsec != stored.mtime_nsec || def_.keys.empty())
    return false;
  const uint32_t count = data_->record_count(current);
  MDB_txn* txn = index_->begin_read();
  ReadScope reading(*index_);
  MDB_stat stat;
  if (mdb_stat(txn, index_->key(0), &stat) != MDB_SUCCESS || stat.ms_entries > count) return false;
  constexpr uint32_t samples = 8;
  std::string entry;
  for (uint32_t i = 0; i < samples && count > 0; ++i) {
    const uint32_t position = 1 + static_cast<uint32_t>(uint64_t{count - 1} * i / (samples - 1));
    std::string_view record = data_->mapped(position);
    if (record.empty()) return false;
    if (is_deleted_slot(record)) continue;
    entry_of(def_.keys[0], record, position, entry);
    MDB_val k = mdb_val(entry), v;
    if (mdb_get(txn, index_->key(0), &k, &v) != MDB_SUCCESS) return false;
  }
  return true;
}

void SharedFile::repair(bool force) {
  refuse_during_load("repair");
  WriteLock lock(*data_);
  if (force)
    rebuild_locked();
  else
    make_consistent();
}

void SharedFile::rebuild() {
  refuse_during_load("rebuild");
  WriteLock lock(*data_);
  rebuild_locked();
  // Made whole here, and no writer can change it while the lock is held: the
  // next open takes it as proved, without a walk.
  if (!private_index_) note_made(index_->path());
}

void SharedFile::rebuild_locked() {
  // The data part is as it stays from here on: an import's intent is
  // settled first (an earlier boot's cuts the import off).
  if (!data_->read_only()) settle_intent();
  Stamp stamp = data_->stamp();
  refuse_partial(*data_, stamp);
  if (index_->read_only())
    throw Failure(rm_error_io, "the index part " + index_->path() + " does not describe the data part " + data_->path() +
                                   " and cannot be rebuilt here: this station may only read the data directory");
  std::vector<std::unique_ptr<EntrySort>> sorted = sort_entries(stamp);
  put_in_place(build_beside(sorted, stamp));
  ++generation_;
}

std::vector<std::unique_ptr<EntrySort>> SharedFile::sort_entries(const Stamp& stamp) {
  // The memory of the sorts is shared among the keys by the width of their
  // entries.
  const size_t keys = def_.keys.size();
  const size_t length = static_cast<size_t>(def_.record_length);
  std::vector<size_t> width(keys);
  size_t widths = 0;
  for (size_t k = 0; k < keys; ++k) widths += width[k] = key_length(def_.keys[k]) + position_bytes;
  std::vector<std::unique_ptr<EntrySort>> sorted;
  for (size_t k = 0; k < keys; ++k)
    sorted.push_back(std::make_unique<EntrySort>(width[k], sort_memory() / widths * width[k]));
  const uint32_t count = std::min(data_->record_count(stamp), private_upto_);
  const size_t block_records = std::max<size_t>(1, (size_t{1} << 20) / length);
  std::vector<char> block(block_records * length);
  std::string entry;
  for (uint32_t first = 1; first <= count; first += static_cast<uint32_t>(block_records)) {
    size_t n = std::min<size_t>(block_records, count - first + 1);
    size_t got = data_->read_block(uint64_t{first - 1} * length, block.data(), n * length) / length;
    for (size_t i = 0; i < got; ++i) {
      std::string_view record(block.data() + i * length, length);
      if (is_deleted_slot(record)) continue;
      for (size_t k = 0; k < keys; ++k) {
        entry_of(def_.keys[k], record, first + static_cast<uint32_t>(i), entry);
        sorted[k]->add(entry.data());
      }
    }
    if (got < n) break;
  }
  return sorted;
}

std::unique_ptr<IndexPart> SharedFile::build_beside(std::vector<std::unique_ptr<EntrySort>>& sorted,
                                                    const Stamp& stamp) {
  const std::string beside = beside_path(index_->path());
  IndexPart::remove_files(beside);  // what a rebuild killed before its switch left
  std::unique_ptr<IndexPart> fresh;
  try {
    fresh = IndexPart::open(beside, durable_);
    if (!fresh) throw Failure(rm_error_io, "cannot make the index part " + beside);
    {
      WriteTxn txn(*fresh);
      fresh->put_def(txn.get(), def_, created_);
      fresh->open_keys(txn.get(), def_.keys.size());
      txn.commit();
    }
    for (size_t k = 0; k < sorted.size(); ++k) {
      fresh->append_entries(k, *sorted[k]);
      sorted[k].reset();
    }
    WriteTxn txn(*fresh);
    fresh->put_stamp(txn.get(), stamp);
    txn.commit();
    if (durable_) check_mdb(io::env_sync(fresh->env()), beside, "cannot flush the index part to disk");
  } catch (...) {
    fresh.reset();
    IndexPart::remove_files(beside);
    throw;
  }
  return fresh;
}

void SharedFile::put_in_place(std::unique_ptr<IndexPart> fresh) {
  // The switch table of rm_index.h.
  const std::string path = index_->path();
  Stamp old_stamp;
  bool had_stamp = false;
  try {
    {
      MDB_txn* txn = index_->begin_read();
      ReadScope reading(*index_);
      had_stamp = index_->get_stamp(txn, old_stamp);
    }
    WriteTxn txn(*index_);
    index_->del_stamp(txn.get());
    txn.commit();
    switch_to_beside(path);
  } catch (const Failure&) {
    // The old index part stays, as it was.
    try {
      if (had_stamp) {
        WriteTxn txn(*index_);
        index_->put_stamp(txn.get(), old_stamp);
        txn.commit();
      }
    } catch (const Failure&) {  // without "stamp" the next open rebuilds
    }
    fresh.reset();
    IndexPart::remove_files(beside_path(path));
    throw;
  }
  fresh->moved_to(path);
  index_ = std::move(fresh);
  own_stamp_known_ = false;
  lock_file_follows(path, durable_);
}

void SharedFile::reopen_index_locked() {
  const std::string path = index_->path();
  const bool read_only = index_->read_only();  // a private index part is this station's to write
  settle_beside(path, read_only);
  std::unique_ptr<IndexPart> fresh;
  bool garbage = false;
  fresh = read_only ? IndexPart::open(path, durable_, true) : open_index(path, durable_, garbage);
  if (!fresh) throw Failure(rm_error_io, "the index part " + path + " that a rebuild put in place cannot be opened");
  if (read_only) {
    fresh->open_keys_reading(def_.keys.size());
  } else {
    WriteTxn txn(*fresh);
    fresh->open_keys(txn.get(), def_.keys.size());
    txn.commit();
  }
  index_ = std::move(fresh);
  own_stamp_known_ = false;
  ++generation_;
}

void SharedFile::reopen_index_if_replaced() {
  WriteLock lock(*data_);
  if (index_->replaced()) reopen_index_locked();
}

Stamp SharedFile::next_stamp(const Stamp& before, uint64_t size) {
  timespec t = DataPart::write_mtime();
  Stamp after{before.inode, size, t.tv_sec, t.tv_nsec};
  // Two writes within one tick of the clock: the new stamp must still differ
  // from the old, or an unfinished write could not be told from a finished one.
  if (after.mtime_sec == before.mtime_sec && after.mtime_nsec == before.mtime_nsec) {
    if (after.mtime_nsec > 0) {
      --after.mtime_nsec;
    } else {
      --after.mtime_sec;
      after.mtime_nsec = 999999999;
    }
  }
  return after;
}

void SharedFile::finish_write(uint32_t position, std::string_view bytes, const Stamp& after) {
  if (position) data_->write(position, bytes);
  data_->set_mtime(after.mtime_sec, after.mtime_nsec);
  data_->grew_to(after.size);
  unsynced_ = true;
  own_stamp_known_ = false;
  Stamp current = after;
  // Whether the file system keeps the time set is found out once.
  if (!exact_times_) {
    current = data_->stamp();
    exact_times_ = current == after;
    if (!exact_times_) {
      // The file system keeps coarser times than the stamp asked for.
      WriteTxn txn(*index_);
      index_->put_stamp(txn.get(), current);
      txn.commit();
    }
  }
  if (position) {
    own_stamp_ = current;
    own_stamp_known_ = true;
  }
  ++generation_;
}

bool SharedFile::index_may_lag() const {
  if (!in_dictionary_ || created_ || index_lag::boot_id().empty()) return false;
  try {
    return data_->stamp().size <= index_lag::max_data_bytes;
  } catch (const Failure&) {
    return false;  // the index part is synced, as for any other file
  }
}

void SharedFile::sync_jobs(std::vector<std::function<void()>>& jobs, bool closing) {
  syncing_index_ = false;
  if (!needs_sync(closing) || !durable_) return;
  // LMDB's sync of an environment opened MDB_NOSYNC is one fdatasync of its
  // file: every page its commits wrote since, the meta page with them.
  auto sync_index = [this] {
    check_mdb(io::env_sync(index_->env()), index_->path(), "cannot flush the index part to disk");
  };
  if (unsynced_) jobs.emplace_back([this] { data_->sync(); });
  // A file of the dictionary that is not large needs its data part alone on disk, once
  // its marker is (platform/records/internal/index_lag.h says why that is sound). When it is
  // closed its index part is synced too, so that a failed write-back of it
  // is reported at the latest then.
  if (!closing && index_may_lag()) {
    index_lags_ = true;
    if (!lag_marked_) {
      jobs.emplace_back([this, sync_index] {
        lag_marked_ = index_lag::mark(index_->path());
        if (!lag_marked_) sync_index();
      });
    }
    return;
  }
  syncing_index_ = true;
  jobs.emplace_back(sync_index);
}

void SharedFile::synced() {
  unsynced_ = false;
  if (syncing_index_) index_lags_ = false;
  syncing_index_ = false;
}

bool SharedFile::key_taken(MDB_cursor* cursor, std::string_view entry, std::string& probe, const std::string& path) {
  probe.assign(entry);
  std::memset(probe.data() + probe.size() - position_bytes, 0, position_bytes);
  MDB_val k = mdb_val(probe), v;
  int rc = mdb_cursor_get(cursor, &k, &v, MDB_SET_RANGE);
  if (rc != MDB_SUCCESS && rc != MDB_NOTFOUND) check_mdb(rc, path, "cannot read a key");
  const std::string_view key = entry_key(entry);
  return rc == MDB_SUCCESS && k.mv_size == entry.size() && entry_key(view(k)) == key;
}

bool SharedFile::key_taken(MDB_txn* txn, MDB_dbi dbi, std::string_view key, const std::string& path) {
  std::string probe(key);
  append_position(probe, 0);
  MDB_val k = mdb_val(probe), v;
  MDB_cursor* cursor = nullptr;
  // A key that cannot be looked up is never taken as free: that would let
  // a unique key be stored twice.
  check_mdb(mdb_cursor_open(txn, dbi, &cursor), path, "cannot read a key");
  int rc = mdb_cursor_get(cursor, &k, &v, MDB_SET_RANGE);
  mdb_cursor_close(cursor);
  if (rc != MDB_SUCCESS && rc != MDB_NOTFOUND) check_mdb(rc, path, "cannot read a key");
  return rc == MDB_SUCCESS && k.mv_size == key.size() + position_bytes && entry_key(view(k)) == key;
}

namespace {
void put_entry(MDB_txn* txn, MDB_dbi dbi, const std::string& entry, const std::string& path) {
  MDB_val k = mdb_val(entry), v{0, nullptr};
  check_mdb(mdb_put(txn, dbi, &k, &v, 0), path, "cannot write a key");
}
void del_entry(MDB_txn* txn, MDB_dbi dbi, const std::string& entry, const std::string& path) {
  MDB_val k = mdb_val(entry);
  int rc = mdb_del(txn, dbi, &k, nullptr);
  if (rc != MDB_NOTFOUND) check_mdb(rc, path, "cannot remove a key");
}

// A cursor of a write transaction, closed when the scope is left.
class WriteCursor {
 public:
  WriteCursor(MDB_txn* txn, MDB_dbi dbi, const std::string& path) {
    check_mdb(mdb_cursor_open(txn, dbi, &cursor_), path, "cannot read a key");
  }
  ~WriteCursor() { mdb_cursor_close(cursor_); }
  WriteCursor(const WriteCursor&) = delete;
  WriteCursor& operator=(const WriteCursor&) = delete;
  MDB_cursor* get() { return cursor_; }

 private:
  MDB_cursor* cursor_ = nullptr;
};

// Puts `entry` through `cursor`: where a lookup just left the cursor on the
// page the entry goes to, LMDB searches no further from the root.
void put_entry(MDB_cursor* cursor, const std::string& entry, const std::string& path) {
  MDB_val k = mdb_val(entry), v{0, nullptr};
  check_mdb(mdb_cursor_put(cursor, &k, &v, 0), path, "cannot write a key");
}
}  // namespace

Stamp SharedFile::begin_write() {
  if (data_->read_only())
    throw Failure(rm_error_io, "cannot write the data part " + data_->path() +
                                   ": this station may only read it (the file or its directory is read-only)");
  // The usual case, a run of writes by this process alone: one fstat shows
  // the data part as this process left it (another program may write it
  // directly) and still under its name, and the index has had no commit since.
  bool replaced = false;
  Stamp before = data_->stamp_unless_replaced(replaced);
  if (replaced) throw DataPartReplaced{};
  data_->seen_size(before.size);
  if (!own_stamp_known_ || before != own_stamp_ || index_->own_txnid() != index_->last_txnid())
    before = make_consistent();
  refuse_partial(*data_, before);
  return before;
}

void SharedFile::commit_write(WriteTxn& txn, const PendingWrite& pending, uint64_t size_after) {
  Stamp after = next_stamp(pending.before, size_after);
  index_->put_pending(txn.get(), pending);
  index_->put_stamp(txn.get(), after);
  txn.commit();
  try {
    finish_write(pending.position, pending.bytes, after);
  } catch (const Failure&) {
    undo_write(pending);
    throw;
  }
}

void SharedFile::undo_write(const PendingWrite& pending) {
  // The write is reported as failed, so it must not turn up later, when the
  // next open would complete it: the record goes back to its old bytes (an
  // insert: the data part is cut back where the record is partial, which no
  // reader can have read, or the slot is deleted where it is whole, since a
  // reader may have it mapped) and the index is made from the data part. If
  // that fails too, the next open completes the write instead.
  try {
    Stamp now = data_->stamp();
    if (!pending.old_bytes.empty())
      data_->write(pending.position, pending.old_bytes);
    else if (now.size > pending.before.size && now.size < pending.before.size + pending.bytes.size())
      data_->truncate_to(pending.before.size);
    else if (now.size > pending.before.size)
      data_->write(pending.position, std::string(pending.bytes.size(), '\0'));
    rebuild_locked();
  } catch (const Failure&) {
  }
}

Status SharedFile::insert(std::string_view record, uint32_t& position) {
  refuse_during_load("insert");
  WriteLock lock(*data_);
  Stamp before = begin_write();
  position = data_->record_count(before) + 1;
  WriteTxn txn(*index_);
  for (size_t k = 0; k < def_.keys.size(); ++k) {
    entry_of(def_.keys[k], record, position, entry_);
    if (def_.keys[k].duplicates) {
      put_entry(txn.get(), index_->key(k), entry_, index_->path());
      continue;
    }
    WriteCursor cursor(txn.get(), index_->key(k), index_->path());
    if (key_taken(cursor.get(), entry_, probe_, index_->path())) return status_duplicate_key;
    put_entry(cursor.get(), entry_, index_->path());
  }
  commit_write(txn, PendingWrite{position, before, record, {}}, before.size + static_cast<uint64_t>(def_.record_length));
  return status_ok;
}

void SharedFile::undo_batch(const Stamp& before) {
  // None of the batch's records has an index entry, so no reader can have
  // one mapped: cutting them off in place is safe.
  Stamp now = data_->stamp();
  if (now.inode == before.inode && now.size > before.size) data_->truncate_to(before.size);
  rebuild_locked();
}

namespace {

// Records per index transaction of an import. A transaction keeps every
// page it changes in memory until it commits, and records in no key order
// change about a page each: a bounded number keeps the memory of an import
// the same however large the file.
constexpr size_t import_txn_records = 4096;

// The scratch sub-database of an import: for each unique key k of a record
// taken so far, byte k + the key bytes, with the record's tag (4 bytes).
constexpr const char* import_db = "import";

}  // namespace

// An import under way: where it began, how far it got, and room kept from
// batch to batch.
struct SharedFile::Import {
  Stamp before;             // the data part as the import found it
  uint32_t first = 0;       // the position of its first record
  uint64_t size = 0;        // the data part's size with the records appended so far
  MDB_dbi seen = 0;         // the scratch sub-database import_db
  std::vector<size_t> unique;  // the file's unique keys
  bool intent = false;      // its intent is written (platform/records/internal/index_lag.h)
  std::string block, key, seen_key;
};

Status SharedFile::insert_stream(const RecordSource& source, StreamRefusal& refused) {
  refuse_during_load("import");
  refused = StreamRefusal{};
  WriteLock lock(*data_);
  Import import;
  import.before = begin_write();
  begin_import(import);
  try {
    declare_intent(import);
    append_import_batches(source, import, refused);
  } catch (...) {
    try {
      undo_import_appends(import);
    } catch (const Failure&) {  // the next open cuts the batch off
    }
    throw;
  }
  if (refused.status != status_ok) {
    undo_import_appends(import);
    return refused.status;
  }
  if (import.size == import.before.size) {
    end_import_without_records(import);
    return status_ok;
  }
  try {
    mark_import_entries_going_in(import);
    put_import_entries(import);
    finish_import(import);
  } catch (const Failure&) {
    delete_import_records(import);
    throw;
  }
  return status_ok;
}

void SharedFile::begin_import(Import& import) {
  import.first = data_->record_count(import.before) + 1;
  import.size = import.before.size;
  for (size_t k = 0; k < def_.keys.size(); ++k)
    if (!def_.keys[k].duplicates) import.unique.push_back(k);
  WriteTxn txn(*index_);
  check_mdb(mdb_dbi_open(txn.get(), import_db, MDB_CREATE, &import.seen), index_->path(), "cannot begin an import");
  check_mdb(mdb_drop(txn.get(), import.seen, 0), index_->path(),
            "cannot begin an import");  // what a killed import left
  index_->put_pending(txn.get(), Pending{0, import.before, batch_end(import.before.size), {}});
  txn.commit();
}

void SharedFile::declare_intent(Import& import) {
  if (!durable_) return;  // not safe against a power cut in any case
  index_lag::write_intent(data_->path(), import.before.inode, import.before.size);
  import.intent = true;
}

bool SharedFile::intent_of_earlier_boot() const {
  index_lag::Intent intent;
  return index_lag::read_intent(data_->path(), intent) && intent.boot != index_lag::boot_id();
}

bool SharedFile::settle_intent() {
  index_lag::Intent intent;
  if (!index_lag::read_intent(data_->path(), intent)) return false;
  if (intent.boot != index_lag::boot_id() && intent.inode == data_->inode() && data_->stamp().size > intent.size)
    data_->truncate_to(intent.size);
  if (durable_) data_->sync();
  index_lag::remove_intent(data_->path());
  return true;
}

void SharedFile::append_import_batches(const RecordSource& source, Import& import, StreamRefusal& refused) {
  // The records, a batch at a time: their unique keys checked against the
  // file's and the import's so far, then the batch mark moved on to cover
  // them, then the bytes appended. The keys of the file are not touched, so
  // a refusal, a failure or a kill (the next open) cuts them all off again,
  // and no reader can have seen any.
  std::vector<std::string> records;
  std::vector<uint32_t> tags;
  while (refused.status == status_ok) {
    records.clear();
    tags.clear();
    if (!source(records, tags)) break;
    if (tags.size() != records.size()) throw std::invalid_argument("an import's batch has not one tag per record");
    for (size_t from = 0; from < records.size() && refused.status == status_ok; from += import_txn_records) {
      const size_t to = std::min(records.size(), from + import_txn_records);
      WriteTxn txn(*index_);
      if (!check_import_records(txn, import, records, tags, from, to, refused)) break;
      append_under_mark(txn, import);
    }
  }
}

bool SharedFile::check_import_records(WriteTxn& txn, Import& import, const std::vector<std::string>& records,
                                      const std::vector<uint32_t>& tags, size_t from, size_t to,
                                      StreamRefusal& refused) {
  const size_t length = static_cast<size_t>(def_.record_length);
  import.block.clear();
  for (size_t i = from; i < to; ++i) {
    const std::string& record = records[i];
    if (record.size() != length)
      throw std::invalid_argument("record " + std::to_string(i + 1) + " of a batch is not of the record length");
    if (is_deleted_slot(record)) {
      refused = StreamRefusal{status_empty_record, tags[i], record, 0, 0};
      return false;
    }
    if (!note_unique_keys(txn, import, record, tags[i], refused)) return false;
    import.block += record;
  }
  return true;
}

bool SharedFile::note_unique_keys(WriteTxn& txn, Import& import, const std::string& record, uint32_t tag,
                                  StreamRefusal& refused) {
  const std::string& path = index_->path();
  for (size_t k : import.unique) {
    key_of(def_.keys[k], record, import.key);
    if (key_taken(txn.get(), index_->key(k), import.key, path)) {
      refused = StreamRefusal{status_duplicate_key, tag, record, k, 0};
      return false;
    }
    import.seen_key.assign(1, static_cast<char>(k));
    import.seen_key += import.key;
    MDB_val sk = mdb_val(import.seen_key), sv;
    int rc = mdb_get(txn.get(), import.seen, &sk, &sv);
    if (rc == MDB_SUCCESS && sv.mv_size == 4) {
      uint32_t earlier;
      std::memcpy(&earlier, sv.mv_data, 4);
      refused = StreamRefusal{status_duplicate_key, tag, record, k, earlier};
      return false;
    }
    if (rc != MDB_NOTFOUND) check_mdb(rc, path, "cannot read what an import had checked");
    MDB_val tv{4, &tag};
    check_mdb(mdb_put(txn.get(), import.seen, &sk, &tv, 0), path, "cannot note what an import checked");
  }
  return true;
}

void SharedFile::append_under_mark(WriteTxn& txn, Import& import) {
  index_->put_pending(txn.get(), Pending{0, import.before, batch_end(import.size + import.block.size()), {}});
  txn.commit();
  data_->write_at(import.size, import.block, "cannot append the records");
  import.size += import.block.size();
}

void SharedFile::undo_import_appends(const Import& import) {
  // The rebuild of undo_batch makes the index part anew, without the
  // scratch sub-database.
  undo_batch(import.before);
}

void SharedFile::end_import_without_records(const Import& import) {
  if (import.intent) index_lag::remove_intent(data_->path());
  WriteTxn txn(*index_);
  index_->del_pending(txn.get());
  check_mdb(mdb_drop(txn.get(), import.seen, 1), index_->path(), "cannot end an import");
  txn.commit();
}

void SharedFile::mark_import_entries_going_in(const Import& import) {
  // Every record is checked and appended: the mark says so before any entry
  // goes into the keys, so that a kill from here on has the next open rebuild
  // the index with all of them (the data part then differs from the stamp,
  // and the mark is no batch to cut off) rather than cut off records a reader
  // may have found already.
  WriteTxn txn(*index_);
  index_->put_pending(txn.get(), Pending{0, import.before, batch_end(import.size) + '\1', {}});
  txn.commit();
}

void SharedFile::put_import_entries(const Import& import) {
  // Read back from the data part a block at a time, each block's entries
  // in one transaction.
  const size_t length = static_cast<size_t>(def_.record_length);
  const size_t count = static_cast<size_t>((import.size - import.before.size) / length);
  const size_t block_records = std::min(import_txn_records, std::max<size_t>(1, (size_t{4} << 20) / length));
  std::vector<char> buffer(block_records * length);
  std::string entry;
  for (size_t done = 0; done < count;) {
    const size_t n = std::min(block_records, count - done);
    if (data_->read_block(import.before.size + done * length, buffer.data(), n * length) != n * length)
      throw Failure(rm_error_io, "the records just appended to " + data_->path() + " cannot be read back");
    WriteTxn txn(*index_);
    for (size_t i = 0; i < n; ++i) {
      std::string_view record(buffer.data() + i * length, length);
      for (size_t k = 0; k < def_.keys.size(); ++k) {
        entry_of(def_.keys[k], record, import.first + static_cast<uint32_t>(done + i), entry);
        put_entry(txn.get(), index_->key(k), entry, index_->path());
      }
    }
    txn.commit();
    done += n;
  }
}

void SharedFile::finish_import(const Import& import) {
  // Every record on disk before the intent goes, and the intent gone before
  // the mark: a restart from here on keeps the import whole.
  if (import.intent) {
    data_->sync();
    index_lag::remove_intent(data_->path());
  }
  const Stamp after = next_stamp(import.before, import.size);
  WriteTxn txn(*index_);
  check_mdb(mdb_drop(txn.get(), import.seen, 1), index_->path(), "cannot end an import");
  index_->del_pending(txn.get());
  index_->put_stamp(txn.get(), after);
  txn.commit();
  finish_write(0, {}, after);
}

void SharedFile::delete_import_records(const Import& import) {
  // Some entries may be in: a reader may have the records mapped, so they
  // are deleted in place rather than cut off. If that fails too, the next
  // open finds the mark and rebuilds the index with them.
  const size_t length = static_cast<size_t>(def_.record_length);
  try {
    const std::string zeros(std::min<uint64_t>(import.size - import.before.size, uint64_t{4} << 20) / length * length,
                            '\0');
    for (uint64_t at = import.before.size; at < import.size; at += zeros.size())
      data_->write_at(at, std::string_view(zeros).substr(0, std::min<uint64_t>(zeros.size(), import.size - at)),
                      "cannot delete the records");
    rebuild_locked();
  } catch (const Failure&) {
  }
}

Status SharedFile::update(uint32_t position, std::string_view as_read, std::string_view record) {
  refuse_during_load("update");
  WriteLock lock(*data_);
  Stamp before = begin_write();
  std::string_view mapped = data_->mapped(position);
  if (mapped.empty() || mapped != as_read) return status_conflict;
  if (mapped == record) return status_ok;
  // A copy: the map shows the new bytes once they are written, and a failed
  // write puts the old ones back.
  old_record_.assign(mapped);
  WriteTxn txn(*index_);
  for (size_t k = 0; k < def_.keys.size(); ++k) {
    entry_of(def_.keys[k], old_record_, position, old_entry_);
    entry_of(def_.keys[k], record, position, entry_);
    if (old_entry_ == entry_) continue;
    if (!def_.keys[k].duplicates) {
      WriteCursor cursor(txn.get(), index_->key(k), index_->path());
      if (key_taken(cursor.get(), entry_, probe_, index_->path())) return status_duplicate_key;
    }
    del_entry(txn.get(), index_->key(k), old_entry_, index_->path());
    put_entry(txn.get(), index_->key(k), entry_, index_->path());
  }
  commit_write(txn, PendingWrite{position, before, record, old_record_}, before.size);
  return status_ok;
}

Status SharedFile::remove(uint32_t position, std::string_view as_read) {
  refuse_during_load("delete");
  WriteLock lock(*data_);
  Stamp before = begin_write();
  std::string_view mapped = data_->mapped(position);
  if (mapped.empty() || mapped != as_read || is_deleted_slot(mapped)) return status_conflict;
  old_record_.assign(mapped);
  WriteTxn txn(*index_);
  for (size_t k = 0; k < def_.keys.size(); ++k) {
    entry_of(def_.keys[k], old_record_, position, entry_);
    del_entry(txn.get(), index_->key(k), entry_, index_->path());
  }
  deleted_slot_.assign(static_cast<size_t>(def_.record_length), '\0');
  commit_write(txn, PendingWrite{position, before, deleted_slot_, old_record_}, before.size);
  return status_ok;
}

namespace {
// Bytes of records gathered before a load appends them under its mark.
constexpr size_t load_block_bytes = size_t{1} << 20;
}  // namespace

// A load under way: where it began, how far it got, the entries of each key.
struct SharedFile::Load {
  Import import;  // before, first and size as an import's; no scratch sub-database
  std::vector<std::unique_ptr<EntrySort>> sorted;
  uint32_t next = 1;  // the position of the next record
  bool entries_going_in = false;
  std::string entry;
};

void SharedFile::refuse_during_load(const char* what) const {
  if (load_)
    throw std::logic_error(std::string("cannot ") + what + " " + data_->path() + " while a load of it is under way");
}

void SharedFile::begin_load() {
  refuse_during_load("begin another load of");
  data_->lock();
  try {
    auto l = std::make_unique<Load>();
    Import& import = l->import;
    import.before = begin_write();
    if (import.before.size != 0)
      throw std::invalid_argument("a load needs a file without records, and " + data_->path() + " holds " +
                                  std::to_string(data_->record_count(import.before)));
    import.first = 1;
    import.size = 0;
    size_t widths = 0;
    for (const KeyDef& key : def_.keys) widths += key_length(key) + position_bytes;
    for (const KeyDef& key : def_.keys) {
      const size_t width = key_length(key) + position_bytes;
      l->sorted.push_back(std::make_unique<EntrySort>(width, sort_memory() / widths * width));
    }
    {
      WriteTxn txn(*index_);
      index_->put_pending(txn.get(), Pending{0, import.before, batch_end(import.before.size), {}});
      txn.commit();
    }
    declare_intent(import);  // a durable file's load is whole after a power cut too, as an import
    load_ = std::move(l);
  } catch (...) {
    data_->unlock();
    throw;
  }
}

Status SharedFile::load(std::string_view record) {
  if (!load_) throw std::logic_error("no load of " + data_->path() + " is under way");
  if (record.size() != static_cast<size_t>(def_.record_length))
    throw std::invalid_argument("a record to load into " + data_->path() + " is not of the record length");
  if (is_deleted_slot(record)) return status_empty_record;
  Load& l = *load_;
  try {
    for (size_t k = 0; k < def_.keys.size(); ++k) {
      entry_of(def_.keys[k], record, l.next, l.entry);
      l.sorted[k]->add(l.entry.data());
    }
    ++l.next;
    l.import.block += record;
    if (l.import.block.size() >= load_block_bytes) append_load_block();
  } catch (...) {
    abandon_load();
    throw;
  }
  return status_ok;
}

void SharedFile::append_load_block() {
  Import& import = load_->import;
  if (import.block.empty()) return;
  WriteTxn txn(*index_);
  append_under_mark(txn, import);
  import.block.clear();
}

Status SharedFile::end_load(uint32_t& refused) {
  refused = 0;
  if (!load_) throw std::logic_error("no load of " + data_->path() + " is under way");
  try {
    append_load_block();
    refused = first_duplicate();
    if (refused != 0) {
      abandon_load();
      return status_duplicate_key;
    }
    put_load_entries();
  } catch (...) {
    abandon_load();
    throw;
  }
  load_.reset();
  data_->unlock();
  return status_ok;
}

uint32_t SharedFile::first_duplicate() {
  uint32_t first = 0;
  for (size_t k = 0; k < def_.keys.size(); ++k) {
    if (def_.keys[k].duplicates) continue;
    EntrySort& sorted = *load_->sorted[k];
    const size_t key_bytes = sorted.width() - position_bytes;
    std::string previous;
    bool have_previous = false;
    for (const char* e = sorted.next(); e; e = sorted.next()) {
      const std::string_view entry(e, sorted.width());
      if (have_previous && std::memcmp(previous.data(), e, key_bytes) == 0) {
        // Equal keys come in the order of their records: this one is the
        // first an insert would have refused among them.
        const uint32_t position = entry_position(entry);
        if (first == 0 || position < first) first = position;
      } else {
        previous.assign(e, key_bytes);
        have_previous = true;
      }
    }
    sorted.rewind();
  }
  return first;
}

void SharedFile::put_load_entries() {
  Load& l = *load_;
  Import& import = l.import;
  if (import.size == import.before.size) {
    if (import.intent) index_lag::remove_intent(data_->path());
    WriteTxn txn(*index_);
    index_->del_pending(txn.get());
    txn.commit();
    return;
  }
  // From here a kill has the next open rebuild the index with every record.
  {
    WriteTxn txn(*index_);
    index_->put_pending(txn.get(), Pending{0, import.before, batch_end(import.size) + '\1', {}});
    txn.commit();
  }
  l.entries_going_in = true;
  for (size_t k = 0; k < l.sorted.size(); ++k) {
    index_->append_entries(k, *l.sorted[k]);
    l.sorted[k].reset();
  }
  if (import.intent) {
    data_->sync();
    index_lag::remove_intent(data_->path());
  }
  const Stamp after = next_stamp(import.before, import.size);
  WriteTxn txn(*index_);
  index_->del_pending(txn.get());
  index_->put_stamp(txn.get(), after);
  txn.commit();
  finish_write(0, {}, after);
}

void SharedFile::abandon_load() noexcept {
  if (!load_) return;
  std::unique_ptr<Load> l = std::move(load_);
  try {
    if (l->entries_going_in) {
      delete_import_records(l->import);
    } else if (l->import.size > l->import.before.size) {
      undo_batch(l->import.before);
    } else {
      if (l->import.intent) index_lag::remove_intent(data_->path());
      WriteTxn txn(*index_);
      index_->del_pending(txn.get());
      txn.commit();
    }
  } catch (...) {  // the next open cuts the records off, or rebuilds
  }
  try {
    data_->unlock();
  } catch (...) {
  }
}

}  // namespace orbix::platform::rm
