// RewriteQueue: the line of rewrites of the local HTTP server, kept apart
// from its connections: a fixed set of worker threads takes the rewrites
// first come, first served; at most `workers` run at once and at most
// `queue_limit` wait. The connections never wait for a worker, so a full
// line is answered at once (503), and health checks go on being answered.
//
// Thread-safe. Tasks run on the queue's own threads; a task must not throw
// (whatever it throws is dropped) and must honour its cancel token.
#ifndef YANZHOU_SERVER_REWRITE_QUEUE_H_
#define YANZHOU_SERVER_REWRITE_QUEUE_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "rewrite/rewrite_engine.h"

namespace yz {

class RewriteQueue {
 public:
  // One rewrite, run on a worker with its cancel token.
  using Task = std::function<void(const CancelToken& cancel)>;
  // Called instead of the task when the queue stops before its turn came.
  using Dropped = std::function<void()>;

  enum class Admission {
    kTaken,     // it runs now or waits its turn
    kFull,      // every worker is busy and queue_limit tasks wait
    kStopping,  // stop() has begun
  };

  struct Load {
    std::size_t running = 0;
    std::size_t waiting = 0;
  };

  // Starts the workers (at least one).
  RewriteQueue(std::size_t workers, std::size_t queue_limit);
  // stop() with no grace.
  ~RewriteQueue();
  RewriteQueue(const RewriteQueue&) = delete;
  RewriteQueue& operator=(const RewriteQueue&) = delete;

  Admission submit(Task task, Dropped dropped);
  Load load() const;
  // Takes no more tasks and drops the waiting ones (each Dropped called on
  // this thread); lets the running ones finish within `grace`, then cancels
  // them; returns once they have returned and the workers have ended.
  void stop(std::chrono::milliseconds grace);

 private:
  struct Entry {
    Task task;
    Dropped dropped;
    CancelToken cancel;
  };
  // A running task's place in running_, given back when it goes, however
  // the task ends.
  class RunningSlot;

  void work();

  const std::size_t workers_;
  const std::size_t queue_limit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Entry> waiting_;
  std::list<CancelToken> running_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace yz

#endif  // YANZHOU_SERVER_REWRITE_QUEUE_H_
