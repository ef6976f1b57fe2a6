// The threads that carry out the syncs of a sync point side by side
// (RecordManager::sync_point): the disk is waited for once per point rather
// than once per file. A record manager owns one crew; its threads are started
// when a point first needs them and kept until the record manager ends, so a
// point costs no thread creation (a program syncs once per order it closes).
//
// The workers wait on one semaphore, so that a point wakes all it needs with
// one call and none of them queues for a lock on waking; the jobs of a point
// are handed out by a counter.
//
// The workers block every signal: the console's handlers (resize, interrupt)
// stay with the program's own thread. A child made by fork() has none of its
// parent's workers; a crew used there runs every job on the calling thread.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <semaphore>
#include <vector>

namespace orbix::platform::rm {

class SyncCrew {
 public:
  SyncCrew() = default;
  ~SyncCrew();  // stops the workers and waits for them
  SyncCrew(const SyncCrew&) = delete;
  SyncCrew& operator=(const SyncCrew&) = delete;

  // Runs every job and returns when all are done: the first on the calling
  // thread, the others on the workers (started when there are fewer than
  // jobs, up to max_workers; the calling thread takes what is left over).
  // A job must not throw.
  void run(const std::vector<std::function<void()>>& jobs);

  static constexpr size_t max_workers = 15;
  size_t workers() const { return workers_.size(); }

 private:
  static void* work(void* crew);
  // Runs jobs of the round until none is left.
  void take_jobs();
  // `count` of what the round waits for is done.
  void done(size_t count);

  pid_t owner_ = 0;  // the process whose threads these are
  std::vector<pthread_t> workers_;
  std::counting_semaphore<max_workers> wake_{0};  // one for each worker to take part in the round
  std::atomic<bool> stopping_{false};
  // The round under way: its jobs, the next one to take, and how many of its
  // jobs and woken workers are not done yet (the calling thread waits for 0).
  const std::vector<std::function<void()>>* jobs_ = nullptr;
  std::atomic<size_t> next_{0};
  std::atomic<size_t> unfinished_{0};
};

}  // namespace orbix::platform::rm
