/*
 * Win32 services of the view: message boxes with Chinese button captions, a clipboard writer, and
 * PostBack, which lets other threads queue steps that run on the thread owning its message-only
 * window. A message box installs a thread-local CBT hook just before MessageBoxW; the hook
 * relabels the buttons on activation, removes itself and passes the box to the test hook.
 * Win32BackgroundTasks runs work on its threads and posts each returned continuation back through
 * PostBack.
 */
#include "win32_view/win32_services.h"

#include <cstring>

#include "core/ui_text.h"
#include "text/code_page.h"
#include "text/line_breaks.h"
#include "win32_view/modal_hook.h"

namespace yz {
namespace {

constexpr wchar_t kProgramTitle[] = L"砚舟AI+ 文章智能伪原创";

// The message box of this thread being opened: its buttons get Chinese
// captions when it is activated, before it is drawn.
thread_local HHOOK message_box_hook = nullptr;

// Returning 0 on HCBT_ACTIVATE lets the activation go ahead. The hook is removed before the test
// hook runs, so a message box the test opens gets a hook of its own.
LRESULT CALLBACK caption_buttons(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wparam);
    wchar_t class_name[16] = {};
    // 16 units hold "#32770" with room to spare; a longer name is cut and then cannot match.
    GetClassNameW(box, class_name, 16);
    // "#32770": the dialog class MessageBoxW uses.
    if (std::wcscmp(class_name, L"#32770") == 0) {
      SetDlgItemTextW(box, IDOK, L"确定");
      SetDlgItemTextW(box, IDCANCEL, L"取消");
      SetDlgItemTextW(box, IDYES, L"是");
      SetDlgItemTextW(box, IDNO, L"否");
      // The variable is cleared before unhooking, so show_message_box does not unhook the same
      // hook again after MessageBoxW returns.
      HHOOK hook = message_box_hook;
      message_box_hook = nullptr;
      UnhookWindowsHookEx(hook);
      call_modal_window_hook(box);
      return 0;
    }
  }
  // Every other CBT event passes on to the next hook.
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// WM_APP and above is the range left for a program's own messages.
constexpr UINT kRunQueued = WM_APP + 1;

LRESULT CALLBACK post_back_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunQueued) {
    // GWLP_USERDATA holds the PostBack. The destructor zeroes it first, so a message still queued
    // after that finds null and runs nothing.
    auto* post_back = reinterpret_cast<PostBack*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (post_back != nullptr) post_back->run_queued();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

const wchar_t* post_back_class() {
  // Registered once per process, on first use.
  static const wchar_t* name = [] {
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = post_back_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"YanzhouPostBack";
    RegisterClassW(&window_class);
    return L"YanzhouPostBack";
  }();
  return name;
}

}  // namespace

// to_utf16_units decodes the GBK text. char16_t and wchar_t are both 16 bits on Windows, so the
// units copy one for one.
std::wstring widen_gbk(std::string_view gbk_text) {
  const std::u16string units = to_utf16_units(gbk_text, kCodePageGbk);
  return std::wstring(units.begin(), units.end());
}

int show_message_box(HWND owner, std::wstring_view text, std::wstring_view title, UINT style) {
  // Any hook still set on this thread is removed first, so at most one is installed.
  if (message_box_hook != nullptr) UnhookWindowsHookEx(message_box_hook);
  message_box_hook = SetWindowsHookExW(WH_CBT, caption_buttons, nullptr, GetCurrentThreadId());
  const int answer = MessageBoxW(owner, std::wstring(text).c_str(), std::wstring(title).c_str(), style);
  // If the box was never activated, the hook is still set and is removed here.
  if (message_box_hook != nullptr) {
    UnhookWindowsHookEx(message_box_hook);
    message_box_hook = nullptr;
  }
  return answer;
}

void Win32MessageBoxes::show(const std::string& text, MessageIcon icon, const std::optional<std::string>& title) {
  UINT style = MB_OK;
  if (icon == MessageIcon::kError) style |= MB_ICONERROR;
  if (icon == MessageIcon::kInformation) style |= MB_ICONINFORMATION;
  // Text from the model is GBK here, and its line breaks become CRLF for the box.
  const std::wstring caption = title ? widen_gbk(*title) : std::wstring(kProgramTitle);
  show_message_box(owner_, widen_gbk(to_crlf(text)), caption, style);
}

// MB_DEFBUTTON2 makes 否 the default button, so Enter answers no.
bool Win32MessageBoxes::ask(const std::string& text) {
  return show_message_box(owner_, widen_gbk(to_crlf(text)), kProgramTitle,
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void Win32Clipboard::set_text(const std::string& text) {
  const std::wstring wide = widen_gbk(to_crlf(text));
  if (!OpenClipboard(owner_)) return;
  EmptyClipboard();
  // The terminator is copied too, as CF_UNICODETEXT requires.
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* target = GlobalLock(memory)) {
      std::memcpy(target, wide.c_str(), bytes);
      GlobalUnlock(memory);
      // The clipboard owns the memory once it takes it.
      if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

PostBack::PostBack() {
  // HWND_MESSAGE creates a message-only window: it is never shown and only receives posted
  // messages on the creating thread.
  window_ = CreateWindowExW(0, post_back_class(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                            nullptr);
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

PostBack::~PostBack() {
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
  std::lock_guard lock(mutex_);
  queue_.clear();
}

void PostBack::post(std::function<void()> step) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(step));
  }
  // The post is made outside the lock. Several posts may each run the whole queue; the later ones
  // find it empty and return.
  PostMessageW(window_, kRunQueued, 0, 0);
}

void PostBack::run_queued() {
  for (;;) {
    std::function<void()> step;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      step = std::move(queue_.front());
      queue_.pop_front();
    }
    // A step may open a message box, whose loop delivers later messages:
    // each step is taken from the queue before it runs.
    if (step) step();
  }
}

void Win32BackgroundTasks::run(std::function<Continuation()> work) {
  threads_.start(std::move(work), [this](Continuation continuation) {
    if (continuation) post_back_.post(std::move(continuation));
  });
}

}  // namespace yz
