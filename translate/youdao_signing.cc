/*
 * Builds the Youdao v3 sign: appKey, the shortened query, salt, curtime and appSecret are joined
 * in that order and hashed to SHA-256 in lower-case hex. youdao_sign_input decodes the query to
 * UTF-16 units so it can count and cut it. units_to_utf8 turns each cut back into UTF-8, writing
 * "?" for any broken surrogate half.
 */
#include "translate/youdao_signing.h"

#include "platform/digest.h"
#include "text/code_page.h"

namespace yz {

namespace {

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-16 units to UTF-8, with every unpaired surrogate written as "?".
std::string units_to_utf8(std::u16string_view units) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    // A high unit followed by a low one is a whole pair, so both stay in the current run and the
    // loop steps past the low unit.
    const bool paired_high = is_high_surrogate(units[i]) && i + 1 < units.size() && is_low_surrogate(units[i + 1]);
    if (paired_high) {
      ++i;
      continue;
    }
    if (is_high_surrogate(units[i]) || is_low_surrogate(units[i])) {
      // A lone half ends the run: the units before it are converted as they are, "?" stands in for
      // the half, and a new run starts after it.
      out += from_utf16_units(units.substr(start, i - start), kCodePageUtf8);
      out += '?';
      start = i + 1;
    }
  }
  out += from_utf16_units(units.substr(start), kCodePageUtf8);
  return out;
}

}  // namespace

std::string sha256_lower_hex(std::string_view bytes) {
  const std::string digest = sha256_digest(bytes);
  return digest.empty() ? std::string() : lower_hex(digest);
}

std::string youdao_sign_input(std::string_view query_utf8) {
  const std::u16string units = to_utf16_units(query_utf8, kCodePageUtf8);
  // With twenty units or fewer, the original bytes are signed unchanged rather than re-encoded.
  if (units.size() <= 20) return std::string(query_utf8);
  const std::u16string_view all(units);
  // Example: 25 units give units 0 to 9, then "25", then units 15 to 24. A cut through a surrogate
  // pair leaves a lone half, which becomes "?".
  return units_to_utf8(all.substr(0, 10)) + std::to_string(units.size()) + units_to_utf8(all.substr(units.size() - 10));
}

std::string youdao_sign_v3(std::string_view app_key, std::string_view query_utf8, std::string_view salt,
                           std::string_view curtime, std::string_view app_secret) {
  std::string joined;
  joined.reserve(app_key.size() + 64 + salt.size() + curtime.size() + app_secret.size());
  joined.append(app_key);
  joined += youdao_sign_input(query_utf8);
  joined.append(salt);
  joined.append(curtime);
  joined.append(app_secret);
  return sha256_lower_hex(joined);
}

}  // namespace yz
