// MainWindowView: the Qt widgets of the main window, bound to a WindowModel
// and wired to the MainWindow handlers.
//
// Every control is a child widget named after the control
// (QObject::objectName), hidden carriers included (they sit at top -1000,
// outside the client area), placed by window_layout.h: at the default size
// where the design puts it, in a larger window with the two text boxes
// taking the room. The model is the truth: a model change is copied into its
// widget, and what the user types is copied into the model, converted
// between UTF-16 and GBK (and "\n" and "\r\n") at this edge. GUI thread
// only; the model and the handlers must outlive the view.
#ifndef YANZHOU_QT_VIEW_MAIN_WINDOW_VIEW_H_
#define YANZHOU_QT_VIEW_MAIN_WINDOW_VIEW_H_

#include <QSize>
#include <QWidget>
#include <map>
#include <string>

#include "window/main_window.h"
#include "window/window_layout.h"
#include "window/window_model.h"

class QPlainTextEdit;
class QTimer;

namespace yz {

class MainWindowView : public QWidget {
  Q_OBJECT

 public:
  MainWindowView(WindowModel& model, MainWindow& handlers, QWidget* parent = nullptr);
  ~MainWindowView() override;

  struct StartSize {
    // The window already has its size when shown (Qt's -qwindowgeometry).
    bool keep_shown_size = false;
    // The client size of the last run; invalid: none.
    QSize remembered;
    bool maximized = false;
  };
  // Shows the window at 50,50 with the outer size 800 x 647 where the window
  // system allows it (the client area never smaller than the visible
  // controls), or at its remembered client size. The client size of the
  // default outer size is the one at which every control stands at its
  // design position (base_client_size).
  void show_at_start(const StartSize& start);
  void show_at_design_geometry() { show_at_start(StartSize{}); }

  // The smallest client size that shows every visible control whole.
  static QSize minimum_client_size();
  // The client size at which the controls stand at their design positions.
  QSize base_client_size() const { return QSize(base_.width, base_.height); }

  // Closing keeps the window's size in the settings file (on by default).
  void set_remember_size(bool remember) { remember_size_ = remember; }

  // The settings dialog (the "设置" button): engines, keys, tier. Does
  // nothing while a rewrite runs.
  void open_credentials_dialog();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Creates every control at its design place, then styles and wires them.
  void build();
  // One control's widget by its kind (kind_of()), bound to the model.
  QWidget* make_widget(const char* name);
  // A text box whose edits reach the model as UTF-8.
  QPlainTextEdit* make_text_box(const char* name);
  void style_announcement();
  void style_status_line();
  void watch_edits_for_diff();
  void wire_buttons();
  // The strength and format choices, handed to the handlers on each change.
  void wire_request_options();
  void place_controls();
  void sync_from_model(const std::string& control);
  void show_announcement();
  void open_protected_terms_dialog();
  void open_history_dialog();
  // Marks what the rewrite removed in the article and what it wrote anew in
  // the result while "对比" is ticked.
  void update_diff_highlight();
  void update_busy_cursor();

  WindowModel& model_;
  MainWindow& handlers_;
  std::map<std::string, QWidget*> widgets_;
  ClientSize base_ = kDefaultWindowSize;
  QTimer* diff_timer_ = nullptr;
  bool syncing_ = false;
  bool busy_cursor_ = false;
  bool remember_size_ = true;
};

}  // namespace yz

#endif  // YANZHOU_QT_VIEW_MAIN_WINDOW_VIEW_H_
