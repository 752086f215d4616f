/*
 * Points a file-level pointer at the guard's flag and installs one handler for SIGINT and SIGTERM
 * that sets it. The previous actions are kept and restored when the guard is destroyed.
 */
#include "app/interrupt_guard.h"

#include <utility>

namespace yz {
namespace {

// The guard's flag while one is installed.
std::atomic<bool>* interrupted_flag = nullptr;

extern "C" void on_interrupt(int) {
  if (interrupted_flag) interrupted_flag->store(true);
}

}  // namespace

InterruptGuard::InterruptGuard(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {
  // The pointer is published before the handlers are installed, so the handler never runs while it
  // is still unset.
  interrupted_flag = flag_.get();
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  // sa_flags stays zero, so there is no SA_RESTART. A blocking call hit by one of these signals
  // fails with EINTR.
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &previous_int_);
  ::sigaction(SIGTERM, &action, &previous_term_);
}

InterruptGuard::~InterruptGuard() {
  ::sigaction(SIGINT, &previous_int_, nullptr);
  ::sigaction(SIGTERM, &previous_term_, nullptr);
  interrupted_flag = nullptr;
}

}  // namespace yz
