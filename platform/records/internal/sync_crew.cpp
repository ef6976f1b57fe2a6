// The threads of the sync points (platform/records/internal/sync_crew.h).
#include "platform/records/internal/sync_crew.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>

namespace orbix::platform::rm {

SyncCrew::~SyncCrew() {
  // In a child made by fork() the threads are not there to wait for.
  if (workers_.empty() || owner_ != ::getpid()) return;
  stopping_.store(true);
  wake_.release(static_cast<std::ptrdiff_t>(workers_.size()));
  for (pthread_t t : workers_) ::pthread_join(t, nullptr);
}

void* SyncCrew::work(void* crew) {
  SyncCrew& c = *static_cast<SyncCrew*>(crew);
  for (;;) {
    c.wake_.acquire();
    if (c.stopping_.load()) return nullptr;
    c.take_jobs();
    c.done(1);  // this worker is out of the round
  }
}

void SyncCrew::take_jobs() {
  const std::vector<std::function<void()>>& jobs = *jobs_;
  for (size_t job; (job = next_.fetch_add(1)) < jobs.size();) {
    jobs[job]();
    done(1);
  }
}

void SyncCrew::done(size_t count) {
  if (unfinished_.fetch_sub(count) == count) unfinished_.notify_all();
}

void SyncCrew::run(const std::vector<std::function<void()>>& jobs) {
  if (jobs.empty()) return;
  if (jobs.size() == 1 || (!workers_.empty() && owner_ != ::getpid())) {
    for (const std::function<void()>& job : jobs) job();
    return;
  }
  const size_t wanted = std::min(jobs.size() - 1, max_workers);
  if (workers_.size() < wanted) {
    owner_ = ::getpid();
    sigset_t all, old;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    // Counted apart from the list, so that no slip in keeping the list can
    // make threads without end.
    for (size_t made = workers_.size(); made < wanted; ++made) {
      pthread_t t;
      if (::pthread_create(&t, nullptr, &SyncCrew::work, this) != 0) break;  // the calling thread takes the rest
      workers_.push_back(t);
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  // The round is over when every job is done and every worker woken for it
  // is out of it (one woken late finds no job left): only then may the jobs
  // go and the next round begin.
  const size_t woken = std::min(wanted, workers_.size());
  jobs_ = &jobs;
  next_.store(0);
  unfinished_.store(jobs.size() + woken);
  if (woken) wake_.release(static_cast<std::ptrdiff_t>(woken));
  take_jobs();
  for (size_t left; (left = unfinished_.load()) != 0;) unfinished_.wait(left);
}

}  // namespace orbix::platform::rm
