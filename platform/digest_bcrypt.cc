// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include "platform/digest.h"

#include <algorithm>

namespace yz {
namespace {

// An algorithm provider is opened once and kept for the life of the process:
// opening one is the costly step, and one handle may serve many threads.
BCRYPT_ALG_HANDLE open_provider(const wchar_t* algorithm, ULONG flags) {
  BCRYPT_ALG_HANDLE handle = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, flags))) return nullptr;
  return handle;
}

std::string digest_with(BCRYPT_ALG_HANDLE algorithm, std::string_view key, std::string_view bytes, ULONG length) {
  if (algorithm == nullptr) return {};
  BCRYPT_HASH_HANDLE hash = nullptr;
  PUCHAR secret = reinterpret_cast<PUCHAR>(const_cast<char*>(key.data()));
  if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, key.empty() ? nullptr : secret,
                                       static_cast<ULONG>(key.size()), 0))) {
    return {};
  }
  std::string digest(length, '\0');
  // BCryptHashData takes at most 4 GB at a time.
  bool ok = true;
  while (ok && !bytes.empty()) {
    const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
    ok = BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), piece, 0));
    bytes.remove_prefix(piece);
  }
  ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(digest.data()), length, 0));
  BCryptDestroyHash(hash);
  return ok ? digest : std::string();
}

}  // namespace

std::string md5_digest(std::string_view bytes) {
  static const BCRYPT_ALG_HANDLE provider = open_provider(BCRYPT_MD5_ALGORITHM, 0);
  return digest_with(provider, {}, bytes, 16);
}

std::string sha256_digest(std::string_view bytes) {
  static const BCRYPT_ALG_HANDLE provider = open_provider(BCRYPT_SHA256_ALGORITHM, 0);
  return digest_with(provider, {}, bytes, 32);
}

std::string hmac_sha256_digest(std::string_view key, std::string_view message) {
  static const BCRYPT_ALG_HANDLE provider = open_provider(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  // An empty key is the same as one zero byte (keys are padded with zeros to
  // the block size), and BCrypt wants a key of at least one byte.
  const std::string_view effective = key.empty() ? std::string_view("\0", 1) : key;
  return digest_with(provider, effective, message, 32);
}

}  // namespace yz
