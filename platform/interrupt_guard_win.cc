#include "platform/interrupt_guard.h"

#include <windows.h>

#include <utility>

namespace yz {
namespace {

// The guard's flag while one is installed. The console calls the handler on
// a thread of its own, hence the atomic pointer.
std::atomic<std::atomic<bool>*> interrupted_flag{nullptr};

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (std::atomic<bool>* flag = interrupted_flag.load()) {
        flag->store(true);
        return TRUE;  // handled: the process goes on to stop by itself
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

// A peer that hangs up raises no signal on Windows (a send just fails), so
// BrokenPipe needs nothing here.
InterruptGuard::InterruptGuard(std::shared_ptr<std::atomic<bool>> flag, BrokenPipe) : flag_(std::move(flag)) {
  interrupted_flag.store(flag_.get());
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

InterruptGuard::~InterruptGuard() {
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
  interrupted_flag.store(nullptr);
}

}  // namespace yz
