/*
 * Starts a cpp-httplib server as the header describes. bind_loopback() binds the server and widens
 * its backlog, then serve_in_background() installs a task queue factory so that the accept loop
 * gets a ReadyPool whose workers all run before any request. The calls go bind, serve, then
 * server.stop() and a join; the thread holds the server by reference, so the server must outlive
 * it.
 */
#include "tests/support/loopback_listen.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace yz::test {

namespace {

// A pool of workers that are all running before it takes its first task.
class ReadyPool : public httplib::TaskQueue {
 public:
  explicit ReadyPool(std::size_t workers) {
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
    std::unique_lock lock(mutex_);
    // Blocks until every worker has counted itself in running_ under the lock, so no task waits on
    // a thread that is still being scheduled.
    changed_.wait(lock, [&] { return running_ == threads_.size(); });
  }

  void enqueue(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    changed_.notify_all();
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    ++running_;
    changed_.notify_all();
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // Queued tasks still run after shutdown(); a worker leaves only once stopping_ is set and
      // the queue is empty.
      if (tasks_.empty()) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  std::size_t running_ = 0;
  bool stopping_ = false;
};

}  // namespace

int bind_loopback(httplib::Server& server) {
  // The library does not hand out the listening socket, so the options callback records it; the
  // slot is shared so that the stored callback and this function see the same value.
  auto bound = std::make_shared<socket_t>(INVALID_SOCKET);
  server.set_socket_options([bound](socket_t socket) {
    httplib::default_socket_options(socket);
    *bound = socket;
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  server.set_socket_options(httplib::default_socket_options);
  if (port <= 0 || *bound == INVALID_SOCKET) return -1;
  // Listening again on a listening socket only sets its backlog.
  if (::listen(*bound, SOMAXCONN) != 0) return -1;
  return port;
}

bool serve_in_background(httplib::Server& server, std::thread& thread, std::size_t workers) {
  struct Readiness {
    std::mutex mutex;
    std::condition_variable changed;
    bool pool_ready = false;
  };
  auto readiness = std::make_shared<Readiness>();
  // The library calls this as its accept loop starts, and the flag is set only after ReadyPool's
  // constructor has returned, that is, once every worker runs. readiness is shared because the
  // factory stays stored on the server after this function returns.
  server.new_task_queue = [readiness, workers]() -> httplib::TaskQueue* {
    auto* pool = new ReadyPool(workers);
    {
      std::lock_guard lock(readiness->mutex);
      readiness->pool_ready = true;
    }
    readiness->changed.notify_all();
    return pool;
  };
  thread = std::thread([&server] { server.listen_after_bind(); });
  // The pool is made as the accept loop begins; stop() only takes effect
  // once that loop runs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  {
    std::unique_lock lock(readiness->mutex);
    // On a timeout the thread is left running, and the caller still stops the server and joins it.
    if (!readiness->changed.wait_until(lock, deadline, [&] { return readiness->pool_ready; })) return false;
  }
  while (!server.is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return server.is_running();
}

}  // namespace yz::test
