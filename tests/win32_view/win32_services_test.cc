// The Win32 services: posted steps come back on the GUI thread in order and
// die with their owner, background work continues on the GUI thread, the
// clipboard holds Unicode text, message boxes speak Chinese.
#include "win32_view/win32_services.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/ui_text.h"
#include "tests/win32_view/window_test_support.h"
#include "win32_view/modal_hook.h"

namespace yz {
namespace {

using namespace std::chrono_literals;

TEST(PostBackTest, StepsFromAnyThreadRunOnTheCreatingThreadInOrder) {
  PostBack post_back;
  const DWORD gui_thread = GetCurrentThreadId();
  std::vector<int> order;
  std::vector<DWORD> threads;
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i) {
      post_back.post([&, i] {
        order.push_back(i);
        threads.push_back(GetCurrentThreadId());
      });
    }
  });
  worker.join();
  // Nothing runs before the GUI thread delivers its messages.
  EXPECT_TRUE(order.empty());
  ASSERT_TRUE(test::pump_until([&] { return order.size() == 5; }, 5s));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  for (DWORD thread : threads) EXPECT_EQ(thread, gui_thread);
}

TEST(PostBackTest, StepsNotRunWhenItGoesAreDropped) {
  bool ran = false;
  {
    PostBack post_back;
    post_back.post([&] { ran = true; });
  }
  test::pump_for(50ms);
  EXPECT_FALSE(ran);
}

TEST(Win32BackgroundTasksTest, WorkRunsOffTheGuiThreadAndContinuesOnIt) {
  Win32BackgroundTasks tasks;
  const DWORD gui_thread = GetCurrentThreadId();
  DWORD work_thread = 0, continuation_thread = 0;
  bool progress_seen = false;
  tasks.run([&]() -> BackgroundTasks::Continuation {
    work_thread = GetCurrentThreadId();
    tasks.post([&] { progress_seen = GetCurrentThreadId() == gui_thread; });
    return [&] { continuation_thread = GetCurrentThreadId(); };
  });
  ASSERT_TRUE(test::pump_until([&] { return continuation_thread != 0; }, 5s));
  EXPECT_NE(work_thread, gui_thread);
  EXPECT_EQ(continuation_thread, gui_thread);
  EXPECT_TRUE(progress_seen);
  EXPECT_EQ(tasks.running(), 0);
}

TEST(Win32ClipboardTest, HoldsTheTextAsUnicodeWithWindowsLineBreaks) {
  Win32Clipboard clipboard;
  clipboard.set_text(gbk("第一行\n第二行"));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(data, nullptr);
  const std::wstring text = static_cast<const wchar_t*>(GlobalLock(data));
  GlobalUnlock(data);
  CloseClipboard();
  EXPECT_EQ(text, L"第一行\r\n第二行");
}

TEST(Win32MessageBoxesTest, ButtonsAreChineseAndAskAnswersWhatWasPressed) {
  struct Case {
    int press;
    bool answer;
  };
  for (const Case& entry : {Case{IDYES, true}, Case{IDNO, false}}) {
    std::wstring yes, no, text;
    set_modal_window_hook([&](HWND box) {
      wchar_t caption[32] = {};
      GetDlgItemTextW(box, IDYES, caption, 32);
      yes = caption;
      GetDlgItemTextW(box, IDNO, caption, 32);
      no = caption;
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(entry.press, BN_CLICKED), 0);
    });
    Win32MessageBoxes boxes;
    EXPECT_EQ(boxes.ask(gbk("继续吗？")), entry.answer);
    EXPECT_EQ(yes, L"是");
    EXPECT_EQ(no, L"否");
  }
  std::wstring ok;
  set_modal_window_hook([&](HWND box) {
    wchar_t caption[32] = {};
    GetDlgItemTextW(box, IDOK, caption, 32);
    ok = caption;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  Win32MessageBoxes().show(gbk("完成"), MessageIcon::kInformation, std::nullopt);
  EXPECT_EQ(ok, L"确定");
  set_modal_window_hook(nullptr);
}

}  // namespace
}  // namespace yz
