/*
 * Provides a modal window built from code. Form creates a popup centred over its owner, adds child
 * controls with the shared UI font, and dispatches WM_COMMAND and WM_NOTIFY to handlers registered
 * by control id. After creation the window's procedure is swapped for Form::procedure, which finds
 * the Form through GWLP_USERDATA. run disables the owner and pumps messages until end clears
 * running_ or WM_QUIT arrives; a quit is posted again for the outer loop. set_list_columns turns
 * pixel column positions into a list box's tab stops, which are counted in dialog units.
 */
#include "win32_view/form.h"

#include <commctrl.h>

#include <algorithm>

#include "win32_view/modal_hook.h"
#include "win32_view/ui_font.h"
#include "win32_view/wide_text.h"

namespace yz {
namespace {

const wchar_t* form_class() {
  // The class is registered once, on first use, by the static's initializer.
  static const wchar_t* name = [] {
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = DefWindowProcW;  // replaced per window
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = L"YanzhouForm";
    RegisterClassW(&window_class);
    return L"YanzhouForm";
  }();
  return name;
}

}  // namespace

Form::Form(HWND owner, std::string_view title, int width, int height) : owner_(owner) {
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  const DWORD extended = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  RECT frame = {0, 0, width, height};
  AdjustWindowRectEx(&frame, style, FALSE, extended);
  const int outer_width = frame.right - frame.left;
  const int outer_height = frame.bottom - frame.top;
  RECT around = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner_ != nullptr) GetWindowRect(owner_, &around);
  // The form is centred over the owner, or over the screen when there is none, and negative
  // coordinates are clamped to 0. Example: a frame 600 wide over an owner 400 wide at left 100
  // gives 100 + (400 - 600) / 2 = 0.
  const int left = std::max(0L, around.left + (around.right - around.left - outer_width) / 2);
  const int top = std::max(0L, around.top + (around.bottom - around.top - outer_height) / 2);
  window_ = CreateWindowExW(extended, form_class(), widen(title).c_str(), style, left, top, outer_width, outer_height,
                            owner_, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Messages sent during CreateWindowExW go to DefWindowProcW; the Form sees messages only after
  // these two calls.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Form::procedure));
  SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(ui_font()), FALSE);
}

Form::~Form() {
  if (window_ != nullptr) {
    // The back pointer is cleared first, so messages sent during destruction go to DefWindowProcW
    // rather than to the Form.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

HWND Form::add(const wchar_t* window_class, std::string_view text, DWORD style, int x, int y, int width, int height,
               int id, DWORD extended_style) {
  HWND child = CreateWindowExW(extended_style, window_class, widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, x, y,
                               width, height, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(ui_font()), FALSE);
  return child;
}

HWND Form::label(std::string_view text, int x, int y, int width, int height) {
  return add(L"STATIC", text, SS_LEFT | SS_NOPREFIX, x, y, width, height);
}

HWND Form::line_edit(std::string_view text, int x, int y, int width, int height, int id, bool secret) {
  return add(L"EDIT", text, WS_TABSTOP | ES_AUTOHSCROLL | (secret ? ES_PASSWORD : 0), x, y, width, height, id,
             WS_EX_CLIENTEDGE);
}

HWND Form::multi_line_edit(std::string_view text, int x, int y, int width, int height, int id) {
  return add(L"EDIT", text, WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL, x, y, width,
             height, id, WS_EX_CLIENTEDGE);
}

HWND Form::button(std::string_view text, int x, int y, int width, int height, int id) {
  // Only the IDOK button becomes the default push button.
  return add(L"BUTTON", text, WS_TABSTOP | (id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), x, y, width, height, id);
}

HWND Form::check_box(std::string_view text, bool checked, int x, int y, int width, int height, int id) {
  HWND box = add(L"BUTTON", text, WS_TABSTOP | BS_AUTOCHECKBOX, x, y, width, height, id);
  SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  return box;
}

HWND Form::choice(const std::vector<std::string>& items, int selected, int x, int y, int width, int height, int id) {
  // A combo box's height is that of its open list.
  HWND box = add(L"COMBOBOX", "", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, x, y, width, height + 200, id);
  for (const std::string& item : items) {
    SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(item).c_str()));
  }
  SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  return box;
}

void Form::ok_cancel_buttons() {
  RECT client;
  GetClientRect(window_, &client);
  // Both buttons sit 8 pixels from the client area's bottom and right edges, with Cancel
  // rightmost.
  button("确定", client.right - 176, client.bottom - 34, 80, 26, IDOK);
  button("取消", client.right - 88, client.bottom - 34, 80, 26, IDCANCEL);
  on_command(IDOK, [this](int) { end(IDOK); });
  on_command(IDCANCEL, [this](int) { end(IDCANCEL); });
}

// A later registration for the same id replaces the earlier one.
void Form::on_command(int id, std::function<void(int code)> handler) { handlers_[id] = std::move(handler); }

void Form::on_notify(int id, std::function<void(UINT code)> handler) { notify_handlers_[id] = std::move(handler); }

int Form::run() {
  if (owner_ != nullptr) EnableWindow(owner_, FALSE);
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
  running_ = true;
  call_modal_window_hook(window_);
  MSG message;
  bool quit = false;
  while (running_) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    // A result of 0 means WM_QUIT and -1 means an error; both end the loop as a quit.
    if (got <= 0) {
      quit = true;
      break;
    }
    // IsDialogMessageW provides Tab navigation and Enter and Esc handling; it asks the window for
    // DM_GETDEFID to find the default button.
    if (!IsDialogMessageW(window_, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (owner_ != nullptr) {
    EnableWindow(owner_, TRUE);
    SetActiveWindow(owner_);
  }
  ShowWindow(window_, SW_HIDE);
  // The program is ending: the outer loop must see the request too.
  if (quit) {
    PostQuitMessage(static_cast<int>(message.wParam));
    return IDCANCEL;
  }
  return code_;
}

void Form::end(int code) {
  code_ = code;
  running_ = false;
  // Wakes the loop in run().
  PostMessageW(window_, WM_NULL, 0, 0);
}

LRESULT CALLBACK Form::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return form->handle(message, wparam, lparam);
}

LRESULT Form::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      auto it = handlers_.find(id);
      if (it != handlers_.end()) {
        // The handler may replace itself; call a copy.
        std::function<void(int)> handler = it->second;
        handler(HIWORD(wparam));
      } else if (id == IDCANCEL) {
        end(IDCANCEL);
      }
      return 0;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      auto it = notify_handlers_.find(static_cast<int>(header->idFrom));
      if (it != notify_handlers_.end()) it->second(header->code);
      return 0;
    }
    case DM_GETDEFID:
      // Enter presses OK only when a handler for OK is registered.
      return handlers_.count(IDOK) ? MAKELRESULT(IDOK, DC_HASDEFID) : 0;
    case WM_CLOSE:
      // Closing the window acts as pressing Cancel, so a registered Cancel handler runs.
      SendMessageW(window_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return 0;
    default:
      return DefWindowProcW(window_, message, wparam, lparam);
  }
}

bool is_checked(HWND check_box) { return SendMessageW(check_box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

int chosen_index(HWND choice) { return static_cast<int>(SendMessageW(choice, CB_GETCURSEL, 0, 0)); }

void set_list_columns(HWND list, std::initializer_list<int> pixels) {
  // A list box counts its tab stops in dialog units of its own font: a
  // quarter of the font's average character width, which the system takes
  // from the letters' extent.
  HDC dc = GetDC(list);
  HGDIOBJ old_font = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
  static constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE extent = {};
  GetTextExtentPoint32W(dc, kLetters, 52, &extent);
  SelectObject(dc, old_font);
  ReleaseDC(list, dc);
  // Dividing extent.cx by 26 gives twice the average width; adding 1 and halving rounds it.
  // Example: letters 364 pixels wide give 364 / 26 = 14, then (14 + 1) / 2 = 7, so a 360-pixel
  // column becomes 360 * 4 / 7 = 205 units.
  const int average = std::max<int>(1, (extent.cx / 26 + 1) / 2);
  std::vector<int> stops;
  for (int pixel : pixels) stops.push_back(pixel * 4 / average);
  SendMessageW(list, LB_SETTABSTOPS, static_cast<WPARAM>(stops.size()), reinterpret_cast<LPARAM>(stops.data()));
}

}  // namespace yz
