// Digests the service fakes check signatures with, straight over OpenSSL
// (independent of the program's own signing code).
#ifndef YANZHOU_TESTS_SUPPORT_DIGESTS_H_
#define YANZHOU_TESTS_SUPPORT_DIGESTS_H_

#include <string>
#include <string_view>

namespace yz::test {

std::string hex_lower(std::string_view bytes);
std::string md5_hex(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);
// Raw 32 bytes.
std::string hmac_sha256_raw(std::string_view key, std::string_view message);

}  // namespace yz::test

#endif  // YANZHOU_TESTS_SUPPORT_DIGESTS_H_
