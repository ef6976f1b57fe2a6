// The index part of a record-manager file; the format is the table at the top
// of platform/records/internal/rm_index.h.
#include "platform/records/internal/rm_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <time.h>

#include <cerrno>
#include <cstring>

#include "platform/plain_file.h"
#include "platform/records/internal/entry_sort.h"
#include "platform/records/internal/rm_io.h"
#include "platform/records/internal/rm_key.h"
#include "platform/records/rm_failure.h"

namespace orbix::platform::rm {
namespace {

// Keeps a record file's index in one LMDB environment: its definition, the key entries, and the
// stamp and last write that tie them to the data part. IndexPart::open builds the environment and
// its fixed handles, open_keys adds a handle for each key, and the get and put methods turn
// structures into little-endian bytes inside a transaction the caller supplies. Reads share one
// kept transaction that is reset and renewed, with cursors renewed on first use, while writes go
// through WriteTxn. The free functions on the "-new" paths swap a rebuilt index into place and
// must run in order: index file first, lock file second.
constexpr size_t max_keys = 63;
constexpr size_t map_size = size_t{32} << 30;  // address space only; the file grows as needed

// Lowest byte first, whatever the machine's own order: 300 (0x012c) is stored as 0x2c, 0x01. Bits
// above the sixteenth are dropped, so callers must pass values below 65536.
void put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put_le(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_le(char* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
// The caller must have checked that `at + bytes` lies inside `in`; nothing is checked here. The
// cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the higher
// bytes.
uint64_t get_le(std::string_view in, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t{static_cast<unsigned char>(in[at + static_cast<size_t>(i)])} << (8 * i);
  return v;
}

// 8 + 8 + 8 + 4 bytes, the fields encode_stamp writes. get_stamp and get_pending rely on this
// size, so a changed layout needs a new index_format.
constexpr size_t stamp_bytes = 28;

void encode_stamp(char* out, const Stamp& s) {
  put_le(out, s.inode, 8);
  put_le(out + 8, s.size, 8);
  put_le(out + 16, static_cast<uint64_t>(s.mtime_sec), 8);
  put_le(out + 24, static_cast<uint64_t>(s.mtime_nsec), 4);
}
// A time before 1970 survives the trip through uint64_t, since all 64 bits of the seconds are
// kept. The caller checks that stamp_bytes bytes are there.
Stamp decode_stamp(std::string_view in, size_t at) {
  return Stamp{get_le(in, at, 8), get_le(in, at + 8, 8), static_cast<int64_t>(get_le(in, at + 16, 8)),
               static_cast<int64_t>(get_le(in, at + 24, 4))};
}

}  // namespace

std::string key_db_name(size_t k) { return "key" + std::to_string(k); }

// Checks what the encoding and the key entries rely on, stopping at the first problem. `why` may
// be null, as when decode_def only needs the answer.
bool valid_def(const FileDef& def, std::string* why) {
  auto bad = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  if (def.record_length < 1 || def.record_length > 32767) return bad("record length " + std::to_string(def.record_length) + " is not 1 to 32767");
  if (def.keys.empty() || def.keys.size() > max_keys) return bad(std::to_string(def.keys.size()) + " keys (1 to 63 allowed)");
  for (size_t k = 0; k < def.keys.size(); ++k) {
    const KeyDef& key = def.keys[k];
    if (key.segments.empty()) return bad("key " + std::to_string(k) + " has no segments");
    for (const KeySegment& s : key.segments) {
      // Starts count from 1, so the last byte of a segment is start + length - 1. In a record of
      // 100 bytes, start 91 with length 10 ends at 100 and passes; start 92 ends at 101 and is
      // refused.
      if (s.start < 1 || s.length < 1 || s.start + s.length - 1 > def.record_length)
        return bad("key " + std::to_string(k) + " has a segment (start " + std::to_string(s.start) + ", length " +
                   std::to_string(s.length) + ") outside the record of " + std::to_string(def.record_length) + " bytes");
    }
    // An entry is the key bytes plus 4 bytes of record position, so 400 gives 404 bytes, within
    // LMDB's default key limit of 511.
    if (key_length(key) > 400) return bad("key " + std::to_string(k) + " is longer than 400 bytes");
  }
  return true;
}

std::string encode_def(const FileDef& def) {
  std::string out;
  put16(out, static_cast<unsigned>(def.record_length));
  out.push_back(static_cast<char>(def.keys.size()));
  for (const KeyDef& key : def.keys) {
    out.push_back(static_cast<char>(key.duplicates ? 1 : 0));
    out.push_back(static_cast<char>(key.segments.size()));
    for (const KeySegment& s : key.segments) {
      put16(out, static_cast<unsigned>(s.start));
      put16(out, static_cast<unsigned>(s.length));
    }
  }
  return out;
}

// Reads what encode_def wrote and checks each length before touching the bytes behind it. One key
// with one segment takes 3 + 2 + 4 = 9 bytes. `out` changes only on success, so a caller keeps its
// own definition when the stored one is damaged.
bool decode_def(std::string_view in, FileDef& out) {
  if (in.size() < 3) return false;
  FileDef def;
  def.record_length = static_cast<int>(get_le(in, 0, 2));
  size_t keys = static_cast<unsigned char>(in[2]);
  size_t at = 3;
  for (size_t k = 0; k < keys; ++k) {
    if (at + 2 > in.size()) return false;
    KeyDef key;
    key.duplicates = (in[at] & 1) != 0;
    size_t segments = static_cast<unsigned char>(in[at + 1]);
    at += 2;
    // Each segment takes 4 bytes; checking them all at once lets the loop below read without
    // further tests.
    if (at + 4 * segments > in.size()) return false;
    for (size_t i = 0; i < segments; ++i, at += 4)
      key.segments.push_back({static_cast<int>(get_le(in, at, 2)), static_cast<int>(get_le(in, at + 2, 2))});
    def.keys.push_back(std::move(key));
  }
  // Leftover bytes count as damage too, and valid_def catches values that decode but cannot
  // describe a file.
  if (at != in.size() || !valid_def(def, nullptr)) return false;
  // The name is not stored in the index part, so the one the caller put in `out` is carried over.
  def.name = out.name;
  out = std::move(def);
  return true;
}

namespace {

// What a station that finds every reader slot taken is told: the table's
// size, and whether it grows once the stations have closed the file.
[[noreturn]] void fail_readers_full(MDB_env* env, const std::string& path) {
  unsigned slots = 0;
  mdb_env_get_maxreaders(env, &slots);
  std::string text = "index part " + path + ": all " + std::to_string(slots) +
                     " reader slots are in use, one for each station that has the file open; ";
  if (slots < reader_slots)
    text += "its lock file " + path + "-lock has the smaller table of an earlier version, which grows to " +
            std::to_string(reader_slots) + " slots at the next open after every station has closed the file";
  else
    text += "another station can open the file once one of these closes it";
  throw Failure(rm_error_io, text);
}

// A new read transaction, which takes a slot of the reader table.
MDB_txn* begin_reading(MDB_env* env, const std::string& path, const char* what) {
  // The environment is opened with MDB_NOTLS, so the slot belongs to this transaction object and
  // not to the thread. It stays taken through a reset and is freed by an abort or a commit.
  MDB_txn* txn = nullptr;
  const int rc = mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
  if (rc == MDB_READERS_FULL) fail_readers_full(env, path);
  check_mdb(rc, path, what);
  return txn;
}

}  // namespace

void check_mdb(int rc, const std::string& path, const char* what) {
  if (rc == MDB_SUCCESS) return;
  // Only codes that speak of broken contents count as a damaged index; the others, a full disk or
  // map among them, are reported as I/O errors.
  RmError number = (rc == MDB_CORRUPTED || rc == MDB_PAGE_NOTFOUND || rc == MDB_INVALID) ? rm_error_index_damaged : rm_error_io;
  throw Failure(number, std::string("index part ") + path + ": " + what + ": " + mdb_strerror(rc));
}

std::unique_ptr<IndexPart> IndexPart::open(const std::string& path, bool durable, bool read_only, unsigned slots) {
  // LMDB follows links when it opens its files, and would wait in the open
  // of a FIFO or read a device: anything but a plain file planted in the
  // data directory under their names is refused first.
  struct Own {
    std::string file;
    const char* what;
  };
  for (const Own& own : {Own{path, "the index part "}, Own{path + "-lock", "the lock file of the index part "},
                         Own{checked_marker_path(path), "the proved-whole marker of the index part "}}) {
    const std::string problem = plain_file_problem(own.file);
    if (!problem.empty()) throw Failure(rm_error_io, own.what + own.file + " " + problem);
  }
  std::string why;
  // Null, here and below, means the file is no usable index part, in contrast to a Failure, which
  // means it could not be used for another reason.
  if (!plausible_index_file(path, why)) return nullptr;
  MDB_env* env = nullptr;
  check_mdb(mdb_env_create(&env), path, "cannot create the environment");
  // The keys, "meta" and "import" (the scratch sub-database of an import).
  int rc = mdb_env_set_maxdbs(env, max_keys + 2);
  // The number of databases, the map size and the reader slots are set before mdb_env_open; the
  // limits on databases and readers cannot be set after it.
  if (rc == MDB_SUCCESS) rc = mdb_env_set_mapsize(env, map_size);
  if (rc == MDB_SUCCESS) rc = mdb_env_set_maxreaders(env, slots);
  if (rc != MDB_SUCCESS) {
    mdb_env_close(env);
    check_mdb(rc, path, "cannot set up the environment");
  }
  // No sync at a commit: the writes of a durable file are synced at the sync
  // points its program chooses (SharedFile::sync), with the data part.
  unsigned flags = MDB_NOSUBDIR | MDB_NOTLS | MDB_NOSYNC;
  if (read_only) {
    flags |= MDB_RDONLY;
    // A lock file that cannot be written leaves no way to take a reader slot, so LMDB's locking is
    // switched off; reader_table then reports 0.
    if (::access((path + "-lock").c_str(), W_OK) != 0) flags |= MDB_NOLOCK;
  }
  rc = mdb_env_open(env, path.c_str(), flags, 0666);
  if (rc != MDB_SUCCESS) {
    // LMDB requires the handle to be closed even when opening it failed, and the code in `rc` is
    // still needed afterwards.
    mdb_env_close(env);
    if (rc == MDB_INVALID || rc == MDB_VERSION_MISMATCH || rc == MDB_CORRUPTED || rc == EINVAL) return nullptr;
    if (rc == EMFILE || rc == ENFILE) throw Failure(rm_error_too_many_files, "cannot open the index part " + path + ": " + mdb_strerror(rc));
    check_mdb(rc, path, "cannot open");
  }
  int dead = 0;
  mdb_reader_check(env, &dead);  // slots of readers that were killed
  // From here `index` owns the environment, so an early return or a throw closes it. An open
  // transaction must be ended before that, hence the aborts on the paths below.
  std::unique_ptr<IndexPart> index(new IndexPart(path, durable, env));
  index->read_only_ = read_only;
  MDB_txn* txn = nullptr;
  if (read_only)
    txn = begin_reading(env, path, "cannot begin a transaction");
  else
    check_mdb(mdb_txn_begin(env, nullptr, 0, &txn), path, "cannot begin a transaction");
  // A read transaction cannot create a database, so a read-only open of an index part without
  // "meta" gets MDB_NOTFOUND and returns null.
  rc = mdb_dbi_open(txn, "meta", read_only ? 0 : MDB_CREATE, &index->meta_);
  if (rc != MDB_SUCCESS) {
    mdb_txn_abort(txn);
    if (rc == MDB_INCOMPATIBLE || rc == MDB_CORRUPTED || rc == MDB_PAGE_NOTFOUND || rc == MDB_NOTFOUND) return nullptr;
    check_mdb(rc, path, "cannot open the definition");
  }
  // A null name gives the handle of the unnamed main database, where "stamp" and "pending" are
  // kept.
  rc = mdb_dbi_open(txn, nullptr, 0, &index->main_);
  if (rc != MDB_SUCCESS) {
    mdb_txn_abort(txn);
    check_mdb(rc, path, "cannot open the main database");
  }
  // The commit matters even for a read transaction: a handle opened in a transaction outlives it
  // only if it commits, and meta_ and main_ are used in all later ones.
  check_mdb(io::txn_commit(txn), path, "cannot commit");
  return index;
}

std::string beside_path(const std::string& path) { return path + "-new"; }

void switch_to_beside(const std::string& path) {
  const std::string beside = beside_path(path);
  // The rename replaces the old name in one step, so another process opening `path` finds either
  // the old index or the new one.
  if (io::rename(beside.c_str(), path.c_str()) != 0)
    fail_errno(rm_error_io, "cannot put the rebuilt index part " + beside + " in place of " + path);
}

// Call after switch_to_beside. Stopped before the first rename, it leaves the "-new-lock" file
// alone, the state from which settle_beside finishes the job.
void lock_file_follows(const std::string& path, bool durable) {
  const std::string beside = beside_path(path);
  if (io::rename((beside + "-lock").c_str(), (path + "-lock").c_str()) != 0)
    fail_errno(rm_error_io, "cannot put the lock file of the rebuilt index part " + path + " in place");
  if (!durable) return;
  const size_t slash = path.rfind('/');
  // The slash is kept, so "data/N.IDX" gives "data/" and "/N.IDX" gives "/"; a bare "N.IDX" gives
  // ".".
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail_errno(rm_error_io, "cannot open the directory " + dir + " to sync the rebuilt index part's name");
  const int rc = io::fsync(fd);
  // close may change errno, so the value from fsync is put back before fail_errno is called.
  const int e = errno;
  ::close(fd);
  errno = e;
  if (rc != 0) fail_errno(rm_error_io, "cannot sync the directory " + dir + " after the rebuilt index part " + path);
}

// Decides by which of the two "-new" names exist. Neither: nothing to do. The index file, with or
// without its lock file: the switch was never made. The lock file alone: the switch was made and
// only the last rename is missing.
void settle_beside(const std::string& path, bool read_only) {
  const std::string beside = beside_path(path), beside_lock = beside + "-lock";
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link is seen even when its target is gone.
  const bool made = ::lstat(beside.c_str(), &st) == 0;
  const bool lock_left = ::lstat(beside_lock.c_str(), &st) == 0;
  if (!made && !lock_left) return;
  if (made) {
    // Never switched: the index part in place is whole, with its own lock
    // file; the one made beside it goes.
    if (!read_only) IndexPart::remove_files(beside);
    return;
  }
  // Pairing the new index with the old index's lock file would mix the readers of two different
  // files, so a station that cannot rename refuses to go on.
  if (read_only)
    throw Failure(rm_error_io, "the index part " + path +
                                   " was put in place by a rebuild that stopped before its lock file followed it,"
                                   " which this station cannot settle: it may only read the data directory");
  if (io::rename(beside_lock.c_str(), (path + "-lock").c_str()) != 0)
    fail_errno(rm_error_io, "cannot put the lock file of the rebuilt index part " + path + " in place");
}

void IndexPart::remove_files(const std::string& path) {
  ::unlink(path.c_str());
  ::unlink((path + "-lock").c_str());
}

IndexPart::IndexPart(std::string path, bool durable, MDB_env* env) : path_(std::move(path)), durable_(durable), env_(env) {}

// Cursors of a read transaction are not freed with it, so they are closed by hand. LMDB wants
// cursors and transactions gone before the environment is closed.
IndexPart::~IndexPart() {
  for (MDB_cursor* c : read_cursors_)
    if (c) mdb_cursor_close(c);
  if (read_txn_) mdb_txn_abort(read_txn_);
  mdb_env_close(env_);
}

unsigned IndexPart::reader_table() const {
  unsigned slots = 0;
  unsigned flags = 0;
  mdb_env_get_flags(env_, &flags);
  // Without locking there is no table, so the maximum is not asked for and 0 stands.
  if (!(flags & MDB_NOLOCK)) mdb_env_get_maxreaders(env_, &slots);
  return slots;
}

// The cursors go before the transaction they were opened in, and the next begin_read starts a new
// kept transaction because read_txn_ is null again.
void IndexPart::open_keys_reading(size_t count) {
  for (MDB_cursor*& c : read_cursors_)
    if (c) mdb_cursor_close(c), c = nullptr;
  if (read_txn_) mdb_txn_abort(read_txn_);  // its slot is freed
  read_txn_ = nullptr;
  reading_ = false;
  MDB_txn* txn = begin_reading(env_, path_, "cannot begin reading");
  try {
    open_keys(txn, count);
  } catch (const Failure&) {
    mdb_txn_abort(txn);
    throw;
  }
  // Committed and not aborted, though nothing was written: an abort would close the handles just
  // stored in keys_.
  check_mdb(mdb_txn_commit(txn), path_, "cannot read the keys");
}

// Existing cursors belong to the earlier handles and are closed first. The new handles can be used
// in other transactions only once `txn` has committed.
void IndexPart::open_keys(MDB_txn* txn, size_t count) {
  for (MDB_cursor*& c : read_cursors_)
    if (c) mdb_cursor_close(c), c = nullptr;
  keys_.assign(count, 0);
  read_cursors_.assign(count, nullptr);
  cursor_epochs_.assign(count, 0);
  for (size_t k = 0; k < count; ++k)
    check_mdb(mdb_dbi_open(txn, key_db_name(k).c_str(), read_only_ ? 0 : MDB_CREATE, &keys_[k]), path_, "cannot open a key");
}

namespace {
// A cursor closed when the scope is left.
struct Cursor {
  MDB_cursor* cursor = nullptr;
  ~Cursor() {
    if (cursor) mdb_cursor_close(cursor);
  }
};
// Entries of one transaction of append_entries: its changed pages stay in
// memory until it commits.
constexpr size_t append_txn_bytes = size_t{1} << 20;
}  // namespace

// Spreads the entries over several write transactions, so a failure midway leaves the earlier
// batches in the index. The caller must not treat the key as complete until this returns.
void IndexPart::append_entries(size_t k, EntrySort& sorted) {
  const size_t width = sorted.width();
  MDB_val empty{0, nullptr};
  const char* entry = sorted.next();
  while (entry) {
    WriteTxn txn(*this);
    {
      // The inner scope closes the cursor before the commit; a cursor of a write transaction must
      // not be used or closed after its transaction has ended.
      Cursor c;
      check_mdb(mdb_cursor_open(txn.get(), keys_[k], &c.cursor), path_, "cannot write a key");
      // With entries of 16 bytes, a transaction takes 1048576 / 16 = 65536 of them. The entry
      // fetched when the limit is reached is not lost: it opens the next transaction.
      for (size_t bytes = 0; entry && bytes < append_txn_bytes; entry = sorted.next(), bytes += width) {
        MDB_val key{width, const_cast<char*>(entry)};
        // MDB_APPEND skips the search for the place and fails when a key is not greater than the
        // last one in the database, so unsorted or repeated entries end in a Failure.
        check_mdb(mdb_cursor_put(c.cursor, &key, &empty, MDB_APPEND), path_, "cannot write a key");
      }
    }
    txn.commit();
  }
}

// Compares the file behind LMDB's descriptor with the one the name leads to now. The open
// descriptor keeps the old inode in use, so its number cannot pass to the new file. When either
// cannot be examined, the answer is false and the open index stays in use.
bool IndexPart::replaced() const {
  int fd = -1;
  if (mdb_env_get_fd(env_, &fd) != MDB_SUCCESS) return false;
  struct stat open_st {}, named {};
  if (::fstat(fd, &open_st) != 0 || ::stat(path_.c_str(), &named) != 0) return false;
  return open_st.st_ino != named.st_ino || open_st.st_dev != named.st_dev;
}

// The next time is set before asking, whatever the answer: after a check at 1000 ms, calls up to
// 1049 return false without a system call and the one at 1050 asks again.
bool IndexPart::replaced_lately(int64_t now_ms) {
  if (now_ms < next_replaced_check_ms_) return false;
  next_replaced_check_ms_ = now_ms + replaced_check_interval_ms;
  return replaced();
}

// Tries all 63 possible names, not just those in keys_, since the stored index may have other keys
// than the ones opened here. Afterwards key_count() is 0 until open_keys runs again.
void IndexPart::drop_all_keys(MDB_txn* txn) {
  for (MDB_cursor*& c : read_cursors_)
    if (c) mdb_cursor_close(c), c = nullptr;
  keys_.clear();
  read_cursors_.clear();
  cursor_epochs_.clear();
  for (size_t k = 0; k < max_keys; ++k) {
    MDB_dbi dbi;
    int rc = mdb_dbi_open(txn, key_db_name(k).c_str(), 0, &dbi);
    if (rc == MDB_NOTFOUND) continue;
    check_mdb(rc, path_, "cannot open a key");
    // The 1 deletes the database and closes its handle; 0 would only empty it.
    check_mdb(mdb_drop(txn, dbi, 1), path_, "cannot drop a key");
  }
}

namespace {
// What a failure to read or write one of the index part's own records says:
// the record by its name ("def", "stamp", "pending", ...).
std::string meta_failure(const char* verb, const char* name) {
  return std::string("cannot ") + verb + " \"" + name + "\" in the index part";
}
// On success `out` points into LMDB's own memory, with no copy made. It is valid until the next
// write in this transaction or its end, so a value needed longer must be copied.
bool get_meta(MDB_txn* txn, MDB_dbi dbi, const char* name, std::string_view& out, const std::string& path) {
  MDB_val k = mdb_val(name), v;
  int rc = mdb_get(txn, dbi, &k, &v);
  if (rc == MDB_NOTFOUND) return false;
  if (rc != MDB_SUCCESS) check_mdb(rc, path, meta_failure("read", name).c_str());
  out = view(v);
  return true;
}
void put_meta(MDB_txn* txn, MDB_dbi dbi, const char* name, std::string_view value, const std::string& path) {
  MDB_val k = mdb_val(name), v = mdb_val(value);
  int rc = mdb_put(txn, dbi, &k, &v, 0);
  if (rc != MDB_SUCCESS) check_mdb(rc, path, meta_failure("write", name).c_str());
}
// A missing record is no error, so callers can delete without looking first.
void del_meta(MDB_txn* txn, MDB_dbi dbi, const char* name, const std::string& path) {
  MDB_val k = mdb_val(name);
  int rc = mdb_del(txn, dbi, &k, nullptr);
  if (rc != MDB_SUCCESS && rc != MDB_NOTFOUND) check_mdb(rc, path, meta_failure("remove", name).c_str());
}
}  // namespace

// Another format number is answered like a missing definition. `created` may be null; it is set
// only when the definition itself was good.
bool IndexPart::get_def(MDB_txn* txn, FileDef& out, bool* created) {
  std::string_view v;
  if (!get_meta(txn, meta_, "format", v, path_) || v.size() != 4 || get_le(v, 0, 4) != index_format) return false;
  if (!get_meta(txn, meta_, "def", v, path_) || !decode_def(v, out)) return false;
  if (created) *created = get_meta(txn, meta_, "created", v, path_) && v == std::string_view("\1", 1);
  return true;
}

// Writes or removes "created" each time, so a mark from an earlier definition cannot outlive it.
void IndexPart::put_def(MDB_txn* txn, const FileDef& def, bool created) {
  std::string format;
  put_le(format, index_format, 4);
  put_meta(txn, meta_, "format", format, path_);
  put_meta(txn, meta_, "def", encode_def(def), path_);
  if (created)
    put_meta(txn, meta_, "created", std::string_view("\1", 1), path_);
  else
    del_meta(txn, meta_, "created", path_);
}

// Chosen afresh in each transaction by where "stamp" is. Once del_stamp has run, "meta" is chosen,
// so a "pending" in the main database is not read until a stamp is stored there again.
MDB_dbi IndexPart::state_db(MDB_txn* txn) {
  // An index part made before "stamp" and "pending" moved to the main
  // database still has them in "meta", until its first write or rebuild.
  std::string_view v;
  return get_meta(txn, main_, "stamp", v, path_) ? main_ : meta_;
}

bool IndexPart::get_stamp(MDB_txn* txn, Stamp& out) {
  std::string_view v;
  if (!get_meta(txn, state_db(txn), "stamp", v, path_) || v.size() != stamp_bytes) return false;
  out = decode_stamp(v, 0);
  return true;
}

void IndexPart::put_stamp(MDB_txn* txn, const Stamp& s) {
  char out[stamp_bytes];
  encode_stamp(out, s);
  put_meta(txn, main_, "stamp", std::string_view(out, stamp_bytes), path_);
}

// Removes both copies: with only the main one gone, state_db would turn to "meta" and an old stamp
// there would count again.
void IndexPart::del_stamp(MDB_txn* txn) {
  del_meta(txn, main_, "stamp", path_);
  del_meta(txn, meta_, "stamp", path_);
}

// False for a missing or malformed record. `out` may be partly filled by then, so use it only
// after true.
bool IndexPart::get_pending(MDB_txn* txn, Pending& out) {
  std::string_view v;
  if (!get_meta(txn, state_db(txn), "pending", v, path_) || v.size() < 4 + stamp_bytes) return false;
  out.position = static_cast<uint32_t>(get_le(v, 0, 4));
  out.before = decode_stamp(v, 4);
  std::string_view rest = v.substr(4 + stamp_bytes);
  if (rest.size() < 2) return false;
  size_t length = static_cast<size_t>(get_le(rest, 0, 2));
  // After the length come either L bytes (an insert) or 2 * L (an update). A batch mark with L = 8
  // is 4 + 28 + 2 + 8 = 42 bytes in all; with old bytes it would be 50.
  if (rest.size() != 2 + length && rest.size() != 2 + 2 * length) return false;
  out.bytes.assign(rest.substr(2, length));
  out.old_bytes.assign(rest.substr(2 + length));
  return true;
}

void IndexPart::put_pending(MDB_txn* txn, const PendingWrite& p) {
  // An index part made before the move: its "stamp" goes to the main
  // database with this "pending" (its old "pending" is dropped), or the
  // state would still be read from "meta" and this "pending" never seen, a
  // batch or an import cut short by a kill never cut off again.
  // Known once a "stamp" is found there before this write put anything (no
  // write puts "stamp" before "pending" in one transaction): a transaction
  // that moves it may still be aborted.
  if (!state_in_main_) {
    std::string_view v;
    if (get_meta(txn, main_, "stamp", v, path_)) {
      state_in_main_ = true;
    } else if (get_meta(txn, meta_, "stamp", v, path_)) {
      // A copy, because the put below may move or overwrite the page that `v` points into.
      const std::string stamp(v);
      put_meta(txn, main_, "stamp", stamp, path_);
      del_meta(txn, meta_, "stamp", path_);
      del_meta(txn, meta_, "pending", path_);
    }
  }
  // Encoded straight into the space LMDB reserves for the value.
  MDB_val k = mdb_val("pending"), v{4 + stamp_bytes + 2 + p.bytes.size() + p.old_bytes.size(), nullptr};
  // MDB_RESERVE makes room and sets v.mv_data to it without copying anything. The space must be
  // filled completely before the next write in this transaction, which may move it.
  int rc = mdb_put(txn, main_, &k, &v, MDB_RESERVE);
  if (rc != MDB_SUCCESS) check_mdb(rc, path_, meta_failure("write", "pending").c_str());
  char* out = static_cast<char*>(v.mv_data);
  put_le(out, p.position, 4);
  encode_stamp(out + 4, p.before);
  // The length has two bytes, so `bytes` must stay below 65536; records are at most 32767 bytes.
  // get_pending also needs old_bytes to be empty or exactly as long.
  put_le(out + 4 + stamp_bytes, p.bytes.size(), 2);
  std::memcpy(out + 4 + stamp_bytes + 2, p.bytes.data(), p.bytes.size());
  if (!p.old_bytes.empty()) std::memcpy(out + 4 + stamp_bytes + 2 + p.bytes.size(), p.old_bytes.data(), p.old_bytes.size());
}

void IndexPart::put_pending(MDB_txn* txn, const Pending& p) {
  put_pending(txn, PendingWrite{p.position, p.before, p.bytes, p.old_bytes});
}

void IndexPart::del_pending(MDB_txn* txn) {
  del_meta(txn, main_, "pending", path_);
  del_meta(txn, meta_, "pending", path_);
}

// Renewing keeps the reader slot and saves setting up a transaction for each read. The previous
// read must have been ended with end_read, and what the caller read then is no longer valid.
MDB_txn* IndexPart::begin_read() {
  if (!read_txn_) {
    read_txn_ = begin_reading(env_, path_, "cannot begin reading");
  } else {
    int rc = mdb_txn_renew(read_txn_);
    if (rc != MDB_SUCCESS) {
      // A transaction that could not be renewed is dropped, so the next call starts a new one and
      // does not retry a broken one.
      mdb_txn_abort(read_txn_);
      read_txn_ = nullptr;
      check_mdb(rc, path_, "cannot begin reading");
    }
  }
  reading_ = true;
  // Marks the cursors of earlier reads as stale; read_cursor compares against this number.
  ++read_epoch_;
  return read_txn_;
}

void IndexPart::end_read() {
  // A reset lets go of the snapshot but keeps the slot. A snapshot held on between reads would
  // stop writers from reusing freed pages, and the file would grow.
  if (read_txn_ && reading_) mdb_txn_reset(read_txn_);
  reading_ = false;
}

// Call only between begin_read and end_read. The first use of a key opens its cursor, the first
// use in a later read renews it, and further uses in the same read return it as it stands, with
// its position: a cursor from epoch 4 is renewed once in epoch 5.
MDB_cursor* IndexPart::read_cursor(size_t k) {
  if (!read_cursors_[k]) {
    check_mdb(mdb_cursor_open(read_txn_, keys_[k], &read_cursors_[k]), path_, "cannot read a key");
  } else if (cursor_epochs_[k] != read_epoch_) {
    check_mdb(mdb_cursor_renew(read_txn_, read_cursors_[k]), path_, "cannot read a key");
  }
  cursor_epochs_[k] = read_epoch_;
  return read_cursors_[k];
}

size_t IndexPart::last_txnid() {
  MDB_envinfo info;
  mdb_env_info(env_, &info);
  return info.me_last_txnid;
}

WriteTxn::WriteTxn(IndexPart& index) : index_(index) {
  // Waits while another process or thread holds the environment's single write transaction, so one
  // thread must not have two of these at a time.
  check_mdb(mdb_txn_begin(index.env(), nullptr, 0, &txn_), index.path(), "cannot begin a write");
}

WriteTxn::~WriteTxn() {
  if (txn_) mdb_txn_abort(txn_);
}

// May be called once; get() returns null afterwards.
void WriteTxn::commit() {
  MDB_txn* t = txn_;
  // Cleared before the commit, because LMDB frees the transaction even when the commit fails;
  // otherwise the destructor would abort freed memory after the throw.
  txn_ = nullptr;
  // The id must be read while the transaction still exists. It is recorded below only after a
  // successful commit, so own_txnid() never names a write that did not happen.
  const size_t id = mdb_txn_id(t);
  check_mdb(io::txn_commit(t), index_.path(), "cannot commit a write");
  index_.set_own_txnid(id);
}

}  // namespace orbix::platform::rm
