#include "text/url_codec.h"

#include <array>
#include <cstring>

#include "text/code_page.h"
#include "text/text_view.h"

namespace yz {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

// The bytes that survive encoding when unreserved characters are kept:
// letters, digits, "-" and ".". Underscore and tilde are encoded on purpose.
constexpr std::array<bool, 256> make_unreserved_table() {
  std::array<bool, 256> table{};
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  table['-'] = true;
  table['.'] = true;
  return table;
}
constexpr std::array<bool, 256> kUnreserved = make_unreserved_table();

// Value of a hexadecimal digit of either case, or -1.
constexpr std::array<signed char, 256> make_hex_table() {
  std::array<signed char, 256> table{};
  for (auto& v : table) v = -1;
  for (int c = 0; c < 10; ++c) table['0' + c] = static_cast<signed char>(c);
  for (int c = 0; c < 6; ++c) {
    table['A' + c] = static_cast<signed char>(10 + c);
    table['a' + c] = static_cast<signed char>(10 + c);
  }
  return table;
}
constexpr std::array<signed char, 256> kHexValue = make_hex_table();

// Every byte's encoded form, padded to four bytes so that it can be stored
// with one fixed-size copy whatever its length; a query of a whole article
// is encoded without a branch per byte.
struct EncodedByte {
  char text[4];
  unsigned char length;
};
using EncodeTable = std::array<EncodedByte, 256>;

constexpr EncodeTable make_encode_table(bool keep_unreserved) {
  EncodeTable table{};
  for (int byte = 0; byte < 256; ++byte) {
    EncodedByte& entry = table[byte];
    if (keep_unreserved && kUnreserved[byte]) {
      entry.text[0] = static_cast<char>(byte);
      entry.length = 1;
    } else {
      entry.text[0] = '%';
      entry.text[1] = kUpperHex[byte >> 4];
      entry.text[2] = kUpperHex[byte & 0x0F];
      entry.length = 3;
    }
  }
  return table;
}
constexpr EncodeTable kEncodeAll = make_encode_table(false);
constexpr EncodeTable kEncodeKeepingUnreserved = make_encode_table(true);

std::string encode_bytes(std::string_view bytes, bool keep_unreserved) {
  const EncodeTable& table = keep_unreserved ? kEncodeKeepingUnreserved : kEncodeAll;
  // Three bytes per input byte at most, and one more for the padded copy.
  std::string out(bytes.size() * 3 + 1, '\0');
  char* target = out.data();
  for (unsigned char byte : bytes) {
    const EncodedByte& entry = table[byte];
    std::memcpy(target, entry.text, sizeof entry.text);
    target += entry.length;
  }
  out.resize(static_cast<size_t>(target - out.data()));
  return out;
}

std::string decode_bytes(std::string_view text) {
  std::string out(text.size(), '\0');
  char* target = out.data();
  const size_t length = text.size();
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '%' && length - i > 2) {
      const int high = kHexValue[static_cast<unsigned char>(text[i + 1])];
      const int low = kHexValue[static_cast<unsigned char>(text[i + 2])];
      // %00 stays as written: a zero byte would silently end the text here.
      if (high >= 0 && low >= 0 && (high | low) != 0) {
        *target++ = static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    *target++ = c;
  }
  out.resize(static_cast<size_t>(target - out.data()));
  return out;
}

}  // namespace

std::string url_encode(std::string_view text, bool keep_unreserved, bool as_utf8) {
  try {
    text = text_internal::as_text(text);
    if (text.empty()) return {};
    if (as_utf8) return encode_bytes(gbk_to_utf8(text), keep_unreserved);
    return encode_bytes(text, keep_unreserved);
  } catch (...) {  // only allocation can fail; the result is then empty
    return {};
  }
}

std::string url_decode(std::string_view text, bool from_utf8) {
  try {
    std::string decoded = decode_bytes(text_internal::as_text(text));
    if (from_utf8) return utf8_to_gbk(decoded);
    return decoded;
  } catch (...) {
    return {};
  }
}

}  // namespace yz
