// Form: a small modal dialog window built from code (no resource script):
// the caller adds child controls at client coordinates, binds commands to
// their ids, and runs it. Enter presses the button with id IDOK, Escape and
// the close box the one with IDCANCEL (or end the form with IDCANCEL when
// there is none). While it runs its owner takes no input; the modal hook
// (modal_hook.h) sees it once it is shown. The controls use the program's
// font (ui_font.h). GUI thread only.
#ifndef YANZHOU_WIN32_VIEW_FORM_H_
#define YANZHOU_WIN32_VIEW_FORM_H_

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace yz {

class Form {
 public:
  // title: UTF-8. The client area is width x height, centred on the owner.
  Form(HWND owner, std::string_view title, int width, int height);
  ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  HWND window() const { return window_; }

  // Child controls; texts are UTF-8. id 0: the control sends no commands.
  HWND add(const wchar_t* window_class, std::string_view text, DWORD style, int x, int y, int width, int height,
           int id = 0, DWORD extended_style = 0);
  HWND label(std::string_view text, int x, int y, int width, int height);
  HWND line_edit(std::string_view text, int x, int y, int width, int height, int id = 0, bool secret = false);
  HWND multi_line_edit(std::string_view text, int x, int y, int width, int height, int id = 0);
  HWND button(std::string_view text, int x, int y, int width, int height, int id);
  HWND check_box(std::string_view text, bool checked, int x, int y, int width, int height, int id = 0);
  // A drop-down list of the items, `selected` chosen.
  HWND choice(const std::vector<std::string>& items, int selected, int x, int y, int width, int height, int id = 0);
  // The 确定 (IDOK) and 取消 (IDCANCEL) buttons at the bottom right.
  void ok_cancel_buttons();

  // Called with the notification code when the control with that id sends
  // a command (a click, a change).
  void on_command(int id, std::function<void(int code)> handler);
  // Called with the notification code when the control with that id sends
  // WM_NOTIFY (a tab control's page change).
  void on_notify(int id, std::function<void(UINT code)> handler);

  // Shows the form and runs it until end(); returns end's code.
  int run();
  void end(int code);

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

  HWND owner_;
  HWND window_ = nullptr;
  std::map<int, std::function<void(int)>> handlers_;
  std::map<int, std::function<void(UINT)>> notify_handlers_;
  bool running_ = false;
  int code_ = IDCANCEL;
};

// Child control helpers usable on any window.
bool is_checked(HWND check_box);
int chosen_index(HWND choice);
// Sets a list box's (LBS_USETABSTOPS) tab stops to these client x
// positions in pixels, for the list's font: a row's tab-separated cells
// start there.
void set_list_columns(HWND list, std::initializer_list<int> pixels);

}  // namespace yz

#endif  // YANZHOU_WIN32_VIEW_FORM_H_
