// The file-system seam of the record manager (platform/records/internal/rm_io.h).
#include "platform/records/internal/rm_io.h"

#include <lmdb.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace orbix::platform::rm::io {
namespace {

// The count is atomic: the syncs of a sync point come from several threads.
struct Plan {
  bool counting = false;
  std::atomic<long> count{0};
  // Numbers a call from 1; the 0 of `fail` and `kill` matches none, since the count is raised
  // before it is compared.
  long fail = 0;
  int error = 0;
  long kill = 0;
  bool tear = false;

  // Field by field, because the atomic count makes the struct unassignable. The other fields are
  // plain, so no thread may be inside the seam meanwhile.
  void set(bool c, long f, int e, long k, bool t) {
    counting = c;
    count = 0;
    fail = f;
    error = e;
    kill = k;
    tear = t;
  }
};

Plan& plan() {
  static Plan p;
  return p;
}

// Counts the call; true when it is the one to fail (errno set).
bool faulted() {
  Plan& p = plan();
  if (!p.counting) return false;
  // Each thread gets its own number from the increment, so one call at most fails and later ones
  // go through.
  const long n = ++p.count;
  if (n == p.kill) ::kill(::getpid(), SIGKILL);
  if (n != p.fail) return false;
  errno = p.error;
  return true;
}

}  // namespace

void fail_at(long n, int error) { plan().set(true, n, error, 0, false); }
void kill_at(long n, bool tear) { plan().set(true, 0, 0, n, tear); }
long calls() { return plan().count; }
void reset() { plan().set(false, 0, 0, 0, false); }

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  Plan& p = plan();
  // Tested before `faulted` raises the count: with `kill` 3 and two calls counted, 2 + 1 matches,
  // half the bytes go out, then `faulted` kills the process.
  if (p.counting && p.tear && p.count + 1 == p.kill && ::pwrite(fd, bytes, count / 2, offset) < 0) return -1;
  if (faulted()) {
    // Kept because the half write may change errno. A count of 1 has no half to write.
    int e = errno;
    if (e == ENOSPC && count > 1 && ::pwrite(fd, bytes, count / 2, offset) < 0) return -1;
    errno = e;
    return -1;
  }
  return ::pwrite(fd, bytes, count, offset);
}

int fsync(int fd) { return faulted() ? -1 : ::fsync(fd); }
int fdatasync(int fd) { return faulted() ? -1 : ::fdatasync(fd); }
int ftruncate(int fd, off_t size) { return faulted() ? -1 : ::ftruncate(fd, size); }
int futimens(int fd, const timespec times[2]) { return faulted() ? -1 : ::futimens(fd, times); }
// Waits for the lock, which belongs to the open file description, not to the process.
int lock(int fd, struct flock* fl) { return faulted() ? -1 : ::fcntl(fd, F_OFD_SETLKW, fl); }
int rename(const char* from, const char* to) { return faulted() ? -1 : ::rename(from, to); }

int txn_commit(MDB_txn* txn) {
  if (faulted()) {
    // Saved before the abort, which may change errno.
    int e = errno;
    mdb_txn_abort(txn);
    return e;
  }
  return mdb_txn_commit(txn);
}

// Returns the error code itself, not -1; the 1 forces a flush even in an environment opened with
// MDB_NOSYNC.
int env_sync(MDB_env* env) { return faulted() ? errno : mdb_env_sync(env, 1); }

}  // namespace orbix::platform::rm::io
