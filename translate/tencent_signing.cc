/*
 * Builds the TC3-HMAC-SHA256 signature of one request. The body's SHA-256 closes a canonical
 * request of method, root path, query and the trimmed, lower-cased content-type and host headers.
 * The string to sign adds the timestamp and a scope of UTC date, service and "tc3_request".
 * Chained HMACs turn the secret key into the signing key, and the Authorization value joins id,
 * scope, signed headers and hex signature.
 */
#include "translate/tencent_signing.h"

#include <chrono>
#include <cstdio>

#include "platform/digest.h"
#include "text/ascii.h"
#include "translate/youdao_signing.h"

namespace yz {

namespace {

// A header value as the canonical form wants it: blanks trimmed, lower case.
std::string canonical_value(std::string_view value) { return lower_ascii(trim_ascii_blanks(value)); }

// floor<days> rounds toward the earlier day, so 86399 gives 1970-01-01 and 86400 gives 1970-01-02;
// sixteen bytes hold "YYYY-MM-DD" and its terminator for four-digit years.
std::string utc_date(std::int64_t timestamp) {
  using namespace std::chrono;
  const sys_days day = floor<days>(sys_seconds(seconds(timestamp)));
  const year_month_day ymd(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

}  // namespace

std::string hmac_sha256(std::string_view key, std::string_view message) { return hmac_sha256_digest(key, message); }

Tc3Signature tencent_tc3_sign(const Tc3Request& request) {
  static constexpr std::string_view kAlgorithm = "TC3-HMAC-SHA256";
  static constexpr std::string_view kSignedHeaders = "content-type;host";
  Tc3Signature out;
  out.hashed_payload = sha256_lower_hex(request.payload);

  std::string& canonical = out.canonical_request;
  canonical.append(request.method);
  canonical += "\n/\n";
  canonical.append(request.canonical_query);
  canonical += "\ncontent-type:" + canonical_value(request.content_type);
  canonical += "\nhost:" + canonical_value(request.host);
  // The empty line ends the header block, and the header names listed next must match the two
  // headers written above.
  canonical += "\n\n";
  canonical.append(kSignedHeaders);
  canonical += '\n';
  canonical += out.hashed_payload;

  out.date = utc_date(request.timestamp);
  out.credential_scope = out.date + "/" + std::string(request.service) + "/tc3_request";
  out.string_to_sign = std::string(kAlgorithm) + "\n" + std::to_string(request.timestamp) + "\n" +
                       out.credential_scope + "\n" + sha256_lower_hex(canonical);

  // Each raw 32-byte HMAC result is the key of the next step; only the final signature is turned
  // into hex.
  const std::string secret_date = hmac_sha256("TC3" + std::string(request.secret_key), out.date);
  const std::string secret_service = hmac_sha256(secret_date, request.service);
  const std::string secret_signing = hmac_sha256(secret_service, "tc3_request");
  out.signature = lower_hex(hmac_sha256(secret_signing, out.string_to_sign));

  out.authorization = std::string(kAlgorithm) + " Credential=" + std::string(request.secret_id) + "/" +
                      out.credential_scope + ", SignedHeaders=" + std::string(kSignedHeaders) +
                      ", Signature=" + out.signature;
  return out;
}

std::string tencent_tc3_authorization(const Tc3Request& request) { return tencent_tc3_sign(request).authorization; }

}  // namespace yz
