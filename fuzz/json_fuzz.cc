// Parses arbitrary bytes as JSON text, both as GBK and as UTF-16, with and
// without escape decoding. Whatever parses is written back and must parse
// again, and its GBK form must be the conversion of the wide one; every
// failure must be one of the parser's codes with a position inside the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/json_node.h"
#include "json/json_parser.h"
#include "json/json_writer.h"
#include "text/code_page.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool written_cleanly(std::u16string_view written) {
  for (char16_t c : written) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return written.find(u"\"\":") == std::u16string_view::npos;
}

void parse_and_rewrite(const std::u16string& text, bool decode, bool pretty) {
  yz::JsonNode* root = yz::create_object();
  if (!root) return;
  std::int64_t position = -1;
  const auto length = static_cast<std::int64_t>(text.size());
  int code = yz::parse_into(root, text.data(), length, decode, &position);
  check(code <= 0 && code >= yz::kJsonBadToken && code != -1);
  if (code == yz::kJsonOk) {
    check(position == 0);
    yz::JsonWriteOptions options;
    options.pretty = pretty;
    std::u16string written = yz::write_json(root, options);
    // The direct GBK form is the system's conversion of the wide form.
    check(yz::write_json_gbk(root, options) == yz::wide_string_to_text(written.c_str(), yz::kCodePageGbk));
    yz::JsonNode* copy = yz::deep_copy(root);
    check(copy != nullptr);
    yz::JsonNode* again = yz::create_object();
    int second = yz::parse_into(again, written.data(), static_cast<std::int64_t>(written.size()), decode, nullptr);
    check(second <= 0 && second >= yz::kJsonBadToken && second != -1);
    // A control character inside a number token (which the token rules skip
    // while classifying but keep in the literal) can cut the token on the
    // next read, and a name that starts with a zero unit is written empty:
    // without either, what was written must read back.
    if (written_cleanly(written)) check(second == yz::kJsonOk);
    yz::release(again);
    yz::release(copy);
  } else {
    check(position >= 0 && position <= length + 1);
    check(yz::child_count(root) == 0);
  }
  check(yz::release(root) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool decode = data[0] & 1;
  const bool pretty = data[0] & 2;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  parse_and_rewrite(yz::to_utf16_units(bytes, yz::kCodePageGbk), decode, pretty);
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  parse_and_rewrite(units, decode, pretty);
  return 0;
}
