/*
 * Gives the service fakes lower-case hex MD5 and SHA-256 digests and raw HMAC-SHA256. The digests
 * come from OpenSSL's EVP and HMAC calls, or on Windows from the program's own digest functions,
 * and hex_lower is the encoder both branches share.
 */
#include "tests/support/digests.h"

#ifdef _WIN32
#include "platform/digest.h"
#else
#include <openssl/evp.h>
#include <openssl/hmac.h>
#endif

namespace yz::test {

std::string hex_lower(std::string_view bytes) {
  // Each byte becomes two digits, high nibble first: byte 0xAB gives "ab". The unsigned char cast
  // keeps bytes above 0x7F from indexing kDigits with a negative value.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

#ifdef _WIN32
// No OpenSSL on Windows: the fakes check signatures with the program's own
// digests there, which their own tests hold to published vectors.
std::string md5_hex(std::string_view bytes) { return hex_lower(md5_digest(bytes)); }

std::string sha256_hex(std::string_view bytes) { return hex_lower(sha256_digest(bytes)); }

std::string hmac_sha256_raw(std::string_view key, std::string_view message) { return hmac_sha256_digest(key, message); }
#else
std::string md5_hex(std::string_view bytes) {
  // EVP_MAX_MD_SIZE holds any digest; length reports how much was written (16 for MD5), and only
  // that much is encoded.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  return hex_lower(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return hex_lower(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string hmac_sha256_raw(std::string_view key, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // HMAC takes the key length as an int, hence the cast; the result is returned unencoded for
  // chaining.
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), digest, &length);
  return std::string(reinterpret_cast<const char*>(digest), length);
}
#endif

}  // namespace yz::test
