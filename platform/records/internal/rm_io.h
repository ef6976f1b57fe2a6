// The one seam through which the record manager's writes reach the file
// system: every call that changes a data or index part on disk (pwrite,
// fsync, ftruncate, futimens, the write lock, the LMDB commit and sync, the
// rename that puts a backup, a replaced data part or a rebuilt index part in
// place) goes
// through here, so that a test can make the n-th of them fail with EIO or
// ENOSPC, or kill the process on entry to it, and see that every failure is
// reported and every acknowledged write kept.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <ctime>

// LMDB's handles, named here without its header, so that a test above the
// platform layer that plans faults sees nothing of LMDB.
struct MDB_env;
struct MDB_txn;

namespace orbix::platform::rm::io {

// Test hooks. From now on, count the calls through the seam; the `n`-th (1 =
// the next) fails with `error` (a pwrite failing with ENOSPC writes half its
// bytes first, as a full disk does). 0 = none.
void fail_at(long n, int error);
// The process kills itself (SIGKILL) on entry to the n-th call from now;
// `tear`: a pwrite writes half its bytes first, as a kill inside it can.
void kill_at(long n, bool tear = false);
// Calls counted since the last fail_at or kill_at.
long calls();
// No fault planned, counting stopped.
void reset();

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset);
int fsync(int fd);
int fdatasync(int fd);
int ftruncate(int fd, off_t size);
int futimens(int fd, const timespec times[2]);
int lock(int fd, struct flock* fl);  // fcntl F_OFD_SETLKW
int rename(const char* from, const char* to);  // a file or directory put in place whole
// LMDB's own results (an errno value on an injected fault); a commit that
// fails has freed the transaction, as mdb_txn_commit does.
int txn_commit(MDB_txn* txn);
int env_sync(MDB_env* env);

}  // namespace orbix::platform::rm::io
