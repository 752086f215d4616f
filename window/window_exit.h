// How a window's run ends once its window has closed.
#ifndef YANZHOU_WINDOW_WINDOW_EXIT_H_
#define YANZHOU_WINDOW_WINDOW_EXIT_H_

namespace yz {

// With a network exchange of the window still running (blocked in its
// timeouts), ends the process at once with `code`, its output flushed:
// waiting for the exchange would keep a closed window's process alive for
// no one. Returns otherwise, and the caller tears the window down.
void exit_if_work_still_runs(int code, bool work_running);

}  // namespace yz

#endif  // YANZHOU_WINDOW_WINDOW_EXIT_H_
