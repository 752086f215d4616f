// TaskThreads: the threads of a view's background tasks (BackgroundTasks).
// Each work runs on a thread of its own; what it returns is handed to the
// deliver function on that thread, which queues it to the GUI thread in the
// view's own way. Finished threads are joined as new work starts; join_all()
// (and the destructor) waits for the rest. Start and join from the GUI
// thread only.
#ifndef YANZHOU_WINDOW_TASK_THREADS_H_
#define YANZHOU_WINDOW_TASK_THREADS_H_

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "window/window_services.h"

namespace yz {

class TaskThreads {
 public:
  using Deliver = std::function<void(BackgroundTasks::Continuation)>;

  TaskThreads() = default;
  ~TaskThreads() { join_all(); }
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;

  // A work that throws delivers nothing.
  void start(std::function<BackgroundTasks::Continuation()> work, Deliver deliver);
  void join_all();
  // Works that have not returned yet.
  int running() const { return running_.load(); }

 private:
  struct Job {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void join_finished();

  std::vector<Job> jobs_;
  std::atomic<int> running_{0};
};

}  // namespace yz

#endif  // YANZHOU_WINDOW_TASK_THREADS_H_
