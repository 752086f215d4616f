// The fonts of the Win32 view: a face that has Chinese characters, chosen
// once among those installed ("Microsoft YaHei", "SimSun", then "Noto Sans
// CJK SC"; the system's GUI font when none is there). The fonts live as
// long as the program. GUI thread only.
#ifndef YANZHOU_WIN32_VIEW_UI_FONT_H_
#define YANZHOU_WIN32_VIEW_UI_FONT_H_

#include <windows.h>

#include <string>

namespace yz {

// The chosen face's name; empty when none of them is installed.
const std::wstring& chinese_face_name();

// The font of the controls, and one of the given pixel height.
HFONT ui_font();
HFONT ui_font_of_height(int pixels);

// Sets the font of the window and of every child window it has now.
void apply_ui_font(HWND window, HFONT font = nullptr);

}  // namespace yz

#endif  // YANZHOU_WIN32_VIEW_UI_FONT_H_
