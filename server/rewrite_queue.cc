/*
 * Runs submitted tasks on a fixed pool of worker threads, with all state guarded by one mutex and
 * one condition variable signalling every change. submit appends to waiting_ unless stop has begun
 * or the running and waiting tasks together reach workers plus queue_limit. A worker moves the
 * front entry into running_ through a RunningSlot and runs it without the lock. stop drops the
 * waiting entries, waits up to the grace for the running ones, cancels those left, then joins the
 * workers.
 */
#include "server/rewrite_queue.h"

#include <algorithm>

namespace yz {

// The place is inserted with the mutex held and erased under it in the destructor, so running_
// matches the tasks still running even when a task throws.
class RewriteQueue::RunningSlot {
 public:
  // With the queue's mutex held.
  RunningSlot(RewriteQueue& queue, const CancelToken& cancel)
      : queue_(queue), place_(queue.running_.insert(queue.running_.end(), cancel)) {}
  // Without it.
  ~RunningSlot() {
    std::lock_guard lock(queue_.mutex_);
    queue_.running_.erase(place_);
    // Wakes stop(), which waits for running_ to empty.
    queue_.changed_.notify_all();
  }
  RunningSlot(const RunningSlot&) = delete;
  RunningSlot& operator=(const RunningSlot&) = delete;

 private:
  RewriteQueue& queue_;
  std::list<CancelToken>::iterator place_;
};

RewriteQueue::RewriteQueue(std::size_t workers, std::size_t queue_limit)
    : workers_(std::max<std::size_t>(workers, 1)), queue_limit_(queue_limit) {
  threads_.reserve(workers_);
  for (std::size_t i = 0; i < workers_; ++i) threads_.emplace_back([this] { work(); });
}

RewriteQueue::~RewriteQueue() { stop(std::chrono::milliseconds(0)); }

RewriteQueue::Admission RewriteQueue::submit(Task task, Dropped dropped) {
  std::lock_guard lock(mutex_);
  if (stopping_) return Admission::kStopping;
  // With 2 workers and a limit of 3, a sixth outstanding task is refused.
  if (running_.size() + waiting_.size() >= workers_ + queue_limit_) return Admission::kFull;
  waiting_.push_back({std::move(task), std::move(dropped), CancelToken()});
  changed_.notify_all();
  return Admission::kTaken;
}

RewriteQueue::Load RewriteQueue::load() const {
  std::lock_guard lock(mutex_);
  return {running_.size(), waiting_.size()};
}

void RewriteQueue::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    // stop swaps out the waiting entries before it wakes the workers, so an empty queue after the
    // wait means the queue is stopping.
    if (waiting_.empty()) return;
    Entry entry = std::move(waiting_.front());
    waiting_.pop_front();
    {
      RunningSlot slot(*this, entry.cancel);
      // The lock is released only once the slot is in running_, so stop cannot miss a task that is
      // between the two containers.
      lock.unlock();
      try {
        entry.task(entry.cancel);
      } catch (...) {
        // A task answers its own failures; a worker outlives any it missed.
      }
    }
    lock.lock();
  }
}

void RewriteQueue::stop(std::chrono::milliseconds grace) {
  std::deque<Entry> dropped;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    // The dropped callbacks run after the lock is released, so they do not run under the queue's
    // mutex.
    dropped.swap(waiting_);
    changed_.notify_all();
  }
  for (Entry& entry : dropped) {
    if (entry.dropped) entry.dropped();
  }
  {
    std::unique_lock lock(mutex_);
    // A zero grace, as the destructor gives, cancels at once; the joins still wait for each
    // cancelled task to return.
    if (!changed_.wait_for(lock, grace, [this] { return running_.empty(); })) {
      for (const CancelToken& cancel : running_) cancel.cancel();
    }
  }
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

}  // namespace yz
