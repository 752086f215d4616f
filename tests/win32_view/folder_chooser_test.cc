// The system's folder chooser as the 历史 and 批量 dialogs show it: its
// Chinese title, and a cancelled choice giving no folder. The hook that the
// dialogs' tests answer through is tested with them.
#include "win32_view/folder_chooser.h"

#include <objbase.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace yz {
namespace {

TEST(FolderChooser, ShowsItsChineseTitleAndACancelChoosesNothing) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  const DWORD gui_thread = GetCurrentThreadId();
  std::atomic<bool> found{false};
  // The chooser runs its own loop on this thread: another one closes it.
  std::thread closer([&] {
    for (int attempt = 0; attempt < 300; ++attempt) {
      if (HWND chooser = FindWindowW(nullptr, L"导出到文件夹")) {
        found = true;
        PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return;
      }
      Sleep(100);
    }
    // Not found under that title: close whatever the thread shows, so the
    // test ends and fails rather than waiting for a person.
    EnumThreadWindows(
        gui_thread,
        [](HWND window, LPARAM) -> BOOL {
          PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
          PostMessageW(window, WM_CLOSE, 0, 0);
          return TRUE;
        },
        0);
  });
  const std::string chosen = choose_folder(nullptr, "导出到文件夹");
  closer.join();
  CoUninitialize();
  EXPECT_TRUE(found);
  EXPECT_EQ(chosen, "");
}

}  // namespace
}  // namespace yz
