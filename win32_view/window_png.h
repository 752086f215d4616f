// Pictures of a window as PNG files, through the Windows Imaging Component.
// COM must be initialised on the calling thread.
#ifndef YANZHOU_WIN32_VIEW_WINDOW_PNG_H_
#define YANZHOU_WIN32_VIEW_WINDOW_PNG_H_

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace yz {

// Draws the window's client area with its child windows (PrintWindow) and
// writes it as a PNG file. Returns "" on success, else what went wrong.
std::string save_window_png(HWND window, const std::filesystem::path& file);

// A decoded picture: BGRA pixels, row after row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// Reads a PNG (or any format WIC decodes); an empty picture on failure.
Picture load_picture(const std::filesystem::path& file);

}  // namespace yz

#endif  // YANZHOU_WIN32_VIEW_WINDOW_PNG_H_
