// Win32MainWindowView: the Win32 window of the program, its child controls
// bound to a WindowModel and wired to the MainWindow handlers.
//
// Every control of controls.h is a child window (hidden carriers included,
// at top -1000, outside the client area), placed by window_layout.h: at the
// default size where the design puts it, in a larger window with the two
// text boxes taking the room. The model is the truth: a model change is
// copied into its control, and what the user types is copied into the
// model, converted between UTF-16 and UTF-8 (and "\n" and "\r\n") at this
// edge. The text boxes are RichEdit controls, so that "对比" can colour
// what a rewrite changed. GUI thread only; the model and the handlers must
// outlive the view.
#ifndef YANZHOU_WIN32_VIEW_MAIN_WINDOW_VIEW_H_
#define YANZHOU_WIN32_VIEW_MAIN_WINDOW_VIEW_H_

#include <windows.h>

#include <map>
#include <string>
#include <string_view>

#include "window/main_window.h"
#include "window/window_layout.h"
#include "window/window_model.h"

namespace yz {

class Win32MainWindowView {
 public:
  // Creates the window (not yet shown) and its controls.
  Win32MainWindowView(WindowModel& model, MainWindow& handlers);
  ~Win32MainWindowView();
  Win32MainWindowView(const Win32MainWindowView&) = delete;
  Win32MainWindowView& operator=(const Win32MainWindowView&) = delete;

  HWND window() const { return window_; }
  // The child window of a control of controls.h; null for another name.
  HWND control(std::string_view name) const;

  struct StartSize {
    // The client size of the last run; 0 x 0: none.
    ClientSize remembered;
    bool maximized = false;
  };
  // Shows the window at 50,50 with the outer size 800 x 647 (the client area
  // never smaller than the visible controls), or at its remembered client
  // size. The client size of the default outer size is the one at which
  // every control stands at its design position (base_client_size).
  void show_at_start(const StartSize& start);
  ClientSize base_client_size() const { return base_; }
  ClientSize client_size() const;

  // Closing keeps the window's size in the settings file (on by default).
  void set_remember_size(bool remember) { remember_size_ = remember; }

  // The dialogs of the top row. The settings dialog does nothing while a
  // rewrite runs.
  void open_settings_dialog();
  void open_protected_terms_dialog();
  void open_history_dialog();
  void open_batch_dialog();

  // The text of a RichEdit box, UTF-8 with "\n" line breaks; for tests and
  // the diff marks.
  std::string box_text(std::string_view control) const;
  // The colour of the character at a UTF-16 position of a RichEdit box (its
  // text as box_text gives it, "\n" one position).
  COLORREF box_text_colour(std::string_view control, long position) const;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void build();
  void place_controls();
  void sync_from_model(const std::string& control);
  void on_command(int id, int code);
  void show_announcement();
  void update_diff_marks();
  void remember_size();
  const char* name_of(int id) const;

  WindowModel& model_;
  MainWindow& handlers_;
  HWND window_ = nullptr;
  std::map<std::string, HWND, std::less<>> controls_;
  ClientSize base_ = kDefaultWindowSize;
  std::wstring progress_text_;
  HBRUSH white_ = nullptr;
  bool syncing_ = false;
  bool remember_size_ = true;
  bool placed_ = false;
};

}  // namespace yz

#endif  // YANZHOU_WIN32_VIEW_MAIN_WINDOW_VIEW_H_
