// The Win32 implementations of the window's services: message boxes with
// Chinese buttons (确定, 取消, 是, 否, whatever the system's language),
// the clipboard as CF_UNICODETEXT, and background tasks on threads of their
// own whose continuations come back to the GUI thread as posted messages.
// Texts arrive as GBK (the services' interface) and are converted to UTF-16
// here, at the edge.
#ifndef YANZHOU_WIN32_VIEW_WIN32_SERVICES_H_
#define YANZHOU_WIN32_VIEW_WIN32_SERVICES_H_

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "window/task_threads.h"
#include "window/window_services.h"

namespace yz {

// GBK text of the services' interface as UTF-16.
std::wstring widen_gbk(std::string_view gbk_text);

// The program's message box: MessageBoxW with its buttons captioned in
// Chinese. Returns MessageBoxW's answer (IDOK, IDYES, ...). owner may be null.
// The modal hook (modal_hook.h) sees the box once it is shown.
int show_message_box(HWND owner, std::wstring_view text, std::wstring_view title, UINT style);

class Win32MessageBoxes : public MessageBoxes {
 public:
  explicit Win32MessageBoxes(HWND owner = nullptr) : owner_(owner) {}
  void set_owner(HWND owner) { owner_ = owner; }
  void show(const std::string& text, MessageIcon icon, const std::optional<std::string>& title) override;
  // 是 / 否, 否 the default.
  bool ask(const std::string& text) override;

 private:
  HWND owner_;
};

class Win32Clipboard : public Clipboard {
 public:
  // The clipboard belongs to this window while it is written; may be null.
  explicit Win32Clipboard(HWND owner = nullptr) : owner_(owner) {}
  void set_owner(HWND owner) { owner_ = owner; }
  // "\r\n" line breaks as the clipboard expects; nothing when the clipboard
  // cannot be opened (another program holds it).
  void set_text(const std::string& text) override;

 private:
  HWND owner_;
};

// Runs closures on the thread that created it: each post() queues the
// closure and posts a message to a message-only window of its own, whose
// procedure runs what is queued. Steps still queued when it goes are
// dropped. Create and destroy it on the GUI thread; post() from any thread.
class PostBack {
 public:
  PostBack();
  ~PostBack();
  PostBack(const PostBack&) = delete;
  PostBack& operator=(const PostBack&) = delete;
  void post(std::function<void()> step);
  // Runs the queued steps now (the message's handler does this).
  void run_queued();

 private:
  HWND window_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

// Each task runs on a thread of its own; its continuation comes back through
// PostBack. The destructor waits for running tasks and then drops what has
// not been delivered, so nothing runs after the window is gone.
class Win32BackgroundTasks : public BackgroundTasks {
 public:
  void run(std::function<Continuation()> work) override;
  void post(std::function<void()> step) override { post_back_.post(std::move(step)); }
  // Tasks whose work has not finished yet.
  int running() const { return threads_.running(); }

 private:
  PostBack post_back_;
  // Declared last: its destructor joins the threads before post_back_ goes.
  TaskThreads threads_;
};

}  // namespace yz

#endif  // YANZHOU_WIN32_VIEW_WIN32_SERVICES_H_
