#include "qt_view/window_app.h"

#include <QCoreApplication>

namespace yz {

WindowApp::WindowApp(Settings settings, std::function<void(int)> quit, Options options)
    : settings_(std::move(settings)),
      client_(std::make_shared<TranslateClient>(window_translate_settings(settings_))),
      tasks_(std::make_unique<QtBackgroundTasks>()),
      quit_(quit ? std::move(quit) : [](int code) { QCoreApplication::exit(code); }),
      options_(options) {
  handlers_ = std::make_unique<MainWindow>(model_, client_, settings_, message_boxes_, clipboard_, *tasks_);
  handlers_->set_close_callback([this] { quit_(0); });
  view_ = std::make_unique<MainWindowView>(model_, *handlers_);
  view_->set_remember_size(options_.remember_size);
  message_boxes_.set_parent(view_.get());
}

WindowApp::~WindowApp() {
  // The view first (it listens to the model), then the tasks (they wait for
  // their threads and drop undelivered continuations), then the handlers.
  view_.reset();
  tasks_.reset();
  handlers_.reset();
  run_exit_routine();
}

void WindowApp::start(bool ask_for_keys) {
  // The settings file is read before the window shows, for its size.
  const UserSettings stored = load_user_settings(settings_.config_dir).settings;
  MainWindowView::StartSize size;
  size.keep_shown_size = options_.size_from_command_line;
  if (stored.window_width > 0) size.remembered = QSize(stored.window_width, stored.window_height);
  size.maximized = stored.window_maximized && !options_.size_from_command_line;
  view_->show_at_start(size);
  handlers_->on_created();
  if (ask_for_keys && handlers_->first_start_without_keys()) view_->open_credentials_dialog();
}

void WindowApp::run_exit_routine() {
  if (exit_routine_runs_ > 0) return;
  ++exit_routine_runs_;
  // A task still running holds its own reference to the client.
  client_.reset();
  settings_.service_base_url.reset();
}

}  // namespace yz
