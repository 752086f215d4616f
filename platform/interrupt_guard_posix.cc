/*
 * Installs one shared handler for SIGINT and SIGTERM that only sets the guard's flag, and with
 * BrokenPipe::kIgnore sets SIGPIPE to be ignored. The replaced actions are kept in file-level
 * state, and the destructor puts them back, so two guards must not overlap.
 */
#include "platform/interrupt_guard.h"

#include <signal.h>

#include <utility>

namespace yz {
namespace {

// The guard's flag and the handlers it replaced, while one is installed.
std::atomic<bool>* interrupted_flag = nullptr;
struct sigaction previous_int {};
struct sigaction previous_term {};
struct sigaction previous_pipe {};
bool pipe_replaced = false;

// Only an atomic store, which a signal handler may do.
extern "C" void on_interrupt(int) {
  if (interrupted_flag) interrupted_flag->store(true);
}

}  // namespace

InterruptGuard::InterruptGuard(std::shared_ptr<std::atomic<bool>> flag, BrokenPipe pipe) : flag_(std::move(flag)) {
  interrupted_flag = flag_.get();
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &previous_int);
  ::sigaction(SIGTERM, &action, &previous_term);
  // Remembered so that the destructor restores SIGPIPE only when this guard changed it.
  pipe_replaced = pipe == BrokenPipe::kIgnore;
  if (pipe_replaced) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previous_pipe);
  }
}

InterruptGuard::~InterruptGuard() {
  ::sigaction(SIGINT, &previous_int, nullptr);
  ::sigaction(SIGTERM, &previous_term, nullptr);
  if (pipe_replaced) ::sigaction(SIGPIPE, &previous_pipe, nullptr);
  interrupted_flag = nullptr;
}

}  // namespace yz
