#include "win32_view/window_main.h"

#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "win32_view/wide_text.h"
#include "win32_view/window_app.h"
#include "win32_view/window_png.h"
#include "window/window_exit.h"

namespace yz {
namespace {

// Started from Explorer, the program got a console of its own that only
// stands beside the window: it goes. Started from a console, it stays.
void leave_own_console() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}

}  // namespace

int run_win32_window(const Settings& settings, const std::optional<std::string>& screenshot_file) {
  // The folder chooser and the PNG encoder are COM objects.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (!screenshot_file) leave_own_console();
  ensure_config_dir(settings);

  auto window = std::make_unique<Win32WindowApp>(settings);
  int screenshot_status = 0;
  if (screenshot_file) {
    window->view().set_remember_size(false);
    // Once the start-up (the service documents included) is done, after
    // everything queued until then has been drawn.
    Win32WindowApp* app = window.get();
    window->handlers().set_start_up_finished_callback([app, &screenshot_file, &screenshot_status] {
      HWND main = app->view().window();
      const std::string problem = save_window_png(main, std::filesystem::path(widen(*screenshot_file)));
      if (!problem.empty()) {
        std::cerr << "yanzhou: cannot write " << *screenshot_file << ": " << problem << '\n';
        screenshot_status = 1;
      }
      PostMessageW(main, WM_CLOSE, 0, 0);
    });
  }
  // A screenshot shows the window as it starts; no dialog may wait for a person.
  window->start(/*ask_for_keys=*/!screenshot_file);

  MSG message;
  int code = 0;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      code = static_cast<int>(message.wParam);
      break;
    }
    if (got < 0) {
      code = 1;
      break;
    }
    // Tab and Shift+Tab move between the controls.
    if (!IsDialogMessageW(window->view().window(), &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (code == 0) code = screenshot_status;
  window->run_exit_routine();
  exit_if_work_still_runs(code, window->background_work_running());
  window.reset();
  if (SUCCEEDED(com)) CoUninitialize();
  return code;
}

}  // namespace yz
