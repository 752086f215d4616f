#include "http/pending_input.h"

#include <memory>
#include <mutex>
#include <utility>

namespace yz {
namespace {

std::mutex hook_mutex;
std::shared_ptr<const std::function<void()>> installed_hook;

}  // namespace

void set_process_pending_input_hook(std::function<void()> hook) {
  auto next = hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
  std::lock_guard<std::mutex> lock(hook_mutex);
  installed_hook = std::move(next);
}

void process_pending_input() {
  std::shared_ptr<const std::function<void()>> hook;
  {
    std::lock_guard<std::mutex> lock(hook_mutex);
    hook = installed_hook;
  }
  // Called outside the lock: the hook may run handlers that install hooks.
  if (hook) (*hook)();
}

}  // namespace yz
