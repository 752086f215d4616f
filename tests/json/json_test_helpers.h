// Test helpers: documents parsed from literal texts, and the UTF-16 byte
// buffers that the _w forms of the document take.
#ifndef YANZHOU_TESTS_JSON_JSON_TEST_HELPERS_H_
#define YANZHOU_TESTS_JSON_JSON_TEST_HELPERS_H_

#include <string_view>

#include <gtest/gtest.h>

#include "json/json_document.h"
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

// A document holding `text`, which must parse.
inline JsonDocument parsed(std::string_view text) {
  JsonDocument doc;
  int code = 99;
  EXPECT_TRUE(doc.parse(text, false, &code)) << text << " gave " << code;
  return doc;
}

}  // namespace yz

#endif  // YANZHOU_TESTS_JSON_JSON_TEST_HELPERS_H_
