// MainWindowView: the Qt widgets of the main window, bound to a WindowModel
// and wired to the MainWindow handlers.
//
// Every control is a child widget at its fixed position (kControls),
// named after the control (QObject::objectName), hidden carriers included
// (they sit at top -1000, outside the client area). The model is the truth:
// a model change is copied into its widget, and what the user types is copied
// into the model, converted between UTF-16 and GBK (and "\n" and "\r\n") at
// this edge. GUI thread only; the model and the handlers must outlive the view.
#ifndef YANZHOU_QT_VIEW_MAIN_WINDOW_VIEW_H_
#define YANZHOU_QT_VIEW_MAIN_WINDOW_VIEW_H_

#include <map>
#include <string>

#include <QWidget>

#include "window/main_window.h"
#include "window/window_model.h"

namespace yz {

class MainWindowView : public QWidget {
  Q_OBJECT

 public:
  MainWindowView(WindowModel& model, MainWindow& handlers, QWidget* parent = nullptr);
  ~MainWindowView() override;

  // Shows the window at 50,50 with the outer size 800 x 619 where the window
  // system allows it, the client area never smaller than the visible controls.
  void show_at_design_geometry();

  // The smallest client size that shows every visible control whole.
  static QSize minimum_client_size();

  // The settings dialog (the "设置" button): keys and tier. Does nothing
  // while a rewrite runs.
  void open_credentials_dialog();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void build();
  void sync_from_model(const std::string& control);
  void open_protected_terms_dialog();
  void open_history_dialog();
  // Marks what the result changed from the article while "对比" is ticked.
  void update_diff_highlight();
  void update_busy_cursor();

  WindowModel& model_;
  MainWindow& handlers_;
  std::map<std::string, QWidget*> widgets_;
  bool syncing_ = false;
  bool busy_cursor_ = false;
};

}  // namespace yz

#endif  // YANZHOU_QT_VIEW_MAIN_WINDOW_VIEW_H_
