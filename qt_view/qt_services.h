// The Qt implementations of the window's services: message boxes over
// QMessageBox, the system clipboard, and background tasks on threads of
// their own whose continuations come back through the GUI event loop.
// Texts arrive as GBK and are converted to UTF-16 here, at the edge.
#ifndef YANZHOU_QT_VIEW_QT_SERVICES_H_
#define YANZHOU_QT_VIEW_QT_SERVICES_H_

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>

#include "window/task_threads.h"
#include "window/window_services.h"

class QWidget;

namespace yz {

QString to_qstring(std::string_view gbk_text);
std::string from_qstring(const QString& text);  // GBK; unmappable characters become "?"

class QtMessageBoxes : public MessageBoxes {
 public:
  // parent: the window the boxes belong to (may be null).
  explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}
  void set_parent(QWidget* parent) { parent_ = parent; }
  void show(const std::string& text, MessageIcon icon, const std::optional<std::string>& title) override;
  bool ask(const std::string& text) override;

 private:
  QPointer<QWidget> parent_;
};

class QtClipboard : public Clipboard {
 public:
  void set_text(const std::string& text) override;
};

// Each task runs on a thread of its own; its continuation is queued to the
// GUI thread. The destructor waits for running tasks and drops continuations
// not yet delivered, so nothing runs after the window is gone.
class QtBackgroundTasks : public BackgroundTasks {
 public:
  QtBackgroundTasks();
  ~QtBackgroundTasks() override;
  void run(std::function<Continuation()> work) override;
  void post(std::function<void()> step) override;
  // Tasks whose work has not finished yet.
  int running() const { return threads_.running(); }

 private:
  std::unique_ptr<QObject> receiver_;
  TaskThreads threads_;
};

}  // namespace yz

#endif  // YANZHOU_QT_VIEW_QT_SERVICES_H_
