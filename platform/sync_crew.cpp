// The threads of the sync points (platform/sync_crew.h).
#include "platform/sync_crew.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>

namespace orbix::platform::rm {

// Setting stopping_ under mutex_ matters: a worker that has just found nothing to do, but is not
// yet waiting, would otherwise miss the wake-up and the join would hang.
SyncCrew::~SyncCrew() {
  // In a child made by fork() the threads are not there to wait for.
  if (threads_.empty() || owner_ != ::getpid()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (pthread_t t : threads_) ::pthread_join(t, nullptr);
}

void* SyncCrew::work(void* crew) {
  static_cast<SyncCrew*>(crew)->serve();
  return nullptr;
}

// The caller holds mutex_. next_ only grows during a round, so no job is handed out twice.
bool SyncCrew::take(size_t& job) {
  if (!jobs_ || next_ >= jobs_->size()) return false;
  job = next_++;
  return true;
}

void SyncCrew::finished(std::unique_lock<std::mutex>&) {
  if (--unfinished_ == 0) round_done_.notify_all();
}

void SyncCrew::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    size_t job = 0;
    work_ready_.wait(lock, [&] { return stopping_ || (jobs_ && next_ < jobs_->size()); });
    if (stopping_) return;
    if (!take(job)) continue;
    // The vector belongs to the caller of run(), which cannot return before this job is counted in
    // finished(), so the reference stays good while the lock is released.
    const std::vector<std::function<void()>>& jobs = *jobs_;
    lock.unlock();
    jobs[job]();
    lock.lock();
    finished(lock);
  }
}

void SyncCrew::run(const std::vector<std::function<void()>>& jobs) {
  if (jobs.empty()) return;
  if (jobs.size() == 1 || (!threads_.empty() && owner_ != ::getpid())) {
    for (const std::function<void()>& job : jobs) job();
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  jobs_ = &jobs;
  // Job 0 is kept for the calling thread, yet unfinished_ counts it too. With 20 jobs, 15 workers
  // are wanted and the calling thread also helps with jobs 1 to 19.
  next_ = 1;
  unfinished_ = jobs.size();
  const size_t wanted = std::min(jobs.size() - 1, max_workers);
  if (threads_.size() < wanted) {
    owner_ = ::getpid();
    // A new thread inherits its creator's signal mask, so everything is blocked before the first
    // pthread_create and the old mask put back after the last.
    sigset_t all, old;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    while (threads_.size() < wanted) {
      pthread_t t;
      if (::pthread_create(&t, nullptr, &SyncCrew::work, this) != 0) break;  // the calling thread takes the rest
      threads_.push_back(t);
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  lock.unlock();
  work_ready_.notify_all();
  jobs[0]();
  lock.lock();
  finished(lock);
  // Jobs no worker has taken yet (more jobs than workers) are done here.
  size_t job = 0;
  while (take(job)) {
    lock.unlock();
    jobs[job]();
    lock.lock();
    finished(lock);
  }
  round_done_.wait(lock, [&] { return unfinished_ == 0; });
  jobs_ = nullptr;
}

}  // namespace orbix::platform::rm
