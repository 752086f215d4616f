#include "platform/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace yz {
namespace {

// A digest is looked up in the provider once: naming it by EVP_md5() on
// every call makes OpenSSL fetch it again each time. The fetched method lives
// as long as the process; when fetching fails the legacy name still works.
const EVP_MD* md5_method() {
  static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return fetched != nullptr ? fetched : EVP_md5();
}

const EVP_MD* sha256_method() {
  static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return fetched != nullptr ? fetched : EVP_sha256();
}

std::string digest_with(const EVP_MD* method, std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, method, nullptr) != 1) return {};
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace

std::string md5_digest(std::string_view bytes) { return digest_with(md5_method(), bytes); }

std::string sha256_digest(std::string_view bytes) { return digest_with(sha256_method(), bytes); }

std::string hmac_sha256_digest(std::string_view key, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(sha256_method(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length) == nullptr) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace yz
