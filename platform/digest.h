// Message digests for request signing: MD5, SHA-256 and HMAC-SHA-256.
//
// One seam over the system's cryptography (OpenSSL on Linux, BCrypt on
// Windows). Thread-safe; a failure of the library gives the empty string.
#ifndef YANZHOU_PLATFORM_DIGEST_H_
#define YANZHOU_PLATFORM_DIGEST_H_

#include <string>
#include <string_view>

namespace yz {

// The raw digests (16 and 32 bytes).
std::string md5_digest(std::string_view bytes);
std::string sha256_digest(std::string_view bytes);
std::string hmac_sha256_digest(std::string_view key, std::string_view message);

// Bytes as lower-case hexadecimal, two digits each.
std::string lower_hex(std::string_view bytes);

}  // namespace yz

#endif  // YANZHOU_PLATFORM_DIGEST_H_
