// Request signing of the Tencent Cloud API 3.0, TC3-HMAC-SHA256: the
// canonical request (method, "/", query, the content-type and host headers,
// the SHA-256 of the body), the string to sign with its credential scope
// (the UTC date of the timestamp, the service, "tc3_request"), the signing
// key derived from the secret key by HMAC-SHA256 over date, service and
// "tc3_request", and the Authorization header that carries the result.
//
// Pure functions; thread-safe. Never throw. Secrets are only read.
#ifndef YANZHOU_TRANSLATE_TENCENT_SIGNING_H_
#define YANZHOU_TRANSLATE_TENCENT_SIGNING_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace yz {

struct Tc3Request {
  std::string_view secret_id;
  std::string_view secret_key;
  std::string_view service;       // the product's name, "tmt" for machine translation
  std::string_view host;          // the Host header exactly as sent
  std::string_view content_type;  // the Content-Type header exactly as sent
  std::string_view method = "POST";
  std::string_view canonical_query;  // "" for POST
  std::string_view payload;          // the body exactly as sent
  std::int64_t timestamp = 0;        // X-TC-Timestamp, seconds since 1970 (UTC)
};

// Every intermediate value, so that a test can hold each step to the
// documented example; only `authorization` goes on the wire.
struct Tc3Signature {
  std::string hashed_payload;  // hex SHA-256 of the payload
  std::string canonical_request;
  std::string date;              // YYYY-MM-DD of the timestamp in UTC
  std::string credential_scope;  // date/service/tc3_request
  std::string string_to_sign;
  std::string signature;      // 64 lower-case hex digits
  std::string authorization;  // the Authorization header's value
};

Tc3Signature tencent_tc3_sign(const Tc3Request& request);

// tencent_tc3_sign(request).authorization.
std::string tencent_tc3_authorization(const Tc3Request& request);

// HMAC-SHA256 of the message under the key, as raw bytes (32 of them);
// empty only if the digest is unavailable.
std::string hmac_sha256(std::string_view key, std::string_view message);

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_TENCENT_SIGNING_H_
