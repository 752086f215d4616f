/*
 * Runs each background job on its own std::thread and keeps it in jobs_ until it is joined. Each
 * start first joins the threads whose done flag is set, so finished threads don't pile up;
 * join_all waits for all of them and empties the list.
 */
#include "window/task_threads.h"

namespace yz {

void TaskThreads::join_all() {
  for (Job& job : jobs_) {
    if (job.thread.joinable()) job.thread.join();
  }
  jobs_.clear();
}

void TaskThreads::join_finished() {
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
}

void TaskThreads::start(std::function<BackgroundTasks::Continuation()> work, Deliver deliver) {
  join_finished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  ++running_;
  jobs_.push_back(Job{std::thread([this, done, work = std::move(work), deliver = std::move(deliver)] {
                        BackgroundTasks::Continuation continuation;
                        try {
                          continuation = work();
                        } catch (...) {
                          // Work reports failures as values; nothing to deliver.
                        }
                        // deliver runs even when work threw, then with an empty continuation. done
                        // is set only after deliver and the running_ decrement, so join_finished
                        // joins only threads that have finished both.
                        deliver(std::move(continuation));
                        --running_;
                        done->store(true);
                      }),
                      done});
}

}  // namespace yz
