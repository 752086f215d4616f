// Test helper: the UTF-16 byte buffers that the _w forms of the document take.
#ifndef YANZHOU_TESTS_JSON_WIDE_BYTES_H_
#define YANZHOU_TESTS_JSON_WIDE_BYTES_H_

#include <string_view>

#include "text/code_page.h"

namespace yz {

// UTF-16 bytes (little-endian) of `units`, ending in one zero unit.
inline ByteBuffer W(std::u16string_view units) {
  ByteBuffer bytes;
  for (char16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  bytes.append(2, '\0');
  return bytes;
}

}  // namespace yz

#endif  // YANZHOU_TESTS_JSON_WIDE_BYTES_H_
