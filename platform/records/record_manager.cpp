// The record manager's verb, call(): the handles of the open files, their
// positions along a key, and the operations (platform/records/record_manager.h). The
// file shared between handles and the write protocol are in platform/records/internal/rm_file.h.
#include "platform/records/record_manager.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "platform/names.h"
#include "platform/session_dir.h"
#include "platform/records/internal/rm_file.h"
#include "platform/records/internal/rm_key.h"
#include "platform/records/internal/sync_crew.h"
#include "platform/records/rm_failure.h"

namespace orbix::platform {

using rm::Failure;
using rm::SharedFile;

std::string_view status_text(int status) {
  switch (status) {
    case status_ok: return "done";
    case status_key_not_found: return "key not found";
    case status_end_of_file: return "end of file";
    case status_duplicate_key: return "duplicate key";
    case status_conflict: return "the record was changed by another workstation";
    case status_no_current_record: return "no current record";
    case status_bad_key_number: return "the file has no index of that number";
    case status_not_open: return "the file is not open";
    case status_bad_operation: return "no such operation";
    case status_bad_definition: return "the create definition is not valid";
    case status_bad_position: return "no record at that position";
    case status_empty_record: return "a record of zero bytes cannot be stored";
    default: return "unknown status";
  }
}

std::string_view rm_error_text(int error_number) {
  switch (error_number) {
    case rm_error_data_missing: return "the data part of the file does not exist";
    case rm_error_io: return "an input/output error on the data or index part";
    case rm_error_index_damaged: return "the index part is damaged and cannot be rebuilt";
    case rm_error_partial_record: return "the data part is not whole records";
    case rm_error_no_definition: return "the file is not in the data dictionary and has no definition";
    case rm_error_too_many_files: return "no more files can be opened";
    case rm_error_lock: return "the file cannot be locked for writing";
    case rm_error_bad_name: return "the file name is not valid";
    default: return "unknown record manager error";
  }
}

namespace {

bool valid_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// data_path + N with '?' replaced, upper case, + suffix; an existing file whose
// name differs only in case is found instead. A station's work file (a '?'
// in N) is the session's own: in the data directory, or where the session
// may write when it may only read the data directory (platform/session_dir.h).
std::string physical_path(const RecordManagerOptions& options, std::string_view file_name, const char* suffix) {
  const std::string directory =
      file_name.find('?') == std::string_view::npos ? options.data_path : session_directory(options.data_path);
  std::string base = upper_case(station_file_name(file_name, options.station_suffix)) + suffix;
  std::string path = directory + base;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return path;
  std::string dir = directory.empty() ? "." : directory;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (::strcasecmp(e->d_name, base.c_str()) == 0) {
        path = directory + e->d_name;
        break;
      }
    }
    ::closedir(d);
  }
  return path;
}

constexpr size_t max_open_files = 250;

}  // namespace

std::string data_part_path(const RecordManagerOptions& options, std::string_view file_name) {
  return physical_path(options, file_name, ".DAT");
}
std::string index_part_path(const RecordManagerOptions& options, std::string_view file_name) {
  return physical_path(options, file_name, ".IDX");
}

// One open of a file: its record buffer and its place along a key.
struct Handle {
  std::shared_ptr<SharedFile> file;
  std::string name;
  int16_t serial = 0;
  std::string buffer;

  bool has_scan = false;     // scan_entry marks a place along key scan_key
  size_t scan_key = 0;
  std::string scan_entry;    // key bytes + position of the record read last
  bool has_current = false;  // `position` holds a record, read as `as_read`
  uint32_t position = 0;
  std::string as_read;

  // Entries read ahead along scan_key for get_next; valid while the index
  // has seen no commit since (txnid) and this process wrote nothing.
  std::vector<char> ahead;
  size_t ahead_width = 0, ahead_next = 0, ahead_count = 0, ahead_batch = 16;
  size_t ahead_txnid = 0;
  uint64_t ahead_generation = 0;

  bool loading = false;  // this handle began the load under way (begin_load)

  std::string key;  // work areas, kept to spare allocations
  std::string entry;

  void drop_ahead() {
    ahead_next = ahead_count = 0;
    ahead_batch = 16;
  }
};

struct RecordManager::Impl {
  RecordManagerOptions options;
  std::vector<std::unique_ptr<Handle>> handles;  // index = file number - 1
  int16_t next_serial = 1;

  Handle* handle_of(const ParamBlock& pb) {
    int n = pb.rm_file_number;
    if (n < 1 || static_cast<size_t>(n) > handles.size()) return nullptr;
    Handle* h = handles[static_cast<size_t>(n - 1)].get();
    if (!h || pb.rm_file_state[1] <= 0 || h->serial != pb.rm_file_state[1]) return nullptr;
    return h;
  }

  void open(ParamBlock& pb, bool create);
  void close(ParamBlock& pb);
  Status read(ParamBlock& pb, Handle& h);
  Status get_next(Handle& h);
  Status get_direct(ParamBlock& pb, Handle& h);
  Status write(ParamBlock& pb, Handle& h);
  Status write_once(ParamBlock& pb, Handle& h);
  // begin_load, load, end_load on the file of `h`.
  Status load(ParamBlock& pb, Handle& h);
  // Opens the file of `h` anew under its name, when its data part was
  // replaced whole (rm::DataPart::replaced): the handle keeps its place
  // along the key and its record as read (a write of it then meets the
  // conflict status unless the new file holds the same bytes there).
  void reopen(Handle& h);
  // Carries out `write` (a write under the writer lock) on the file of `h`,
  // opening it anew whenever its data part turns out replaced whole.
  template <class Write>
  Status on_current_part(Handle& h, Write write) {
    for (int attempt = 0;; ++attempt) {
      try {
        return write();
      } catch (const rm::DataPartReplaced&) {
        if (attempt >= 3) throw Failure(rm_error_io, "the data part " + h.file->data().path() + " keeps being replaced");
        reopen(h);
      }
    }
  }
  // Reads along key k from where `how` says and makes the record found current.
  enum class Seek { equal, ge, first, after };
  Status seek(Handle& h, size_t k, Seek how, std::string_view key);
  void make_current(Handle& h, size_t k, std::string_view entry, std::string_view record);
  // Syncs the written files among `of` side by side on the crew (`closing`:
  // the point of their close); the first failure, with `failed` its place in
  // `of`, once all have finished.
  std::exception_ptr sync_files(const std::vector<Handle*>& of, size_t& failed, bool closing);
  std::vector<Handle*> open_handles() const {
    std::vector<Handle*> all;
    for (auto& h : handles)
      if (h) all.push_back(h.get());
    return all;
  }

  rm::SyncCrew crew;
};

bool durable_from_environment() {
  const char* durable = std::getenv("ORBIX_DURABLE");
  return !(durable && std::strcmp(durable, "0") == 0);
}

RecordManager::RecordManager(RecordManagerOptions options) : impl_(std::make_unique<Impl>()) {
  options.durable = options.durable && durable_from_environment();
  impl_->options = std::move(options);
}

RecordManager::~RecordManager() { close_all_files(); }

const RecordManagerOptions& RecordManager::options() const { return impl_->options; }

std::string& RecordManager::buffer(int file_number) {
  if (file_number < 1 || static_cast<size_t>(file_number) > impl_->handles.size() ||
      !impl_->handles[static_cast<size_t>(file_number - 1)])
    throw std::invalid_argument("record manager: file number " + std::to_string(file_number) + " is not open");
  return impl_->handles[static_cast<size_t>(file_number - 1)]->buffer;
}

std::string* RecordManager::find_buffer(int file_number, int16_t serial) {
  if (file_number < 1 || static_cast<size_t>(file_number) > impl_->handles.size()) return nullptr;
  Handle* h = impl_->handles[static_cast<size_t>(file_number - 1)].get();
  if (!h || serial <= 0 || h->serial != serial) return nullptr;
  return &h->buffer;
}

void RecordManager::close_all_files() {
  // One sync point for them all; ending anyway when it fails: the writes
  // stay safe against a killed program.
  size_t failed = 0;
  (void)impl_->sync_files(impl_->open_handles(), failed, true);
  impl_->handles.clear();
}

void RecordManager::sync_point(ParamBlock& pb) {
  const std::vector<Handle*> all = impl_->open_handles();
  size_t failed = 0;
  std::exception_ptr failure = impl_->sync_files(all, failed, false);
  if (!failure) return;
  pb.rm_error_number = rm_error_io;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    pb.rm_error_message = all[failed]->name + " sync point: " + e.what();
  }
}

std::exception_ptr RecordManager::Impl::sync_files(const std::vector<Handle*>& of, size_t& failed, bool closing) {
  // Every file written since the last point, once each (handles may share
  // a file), and all their syncs at once: one wait for the disk rather than
  // one per file.
  std::vector<Handle*> files;
  std::vector<size_t> place;  // each entry of `files` is of[place]
  std::vector<std::function<void()>> syncs;
  std::vector<size_t> file_of;  // the entry of `files` each sync belongs to
  for (size_t i = 0; i < of.size(); ++i) {
    Handle* h = of[i];
    if (!h->file->needs_sync(closing)) continue;
    bool seen = false;
    for (Handle* other : files) seen = seen || other->file == h->file;
    if (seen) continue;
    files.push_back(h);
    place.push_back(i);
    h->file->sync_jobs(syncs, closing);
    file_of.resize(syncs.size(), files.size() - 1);
  }
  std::vector<std::exception_ptr> failures(syncs.size());
  std::vector<std::function<void()>> jobs;
  jobs.reserve(syncs.size());
  for (size_t i = 0; i < syncs.size(); ++i) {
    jobs.emplace_back([&syncs, &failures, i] {
      try {
        syncs[i]();
      } catch (...) {
        failures[i] = std::current_exception();
      }
    });
  }
  crew.run(jobs);
  std::vector<bool> ok(files.size(), true);
  std::exception_ptr first;
  for (size_t i = 0; i < syncs.size(); ++i) {
    if (!failures[i]) continue;
    ok[file_of[i]] = false;
    if (!first) {
      first = failures[i];
      failed = place[file_of[i]];
    }
  }
  // A file whose sync failed stays unsynced: the next point tries again.
  for (size_t f = 0; f < files.size(); ++f)
    if (ok[f]) files[f]->file->synced();
  return first;
}

void RecordManager::call(ParamBlock& pb) {
  pb.status = status_ok;
  pb.rm_error_number = 0;
  pb.rm_extended_code = 0;
  pb.rm_error_message.clear();
  try {
    switch (pb.rm_operation) {
      case op_open: impl_->open(pb, false); return;
      case op_create: impl_->open(pb, true); return;
      case op_close: impl_->close(pb); return;
      case op_insert: case op_update: case op_delete: case op_get_equal: case op_get_next:
      case op_get_ge: case op_get_first: case op_get_position: case op_get_direct:
      case op_begin_load: case op_load: case op_end_load: break;
      default: pb.status = status_bad_operation; return;
    }
    Handle* h = impl_->handle_of(pb);
    if (!h) {
      pb.status = status_not_open;
      return;
    }
    // A replaced data part: writes find out under the writer lock (write());
    // reads look now and then.
    const bool writing = pb.rm_operation == op_insert || pb.rm_operation == op_update ||
                         pb.rm_operation == op_delete || pb.rm_operation >= op_begin_load;
    const int64_t now_ms = writing ? 0 : rm::coarse_now_ms();  // one reading of the clock for both
    if (!writing && h->file->data().replaced_lately(now_ms))
      impl_->reopen(*h);
    else if (!writing && h->file->index().replaced_lately(now_ms))
      h->file->reopen_index_if_replaced();
    if (!writing) h->file->refresh_private_index();
    h->buffer.resize(static_cast<size_t>(h->file->def().record_length), ' ');
    switch (pb.rm_operation) {
      case op_insert: case op_update: case op_delete: pb.status = impl_->write(pb, *h); break;
      case op_get_next: pb.status = impl_->get_next(*h); break;
      case op_get_direct: pb.status = impl_->get_direct(pb, *h); break;
      case op_begin_load: case op_load: case op_end_load: pb.status = impl_->load(pb, *h); break;
      case op_get_position:
        if (!h->has_current) {
          pb.status = status_no_current_record;
        } else {
          pb.rm_position = static_cast<int32_t>(h->position);
          rm::key_of(h->file->def().keys[h->scan_key], h->as_read, pb.rm_key_value);
        }
        break;
      default: pb.status = impl_->read(pb, *h); break;
    }
  } catch (const Failure& f) {
    pb.rm_error_number = f.number();
    pb.rm_error_message = pb.rm_file_name + " " + std::string(operation_text(pb.rm_operation)) + ": " + f.what();
  } catch (const std::exception& e) {
    pb.rm_error_number = rm_error_io;
    pb.rm_error_message = pb.rm_file_name + " " + std::string(operation_text(pb.rm_operation)) + ": " + e.what();
  }
}

void RecordManager::insert_stream(ParamBlock& pb, const RecordSource& source, StreamRefusal& refused) {
  pb.status = status_ok;
  pb.rm_error_number = 0;
  pb.rm_error_message.clear();
  pb.rm_operation = op_insert;
  try {
    Handle* h = impl_->handle_of(pb);
    if (!h) {
      pb.status = status_not_open;
      return;
    }
    h->drop_ahead();
    // A data part replaced whole is found before the source gives anything:
    // the import goes to the file that has the name now.
    pb.status = impl_->on_current_part(*h, [&] { return h->file->insert_stream(source, refused); });
  } catch (const Failure& f) {
    pb.rm_error_number = f.number();
    pb.rm_error_message = pb.rm_file_name + " insert: " + f.what();
  }
}

void RecordManager::Impl::open(ParamBlock& pb, bool create) {
  if (!valid_name(pb.rm_file_name))
    throw Failure(rm_error_bad_name, "\"" + pb.rm_file_name + "\" is not a valid file name");
  // The station suffix goes into the name in place of its '?': the name it
  // makes must be one too, or the station's files would lie elsewhere.
  if (const std::string named = station_file_name(pb.rm_file_name, options.station_suffix); !valid_name(named))
    throw Failure(rm_error_bad_name, "\"" + named + "\" (station suffix \"" + options.station_suffix +
                                         "\") is not a valid file name");
  if (options.data_path.find('\0') != std::string::npos)
    throw Failure(rm_error_bad_name, "the data directory \"" + options.data_path.substr(0, options.data_path.find('\0')) +
                                         "\" is followed by a zero byte, so no file name made from it is valid");
  std::string name = upper_case(pb.rm_file_name);
  size_t slot = 0;
  while (slot < handles.size() && handles[slot]) ++slot;
  if (slot >= max_open_files) throw Failure(rm_error_too_many_files, "more than 250 files open");
  std::string data = data_part_path(options, name), index = index_part_path(options, name);
  std::shared_ptr<SharedFile> file;
  if (create) {
    FileDef def;
    if (!parse_create_definition(pb.create_definition, name, def) || !rm::valid_def(def, nullptr)) {
      pb.status = status_bad_definition;
      return;
    }
    file = SharedFile::create(def, data, index, options.durable && !pb.rm_unsynced_work_file);
  } else {
    file = SharedFile::open(name, data, index, options.durable);
  }
  auto h = std::make_unique<Handle>();
  h->file = std::move(file);
  h->name = name;
  h->serial = next_serial;
  next_serial = static_cast<int16_t>(next_serial == 32767 ? 1 : next_serial + 1);
  h->buffer.assign(static_cast<size_t>(h->file->def().record_length), ' ');
  pb.rm_file_number = static_cast<int16_t>(slot + 1);
  pb.rm_file_state[0] = pb.rm_file_number;
  pb.rm_file_state[1] = h->serial;
  pb.rm_record_length = static_cast<int16_t>(h->file->def().record_length);
  if (slot == handles.size()) handles.emplace_back();
  handles[slot] = std::move(h);
}

void RecordManager::Impl::close(ParamBlock& pb) {
  Handle* h = handle_of(pb);
  if (!h) {
    pb.status = status_not_open;
    return;
  }
  // A load not ended is undone: the file shows none of it.
  if (h->loading) {
    h->loading = false;
    h->file->abandon_load();
  }
  size_t failed = 0;
  // A failure is thrown before the close: the file stays open.
  if (std::exception_ptr failure = sync_files({h}, failed, true)) std::rethrow_exception(failure);
  handles[static_cast<size_t>(pb.rm_file_number - 1)].reset();
  pb.rm_file_state[0] = pb.rm_file_state[1] = 0;
}

void RecordManager::Impl::make_current(Handle& h, size_t k, std::string_view entry, std::string_view record) {
  h.has_scan = h.has_current = true;
  h.scan_key = k;
  h.scan_entry.assign(entry);
  h.position = rm::entry_position(entry);
  h.as_read.assign(record);
  if (record.data() != h.buffer.data()) h.buffer.assign(record);  // an insert passes the buffer itself
}

Status RecordManager::Impl::read(ParamBlock& pb, Handle& h) {
  const FileDef& def = h.file->def();
  if (pb.rm_key_number < 0 || static_cast<size_t>(pb.rm_key_number) >= def.keys.size()) return status_bad_key_number;
  size_t k = static_cast<size_t>(pb.rm_key_number);
  h.drop_ahead();
  if (pb.rm_operation == op_get_first) return seek(h, k, Seek::first, {});
  rm::key_of(def.keys[k], h.buffer, h.key);
  return seek(h, k, pb.rm_operation == op_get_equal ? Seek::equal : Seek::ge, h.key);
}

Status RecordManager::Impl::seek(Handle& h, size_t k, Seek how, std::string_view key) {
  SharedFile& f = *h.file;
  const KeyDef& kd = f.def().keys[k];
  for (int attempt = 0;; ++attempt) {
    rm::IndexPart& index = f.index();
    MDB_txn* txn = index.begin_read();
    std::optional<rm::ReadScope> reading;
    reading.emplace(index);
    MDB_cursor* cursor = index.read_cursor(k);
    MDB_val mk, mv;
    int rc;
    if (how == Seek::first) {
      rc = mdb_cursor_get(cursor, &mk, &mv, MDB_FIRST);
    } else {
      // `after` starts from a whole entry, the others before the first
      // entry of the key.
      h.entry.assign(key);
      if (how != Seek::after) rm::append_position(h.entry, 0);
      mk = rm::mdb_val(h.entry);
      rc = mdb_cursor_get(cursor, &mk, &mv, MDB_SET_RANGE);
      if (how == Seek::after && rc == MDB_SUCCESS && rm::view(mk) == key) rc = mdb_cursor_get(cursor, &mk, &mv, MDB_NEXT);
    }
    if (rc == MDB_NOTFOUND) {
      index.end_read();
      return how == Seek::equal ? status_key_not_found : status_end_of_file;
    }
    if (rc != MDB_SUCCESS) index.end_read();
    rm::check_mdb(rc, index.path(), "cannot read a key");
    std::string_view found = rm::view(mk);
    if (how == Seek::equal && (found.size() != key.size() + rm::position_bytes || rm::entry_key(found) != key)) {
      index.end_read();
      return status_key_not_found;
    }
    h.entry.assign(found);
    // Read ahead along the key for the get_next calls that usually follow.
    h.ahead_count = h.ahead_next = 0;
    if (how == Seek::after) {
      h.ahead_width = h.entry.size();
      h.ahead.resize(h.ahead_batch * h.ahead_width);
      while (h.ahead_count < h.ahead_batch && mdb_cursor_get(cursor, &mk, &mv, MDB_NEXT) == MDB_SUCCESS &&
             mk.mv_size == h.ahead_width) {
        std::memcpy(h.ahead.data() + h.ahead_count * h.ahead_width, mk.mv_data, h.ahead_width);
        ++h.ahead_count;
      }
      // The records of the batch are scattered over the data part (a key
      // order is not the order of the records): they are fetched into the
      // cache now, together, rather than one miss at a time.
      for (size_t i = 0; i < h.ahead_count; ++i) {
        std::string_view e(h.ahead.data() + i * h.ahead_width, h.ahead_width);
        if (const char* r = f.data().mapped_if_known(rm::entry_position(e))) {
          for (size_t at = 0; at < static_cast<size_t>(f.def().record_length); at += 64)
            __builtin_prefetch(r + at);
        }
      }
      h.ahead_txnid = mdb_txn_id(txn);
      h.ahead_generation = f.generation();
      if (h.ahead_batch < 512) h.ahead_batch *= 2;
    }
    index.end_read();
    std::string_view record = f.data().mapped(rm::entry_position(h.entry));
    if (!record.empty() && !rm::is_deleted_slot(record) && rm::has_key(kd, record, rm::entry_key(h.entry))) {
      make_current(h, k, h.entry, record);
      return status_ok;
    }
    // The entry does not match its record: a write of another process is
    // under way, or the data part was changed outside the record manager.
    h.drop_ahead();
    if (attempt >= 3)
      throw Failure(rm_error_index_damaged, "the index part " + index.path() + " does not match the data part even after a rebuild");
    reading.reset();  // a repair puts a new index part in place of `index`
    f.repair(attempt == 2);
  }
}

Status RecordManager::Impl::get_next(Handle& h) {
  if (!h.has_scan) return status_no_current_record;
  SharedFile& f = *h.file;
  if (h.ahead_next < h.ahead_count && h.ahead_generation == f.generation() && h.ahead_txnid == f.index().last_txnid()) {
    std::string_view entry(h.ahead.data() + h.ahead_next * h.ahead_width, h.ahead_width);
    ++h.ahead_next;
    std::string_view record = f.data().mapped(rm::entry_position(entry));
    if (!record.empty() && rm::has_key(f.def().keys[h.scan_key], record, rm::entry_key(entry))) {
      make_current(h, h.scan_key, entry, record);
      return status_ok;
    }
  }
  std::string after = h.scan_entry;
  return seek(h, h.scan_key, Seek::after, after);
}

Status RecordManager::Impl::get_direct(ParamBlock& pb, Handle& h) {
  const FileDef& def = h.file->def();
  if (pb.rm_key_number < 0 || static_cast<size_t>(pb.rm_key_number) >= def.keys.size()) return status_bad_key_number;
  size_t k = static_cast<size_t>(pb.rm_key_number);
  if (pb.rm_position < 1) return status_bad_position;
  uint32_t position = static_cast<uint32_t>(pb.rm_position);
  h.drop_ahead();
  for (int attempt = 0;; ++attempt) {
    std::string_view record = h.file->data().mapped(position);
    if (record.empty() || rm::is_deleted_slot(record)) return status_bad_position;
    rm::entry_of(def.keys[k], record, position, h.entry);
    rm::IndexPart& index = h.file->index();
    int rc;
    MDB_val mk = rm::mdb_val(h.entry), mv;
    {
      MDB_txn* txn = index.begin_read();
      rm::ReadScope reading(index);
      rc = mdb_get(txn, index.key(k), &mk, &mv);
      index.end_read();
    }
    if (rc == MDB_SUCCESS) {
      make_current(h, k, h.entry, record);
      return status_ok;
    }
    if (rc != MDB_NOTFOUND) rm::check_mdb(rc, index.path(), "cannot read a key");
    if (attempt >= 3)
      throw Failure(rm_error_index_damaged, "the index part " + index.path() + " does not match the data part even after a rebuild");
    h.file->repair(attempt == 2);
  }
}

void RecordManager::Impl::reopen(Handle& h) {
  h.file = SharedFile::open(h.name, data_part_path(options, h.name), index_part_path(options, h.name), options.durable);
  h.drop_ahead();
}

Status RecordManager::Impl::write(ParamBlock& pb, Handle& h) {
  // The data part can be replaced between the check in call() and the lock.
  return on_current_part(h, [&] { return write_once(pb, h); });
}

Status RecordManager::Impl::write_once(ParamBlock& pb, Handle& h) {
  SharedFile& f = *h.file;
  h.drop_ahead();
  if (pb.rm_operation == op_insert) {
    if (rm::is_deleted_slot(h.buffer)) return status_empty_record;
    uint32_t position = 0;
    Status s = f.insert(h.buffer, position);
    if (s == status_ok) {
      size_t k = h.has_scan ? h.scan_key : 0;
      rm::entry_of(f.def().keys[k], h.buffer, position, h.entry);
      make_current(h, k, h.entry, h.buffer);
    }
    return s;
  }
  if (!h.has_current) return status_no_current_record;
  if (pb.rm_operation == op_update) {
    if (rm::is_deleted_slot(h.buffer)) return status_empty_record;
    Status s = f.update(h.position, h.as_read, h.buffer);
    // The place along the key stays where the record was read, so get_next
    // goes on from there even when the update changed the record's key.
    if (s == status_ok) h.as_read = h.buffer;
    return s;
  }
  Status s = f.remove(h.position, h.as_read);
  if (s == status_ok) {
    h.has_current = false;
    h.as_read.clear();
  }
  return s;
}

std::string RecordManager::take_private_index_note() { return rm::take_private_index_note(); }

Status RecordManager::Impl::load(ParamBlock& pb, Handle& h) {
  SharedFile& f = *h.file;
  h.drop_ahead();
  if (pb.rm_operation == op_begin_load) {
    f.begin_load();
    h.loading = true;
    return status_ok;
  }
  if (!h.loading) throw std::logic_error("no load of " + h.name + " was begun on this open");
  if (pb.rm_operation == op_load) return f.load(h.buffer);
  h.loading = false;
  uint32_t refused = 0;
  const Status s = f.end_load(refused);
  if (s == status_duplicate_key) pb.rm_position = static_cast<int32_t>(refused);
  return s;
}

std::string_view operation_text(int operation) {
  switch (operation) {
    case op_open: return "open";
    case op_close: return "close";
    case op_insert: return "insert";
    case op_update: return "update";
    case op_delete: return "delete";
    case op_get_equal: return "get equal";
    case op_get_next: return "get next";
    case op_get_ge: return "get greater or equal";
    case op_get_first: return "get first";
    case op_create: return "create";
    case op_get_position: return "get position";
    case op_get_direct: return "get direct";
    case op_begin_load: return "begin load";
    case op_load: return "load";
    case op_end_load: return "end load";
    default: return "operation";
  }
}

}  // namespace orbix::platform
