/*
 * Hands queued jobs to threads started on demand. Submit queues a job and starts or wakes a
 * worker, Work loops over the queue, and Stop cancels what still waits. One mutex guards the
 * queue, both lists and the idle count; jobs run outside it.
 */
#include "platform/blocking_pool.h"

#include <system_error>

namespace platform {

BlockingPool::BlockingPool(size_t max_threads, size_t max_idle)
    : max_threads_(max_threads), max_idle_(max_idle) {}

BlockingPool::~BlockingPool() {
  Stop();
  // Once stopping_ is set no worker moves between the lists.
  for (auto& worker : workers_) worker.join();
  for (auto& worker : finished_) worker.join();
}

void BlockingPool::Stop() {
  std::deque<Job> cancelled;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    cancelled.swap(jobs_);
  }
  wake_.notify_all();
  for (Job& job : cancelled) job(false);
}

void BlockingPool::Submit(Job job) {
  Workers ended;
  {
    std::unique_lock lock(mutex_);
    if (stopping_) {
      lock.unlock();
      job(false);
      return;
    }
    jobs_.push_back(std::move(job));
    // Idle workers may already be owed to queued jobs: with one idle and two queued, 2 > 1 starts
    // another.
    if (jobs_.size() > idle_ && workers_.size() < max_threads_) {
      auto self = workers_.emplace(workers_.end());
      try {
        *self = std::thread(&BlockingPool::Work, this, self);
        // Counted before the new thread can get the mutex, so its first decrement cannot wrap
        // below zero.
        ++idle_;
      } catch (const std::system_error&) {
        workers_.erase(self);
      }
    } else {
      wake_.notify_one();
    }
    ended.swap(finished_);
  }
  for (auto& worker : ended) worker.join();
}

void BlockingPool::Work(Workers::iterator self) {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) break;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    --idle_;
    lock.unlock();
    job(true);
    // Destroys what the job captured before the lock is retaken.
    job = nullptr;
    lock.lock();
    ++idle_;
    if (idle_ > max_idle_ && jobs_.empty() && !stopping_) {
      // A thread cannot join itself; splicing keeps `self` valid and leaves the join to others.
      finished_.splice(finished_.end(), workers_, self);
      break;
    }
  }
  --idle_;
}

}  // namespace platform
