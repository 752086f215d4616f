// The Win32 window over the real handlers: its controls where the layout puts
// them (at the default size and larger), texts both ways between the
// controls and the model, the "对比" marks, the screenshot, a rewrite
// against the loopback fake of the API, and the 历史 and 批量 dialogs.
#include "win32_view/main_window_view.h"

#include <commctrl.h>
#include <objbase.h>
#include <richedit.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/history_store.h"
#include "core/protected_terms_file.h"
#include "core/ui_text.h"
#include "core/user_settings.h"
#include "tests/win32_view/window_test_support.h"
#include "text/line_breaks.h"
#include "win32_view/diff_marks.h"
#include "win32_view/folder_chooser.h"
#include "win32_view/modal_hook.h"
#include "win32_view/wide_text.h"
#include "win32_view/window_app.h"
#include "win32_view/window_png.h"
#include "window/controls.h"
#include "window/window_layout.h"

#ifdef YZ_HAVE_FAKE_API
#include "tests/support/fake_translate_api.h"
#endif

namespace yz {
namespace {

using namespace std::chrono_literals;

// start() writes these credentials to the config dir, the layout test expects them in the hidden
// key boxes, and the fake API is built with the same pair so it accepts the window's requests.
constexpr char kAppId[] = "20240001";
constexpr char kSecret[] = "s3cretKey";

class Win32WindowTest : public ::testing::Test {
 protected:
  // COM is initialised for each test and released again in TearDown.
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The config dir is a scratch dir, so the credentials, history and user settings a test writes
    // stay inside it.
    settings_.config_dir = dir_.path().string();
    // Nothing may reach the real service: a port nobody listens on.
    settings_.translate_url = "http://127.0.0.1:9/api/trans/vip/translate";
    // Message boxes are noted and answered; nothing waits for a person.
    set_modal_window_hook([this](HWND box) {
      // The box's text is recorded so that a test can assert no box appeared. Both OK and Cancel
      // are posted, so a box closes whichever of the two buttons it has.
      messages_.push_back(test::text_of(box));
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
  }
  void TearDown() override {
    // The app goes first, while the hooks and COM are still in place. The hooks are cleared next,
    // so the lambdas that capture this fixture are not left behind for the next test.
    app_.reset();
    set_modal_window_hook(nullptr);
    set_folder_chooser_hook(nullptr);
    CoUninitialize();
  }

  // The credentials file must exist before the app is built, because the key boxes show its values
  // after start. The 100 ms pump lets the window be created and laid out.
  void start() {
    std::ofstream(settings_.credentials_path())
        << "{\"AppID\":\"" << kAppId << "\",\"SecretKey\":\"" << kSecret << "\"}";
    // The close callback records the exit code instead of ending the process.
    app_ = std::make_unique<Win32WindowApp>(settings_, [this](int code) { quit_codes_.push_back(code); });
    app_->start();
    test::pump_for(100ms);
  }

  Win32MainWindowView& view() { return app_->view(); }
  // Looks a control up by name. A missing one fails the test but does not stop it, and nullptr is
  // returned.
  HWND control(const char* name) {
    HWND child = view().control(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  // BM_CLICK is sent rather than posted, so the click handler, and any modal dialog it opens, has
  // finished before click returns; the modal hook is what closes such a dialog.
  void click(const char* name) { SendMessageW(control(name), BM_CLICK, 0, 0); }
  // What a person typing does: the box's text replaced as a whole.
  void type_into(const char* name, const wchar_t* text) {
    // EM_SETSEL with 0 and -1 selects all the text, and EM_REPLACESEL with TRUE makes the
    // replacement undoable, as typed text is.
    SendMessageW(control(name), EM_SETSEL, 0, -1);
    SendMessageW(control(name), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
  }
  // Moves the window to the screen's corner as well: a window system may
  // keep a window that would reach past the screen's bottom from growing.
  void resize_client(int width, int height) {
    // AdjustWindowRectEx grows the wanted client rect by the frame of the window's style and
    // extended style (FALSE: no menu bar), giving the outer size to set.
    RECT outer = {0, 0, width, height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(view().window(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(view().window(), GWL_EXSTYLE)));
    // Placing the window at 0,0 is what moves it to the screen's corner.
    SetWindowPos(view().window(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top, SWP_NOZORDER);
    test::pump_for(50ms);
  }
  // Linear search by name. An unknown name is a failure, and the first place is returned only so
  // the caller gets a reference, which means places must not be empty.
  const ControlPlace& place_of(const std::vector<ControlPlace>& places, const char* name) {
    for (const ControlPlace& place : places) {
      if (std::string_view(place.name) == name) return place;
    }
    ADD_FAILURE() << name;
    return places.front();
  }

  // Scratch directory that holds config_dir and the files the tests write.
  test::ScratchDir dir_;
  Settings settings_;
  std::unique_ptr<Win32WindowApp> app_;
  // Texts of the message boxes the modal hook answered.
  std::vector<std::wstring> messages_;
  std::vector<int> quit_codes_;
};

TEST_F(Win32WindowTest, ControlsStandAtTheirDesignPlacesWithChineseTexts) {
  start();
  // The expected rects below are measured at the base client size, so the window must open at that
  // size.
  EXPECT_EQ(view().client_size(), view().base_client_size());
  struct Expected {
    const char* name;
    RECT rect;
    const wchar_t* text;  // nullptr: not checked
  };
  // Rects are in client coordinates as left, top, right, bottom. Both key boxes sit at top -1000,
  // above the client area, where they are out of sight but still hold the credentials.
  const Expected controls[] = {
      {control::kSourceCaption, {8, 0, 88, 24}, L"原文："},
      {control::kArticle, {2, 25, 786, 152}, nullptr},
      {control::kClearButton, {2, 153, 94, 177}, L"清空文章"},
      {control::kRewriteButton, {648, 160, 784, 192}, L"砚舟AI+ 伪原创"},
      {control::kResult, {3, 200, 785, 536}, nullptr},
      {control::kReplaceButton, {79, 543, 151, 575}, L"替换关键词"},
      {control::kCopyButton, {717, 540, 789, 580}, L"复制内容"},
      {control::kSettingsButton, {726, 0, 786, 24}, L"设置"},
      {control::kCancelButton, {316, 585, 376, 607}, L"取消"},
      {control::kDiffToggle, {166, 0, 222, 24}, L"对比"},
      {control::kAppId, {8, -1000, 304, -976}, L"20240001"},
      {control::kSecretKey, {8, -1000, 304, -976}, L"s3cretKey"},
  };
  for (const Expected& expected : controls) {
    SCOPED_TRACE(expected.name);
    const RECT rect = test::child_rect(control(expected.name));
    EXPECT_EQ(rect.left, expected.rect.left);
    EXPECT_EQ(rect.top, expected.rect.top);
    EXPECT_EQ(rect.right, expected.rect.right);
    EXPECT_EQ(rect.bottom, expected.rect.bottom);
    if (expected.text != nullptr) {
      EXPECT_EQ(test::text_of(control(expected.name)), expected.text);
    }
  }
  // Combo boxes are as wide as designed (their height is the system's).
  const RECT strength = test::child_rect(control(control::kStrengthChoice));
  EXPECT_EQ(strength.left, 226);
  EXPECT_EQ(strength.right - strength.left, 150);
  // No message box may have appeared while the window started.
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Win32WindowTest, LargerWindowGrowsTheTextBoxesAndMovesTheRows) {
  start();
  const ClientSize base = view().base_client_size();
  struct Before {
    const char* name;
    RECT rect;
  };
  std::vector<Before> before;
  // Every design place's rect is saved before resizing so that it can be compared afterwards.
  for (const ControlPlace& place : design_places())
    before.push_back({place.name, test::child_rect(control(place.name))});
  // Within what a 1024×768 screen lets a window grow to (its height plus the
  // frame), the smallest screen the window is made for.
  const int extra_width = 200, extra_height = 100;
  // The client area grows by 200 × 100.
  resize_client(base.width + extra_width, base.height + extra_height);
  ASSERT_EQ(view().client_size(), (ClientSize{base.width + extra_width, base.height + extra_height}));
  auto now = [&](const char* name) { return test::child_rect(control(name)); };
  auto was = [&](const char* name) {
    for (const Before& entry : before) {
      if (std::string_view(entry.name) == name) return entry.rect;
    }
    // A name that was not recorded gives an empty RECT, which makes the comparisons below fail.
    return RECT{};
  };
  // Integer arithmetic: 100 * 2 / 5 = 40. The article grows by 40 and the result box by the other
  // 60, so its top moves down 40 and its bottom moves down 100.
  const int article_extra = extra_height * 2 / 5;
  // The boxes take the room: the article two fifths of the height, the
  // result the rest, both the whole width.
  EXPECT_EQ(now(control::kArticle).bottom - now(control::kArticle).top,
            was(control::kArticle).bottom - was(control::kArticle).top + article_extra);
  EXPECT_EQ(now(control::kArticle).right, was(control::kArticle).right + extra_width);
  EXPECT_EQ(now(control::kResult).top, was(control::kResult).top + article_extra);
  EXPECT_EQ(now(control::kResult).bottom, was(control::kResult).bottom + extra_height);
  EXPECT_EQ(now(control::kResult).right, was(control::kResult).right + extra_width);
  // The row under the article moves with it; the right end keeps its margin.
  EXPECT_EQ(now(control::kClearButton).top, was(control::kClearButton).top + article_extra);
  EXPECT_EQ(now(control::kClearButton).left, was(control::kClearButton).left);
  EXPECT_EQ(now(control::kRewriteButton).top, was(control::kRewriteButton).top + article_extra);
  EXPECT_EQ(now(control::kRewriteButton).left, was(control::kRewriteButton).left + extra_width);
  // The bottom row and the status line move with the result box.
  for (const char* name : {control::kReplaceButton, control::kKeyword, control::kCancelButton, control::kProgress}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(now(name).top, was(name).top + extra_height);
    EXPECT_EQ(now(name).left, was(name).left);
  }
  // Right-anchored buttons shift right by the full extra width of 200; the settings button also
  // stays on the top row.
  EXPECT_EQ(now(control::kCopyButton).left, was(control::kCopyButton).left + extra_width);
  EXPECT_EQ(now(control::kSettingsButton).left, was(control::kSettingsButton).left + extra_width);
  EXPECT_EQ(now(control::kSettingsButton).top, 0);
  // The hidden carriers stay outside the client area.
  EXPECT_EQ(now(control::kIntermediate).top, -1000);

  // Back at the base size every control is where it was.
  resize_client(base.width, base.height);
  // An exact match after growing and shrinking back shows that positions depend only on the size,
  // not on the resizes made before.
  for (const Before& entry : before) {
    SCOPED_TRACE(entry.name);
    const RECT rect = now(entry.name);
    EXPECT_EQ(rect.left, entry.rect.left);
    EXPECT_EQ(rect.top, entry.rect.top);
    EXPECT_EQ(rect.right, entry.rect.right);
    EXPECT_EQ(rect.bottom, entry.rect.bottom);
  }
}

TEST_F(Win32WindowTest, TextsTravelBetweenTheBoxesAndTheModelAsUnicode) {
  start();
  WindowModel& model = app_->model();
  struct Case {
    const wchar_t* typed;
    const char* model_text;  // UTF-8, "\r\n" breaks
  };
  // A lone \r typed in the box reaches the model as \r\n. Characters outside GBK, including ones
  // beyond the BMP, survive unchanged, and an empty box gives an empty text.
  const Case cases[] = {
      {L"我们的文章\r非常好", "我们的文章\r\n非常好"},
      // Outside GBK: kept whole.
      {L"表情😀与𠀀字", "表情😀与𠀀字"},
      {L"", ""},
  };
  for (const Case& entry : cases) {
    // Each case replaces the whole box, so nothing from the previous case remains.
    type_into(control::kArticle, entry.typed);
    EXPECT_EQ(model.utf8_text(control::kArticle), entry.model_text);
  }
  // From the model into the box: a text that looks like RTF stays text.
  const char* shown[] = {"第一行\r\n第二行", "{\\rtf1\\ansi 不是格式}", "😀"};
  for (const char* text : shown) {
    model.set_utf8_text(control::kResult, text);
    // box_text reports line breaks as \n, so the model's \r\n is passed through to_lf for the
    // comparison. The RTF-looking text must come back as typed rather than be read as formatting.
    EXPECT_EQ(view().box_text(control::kResult), to_lf(text));
  }
  // Appending keeps what was there.
  model.set_utf8_text(control::kResult, "甲");
  // append_text takes GBK text while set_utf8_text takes UTF-8; both end up in the same Unicode
  // box.
  model.append_text(control::kResult, gbk("乙"));
  EXPECT_EQ(view().box_text(control::kResult), "甲乙");
  // The single-line boxes report what is typed.
  SetWindowTextW(control(control::kKeyword), L"文章");
  EXPECT_EQ(model.utf8_text(control::kKeyword), "文章");
}

TEST_F(Win32WindowTest, DiffMarksColourWhatTheRewriteChanged) {
  start();
  WindowModel& model = app_->model();
  model.set_utf8_text(control::kArticle, "我们的文章");
  model.set_utf8_text(control::kResult, "咱们的文章");
  // Colour of the first character before any marks are drawn, used as the unmarked reference.
  const COLORREF plain = view().box_text_colour(control::kResult, 0);
  click(control::kDiffToggle);
  ASSERT_EQ(SendMessageW(control(control::kDiffToggle), BM_GETCHECK, 0, 0), BST_CHECKED);
  // "我们" and "咱们" differ at index 0, so both boxes mark that character, each with its own side's
  // colour, while index 4, "章", is shared and keeps the plain colour.
  EXPECT_EQ(view().box_text_colour(control::kResult, 0), diff_mark_text_colour(DiffSide::kResult));
  EXPECT_EQ(view().box_text_colour(control::kArticle, 0), diff_mark_text_colour(DiffSide::kArticle));
  // What both share stays as it was.
  EXPECT_EQ(view().box_text_colour(control::kResult, 4), plain);
  // Unticked: no marks.
  click(control::kDiffToggle);
  EXPECT_EQ(view().box_text_colour(control::kResult, 0), plain);
  // The marks never count as the user's edit.
  EXPECT_EQ(model.utf8_text(control::kResult), "咱们的文章");
}

TEST_F(Win32WindowTest, ScreenshotShowsTheWindow) {
  start();
  const std::filesystem::path file = dir_.path() / "window.png";
  // An empty string from save_window_png means the picture was written.
  ASSERT_EQ(save_window_png(view().window(), file), "");
  const Picture picture = load_picture(file);
  const ClientSize client = view().client_size();
  // The picture must be exactly the client area's size.
  ASSERT_EQ(picture.width, client.width);
  ASSERT_EQ(picture.height, client.height);
  // A window of controls with text, not one flat colour: many colours, and
  // the caption of the rewrite button has dark pixels on its light face.
  std::set<std::uint32_t> colours(picture.pixels.begin(), picture.pixels.end());
  EXPECT_GT(colours.size(), 8u);
  const RECT button = test::child_rect(control(control::kRewriteButton));
  int dark = 0;
  // A 4-pixel inset on each side leaves the button's border out of the sampled area.
  for (int y = button.top + 4; y < button.bottom - 4; ++y) {
    for (int x = button.left + 4; x < button.right - 4; ++x) {
      const std::uint32_t pixel = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
      // Adds the three low 8-bit channels; a pixel counts as dark when the sum is under 300, an
      // average below 100 per channel.
      const int brightness = static_cast<int>((pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF));
      if (brightness < 3 * 100) ++dark;
    }
  }
  EXPECT_GT(dark, 20);
}

TEST_F(Win32WindowTest, ClosingRunsTheCloseHandler) {
  start();
  // The sent WM_CLOSE is handled before SendMessageW returns, so exit code 0 is already recorded.
  SendMessageW(view().window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(quit_codes_, std::vector<int>{0});
}

// The edit boxes of a dialog, in the order they were made.
std::vector<HWND> edits_of(HWND dialog) {
  // EnumChildWindows also visits children of children. Class names are compared
  // case-insensitively, and the 16-character buffer is enough for "Edit".
  std::vector<HWND> edits;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM found) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(child, name, 16);
        if (lstrcmpiW(name, L"Edit") == 0) reinterpret_cast<std::vector<HWND>*>(found)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&edits));
  return edits;
}

TEST_F(Win32WindowTest, SettingsDialogStoresTheKeysTyped) {
  start();
  bool shown = false;
  // Each edit is found by the value start() wrote into it. The spaces around the new ID check that
  // the stored value is trimmed.
  set_modal_window_hook([&](HWND dialog) {
    shown = true;
    for (HWND edit : edits_of(dialog)) {
      const std::wstring text = test::text_of(edit);
      if (text == L"20240001") SetWindowTextW(edit, L" 20249999 ");
      if (text == L"s3cretKey") SetWindowTextW(edit, L"newKey");
    }
    // OK is posted rather than sent, so the dialog's own message loop handles it after the hook
    // returns.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  click(control::kSettingsButton);
  ASSERT_TRUE(shown);
  // Trimmed, in the hidden boxes and in the credentials file.
  EXPECT_EQ(app_->model().utf8_text(control::kAppId), "20249999");
  EXPECT_EQ(test::text_of(control(control::kSecretKey)), L"newKey");
  std::ifstream file(settings_.credentials_path());
  const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(stored.find("20249999"), std::string::npos) << stored;
  EXPECT_NE(stored.find("newKey"), std::string::npos) << stored;
}

TEST_F(Win32WindowTest, ProtectedTermsDialogStoresTheTermsAndTheSwitch) {
  start();
  set_modal_window_hook([&](HWND dialog) {
    const std::vector<HWND> edits = edits_of(dialog);
    ASSERT_EQ(edits.size(), 1u);
    // The text holds padded spaces, an empty line and a repeated term. The expected list shows the
    // result: terms trimmed, blank lines dropped, and the repeat removed with first-seen order
    // kept.
    SetWindowTextW(edits[0], L"砚舟\r\n  品牌名  \r\n\r\n砚舟");
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM) -> BOOL {
          // BS_TYPEMASK isolates the button type, so only auto check boxes are unticked, which
          // turns the switch off.
          if ((GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
            SendMessageW(child, BM_SETCHECK, BST_UNCHECKED, 0);
          }
          return TRUE;
        },
        0);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  click(control::kProtectButton);
  EXPECT_EQ(load_protected_terms(settings_.config_dir), (std::vector<std::string>{"砚舟", "品牌名"}));
  // The switch must be off both in the running handlers and in the settings saved to disk.
  EXPECT_FALSE(app_->handlers().user_settings().auto_protect);
  EXPECT_FALSE(load_user_settings(settings_.config_dir).settings.auto_protect);
  // 取消 changes nothing.
  set_modal_window_hook([&](HWND dialog) {
    SetWindowTextW(edits_of(dialog)[0], L"别的");
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  click(control::kProtectButton);
  EXPECT_EQ(load_protected_terms(settings_.config_dir), (std::vector<std::string>{"砚舟", "品牌名"}));
}

#ifdef YZ_HAVE_FAKE_API
TEST_F(Win32WindowTest, RewriteThroughTheWindowFillsTheResult) {
  FakeTranslateApi api(kAppId, kSecret);
  ASSERT_TRUE(api.start());
  settings_.translate_url = api.endpoint_url();
  start();
  type_into(control::kArticle, L"我们的文章\r非常好");
  click(control::kRewriteButton);
  // The rewrite does not block the window, and the button becoming enabled again marks its end;
  // the pump gives up after 20 s.
  ASSERT_TRUE(test::pump_until([&] { return IsWindowEnabled(control(control::kRewriteButton)) != FALSE; }, 20s));
  EXPECT_EQ(view().box_text(control::kResult), "咱们的文稿\n十分好");
  EXPECT_EQ(test::text_of(control(control::kCountLabel)), L"伪原创：9字");
  // A message box here would mean the rewrite reported an error.
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(api.request_count(), 2);
}
#endif

// The dialog's child windows of a class (L"Button", L"Static", ...), in the
// order they were made.
std::vector<HWND> children_of_class(HWND dialog, const wchar_t* window_class) {
  // Search bundles the class with the results, so the non-capturing lambda can reach both through
  // LPARAM.
  struct Search {
    const wchar_t* window_class;
    std::vector<HWND> found;
  } search{window_class, {}};
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        if (lstrcmpiW(name, search->window_class) == 0) search->found.push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Returns the first matching child; if none matches, the test fails and nullptr is returned.
HWND child_with_text(HWND dialog, const wchar_t* window_class, std::wstring_view text) {
  for (HWND child : children_of_class(dialog, window_class)) {
    if (test::text_of(child) == text) return child;
  }
  ADD_FAILURE() << "no control with that text";
  return nullptr;
}

// The texts of the dialog's labels.
std::vector<std::wstring> label_texts(HWND dialog) {
  std::vector<std::wstring> texts;
  for (HWND label : children_of_class(dialog, L"Static")) texts.push_back(test::text_of(label));
  return texts;
}

bool has_label(HWND dialog, std::wstring_view text) {
  const std::vector<std::wstring> texts = label_texts(dialog);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Only the article and result differ between entries; the time, app ID and originality are fixed.
HistoryEntry history_entry(const std::string& article, const std::string& result) {
  HistoryEntry entry;
  entry.time = 1765000000;
  entry.app_id = kAppId;
  entry.article = article;
  entry.result = result;
  entry.originality = 87.5;
  return entry;
}

TEST_F(Win32WindowTest, HistoryDialogExportsTheSelectedEntriesIntoTheChosenFolder) {
  start();
  // The service may have no history store, so the test stops if it is null.
  HistoryStore* store = app_->handlers().service().history();
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->add(history_entry("第一篇原文", "第一篇结果")).status.ok);
  ASSERT_TRUE(store->add(history_entry("第二篇原文", "第二篇结果")).status.ok);
  // The folder name has a space and Chinese characters, so the export must handle wide paths.
  const std::filesystem::path folder = dir_.path() / L"导出 文件夹";
  std::filesystem::create_directory(folder);

  std::vector<std::string> titles;
  std::string answer;
  // The hook records each title it is asked with and returns answer; an empty answer stands for a
  // cancelled choice.
  set_folder_chooser_hook([&](std::string_view title) {
    titles.emplace_back(title);
    return answer;
  });
  bool exported = false;
  set_modal_window_hook([&](HWND dialog) {
    HWND list = children_of_class(dialog, L"ListBox").at(0);
    HWND exporter = child_with_text(dialog, L"Button", L"导出...");
    ASSERT_NE(exporter, nullptr);
    // The export button must stay disabled until something is selected.
    EXPECT_FALSE(IsWindowEnabled(exporter)) << "enabled with nothing selected";
    // The row's last cell, 原创度, is drawn inside the list: dark text in the
    // right part of the first row.
    const std::filesystem::path picture_file = dir_.path() / "history.png";
    ASSERT_EQ(save_window_png(dialog, picture_file), "");
    const Picture picture = load_picture(picture_file);
    const RECT list_place = test::child_rect(list);
    RECT row = {};
    SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    // The row's rect is moved from list coordinates into the dialog's, which are the picture's
    // coordinates.
    MapWindowPoints(list, dialog, reinterpret_cast<POINT*>(&row), 2);
    int dark = 0;
    for (int y = row.top; y < row.bottom && y < picture.height; ++y) {
      // Only the right fifth of the list is sampled, stopping 4 pixels short of its edge; a pixel
      // is dark when the channel sum is below 288.
      for (int x = list_place.left + (list_place.right - list_place.left) * 4 / 5; x < list_place.right - 4; ++x) {
        const std::uint32_t pixel = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
        if ((pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF) < 3 * 96) ++dark;
      }
    }
    EXPECT_GT(dark, 5) << "原创度 is not shown";
    // Both entries selected, as a click with Shift does.
    SendMessageW(list, LB_SETSEL, TRUE, -1);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    ASSERT_TRUE(IsWindowEnabled(exporter));
    // A cancelled choice writes nothing and keeps the status.
    SendMessageW(exporter, BM_CLICK, 0, 0);
    EXPECT_TRUE(has_label(dialog, L"2 条"));
    // narrow turns the wide path into the string the chooser hook returns.
    answer = narrow(folder.wstring());
    SendMessageW(exporter, BM_CLICK, 0, 0);
    // The status must be read while the dialog is still open, before Cancel closes it.
    exported = has_label(dialog, L"已导出 2 条到 " + folder.wstring());
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  click(control::kHistoryButton);
  EXPECT_TRUE(exported);
  // Both clicks asked the chooser, each with the same title.
  EXPECT_EQ(titles, (std::vector<std::string>{"导出到文件夹", "导出到文件夹"}));
  std::vector<std::string> written;
  // Directory order is not fixed, so the contents are sorted before the comparison; each entry
  // wrote its article and its result as separate files.
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(file.path(), std::ios::binary);
    written.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"第一篇原文", "第一篇结果", "第二篇原文", "第二篇结果"}));
}

#ifdef YZ_HAVE_FAKE_API
TEST_F(Win32WindowTest, BatchDialogShowsEachFileAndTheRunningFilesProgress) {
  FakeTranslateApi api(kAppId, kSecret);
  ASSERT_TRUE(api.start());
  settings_.translate_url = api.endpoint_url();
  start();
  const std::filesystem::path articles = dir_.path() / L"文章";
  const std::filesystem::path results = dir_.path() / L"结果";
  std::filesystem::create_directory(articles);
  std::filesystem::create_directory(results);
  std::ofstream(articles / "one.txt") << "我们的文章\n非常好";
  std::ofstream(articles / "two.txt") << "我们的文章";
  set_folder_chooser_hook(
      [&](std::string_view title) { return narrow((title == "添加文件夹" ? articles : results).wstring()); });

  std::vector<std::wstring> rows;
  std::wstring overall_text, status, file_label;
  int file_position = -1, file_maximum = -1, overall_position = -1, overall_maximum = -1;
  set_modal_window_hook([&](HWND dialog) {
    SendMessageW(child_with_text(dialog, L"Button", L"添加文件夹..."), BM_CLICK, 0, 0);
    SendMessageW(child_with_text(dialog, L"Button", L"输出文件夹..."), BM_CLICK, 0, 0);
    EXPECT_TRUE(has_label(dialog, L"共 2 个文件"));
    EXPECT_TRUE(has_label(dialog, results.wstring()));
    SendMessageW(child_with_text(dialog, L"Button", L"开始"), BM_CLICK, 0, 0);
    // Bars are taken in creation order: bars[0] is the overall bar and bars[1] belongs to the file
    // now running.
    const std::vector<HWND> bars = children_of_class(dialog, PROGRESS_CLASSW);
    ASSERT_EQ(bars.size(), 2u);
    const bool finished = test::pump_until(
        [&] {
          for (const std::wstring& text : label_texts(dialog)) {
            // rfind with position 0 only matches at the start, so this is a prefix test for "完成 ".
            if (text.rfind(L"完成 ", 0) == 0) status = text;
          }
          return !status.empty();
        },
        20s);
    EXPECT_TRUE(finished);
    for (const std::wstring& text : label_texts(dialog)) {
      if (text.find(L"个文件 · ") != std::wstring::npos) overall_text = text;
      if (text == L"one.txt" || text == L"two.txt") file_label = text;
    }
    overall_position = static_cast<int>(SendMessageW(bars[0], PBM_GETPOS, 0, 0));
    // PBM_GETRANGE with FALSE returns the range's upper limit.
    overall_maximum = static_cast<int>(SendMessageW(bars[0], PBM_GETRANGE, FALSE, 0));
    file_position = static_cast<int>(SendMessageW(bars[1], PBM_GETPOS, 0, 0));
    file_maximum = static_cast<int>(SendMessageW(bars[1], PBM_GETRANGE, FALSE, 0));
    HWND list = children_of_class(dialog, L"ListBox").at(0);
    for (int i = 0; i < static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); ++i) {
      // The buffer is one longer than the text to hold the terminator, then cut down to the length
      // LB_GETTEXT reports.
      std::wstring row(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
      row.resize(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(row.data()))));
      rows.push_back(row);
    }
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  click(control::kBatchButton);
  EXPECT_EQ(status, L"完成 2，跳过 0，失败 0");
  EXPECT_EQ(overall_text, L"2/2 个文件 · 100%");
  // For the two files the overall bar runs to 200 and ends full.
  EXPECT_EQ(overall_maximum, 200);
  EXPECT_EQ(overall_position, 200);
  // The file that reported last, named beside its bar: all of its requests
  // answered.
  EXPECT_FALSE(file_label.empty());
  EXPECT_GT(file_maximum, 0);
  EXPECT_EQ(file_position, file_maximum);
  // Each row holds the file name, its status and an empty last column, separated by tabs.
  EXPECT_EQ(rows, (std::vector<std::wstring>{L"one.txt\t完成\t", L"two.txt\t完成\t"}));
  EXPECT_TRUE(std::filesystem::exists(results / "one.txt"));
}
#endif

}  // namespace
}  // namespace yz
