// process_pending_input: lets the window handle input that is waiting while a
// long operation runs on its thread (between salt draws, during a page fetch).
//
// Below the window nothing knows about windows, so a view with an event loop
// may install a hook (the Qt view runs its exchanges on worker threads and
// needs none); without one the call does nothing. The hook is called on the thread that
// calls process_pending_input and must itself be a no-op on threads that have
// no event loop. Installing and calling are thread-safe.
#ifndef YANZHOU_HTTP_PENDING_INPUT_H_
#define YANZHOU_HTTP_PENDING_INPUT_H_

#include <functional>

namespace yz {

void set_process_pending_input_hook(std::function<void()> hook);  // empty: none
void process_pending_input();

}  // namespace yz

#endif  // YANZHOU_HTTP_PENDING_INPUT_H_
