/*
 * Renders raw digest bytes as lower-case hexadecimal, two characters per byte.
 */
#include "platform/digest.h"

namespace yz {

std::string lower_hex(std::string_view bytes) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    // High four bits first: byte 0x3f gives "3f".
    hex.push_back(kHexDigits[byte >> 4]);
    hex.push_back(kHexDigits[byte & 0x0f]);
  }
  return hex;
}

}  // namespace yz
