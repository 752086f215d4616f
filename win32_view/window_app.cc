#include "win32_view/window_app.h"

#include "core/user_settings.h"

namespace yz {

Win32WindowApp::Win32WindowApp(Settings settings, std::function<void(int)> quit)
    : settings_(std::move(settings)),
      client_(std::make_shared<TranslateClient>(window_translate_settings(settings_))),
      tasks_(std::make_unique<Win32BackgroundTasks>()),
      quit_(quit ? std::move(quit) : [](int code) { PostQuitMessage(code); }) {
  handlers_ = std::make_unique<MainWindow>(model_, client_, settings_, message_boxes_, clipboard_, *tasks_);
  handlers_->set_close_callback([this] { quit_(0); });
  view_ = std::make_unique<Win32MainWindowView>(model_, *handlers_);
  message_boxes_.set_owner(view_->window());
  clipboard_.set_owner(view_->window());
}

Win32WindowApp::~Win32WindowApp() {
  // The view first (it listens to the model), then the tasks (they wait for
  // their threads and drop undelivered continuations), then the handlers.
  message_boxes_.set_owner(nullptr);
  clipboard_.set_owner(nullptr);
  view_.reset();
  tasks_.reset();
  handlers_.reset();
  run_exit_routine();
}

void Win32WindowApp::start(bool ask_for_keys) {
  // The settings file is read before the window shows, for its size.
  const UserSettings stored = load_user_settings(settings_.config_dir).settings;
  Win32MainWindowView::StartSize size;
  if (stored.window_width > 0 && stored.window_height > 0) {
    size.remembered = ClientSize{stored.window_width, stored.window_height};
  }
  size.maximized = stored.window_maximized;
  view_->show_at_start(size);
  handlers_->on_created();
  if (ask_for_keys && handlers_->first_start_without_keys()) view_->open_settings_dialog();
}

void Win32WindowApp::run_exit_routine() {
  if (exit_routine_ran_) return;
  exit_routine_ran_ = true;
  // A task still running holds its own reference to the client.
  client_.reset();
  settings_.service_base_url.reset();
}

}  // namespace yz
