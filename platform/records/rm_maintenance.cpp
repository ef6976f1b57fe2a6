// The integrity check and the index rebuild of record-manager files
// (platform/records/rm_maintenance.h).
#include "platform/records/rm_maintenance.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "platform/names.h"
#include "platform/records/file_catalog.h"
#include "platform/records/internal/rm_data.h"
#include "platform/records/internal/rm_file.h"
#include "platform/records/internal/rm_index.h"
#include "platform/records/internal/rm_io.h"
#include "platform/records/internal/rm_key.h"
#include "platform/records/rm_failure.h"

namespace orbix::platform {
namespace {

using rm::Failure;

void check_locked(rm::DataPart& data, rm::IndexPart& index, const std::string& name, CheckResult& result) {
  auto problem = [&](const std::string& text) {
    result.ok = false;
    if (result.problems.size() < 50) result.problems.push_back(text);
  };
  FileDef def;
  def.name = name;
  bool created = false;
  rm::Stamp stored;
  rm::Pending pending;
  bool have_def, have_stamp, have_pending;  // no stamp: a rebuild did not finish
  {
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
  if (dictionary && !created && (!have_def || rm::encode_def(def) != rm::encode_def(*dictionary))) {
    problem(name + ": the index part's definition differs from the data dictionary");
    def = *dictionary;
  }
  data.set_record_length(def.record_length);
  rm::Stamp current = data.stamp();
  // A batch of inserts that did not finish: the next open cuts it off, as
  // long as the data part ends within the batch (past it, the next open
  // rebuilds, and the records after the mark are checked like any other).
  if (have_stamp && current != stored && have_pending && pending.position == 0 && pending.bytes.size() == 8 &&
      current.inode == pending.before.inode && current.size > pending.before.size &&
      current.size <= rm::batch_end_size(pending.bytes)) {
    current.size = pending.before.size;
    have_pending = false;
  }

  // An import whose records were all checked and appended, cut short while
  // their entries went in: the next open rebuilds the index with them, so an
  // entry they lack is no fault.
  uint32_t completing_from = 0;
  if (have_stamp && current != stored && have_pending && pending.position == 0 && pending.bytes.size() == 9 &&
      current.inode == pending.before.inode) {
    if (current.size == rm::batch_end_size(pending.bytes)) completing_from = data.record_count(pending.before) + 1;
  }

  // A write whose index entries committed but whose bytes did not reach the
  // data part is completed by the next open: the check counts it as written.
  // Any other difference of stamps only means that the next open rebuilds;
  // the entries are compared with the records all the same.
  uint32_t overlay = 0;
  if (have_stamp && current != stored && have_pending && pending.bytes.size() == static_cast<size_t>(def.record_length) &&
      (current == pending.before || rm::write_interrupted(data, current, stored, pending)))
    overlay = pending.position;
  // An insert torn by a kill is a partial record the next open completes.
  if (data.has_partial_record(current) && overlay != data.record_count(current) + 1)
    problem(name + ": the data part ends in a partial record of " +
            std::to_string(current.size % static_cast<uint64_t>(def.record_length)) + " bytes (record length " +
            std::to_string(def.record_length) + ")");

  // Streaming, so that memory does not grow with the file: the live records
  // are counted along the data part; then along each key every entry must
  // name a live record that holds its key, and as many entries must match
  // as there are live records. Only when they do not is every record looked
  // for (a bit per record) to name those that lack their entry.
  const uint32_t count = std::max(data.record_count(current), overlay);
  auto record_at = [&](uint32_t p) -> std::string_view {
    if (p == overlay) return pending.bytes;
    return p >= 1 && p <= count ? data.mapped(p) : std::string_view();
  };
  for (uint32_t p = 1; p <= count; ++p) {
    std::string_view record = record_at(p);
    if (record.empty()) break;
    if (!rm::is_deleted_slot(record)) ++result.records;
  }
  const uint64_t live = static_cast<uint64_t>(result.records);
  const size_t keys = def.keys.size();
  MDB_txn* txn = index.begin_read();
  constexpr size_t batch = 256;
  std::vector<std::string> entries(batch);
  rm::ReadScope reading(index);
  for (size_t k = 0; k < keys; ++k) {
    const KeyDef& key = def.keys[k];
    const size_t width = rm::key_length(key) + rm::position_bytes;
    MDB_dbi dbi;
    if (mdb_dbi_open(txn, rm::key_db_name(k).c_str(), 0, &dbi) != MDB_SUCCESS) {
      problem(name + ": the index part has no key " + std::to_string(k));
      continue;
    }
    MDB_cursor* cursor = nullptr;
    rm::check_mdb(mdb_cursor_open(txn, dbi, &cursor), index.path(), "cannot read a key");
    // One pass along the key; `seen` (when given) marks the records whose
    // entry matched.
    auto pass = [&](std::vector<bool>* seen) {
      uint64_t matched = 0;
      std::string previous;
      uint32_t previous_position = 0;
      MDB_val mk, mv;
      int rc = mdb_cursor_get(cursor, &mk, &mv, MDB_FIRST);
      while (rc == MDB_SUCCESS) {
        // A batch of entries, their records fetched into the cache together.
        size_t n = 0;
        for (; n < batch && rc == MDB_SUCCESS; ++n, rc = mdb_cursor_get(cursor, &mk, &mv, MDB_NEXT)) {
          entries[n].assign(rm::view(mk));
          if (entries[n].size() == width)
            if (const char* r = data.mapped_if_known(rm::entry_position(entries[n]))) __builtin_prefetch(r);
        }
        for (size_t i = 0; i < n; ++i) {
          const std::string& e = entries[i];
          if (e.size() != width) {
            if (!seen) problem(name + ": key " + std::to_string(k) + " has an entry of " + std::to_string(e.size()) +
                               " bytes, not " + std::to_string(width));
            continue;
          }
          const uint32_t p = rm::entry_position(e);
          std::string_view record = record_at(p);
          if (record.empty() || rm::is_deleted_slot(record) || !rm::has_key(key, record, rm::entry_key(e))) {
            if (!seen) problem(name + ": key " + std::to_string(k) + " has an entry for record " + std::to_string(p) +
                               " that does not match the data part");
            continue;
          }
          ++matched;
          if (seen) (*seen)[p] = true;
          if (!seen && !key.duplicates && previous_position != 0 && rm::entry_key(e) == previous)
            problem(name + ": unique key " + std::to_string(k) + " occurs twice, in records " +
                    std::to_string(previous_position) + " and " + std::to_string(p));
          previous.assign(rm::entry_key(e));
          previous_position = p;
        }
      }
      if (rc != MDB_NOTFOUND) {
        mdb_cursor_close(cursor);
        rm::check_mdb(rc, index.path(), "cannot read a key");
      }
      return matched;
    };
    if (pass(nullptr) != live) {
      std::vector<bool> seen(size_t{count} + 1, false);
      pass(&seen);
      for (uint32_t p = 1; p <= count; ++p) {
        std::string_view record = record_at(p);
        if (record.empty()) break;
        if (!seen[p] && !rm::is_deleted_slot(record) && (completing_from == 0 || p < completing_from))
          problem(name + ": key " + std::to_string(k) + " lacks the entry of record " + std::to_string(p));
      }
    }
    mdb_cursor_close(cursor);
  }
  index.end_read();
}

}  // namespace

CheckResult check_file(const RecordManagerOptions& options, std::string_view file_name) {
  CheckResult result;
  std::string name = upper_case(file_name);
  std::string data_path = data_part_path(options, name), index_path = index_part_path(options, name);
  // A file of a backup cut short may agree with its index and still not be
  // of the same moment as the others, or not be there at all.
  if (backup_unfinished(options.data_path)) {
    result.ok = false;
    result.problems.push_back(name + ": " + (options.data_path.empty() ? "./" : options.data_path) +
                              " is a backup that did not finish (it holds " + backup_unfinished_marker +
                              "): its files are not one moment of the data set");
  }
  try {
    rm::DataPart data(data_path, 1, false);
    rm::WriteLock lock(data);
    if (auto open = rm::SharedFile::find_open(data_path)) {
      check_locked(data, open->index(), name, result);
      return result;
    }
    // What a rebuild cut short left, settled as the next open would.
    rm::settle_beside(index_path, data.read_only());
    if (::access(index_path.c_str(), F_OK) != 0) {
      result.ok = false;
      result.problems.push_back(name + ": the index part " + index_path + " does not exist");
      return result;
    }
    auto index = rm::IndexPart::open(index_path, false, data.read_only());
    if (!index) {
      result.ok = false;
      std::string why;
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
    auto file = rm::SharedFile::open(name, data_path, index_path, options.durable && durable_from_environment());
    file->rebuild();
  } catch (const Failure& f) {
    throw Failure(f.number(), name + " rebuild: " + f.what());
  }
}

namespace {

// A file descriptor closed however the copy ends; release() closes it and
// says whether that went well.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }
  bool release() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// `n` bytes written at `offset` of `fd`, through the file-system seam.
void write_at(int fd, const char* bytes, size_t n, unsigned long long offset, const std::string& path) {
  for (size_t done = 0; done < n;) {
    const ssize_t w = rm::io::pwrite(fd, bytes + done, n - done, static_cast<off_t>(offset + done));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) rm::fail_errno(rm_error_io, "cannot write " + path);
    done += static_cast<size_t>(w);
  }
}

// A new file `path` (none may be there: nothing is written through a link)
// with the bytes `read(offset, buffer, n)` gives, synced.
template <class Read>
unsigned long long copy_into(const std::string& path, Read read) {
  OpenFile out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0664));
  if (out.fd() < 0) rm::fail_errno(rm_error_io, "cannot make " + path);
  std::vector<char> buffer(1 << 20);
  unsigned long long total = 0;
  for (;;) {
    const size_t n = read(total, buffer.data(), buffer.size());
    if (n == 0) break;
    write_at(out.fd(), buffer.data(), n, total, path);
    total += n;
  }
  if (rm::io::fsync(out.fd()) != 0) rm::fail_errno(rm_error_io, "cannot write " + path);
  if (!out.release()) rm::fail_errno(rm_error_io, "cannot write " + path);
  return total;
}

// A plain file (no symlink) copied to `to`.
unsigned long long copy_plain_file(const std::string& from, const std::string& to) {
  OpenFile in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.fd() < 0) rm::fail_errno(rm_error_io, "cannot read " + from);
  return copy_into(to, [fd = in.fd()](unsigned long long offset, char* out, size_t n) {
    const ssize_t r = ::pread(fd, out, n, static_cast<off_t>(offset));
    return r > 0 ? static_cast<size_t>(r) : size_t{0};
  });
}

// The names in the directory `dir` on disk.
void sync_directory(const std::string& dir) {
  OpenFile d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd() < 0 || (rm::io::fsync(d.fd()) != 0 && errno != EINVAL))
    rm::fail_errno(rm_error_io, "cannot sync the directory " + dir);
}

// The process's umask, read without changing it (umask(2) would, for a
// moment, for every thread).
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "Umask:") == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 022;
}

bool ends_with_dat(const std::string& file) {
  return file.size() > 4 && upper_case(file.substr(file.size() - 4)) == ".DAT";
}

// The data parts of the directory `from` (ends with '/'), in the order of
// their names (upper case): name, file name in the directory. One that is
// not a plain file stops the backup: a copy without it would not be the
// data set.
std::vector<std::pair<std::string, std::string>> data_parts_of(const std::string& from) {
  std::vector<std::pair<std::string, std::string>> parts;
  DIR* dir = ::opendir(from.c_str());
  if (!dir)
    rm::fail_errno(errno == ENOENT ? rm_error_data_missing : rm_error_io, "cannot read the data directory " + from);
  std::unique_ptr<DIR, int (*)(DIR*)> closing(dir, &::closedir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string file = entry->d_name;
    if (!ends_with_dat(file)) continue;
    struct stat st {};
    if (::lstat((from + file).c_str(), &st) != 0) rm::fail_errno(rm_error_io, "cannot read " + from + file);
    if (S_ISLNK(st.st_mode))
      throw Failure(rm_error_io, "the data part " + from + file +
                                     " is a symbolic link; a backup copies no file through a link (put the file "
                                     "itself in the data directory, or move the link away)");
    if (!S_ISREG(st.st_mode)) throw Failure(rm_error_io, "the data part " + from + file + " is not a plain file");
    parts.emplace_back(upper_case(file.substr(0, file.size() - 4)), file);
  }
  std::sort(parts.begin(), parts.end());
  return parts;
}

// Where a backup is written and how it is put in place. Into a directory
// that is not there yet, it is written into DIR.partial and renamed to DIR
// when whole; into one that is there (and holds no data part), straight into
// it. Either way the marker BACKUP.PARTIAL is written (synced) before any
// file and removed only when every file is written and synced, so that a
// backup cut short says so. A backup that fails removes what it made; one
// that is killed leaves DIR.partial (with the marker), which the next backup
// into DIR removes.
class BackupTarget {
 public:
  // Makes the directory to write into and the marker. Throws Failure.
  BackupTarget(const std::string& from, std::string to_dir, const std::vector<std::pair<std::string, std::string>>& parts)
      : final_(std::move(to_dir)) {
    while (final_.size() > 1 && final_.back() == '/') final_.pop_back();
    struct stat st {};
    if (::stat(final_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      into_final_ = true;
      work_ = final_;
      std::error_code ec;
      if (std::filesystem::equivalent(from, final_ + "/", ec))
        throw Failure(rm_error_bad_name, "the backup directory " + final_ + "/ is the data directory");
      if (::access(marker().c_str(), F_OK) == 0)
        throw Failure(rm_error_bad_name, "the backup directory " + final_ + "/ holds a backup that did not finish (" +
                                             std::string(backup_unfinished_marker) + "); remove it first");
      for (const auto& part : parts) {
        if (::access((final_ + "/" + part.first + ".DAT").c_str(), F_OK) == 0)
          throw Failure(rm_error_bad_name, "the backup directory " + final_ + "/ holds " + part.first + ".DAT already");
      }
    } else {
      work_ = final_ + ".partial";
      make_partial_directory();
    }
    try {
      write_marker();
    } catch (...) {
      remove_made();
      throw;
    }
  }

  ~BackupTarget() {
    if (!finished_) remove_made();
  }
  BackupTarget(const BackupTarget&) = delete;
  BackupTarget& operator=(const BackupTarget&) = delete;

  // The directory the files are written into, with a '/'.
  std::string dir() const { return work_ + "/"; }
  // `file` in it, counted among what a failed backup removes.
  std::string made(const std::string& file) {
    made_.push_back(dir() + file);
    return made_.back();
  }

  // Every file written: the names on disk, the marker gone, the directory in
  // its place. Throws Failure.
  void finish() {
    sync_directory(work_);
    if (::unlink(marker().c_str()) != 0) rm::fail_errno(rm_error_io, "cannot remove " + marker());
    made_marker_ = false;
    sync_directory(work_);
    if (!into_final_) {
      // Written for its owner alone until now; from here it is as any new
      // directory (the group's setgid bit kept).
      struct stat st {};
      if (::stat(work_.c_str(), &st) != 0 ||
          ::chmod(work_.c_str(), (st.st_mode & S_ISGID) | (0777 & ~current_umask())) != 0)
        rm::fail_errno(rm_error_io, "cannot give " + work_ + " its permissions");
      if (rm::io::rename(work_.c_str(), final_.c_str()) != 0)
        rm::fail_errno(rm_error_io, "cannot rename " + work_ + " to " + final_);
      finished_ = true;
      sync_directory(parent_of(final_));
    }
    finished_ = true;
  }

 private:
  // What a backup that failed made, removed: DIR.partial whole, or in DIR
  // the files it made and then the marker.
  void remove_made() noexcept {
    std::error_code ec;
    if (!into_final_ && made_work_) {
      std::filesystem::remove_all(work_, ec);
      return;
    }
    for (const std::string& path : made_) ::unlink(path.c_str());
    if (made_marker_) ::unlink(marker().c_str());
  }

  static std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
  }
  std::string marker() const { return dir() + backup_unfinished_marker; }

  // DIR.partial made anew, for this process alone (0700): no other user can
  // plant a file in it while it is written. One left by a backup cut short
  // (it holds the marker, or nothing) is removed first; anything else of
  // that name stops the backup.
  void make_partial_directory() {
    std::error_code ec;
    std::filesystem::create_directories(parent_of(final_), ec);
    for (int attempt = 0;; ++attempt) {
      if (::mkdir(work_.c_str(), 0700) == 0) break;
      const int error = errno;
      struct stat st {};
      if (error != EEXIST || attempt > 0 || ::lstat(work_.c_str(), &st) != 0) {
        errno = error;
        rm::fail_errno(rm_error_io, "cannot make the backup directory " + final_ + "/ (written as " + work_ +
                                        " until it is whole)");
      }
      const bool ours = S_ISDIR(st.st_mode) && (::access((work_ + "/" + backup_unfinished_marker).c_str(), F_OK) == 0 ||
                                                std::filesystem::is_empty(work_, ec));
      if (!ours)
        throw Failure(rm_error_bad_name, work_ + " is there and is no backup cut short" +
                                             std::string(S_ISLNK(st.st_mode) ? " (a symbolic link)" : "") +
                                             "; move it away to back up into " + final_ + "/");
      std::filesystem::remove_all(work_, ec);
      if (ec) throw Failure(rm_error_io, "cannot remove " + work_ + ", left by a backup cut short: " + ec.message());
    }
    made_work_ = true;
  }

  void write_marker() {
    const std::string path = marker();
    OpenFile out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0664));
    if (out.fd() < 0) rm::fail_errno(rm_error_io, "cannot make " + path);
    made_marker_ = true;
    const std::string text = "This backup did not finish: its files are not one moment of the data set.\n"
                             "Remove the directory and run the backup again.\n";
    write_at(out.fd(), text.data(), text.size(), 0, path);
    if (rm::io::fsync(out.fd()) != 0 || !out.release()) rm::fail_errno(rm_error_io, "cannot write " + path);
    sync_directory(work_);
  }

  std::string final_;  // DIR, without a '/' at the end
  std::string work_;   // DIR, or DIR.partial
  bool into_final_ = false;
  bool made_work_ = false;
  bool made_marker_ = false;
  bool finished_ = false;
  std::vector<std::string> made_;
};

}  // namespace

bool backup_unfinished(const std::string& data_path) {
  std::string dir = data_path.empty() ? "./" : data_path;
  if (dir.back() != '/') dir.push_back('/');
  struct stat st {};
  return ::lstat((dir + backup_unfinished_marker).c_str(), &st) == 0;
}

BackupResult backup_files(const RecordManagerOptions& options, const std::string& to_dir) {
  std::string from = options.data_path.empty() ? "./" : options.data_path;
  if (from.back() != '/') from.push_back('/');
  if (to_dir.empty()) throw Failure(rm_error_bad_name, "no backup directory given");

  // Nothing is made before the data parts are known to be plain files.
  const std::vector<std::pair<std::string, std::string>> parts = data_parts_of(from);
  BackupTarget target(from, to_dir, parts);

  BackupResult result;
  std::vector<bool> copy_index(parts.size(), false);
  {
    // Every writer lock at once, in name order; released together at the end.
    std::vector<std::unique_ptr<rm::DataPart>> data;
    std::vector<std::unique_ptr<rm::WriteLock>> locks;
    try {
      for (const auto& part : parts) {
        data.push_back(std::make_unique<rm::DataPart>(from + part.second, 1, false));
        locks.push_back(std::make_unique<rm::WriteLock>(*data.back()));
      }
    } catch (const Failure& f) {
      throw Failure(f.number(), std::string("backup: ") + f.what());
    }
    for (size_t i = 0; i < parts.size(); ++i) {
      rm::DataPart& part = *data[i];
      const std::string name = parts[i].first;
      // With the index part: its lock file, its markers (platform/records/
      // internal/index_lag.h, rm_index_check.cpp) and what a rebuild makes
      // beside it (rm_index.h).
      for (const char* ext : {".IDX", ".IDX-lock", ".IDX-lag", ".IDX-ok", ".IDX-new", ".IDX-new-lock"})
        target.made(name + ext);
      result.bytes += copy_into(target.made(name + ".DAT"), [&part](unsigned long long offset, char* out, size_t n) {
        return part.read_block(offset, out, n);
      });
      result.names.push_back(name);
      // A file made at run time: only its index part knows its keys.
      if (!find_file_def(name)) {
        const std::string stem = parts[i].second.substr(0, parts[i].second.size() - 4);
        for (const char* ext : {".IDX", ".idx", ".Idx"}) {
          const std::string index = from + stem + ext;
          struct stat st {};
          if (::lstat(index.c_str(), &st) != 0) continue;
          if (!S_ISREG(st.st_mode)) {
            result.left_out.push_back(index + " (not a plain file): " + name + " is copied without its keys");
            break;
          }
          copy_plain_file(index, target.dir() + name + ".IDX");
          copy_index[i] = true;
          break;
        }
      }
    }
  }
  // The installation's configuration, when it lives beside the files.
  if (struct stat st {}; ::lstat((from + "orbix.json").c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode))
      result.left_out.push_back(from + "orbix.json (" + (S_ISLNK(st.st_mode) ? "a symbolic link" : "not a plain file") + ")");
    else if (::access((target.dir() + "orbix.json").c_str(), F_OK) != 0)
      copy_plain_file(from + "orbix.json", target.made("orbix.json"));
  }
  RecordManagerOptions copy = options;
  copy.data_path = target.dir();
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!find_file_def(parts[i].first) && !copy_index[i]) continue;  // no keys known: the data part alone
    rebuild_index(copy, parts[i].first);
  }
  target.finish();
  return result;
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
    if (auto index = ::access(index_path.c_str(), F_OK) == 0 ? rm::IndexPart::open(index_path, false) : nullptr) {
      MDB_txn* txn = index->begin_read();
      rm::ReadScope reading(*index);
      bool have = index->get_def(txn, stored, &created);
      index->end_read();
      if (have && (created || record_length == 0)) record_length = stored.record_length;
    }
    if (record_length == 0)
      throw Failure(rm_error_no_definition, "not in the data dictionary and no index part gives its record length");
    data.set_record_length(record_length);
    rm::Stamp s = data.stamp();
    const uint64_t whole = s.size - s.size % static_cast<uint64_t>(record_length);
    result.records = static_cast<long>(whole / static_cast<uint64_t>(record_length));
    result.tail_path = data_path.substr(0, data_path.size() - 4) + ".TAIL";
    if (whole == s.size) return result;
    std::string tail(static_cast<size_t>(s.size - whole), '\0');
    data.read_block(whole, tail.data(), tail.size());
    int fd = ::open(result.tail_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) rm::fail_errno(rm_error_io, "cannot open " + result.tail_path);
    bool written = ::write(fd, tail.data(), tail.size()) == static_cast<ssize_t>(tail.size()) && ::fsync(fd) == 0;
    int e = errno;
    ::close(fd);
    errno = e;
    if (!written) rm::fail_errno(rm_error_io, "cannot write " + result.tail_path);
    // No process has the file open with its tail (an open refuses it), and
    // those that opened it before never read past its whole records.
    data.truncate_to(whole);
    result.bytes_moved = static_cast<long>(tail.size());
  } catch (const Failure& f) {
    throw Failure(f.number(), name + " repair: " + f.what());
  }
  rebuild_index(options, name);
  return result;
}

}  // namespace orbix::platform
