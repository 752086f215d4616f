/*
 * Flushes stdio and calls _Exit, skipping destructors, only while work runs.
 */
#include "window/window_exit.h"

#include <cstdio>
#include <cstdlib>

namespace yz {

void exit_if_work_still_runs(int code, bool work_running) {
  if (!work_running) return;
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace yz
