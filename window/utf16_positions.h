// Utf16Positions: the UTF-16 position of each byte offset of a valid UTF-8
// text, for marking byte spans (a TextDiff's) in a toolkit's text control.
// Offsets must come in ascending order; the whole text is walked once.
#ifndef YANZHOU_WINDOW_UTF16_POSITIONS_H_
#define YANZHOU_WINDOW_UTF16_POSITIONS_H_

#include <cstddef>
#include <string_view>

namespace yz {

class Utf16Positions {
 public:
  explicit Utf16Positions(std::string_view text) : text_(text) {}
  int at(std::size_t byte) {
    while (byte_ < byte && byte_ < text_.size()) {
      const auto lead = static_cast<unsigned char>(text_[byte_]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      units_ += length == 4 ? 2 : 1;
      byte_ += length;
    }
    return units_;
  }

 private:
  std::string_view text_;
  std::size_t byte_ = 0;
  int units_ = 0;
};

}  // namespace yz

#endif  // YANZHOU_WINDOW_UTF16_POSITIONS_H_
