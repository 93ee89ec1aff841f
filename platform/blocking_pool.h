#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace platform {

// Thrown into a coroutine whose work a stopped pool will never start
// (BlockingPool::Stop); the HTTP server answers such a request 503 with
// Retry-After, as it does every request it has not started serving.
class WorkNotStarted : public std::runtime_error {
 public:
  WorkNotStarted() : std::runtime_error("the server is stopping") {}
};

// Runs the work of request handlers that must hold a thread (a SQLite
// write, a password check) on at most `max_threads` threads of their own,
// so that it never holds up an I/O thread; a handler's coroutine awaits it
// (Run) and resumes on its own executor. A job waits for a busy worker only
// when `max_threads` are busy: the pool starts a new thread whenever none is
// idle and the cap allows, and jobs beyond the cap wait in order of
// submission. A worker that finishes waits for the next job, but when
// `max_idle` workers are idle already it ends, so a burst leaves no crowd of
// threads behind. Once stopped, the pool starts no job: a job that has not
// started is told so instead of run, so that a shutdown waits only for the
// jobs already running.
class BlockingPool {
 public:
  // Called once: with true on a worker, to do its work; with false when the
  // pool stopped before a worker took it.
  using Job = std::move_only_function<void(bool run)>;

  BlockingPool(size_t max_threads, size_t max_idle);
  // Stops, then joins every worker. The executors of the coroutines still
  // awaiting the pool must outlive it: their resumptions are posted to them.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Runs `job` on a worker, starting one when none is idle and fewer than
  // `max_threads` run; otherwise the job waits for the next worker to come
  // free, as it does when the system refuses a new thread. After Stop, calls
  // `job` with false at once, on this thread. Jobs must not throw.
  void Submit(Job job);

  // Runs `work` (a callable returning a value) on a worker, as Submit does,
  // and resumes the calling coroutine on its own executor with what `work`
  // returned. What `work` throws is thrown in the coroutine; when the pool
  // stops before `work` started, WorkNotStarted is.
  template <typename Task>
  boost::asio::awaitable<std::invoke_result_t<Task&>> Run(Task work);

  // Calls every job still waiting with false, on this thread, and makes
  // every later Submit do the same; the running jobs finish on their
  // workers. Safe from any thread; a later call changes nothing.
  void Stop();

 private:
  using Workers = std::list<std::thread>;

  void Work(Workers::iterator self);

  const size_t max_threads_;
  const size_t max_idle_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  Workers workers_;   // running or waiting for a job
  Workers finished_;  // ended, to be joined by the next Submit or the destructor
  size_t idle_ = 0;   // workers not running a job
  bool stopping_ = false;
};

template <typename Task>
boost::asio::awaitable<std::invoke_result_t<Task&>> BlockingPool::Run(Task work) {
  namespace asio = boost::asio;
  using Value = std::invoke_result_t<Task&>;
  using Outcome = std::optional<Value>;
  // `work` stays in this frame, which waits until the job is done with it.
  auto initiate = [this, &work](auto resume) {
    auto executor = asio::prefer(asio::get_associated_executor(resume),
                                 asio::execution::outstanding_work.tracked);
    Submit([&work, resume = std::move(resume), executor](bool run) mutable {
      std::exception_ptr failure;
      Outcome value;
      if (!run) {
        failure = std::make_exception_ptr(WorkNotStarted());
      } else {
        try {
          value.emplace(work());
        } catch (...) {
          failure = std::current_exception();
        }
      }
      asio::post(executor,
                 [resume = std::move(resume), failure, value = std::move(value)]() mutable {
                   resume(failure, std::move(value));
                 });
    });
  };
  Outcome value = co_await asio::async_initiate<const asio::use_awaitable_t<>&,
                                                void(std::exception_ptr, Outcome)>(
      initiate, asio::use_awaitable);
  co_return std::move(*value);
}

}  // namespace platform
