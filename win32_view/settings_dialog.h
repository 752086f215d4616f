// The settings dialog ("设置") of the Win32 view: the engine that rewrites
// ("改写引擎"), one page per engine (Baidu's with the AppID, the secret key
// and the account's tier, custom limits for other accounts; the other
// engines' with their fields), the fallback engines, and a "测试" button
// that sends one short request with the fields as typed (nothing is saved
// by it). Secrets are masked unless "显示密钥" is ticked. Looking at a page
// chooses nothing; choosing an engine shows its page.
//
// It only collects the choices; the caller trims and saves them. GUI thread
// only.
#ifndef YANZHOU_WIN32_VIEW_SETTINGS_DIALOG_H_
#define YANZHOU_WIN32_VIEW_SETTINGS_DIALOG_H_

#include <windows.h>

#include <string>

#include "core/engine_settings_file.h"
#include "core/user_settings.h"

namespace yz {

struct SettingsChoices {
  std::string app_id;      // UTF-8
  std::string secret_key;  // UTF-8
  UserSettings user;       // the tier and its custom limits are chosen here
  EngineSettings engines;
};

// Shows the dialog filled from `choices`; on 确定 writes what was chosen
// back and returns true. baidu_endpoint: where Baidu's test is sent.
bool run_settings_dialog(HWND owner, SettingsChoices& choices, const std::string& baidu_endpoint);

}  // namespace yz

#endif  // YANZHOU_WIN32_VIEW_SETTINGS_DIALOG_H_
