/*
 * Renders a window's client area into a GDI bitmap and encodes it as a PNG through WIC, and
 * decodes an image file back into BGRA pixels. draw_client_area builds a top-down 32-bit DIB
 * section, tries PrintWindow, and copies from the window's screen DC instead when that fails or
 * gives one flat colour. save_window_png wraps that HBITMAP in a WIC bitmap and streams it through
 * a PNG encoder, returning a message naming the step that failed. ComPtr releases each interface
 * at the end of its scope. load_picture converts the first frame of a file to 32bppBGRA.
 */
#include "win32_view/window_png.h"

#include <wincodec.h>

#include <algorithm>
#include <cstdio>

namespace yz {
namespace {

// Releases a COM interface at the end of its scope.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  // Hands the raw slot to a COM creator; nothing already held is released, so each ComPtr is
  // filled once.
  T** out() { return &pointer_; }
  T* operator->() const { return pointer_; }
  T* get() const { return pointer_; }

 private:
  T* pointer_ = nullptr;
};

// The HRESULT as eight hex digits, e.g. step "opening the file" with 0x80004005 gives "opening the
// file failed (0x80004005)"; snprintf truncates anything past 95 characters.
std::string failed(const char* step, HRESULT result) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (0x%08lx)", step, static_cast<unsigned long>(result));
  return text;
}

// The window's client area drawn into a 32-bit top-down bitmap.
HBITMAP draw_client_area(HWND window, int& width, int& height) {
  RECT client;
  GetClientRect(window, &client);
  width = client.right - client.left;
  height = client.bottom - client.top;
  // A zero-size client area yields no bitmap, which save_window_png reports as its problem.
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows top-down, so the first row of bits is the top of the client
  // area.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(window);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // Repaints the window and all its children now, so pending drawing is done before the capture.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // PrintWindow asks the window and its children to draw themselves; where
  // that yields one flat colour (wine draws no child windows that way), the
  // picture comes from what the window shows.
  const bool printed = PrintWindow(window, memory, PW_CLIENTONLY | PW_RENDERFULLCONTENT) != FALSE;
  // GDI may batch drawing; flushing ensures the DIB's bits are complete before they are read
  // directly.
  GdiFlush();
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Every pixel equal to the first means one flat colour; BitBlt then copies what the window's DC
  // shows on screen instead.
  if (!printed || std::all_of(pixels, pixels + count, [&](std::uint32_t pixel) { return pixel == pixels[0]; })) {
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    GdiFlush();
  }
  // The bitmap is deselected before the memory DC is deleted; it outlives this function, and the
  // caller deletes it.
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(window, screen);
  return bitmap;
}

}  // namespace

std::string save_window_png(HWND window, const std::filesystem::path& file) {
  int width = 0, height = 0;
  HBITMAP bitmap = draw_client_area(window, width, height);
  if (bitmap == nullptr) return "the window has no client area to draw";
  std::string problem;
  {
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICBitmap> source;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(factory.out()));
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    const std::wstring path = file.wstring();
    // Each step assigns result inside its FAILED test, so the first failing step ends the chain
    // and its own code goes into the message.
    if (FAILED(result)) {
      problem = failed("creating the imaging factory", result);
    } else if (FAILED(result = factory->CreateBitmapFromHBITMAP(bitmap, nullptr, WICBitmapIgnoreAlpha, source.out()))) {
      problem = failed("reading the window's picture", result);
    } else if (FAILED(result = factory->CreateStream(stream.out())) ||
               FAILED(result = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE))) {
      problem = failed("opening the file", result);
    } else if (FAILED(result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) ||
               FAILED(result = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) ||
               FAILED(result = encoder->CreateNewFrame(frame.out(), nullptr)) ||
               FAILED(result = frame->Initialize(nullptr)) ||
               FAILED(result = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))) ||
               FAILED(result = frame->SetPixelFormat(&format)) ||
               FAILED(result = frame->WriteSource(source.get(), nullptr)) || FAILED(result = frame->Commit()) ||
               FAILED(result = encoder->Commit())) {
      problem = failed("encoding the PNG", result);
    }
  }
  // Runs after the inner block, so every WIC object, the one made from this bitmap included, has
  // been released first.
  DeleteObject(bitmap);
  return problem;
}

Picture load_picture(const std::filesystem::path& file) {
  Picture picture;
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  const std::wstring path = file.wstring();
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(factory.out()))) ||
      FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                decoder.out())) ||
      FAILED(decoder->GetFrame(0, frame.out())) || FAILED(factory->CreateFormatConverter(converter.out())) ||
      FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom))) {
    // Any failed step returns the empty picture: width and height 0, no pixels.
    return picture;
  }
  UINT width = 0, height = 0;
  converter->GetSize(&width, &height);
  // Four bytes a pixel, row after row: 640×480 gives a stride of 2560 bytes and a buffer of
  // 1,228,800.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.size() * 4),
                                   reinterpret_cast<BYTE*>(pixels.data())))) {
    return picture;
  }
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels = std::move(pixels);
  return picture;
}

}  // namespace yz
