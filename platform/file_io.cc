/*
 * Makes a path from UTF-8 text by handing its bytes over as a u8string.
 */
#include "platform/file_io.h"

namespace yz {

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace yz
