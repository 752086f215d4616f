// InterruptGuard: Ctrl-C (SIGINT) and SIGTERM turned into a flag that a
// console command polls (through a CancelToken over it), for the life of the
// guard; the previous handlers come back when it goes.
//
// One guard at a time in a process; create and destroy it on the main thread.
#ifndef YANZHOU_APP_INTERRUPT_GUARD_H_
#define YANZHOU_APP_INTERRUPT_GUARD_H_

#include <signal.h>

#include <atomic>
#include <memory>

namespace yz {

class InterruptGuard {
 public:
  // The signals set `flag` (a lock-free store, safe in a handler).
  explicit InterruptGuard(std::shared_ptr<std::atomic<bool>> flag);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
  struct sigaction previous_int_ {};
  struct sigaction previous_term_ {};
};

}  // namespace yz

#endif  // YANZHOU_APP_INTERRUPT_GUARD_H_
