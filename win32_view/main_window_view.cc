/*
 * Creates the main window and one child control per entry of design_places(), with id
 * kFirstControlId plus the entry's index, and keeps a name-to-handle map for lookups. Data runs
 * both ways through the WindowModel: its listener calls sync_from_model with a control name to
 * push text, items, selection and enabled state into that control, while WM_COMMAND is mapped back
 * to a name and either writes edited text to the model or calls a MainWindow handler. syncing_
 * stops the view's own writes from echoing back. show_at_start must run before place_controls lays
 * anything out, and diff marks are redrawn on model syncs of article or result, or after a pause
 * in typing.
 */
#include "win32_view/main_window_view.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/engine_settings_file.h"
#include "core/protected_terms_file.h"
#include "core/ui_text.h"
#include "rewrite/article_format.h"
#include "rewrite/text_diff.h"
#include "text/code_page.h"
#include "text/line_breaks.h"
#include "translate/translate_settings.h"
#include "win32_view/batch_dialog.h"
#include "win32_view/diff_marks.h"
#include "win32_view/form.h"
#include "win32_view/history_dialog.h"
#include "win32_view/protected_terms_dialog.h"
#include "win32_view/settings_dialog.h"
#include "win32_view/ui_font.h"
#include "win32_view/wide_text.h"
#include "win32_view/win32_services.h"
#include "window/control_kinds.h"
#include "window/controls.h"

namespace yz {
namespace {

constexpr wchar_t kWindowClass[] = L"YanzhouMainWindow";
// Control ids: this plus the control's position in design_places().
constexpr int kFirstControlId = 1000;
// A single timer id: SetTimer with the same id restarts the countdown, so the marks are redrawn
// once typing has paused for kDiffDelayMs.
constexpr UINT_PTR kDiffTimer = 1;
constexpr UINT kDiffDelayMs = 400;
// The dropdown of a combo box, below its own height.
constexpr int kComboListHeight = 200;
// The announcement label's font height in pixels, larger than the other controls' font.
constexpr int kAnnouncementPixels = 29;

// The static initialiser loads Msftedit.dll on the first call only, which makes its RichEdit
// window class available before any box is created.
const wchar_t* rich_edit_class() {
  static const wchar_t* name = [] {
    // RichEdit 4.1 and later live in Msftedit.dll.
    LoadLibraryW(L"Msftedit.dll");
    return MSFTEDIT_CLASS;
  }();
  return name;
}

// The class is registered once with DefWindowProcW. The constructor swaps in the real procedure
// after storing this, so messages sent during CreateWindowExW reach only the default procedure.
const wchar_t* register_window_class() {
  static const wchar_t* name = [] {
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcW;  // replaced once the view is attached
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    // COLOR_BTNFACE + 1 is the Win32 convention for using a system colour as the class background.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = kWindowClass;
    RegisterClassExW(&window_class);
    return kWindowClass;
  }();
  return name;
}

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;

// Works out how much the frame adds to a client area for this style. For a 100 x 100 client whose
// adjusted rect comes back 116 x 139, the result is {16, 39}.
SIZE frame_extra() {
  RECT frame = {0, 0, 100, 100};
  AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
  return SIZE{frame.right - frame.left - 100, frame.bottom - frame.top - 100};
}

// Returns the design width of the named control, or 0 if no place has that name.
int place_width(const char* name) {
  for (const ControlPlace& place : design_places()) {
    if (std::string_view(place.name) == name) return place.width;
  }
  return 0;
}

// The progress bar paints the progress text over itself.
LRESULT CALLBACK progress_with_text(HWND bar, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR text) {
  // The default paint runs first, then the caption is drawn on top. The caption pointer is the
  // subclass reference data, progress_text_, so the string lives as long as the view.
  LRESULT result = DefSubclassProc(bar, message, wparam, lparam);
  if (message == WM_PAINT) {
    const auto* caption = reinterpret_cast<const std::wstring*>(text);
    if (!caption->empty()) {
      HDC dc = GetDC(bar);
      RECT area;
      GetClientRect(bar, &area);
      HGDIOBJ old = SelectObject(dc, ui_font());
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(0, 0, 0));
      DrawTextW(dc, caption->c_str(), static_cast<int>(caption->size()), &area,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      SelectObject(dc, old);
      ReleaseDC(bar, dc);
    }
  }
  return result;
}

// The whole text of a RichEdit box, UTF-16 with "\r\n" breaks.
std::wstring rich_text(HWND box) {
  // 1200 is the UTF-16 code page. GTL_USECRLF counts each break as two characters, matching the
  // "\r\n" text that EM_GETTEXTEX returns.
  GETTEXTLENGTHEX length_query = {GTL_USECRLF | GTL_PRECISE | GTL_NUMCHARS, 1200};
  const LRESULT length = SendMessageW(box, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length_query), 0);
  if (length <= 0) return {};
  // One extra character leaves room for the terminator; the resize afterwards drops it and any
  // surplus.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GETTEXTEX query = {};
  query.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  query.flags = GT_USECRLF;
  query.codepage = 1200;
  const LRESULT copied =
      SendMessageW(box, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&query), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(std::max<LRESULT>(0, copied)));
  return text;
}

// Streams plain UTF-16 text into the box (the whole text, or in place of
// the selection): never read as RTF, whatever the text starts with.
struct StreamSource {
  // text is borrowed, not owned; done counts the bytes already handed to the box.
  const std::wstring* text;
  std::size_t done = 0;
};

// Each call hands over up to `wanted` bytes from where the last one stopped. A call that gives 0
// bytes ends the stream: three characters are 6 bytes, so a 4096-byte request gets 6, and the next
// one gets 0.
DWORD CALLBACK read_source(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
  auto* source = reinterpret_cast<StreamSource*>(cookie);
  const std::size_t bytes = source->text->size() * sizeof(wchar_t);
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(wanted), bytes - source->done);
  std::memcpy(buffer, reinterpret_cast<const char*>(source->text->data()) + source->done, count);
  source->done += count;
  *given = static_cast<LONG>(count);
  // Returning 0 tells RichEdit there was no error.
  return 0;
}

// SF_TEXT | SF_UNICODE makes the box read plain UTF-16. With SFF_SELECTION the text replaces the
// current selection instead of the whole content. The callbacks run inside SendMessageW, so a
// source on the stack is enough.
void stream_in(HWND box, const std::wstring& text, bool selection_only) {
  StreamSource source{&text};
  EDITSTREAM stream = {};
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
  stream.pfnCallback = read_source;
  SendMessageW(box, EM_STREAMIN, SF_TEXT | SF_UNICODE | (selection_only ? SFF_SELECTION : 0),
               reinterpret_cast<LPARAM>(&stream));
}

// The number of characters the box holds (a line break is one).
LONG rich_length(HWND box) {
  // Without GTL_USECRLF a line break counts once, which matches the character positions that
  // EM_EXSETSEL takes.
  GETTEXTLENGTHEX query = {GTL_PRECISE | GTL_NUMCHARS, 1200};
  return static_cast<LONG>(SendMessageW(box, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&query), 0));
}

}  // namespace

Win32MainWindowView::Win32MainWindowView(WindowModel& model, MainWindow& handlers)
    : model_(model), handlers_(handlers) {
  // Registers the progress bar class and the standard controls before any of them is created.
  INITCOMMONCONTROLSEX common = {sizeof common, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&common);
  white_ = CreateSolidBrush(RGB(255, 255, 255));
  window_ = CreateWindowExW(kWindowExStyle, register_window_class(), widen_gbk(handlers_.title()).c_str(), kWindowStyle,
                            kDefaultWindowLeft, kDefaultWindowTop, kDefaultWindowSize.width, kDefaultWindowSize.height,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // The user data must be in place before the procedure is swapped, because the procedure finds
  // the view through it.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32MainWindowView::procedure));
  build();
  // The listener is set only after build, so every sync finds its control. The loop then pushes
  // the model's current state into each control, plus the progress caption.
  model_.set_listener([this](const std::string& control) { sync_from_model(control); });
  for (const ControlPlace& place : design_places()) sync_from_model(place.name);
  sync_from_model(control::kProgressText);
  handlers_.set_keys_needed_callback([this] { open_settings_dialog(); });
}

// The callbacks are cleared first, so none can reach a view being torn down. Clearing the user
// data makes messages sent during DestroyWindow fall back to DefWindowProcW.
Win32MainWindowView::~Win32MainWindowView() {
  model_.set_listener(nullptr);
  handlers_.set_keys_needed_callback(nullptr);
  if (window_ != nullptr) {
    KillTimer(window_, kDiffTimer);
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  DeleteObject(white_);
}

// Unknown names give nullptr.
HWND Win32MainWindowView::control(std::string_view name) const {
  auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : it->second;
}

// Inverts the id numbering of build: id 1003 gives places[3].name, and ids outside the list give
// nullptr.
const char* Win32MainWindowView::name_of(int id) const {
  const std::vector<ControlPlace>& places = design_places();
  const int index = id - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(places.size())) return nullptr;
  return places[static_cast<std::size_t>(index)].name;
}

void Win32MainWindowView::build() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  int id = kFirstControlId;
  // Ids are handed out in design_places() order; name_of depends on that order.
  for (const ControlPlace& place : design_places()) {
    // Each control starts as a visible STATIC child; its kind below picks the class and styles.
    const wchar_t* window_class = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD extended = 0;
    int height = place.height;
    switch (control_kind(place.name)) {
      case ControlKind::kLabel:
        // The announcement comes from the network: no "&" is a mnemonic.
        style |= SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE;
        break;
      case ControlKind::kMultiLine:
        window_class = rich_edit_class();
        style |=
            WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_NOHIDESEL | ES_DISABLENOSCROLL;
        extended = WS_EX_CLIENTEDGE;
        break;
      case ControlKind::kSingleLine:
        window_class = L"EDIT";
        style |= WS_TABSTOP | ES_AUTOHSCROLL;
        extended = WS_EX_CLIENTEDGE;
        break;
      case ControlKind::kButton:
        window_class = L"BUTTON";
        style |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
      case ControlKind::kCombo:
        window_class = L"COMBOBOX";
        style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
        // A combo box's window height includes its drop-down list; the design height covers only
        // the closed box.
        height += kComboListHeight;
        break;
      case ControlKind::kProgress:
        window_class = PROGRESS_CLASSW;
        break;
      case ControlKind::kCheck:
        window_class = L"BUTTON";
        style |= WS_TABSTOP | BS_AUTOCHECKBOX;
        break;
    }
    HWND child = CreateWindowExW(extended, window_class, L"", style, place.left, place.top, place.width, height,
                                 window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(ui_font()), FALSE);
    if (control_kind(place.name) == ControlKind::kMultiLine) {
      // Beyond RichEdit's default of 32K characters; typing reports changes.
      SendMessageW(child, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
      SendMessageW(child, EM_SETEVENTMASK, 0, ENM_CHANGE);
    }
    controls_[place.name] = child;
    ++id;
  }
  // The diff toggle's caption is the control's own name string.
  set_window_text(control(control::kDiffToggle), control::kDiffToggle);
  // A long announcement ends in "…" at the label's width.
  SetWindowLongPtrW(control(control::kAnnouncement), GWL_STYLE,
                    GetWindowLongPtrW(control(control::kAnnouncement), GWL_STYLE) | SS_ENDELLIPSIS);
  // The announcement gets its own, larger font, replacing the one set in the loop.
  SendMessageW(control(control::kAnnouncement), WM_SETFONT,
               reinterpret_cast<WPARAM>(ui_font_of_height(kAnnouncementPixels)), FALSE);
  // The engine in use is right-aligned against the room place_controls leaves it beside the status
  // text.
  SetWindowLongPtrW(control(control::kEngineInUse), GWL_STYLE,
                    GetWindowLongPtrW(control(control::kEngineInUse), GWL_STYLE) | SS_RIGHT);
  // progress_text_ is a member, so the pointer given as reference data stays valid as long as the
  // subclass.
  SetWindowSubclass(control(control::kProgress), progress_with_text, 1, reinterpret_cast<DWORD_PTR>(&progress_text_));
  SendMessageW(control(control::kKeyword), EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"查找"));
  SendMessageW(control(control::kReplacement), EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"替换为"));

  // The strength and the format go with every rewrite from now on.
  HWND strength = control(control::kStrengthChoice);
  // Items 0 to 2 become strengths 1 to 3 in on_command, which adds one to the selected index.
  for (const wchar_t* item : {L"强度1：中→英→中", L"强度2：中→英→日→中", L"强度3：中→英→德→日→中"}) {
    SendMessageW(strength, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  SendMessageW(strength, CB_SETCURSEL, 0, 0);
  HWND format = control(control::kFormatChoice);
  // on_command casts the selected index straight to ArticleFormat, so this insertion order is what
  // each index means.
  for (ArticleFormat kind : {ArticleFormat::kText, ArticleFormat::kHtml, ArticleFormat::kMarkdown}) {
    const std::wstring name = widen(article_format_display_name(kind));
    SendMessageW(format, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  SendMessageW(format, CB_SETCURSEL, 0, 0);
}

ClientSize Win32MainWindowView::client_size() const {
  RECT client;
  GetClientRect(window_, &client);
  return ClientSize{client.right - client.left, client.bottom - client.top};
}

// base_ is the default outer size minus the frame, raised to the minimum if smaller. For example,
// a default width of 1000 with a 16-pixel frame and a minimum of 900 gives a base width of 984. A
// remembered size is used only when both sides are positive, and is also raised to the minimum.
void Win32MainWindowView::show_at_start(const StartSize& start) {
  // The controls stand at their design positions in the client area of the
  // default outer size (or the smallest that shows them all).
  const ClientSize minimum = minimum_client_size();
  const SIZE frame = frame_extra();
  base_ = {std::max(kDefaultWindowSize.width - static_cast<int>(frame.cx), minimum.width),
           std::max(kDefaultWindowSize.height - static_cast<int>(frame.cy), minimum.height)};
  ClientSize client = base_;
  if (start.remembered.width > 0 && start.remembered.height > 0) {
    client = {std::max(start.remembered.width, minimum.width), std::max(start.remembered.height, minimum.height)};
  }
  SetWindowPos(window_, nullptr, kDefaultWindowLeft, kDefaultWindowTop, client.width + frame.cx,
               client.height + frame.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  // placed_ is set only after SetWindowPos, so the WM_SIZE that call sends does no layout. Layout
  // runs once here, against the final client size.
  placed_ = true;
  place_controls();
  ShowWindow(window_, start.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  UpdateWindow(window_);
}

void Win32MainWindowView::place_controls() {
  if (!placed_) return;
  // Each control's place comes from base_ and the current client size. All moves go in one
  // deferred batch so the window repaints once.
  const std::vector<ControlPlace> places = places_for(base_, client_size());
  HDWP moves = BeginDeferWindowPos(static_cast<int>(places.size()));
  for (const ControlPlace& place : places) {
    int width = place.width;
    int height = place.height;
    const std::string_view name = place.name;
    // The status text leaves the engine in use its room at the right.
    if (name == control::kStatusText) width = std::max(0, width - place_width(control::kEngineInUse));
    if (control_kind(name) == ControlKind::kCombo) height += kComboListHeight;
    moves = DeferWindowPos(moves, control(name), nullptr, place.left, place.top, width, height,
                           SWP_NOZORDER | SWP_NOACTIVATE);
  }
  EndDeferWindowPos(moves);
  // The announcement's visibility is checked again after the layout.
  show_announcement();
}

void Win32MainWindowView::sync_from_model(const std::string& name) {
  // Only the caption changes here, so the bar is just repainted.
  if (name == control::kProgressText) {
    progress_text_ = widen(model_.utf8_text(name));
    InvalidateRect(control(control::kProgress), nullptr, TRUE);
    return;
  }
  if (name == control::kAnnouncement) {
    show_announcement();
    return;
  }
  HWND child = control(name);
  // Names with no control are ignored.
  if (child == nullptr) return;
  // While syncing_ is set, the EN_CHANGE caused by these writes is not written back to the model.
  syncing_ = true;
  switch (control_kind(name)) {
    case ControlKind::kMultiLine: {
      const std::wstring wanted = widen(model_.utf8_text(name));
      const std::wstring current = rich_text(child);
      if (current != wanted) {
        // If the box holds a non-empty prefix of the wanted text, only the rest is appended: "ab"
        // with "abcd" wanted streams in just "cd". Any other difference replaces the whole text.
        if (!current.empty() && wanted.starts_with(current)) {
          // Appending keeps the view where it is.
          CHARRANGE end = {rich_length(child), rich_length(child)};
          SendMessageW(child, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
          stream_in(child, wanted.substr(current.size()), true);
        } else {
          stream_in(child, wanted, false);
        }
      }
      break;
    }
    case ControlKind::kSingleLine: {
      const std::string wanted = model_.utf8_text(name);
      // Setting the text only when it differs leaves the caret alone on syncs that change nothing.
      if (window_text(child) != wanted) set_window_text(child, wanted);
      break;
    }
    case ControlKind::kLabel:
    case ControlKind::kButton:
      set_window_text(child, model_.utf8_text(name));
      break;
    case ControlKind::kProgress: {
      // "<done>/<expected>"; empty when no rewrite runs.
      const std::string text = model_.text(name);
      const std::size_t slash = text.find('/');
      int done = 0, expected = 1;
      if (slash != std::string::npos) {
        done = std::atoi(text.substr(0, slash).c_str());
        expected = std::max(1, std::atoi(text.substr(slash + 1).c_str()));
      }
      SendMessageW(child, PBM_SETRANGE32, 0, expected);
      SendMessageW(child, PBM_SETPOS, std::min(done, expected), 0);
      progress_text_ = slash == std::string::npos ? std::wstring() : widen(model_.utf8_text(control::kProgressText));
      InvalidateRect(child, nullptr, TRUE);
      break;
    }
    case ControlKind::kCombo:
      // The language lists are the model's; the strength and format choices
      // are the view's own.
      if (name == control::kSourceLanguages || name == control::kTargetLanguages) {
        SendMessageW(child, CB_RESETCONTENT, 0, 0);
        for (const std::string& item : model_.items(name)) {
          SendMessageW(child, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen_gbk(item).c_str()));
        }
        SendMessageW(child, CB_SETCURSEL, static_cast<WPARAM>(model_.selection(name)), 0);
      }
      break;
    case ControlKind::kCheck:
      break;
  }
  // Every synced control's enabled state follows the model.
  EnableWindow(child, model_.enabled(name));
  syncing_ = false;
  // Marks are redrawn only after syncing_ is cleared, once the box text is final.
  if (name == control::kResult || name == control::kArticle) update_diff_marks();
}

void Win32MainWindowView::show_announcement() {
  HWND label = control(control::kAnnouncement);
  // The caption alone ("公告：") says nothing: the label shows only with an
  // announcement, cut to its width with "…".
  const std::string text = model_.utf8_text(control::kAnnouncement);
  // Trailing spaces, CR and LF are trimmed for the check only; the label still gets the untrimmed
  // text.
  std::string trimmed = text;
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\r' || trimmed.back() == '\n')) {
    trimmed.pop_back();
  }
  const bool empty = trimmed.empty() || trimmed == "公告：";
  set_window_text(label, text);
  ShowWindow(label, empty ? SW_HIDE : SW_SHOW);
}

std::string Win32MainWindowView::box_text(std::string_view name) const {
  // Reads the box through rich_text, then passes the narrowed text through to_lf.
  return to_lf(narrow(rich_text(control(name))));
}

COLORREF Win32MainWindowView::box_text_colour(std::string_view name, long position) const {
  return diff_mark_colour_at(control(name), position);
}

void Win32MainWindowView::update_diff_marks() {
  // A pending timer is cancelled first, so a redraw already done here is not repeated. Marks are
  // cleared on both boxes, and drawn again only when the toggle is ticked and the result is not
  // empty.
  KillTimer(window_, kDiffTimer);
  HWND article = control(control::kArticle);
  HWND result = control(control::kResult);
  clear_diff_marks(article);
  clear_diff_marks(result);
  if (!is_checked(control(control::kDiffToggle))) return;
  const std::string article_text = box_text(control::kArticle);
  const std::string result_text = box_text(control::kResult);
  if (result_text.empty()) return;
  const TextDiff diff = diff_texts(article_text, result_text);
  show_diff_marks(article, article_text, diff, DiffSide::kArticle);
  show_diff_marks(result, result_text, diff, DiffSide::kResult);
}

void Win32MainWindowView::on_command(int id, int code) {
  // Ids outside the design list are ignored.
  const char* name = name_of(id);
  if (name == nullptr) return;
  const std::string_view control_name = name;
  switch (control_kind(control_name)) {
    case ControlKind::kMultiLine:
      // syncing_ filters out the changes the view makes itself during sync_from_model.
      if (code == EN_CHANGE && !syncing_) {
        // Unicode both ways: a character outside GBK typed or pasted here
        // reaches the rewrite and comes back whole.
        model_.set_utf8_text_from_view(control_name, to_crlf(box_text(control_name)));
        // While "对比" is ticked, an edit is marked anew once typing pauses.
        if ((control_name == control::kArticle || control_name == control::kResult) &&
            is_checked(control(control::kDiffToggle))) {
          SetTimer(window_, kDiffTimer, kDiffDelayMs, nullptr);
        }
      }
      return;
    case ControlKind::kSingleLine:
      if (code == EN_CHANGE && !syncing_) model_.set_utf8_text_from_view(control_name, window_text(control(name)));
      return;
    case ControlKind::kCombo:
      if (code == CBN_SELCHANGE &&
          (control_name == control::kStrengthChoice || control_name == control::kFormatChoice)) {
        // CB_GETCURSEL gives -1 when nothing is chosen, so strength becomes 0 and the format index
        // is clamped to 0. Either combo sends both options together.
        RewriteRequest options;
        options.strength = static_cast<int>(SendMessageW(control(control::kStrengthChoice), CB_GETCURSEL, 0, 0)) + 1;
        options.format = static_cast<ArticleFormat>(
            std::max<LRESULT>(0, SendMessageW(control(control::kFormatChoice), CB_GETCURSEL, 0, 0)));
        handlers_.set_request_options(options);
      }
      return;
    case ControlKind::kCheck:
      if (code == BN_CLICKED) update_diff_marks();
      return;
    case ControlKind::kButton:
      break;
    default:
      return;
  }
  // Buttons act only on BN_CLICKED.
  if (code != BN_CLICKED) return;
  if (control_name == control::kRewriteButton)
    handlers_.rewrite();
  else if (control_name == control::kReplaceButton)
    handlers_.replace_keywords();
  else if (control_name == control::kCopyButton)
    handlers_.copy_result();
  else if (control_name == control::kClearButton)
    handlers_.clear_source();
  else if (control_name == control::kSaveButton)
    handlers_.save_credentials();
  else if (control_name == control::kSettingsButton)
    open_settings_dialog();
  else if (control_name == control::kCancelButton)
    handlers_.cancel_rewrite();
  else if (control_name == control::kProtectButton)
    open_protected_terms_dialog();
  else if (control_name == control::kHistoryButton)
    open_history_dialog();
  else if (control_name == control::kBatchButton)
    open_batch_dialog();
}

void Win32MainWindowView::open_settings_dialog() {
  // Nothing opens while a rewrite runs. A cancelled dialog changes nothing.
  if (handlers_.rewrite_running()) return;
  const Settings& settings = handlers_.settings();
  const std::filesystem::path engines_file = engine_settings_path(settings.config_folder());
  SettingsChoices choices;
  choices.app_id = model_.utf8_text(control::kAppId);
  choices.secret_key = model_.utf8_text(control::kSecretKey);
  choices.user = handlers_.user_settings();
  choices.engines = load_engine_settings(engines_file).settings;
  if (!run_settings_dialog(window_, choices, settings.translate_url.value_or(kDefaultTranslateEndpoint))) return;
  Win32MessageBoxes boxes(window_);
  // A failure to save the engine settings is reported, but the credentials and user settings are
  // still applied.
  if (!save_engine_settings(engines_file, choices.engines)) {
    boxes.show(gbk("保存引擎设置失败"), MessageIcon::kError, std::nullopt);
  }
  handlers_.set_credentials(utf8_to_gbk(choices.app_id), utf8_to_gbk(choices.secret_key));
  const UserSettings& before = handlers_.user_settings();
  const UserSettings& chosen = choices.user;
  // User settings are saved only when the tier, the requests per second or the maximum characters
  // changed; before is read before set_user_settings can change it.
  if (chosen.tier != before.tier || chosen.custom_requests_per_second != before.custom_requests_per_second ||
      chosen.custom_max_chars != before.custom_max_chars) {
    if (!handlers_.set_user_settings(chosen)) {
      boxes.show(gbk("保存设置失败：") + utf8_to_gbk(user_settings_path(settings.config_dir)), MessageIcon::kError,
                 std::nullopt);
    }
  }
  handlers_.show_engine_in_use();
  handlers_.show_month_usage();
}

void Win32MainWindowView::open_protected_terms_dialog() {
  const std::filesystem::path dir = handlers_.settings().config_folder();
  std::vector<std::string> terms = load_protected_terms(dir);
  bool auto_protect = handlers_.user_settings().auto_protect;
  if (!run_protected_terms_dialog(window_, terms, auto_protect)) return;
  UserSettings user = handlers_.user_settings();
  user.auto_protect = auto_protect;
  // If saving the terms fails, the user settings are not saved; either failure shows the same
  // message.
  if (!save_protected_terms(dir, terms) || !handlers_.set_user_settings(user)) {
    Win32MessageBoxes(window_).show(gbk("保存锁定词失败"), MessageIcon::kError, std::nullopt);
  }
}

void Win32MainWindowView::open_history_dialog() {
  HistoryStore* store = handlers_.service().history();
  Win32MessageBoxes boxes(window_);
  // With no store, only the information box shows.
  if (!store) {
    boxes.show(gbk("历史记录已关闭"), MessageIcon::kInformation, std::nullopt);
    return;
  }
  // A store problem is taken and shown once, before the dialog opens.
  if (std::optional<std::string> problem = store->take_problem()) {
    boxes.show(utf8_to_gbk(*problem), MessageIcon::kError, std::nullopt);
  }
  run_history_dialog(window_, *store, [this](const HistoryEntry& entry) {
    // Writing the opened entry to the model triggers the listener, which then fills both boxes.
    model_.set_utf8_text(control::kArticle, to_crlf(entry.article));
    model_.set_utf8_text(control::kResult, to_crlf(entry.result));
  });
}

void Win32MainWindowView::open_batch_dialog() { run_batch_dialog(window_, handlers_.service()); }

void Win32MainWindowView::remember_size() {
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  // rcNormalPosition gives the restored size even while maximized; the frame is subtracted to
  // store a client size.
  GetWindowPlacement(window_, &placement);
  const SIZE frame = frame_extra();
  const RECT& normal = placement.rcNormalPosition;
  handlers_.remember_window_size(normal.right - normal.left - frame.cx, normal.bottom - normal.top - frame.cy,
                                 IsZoomed(window_) != FALSE);
}

LRESULT CALLBACK Win32MainWindowView::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* view = reinterpret_cast<Win32MainWindowView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages before the view is attached, or after its user data is cleared, go to the default
  // procedure.
  if (view == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return view->handle(message, wparam, lparam);
}

LRESULT Win32MainWindowView::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      // The low word of wparam is the control id and the high word is the notification code.
      on_command(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_SIZE:
      // A minimized window skips layout, leaving the controls where they stood.
      if (wparam != SIZE_MINIMIZED) place_controls();
      return 0;
    case WM_GETMINMAXINFO: {
      const ClientSize minimum = minimum_client_size();
      const SIZE frame = frame_extra();
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      // The smallest outer size the user can drag to is the minimum client size plus the frame.
      limits->ptMinTrackSize = POINT{minimum.width + frame.cx, minimum.height + frame.cy};
      return 0;
    }
    case WM_TIMER:
      if (wparam == kDiffTimer) update_diff_marks();
      return 0;
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      HWND child = reinterpret_cast<HWND>(lparam);
      // Static controls paint on the button-face colour; the announcement's text is red.
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      if (child == control(control::kAnnouncement)) SetTextColor(dc, RGB(255, 0, 0));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETCURSOR:
      // While a rewrite runs the pointer says the program is busy (and still
      // answers).
      if (!model_.enabled(control::kRewriteButton) && LOWORD(lparam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      // Back in the window after a rewrite elsewhere (the command line, the
      // local API): the month's use is read again.
      if (LOWORD(wparam) != WA_INACTIVE && IsWindowEnabled(window_)) handlers_.show_month_usage();
      break;
    case WM_CLOSE:
      // Returning 0 keeps DefWindowProcW from destroying the window here; on_close decides what
      // happens next.
      if (remember_size_) remember_size();
      handlers_.on_close();
      return 0;
    default:
      break;
  }
  // Every other message, and those that break out of the switch, go to the default procedure.
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace yz
