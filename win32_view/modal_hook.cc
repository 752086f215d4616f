/*
 * Keeps the one hook in a function-local static; setting an empty function removes it, and calling
 * with none set does nothing.
 */
#include "win32_view/modal_hook.h"

namespace yz {
namespace {

std::function<void(HWND)>& hook() {
  static std::function<void(HWND)> installed;
  return installed;
}

}  // namespace

void set_modal_window_hook(std::function<void(HWND)> function) { hook() = std::move(function); }

void call_modal_window_hook(HWND window) {
  if (hook()) hook()(window);
}

}  // namespace yz
