// Helpers of the Win32 view's tests: a scratch folder, a message pump that
// waits for a condition, and a child window's place in its parent's client
// area.
#ifndef YANZHOU_TESTS_WIN32_VIEW_WINDOW_TEST_SUPPORT_H_
#define YANZHOU_TESTS_WIN32_VIEW_WINDOW_TEST_SUPPORT_H_

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace yz::test {

// A fresh folder under the system's temporary folder, removed with its
// contents at the end.
class ScratchDir {
 public:
  ScratchDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("yz-win32-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Delivers the thread's messages until `done` holds or the time is up;
// returns whether it holds.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

inline void pump_for(std::chrono::milliseconds time) {
  pump_until([] { return false; }, time);
}

// The child's rectangle in its parent's client coordinates.
inline RECT child_rect(HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

inline std::wstring text_of(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace yz::test

#endif  // YANZHOU_TESTS_WIN32_VIEW_WINDOW_TEST_SUPPORT_H_
