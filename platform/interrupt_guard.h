// InterruptGuard: the stop signals (Ctrl-C and SIGTERM on Linux, the console's
// Ctrl-C, Ctrl-Break and close events on Windows) turned into a flag that a
// console command or the server polls (through a CancelToken over it), for
// the life of the guard; the previous handlers come back when it goes.
//
// One guard at a time in a process; create and destroy it on the main thread.
// A platform seam: interrupt_guard_posix.cc here, a Windows twin beside it.
#ifndef YANZHOU_PLATFORM_INTERRUPT_GUARD_H_
#define YANZHOU_PLATFORM_INTERRUPT_GUARD_H_

#include <atomic>
#include <memory>

namespace yz {

class InterruptGuard {
 public:
  enum class BrokenPipe { kDefault, kIgnore };

  // The signals set `flag` (a lock-free store, safe in a handler). With
  // BrokenPipe::kIgnore a peer that hangs up does not end the process (a
  // server's clients); the write that meets it fails instead.
  explicit InterruptGuard(std::shared_ptr<std::atomic<bool>> flag, BrokenPipe pipe = BrokenPipe::kDefault);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace yz

#endif  // YANZHOU_PLATFORM_INTERRUPT_GUARD_H_
