/*
 * Picks the first installed face from a fixed list, once, then creates fonts of a given pixel
 * height on demand and caches them by height for the life of the program. apply_ui_font sends one
 * font to a window and its present children.
 */
#include "win32_view/ui_font.h"

#include <map>

namespace yz {
namespace {

// Sets the flag and returns 0, which stops the enumeration at the first match.
int CALLBACK note_face(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one is enough
}

bool face_installed(const wchar_t* face) {
  LOGFONTW wanted = {};
  wanted.lfCharSet = DEFAULT_CHARSET;
  // lstrcpynW cuts the name to fit LF_FACESIZE, terminator included.
  lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &wanted, note_face, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

BOOL CALLBACK set_child_font(HWND child, LPARAM font) {
  SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
  return TRUE;
}

}  // namespace

const std::wstring& chinese_face_name() {
  static const std::wstring face = []() -> std::wstring {
    for (const wchar_t* candidate : {L"Microsoft YaHei", L"微软雅黑", L"SimSun", L"宋体", L"Noto Sans CJK SC"}) {
      if (face_installed(candidate)) return candidate;
    }
    return {};
  }();
  return face;
}

HFONT ui_font_of_height(int pixels) {
  static std::map<int, HFONT> fonts;
  // operator[] inserts a null entry on first use, so each height is created once and never
  // deleted.
  HFONT& font = fonts[pixels];
  if (font == nullptr) {
    if (chinese_face_name().empty()) {
      LOGFONTW system = {};
      GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof system, &system);
      // A negative height asks for the character height in pixels rather than the cell height; for
      // example, 13 gives -13.
      system.lfHeight = -pixels;
      font = CreateFontIndirectW(&system);
    } else {
      LOGFONTW wanted = {};
      wanted.lfHeight = -pixels;
      wanted.lfWeight = FW_NORMAL;
      wanted.lfCharSet = DEFAULT_CHARSET;
      wanted.lfQuality = CLEARTYPE_QUALITY;
      lstrcpynW(wanted.lfFaceName, chinese_face_name().c_str(), LF_FACESIZE);
      font = CreateFontIndirectW(&wanted);
    }
  }
  return font;
}

HFONT ui_font() { return ui_font_of_height(13); }

void apply_ui_font(HWND window, HFONT font) {
  if (font == nullptr) font = ui_font();
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  EnumChildWindows(window, set_child_font, reinterpret_cast<LPARAM>(font));
}

}  // namespace yz
