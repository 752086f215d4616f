#include "translate/signing.h"

#include <openssl/evp.h>

#include <cstdint>
#include <random>

#include "http/pending_input.h"

namespace yz {

namespace {

std::mt19937_64& thread_engine() {
  thread_local std::mt19937_64 engine = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  return engine;
}

std::string draw_fraction_rendering() {
  std::uniform_int_distribution<int> digit(0, 9);
  std::string text = "0.";
  auto& engine = thread_engine();
  while (text.size() < kFractionTextLength) {
    text.push_back(static_cast<char>('0' + digit(engine)));
  }
  return text;
}

}  // namespace

std::string random_fraction_text() { return random_fraction_text(draw_fraction_rendering); }

std::string random_fraction_text(const std::function<std::string()>& draw) {
  std::string text;
  while (text.size() != kFractionTextLength) {
    text = draw();
    if (text.empty() || text.front() != '0') text.insert(text.begin(), '0');
    process_pending_input();
  }
  return text;
}

namespace {

// The digest is looked up in the provider once: naming it by EVP_md5() on
// every call makes OpenSSL fetch it again each time. The fetched method lives
// as long as the process; when fetching fails the legacy name still works.
const EVP_MD* md5_method() {
  static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return fetched != nullptr ? fetched : EVP_md5();
}

}  // namespace

std::string md5_lower_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &digest_length, md5_method(), nullptr) != 1) {
    return {};
  }
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(digest_length * 2);
  for (unsigned int i = 0; i < digest_length; ++i) {
    hex.push_back(kHexDigits[digest[i] >> 4]);
    hex.push_back(kHexDigits[digest[i] & 0x0f]);
  }
  return hex;
}

}  // namespace yz
