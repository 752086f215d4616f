// The text model's one rule in one place: a text ends at its first zero byte.
#ifndef YANZHOU_TEXT_TEXT_VIEW_H_
#define YANZHOU_TEXT_TEXT_VIEW_H_

#include <cstring>
#include <string_view>

namespace yz::text_internal {

// The text that `bytes` holds: everything before its first zero byte.
inline std::string_view as_text(std::string_view bytes) {
  if (bytes.empty()) return bytes;
  const void* zero = std::memchr(bytes.data(), 0, bytes.size());
  if (zero == nullptr) return bytes;
  return bytes.substr(0, static_cast<size_t>(static_cast<const char*>(zero) - bytes.data()));
}

}  // namespace yz::text_internal

#endif  // YANZHOU_TEXT_TEXT_VIEW_H_
