// The threads that carry out the syncs of a sync point side by side
// (RecordManager::sync_point): the disk is waited for once per point rather
// than once per file. A record manager owns one crew; its threads are started
// when a point first needs them and kept until the record manager ends, so a
// point costs no thread creation (a program syncs once per order it closes).
//
// The workers block every signal: the console's handlers (resize, interrupt)
// stay with the program's own thread. A child made by fork() has none of its
// parent's workers; a crew used there runs every job on the calling thread.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace orbix::platform::rm {

class SyncCrew {
 public:
  SyncCrew() = default;
  ~SyncCrew();  // stops the workers and waits for them
  SyncCrew(const SyncCrew&) = delete;
  SyncCrew& operator=(const SyncCrew&) = delete;

  // Runs every job and returns when all are done: the first on the calling
  // thread, the others on the workers (started when fewer are idle than
  // there are jobs, up to max_workers; the calling thread takes what is
  // left over). A job must not throw.
  void run(const std::vector<std::function<void()>>& jobs);

  static constexpr size_t max_workers = 15;
  size_t workers() const { return threads_.size(); }

 private:
  static void* work(void* crew);
  void serve();
  // Takes the next job of the round (under mutex_): false when none is left.
  bool take(size_t& job);
  void finished(std::unique_lock<std::mutex>& lock);

  pid_t owner_ = 0;  // the process whose threads these are
  std::vector<pthread_t> threads_;
  std::mutex mutex_;
  std::condition_variable work_ready_, round_done_;
  const std::vector<std::function<void()>>* jobs_ = nullptr;  // the round under way
  size_t next_ = 0;       // the next job of the round to take
  size_t unfinished_ = 0;  // jobs of the round not yet done
  bool stopping_ = false;
};

}  // namespace orbix::platform::rm
