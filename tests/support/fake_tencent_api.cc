/*
 * Implements the TC3-signed TextTranslate fake. answer() parses the Authorization header with
 * part_of and split. It then rebuilds the canonical request and string to sign from what arrived
 * and derives the signing key by chained HMACs over the UTC day from utc_day. Only a matching
 * signature, action, version and region lets the body through. SourceText is translated line by
 * line with FakeTranslateApi::translate_line. answer_error instead fixes one error answer for
 * every later request.
 */
#include "tests/support/fake_tencent_api.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "tests/support/digests.h"
#include "tests/support/fake_translate_api.h"
#include "tests/support/json_fields.h"
#include "text/ascii.h"

namespace yz::test {

namespace {

LoopbackService::Answer error_answer(const std::string& code, const std::string& message) {
  LoopbackService::Answer answer;
  // Errors go out as status 200 with the code inside Response.Error; the code is pasted in
  // unquoted.
  answer.body = "{\"Response\":{\"Error\":{\"Code\":\"" + code +
                "\",\"Message\":" + FakeTranslateApi::json_quote(message) + "},\"RequestId\":\"fake-request\"}}";
  return answer;
}

std::string utc_day(long long timestamp) {
  using namespace std::chrono;
  // Whole days since the epoch in UTC: timestamps 0 and 86399 give the same day, 86400 the next.
  const year_month_day ymd(floor<days>(sys_seconds(seconds(timestamp))));
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

// The text after "name=" up to the next ", " (or the end).
std::string part_of(const std::string& authorization, const std::string& name) {
  const std::size_t at = authorization.find(name + "=");
  if (at == std::string::npos) return {};
  const std::size_t start = at + name.size() + 1;
  const std::size_t end = authorization.find(',', start);
  // The value starts right after "=" and stops at the comma, so "Credential=a/b, SignedHeaders=x"
  // gives "a/b" for Credential; the last part runs to the end.
  return authorization.substr(start, end == std::string::npos ? end : end - start);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    // Empty pieces are kept, and an empty text gives one empty part, so an absent Credential
    // splits to size 1 and fails the size check below.
    parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace

FakeTencentApi::FakeTencentApi(std::string secret_id, std::string secret_key)
    : LoopbackService("/", [this](const Request& request) { return answer(request); }),
      secret_id_(std::move(secret_id)),
      secret_key_(std::move(secret_key)) {}

void FakeTencentApi::answer_error(const std::string& code, const std::string& message) {
  answer_with(error_answer(code, message));
}

LoopbackService::Answer FakeTencentApi::answer(const Request& request) const {
  const std::string authorization = request.header("Authorization");
  if (!authorization.starts_with("TC3-HMAC-SHA256 ")) {
    return error_answer("AuthFailure.InvalidAuthorization", "Authorization is invalid.");
  }
  const std::vector<std::string> credential = split(part_of(authorization, "Credential"), '/');
  if (credential.size() != 4 || credential[3] != "tc3_request") {
    return error_answer("AuthFailure.InvalidAuthorization", "Credential is invalid.");
  }
  if (credential[0] != secret_id_) {
    return error_answer("AuthFailure.SecretIdNotFound", "The SecretId is not found.");
  }
  const std::string timestamp_text = request.header("X-TC-Timestamp");
  long long timestamp = 0;
  // std::stoll throws on an empty or non-numeric header, which is reported as a missing timestamp.
  try {
    timestamp = std::stoll(timestamp_text);
  } catch (...) {
    return error_answer("MissingParameter", "X-TC-Timestamp is missing.");
  }
  const std::string signed_headers = part_of(authorization, "SignedHeaders");
  std::string canonical_headers;
  for (const std::string& name : split(signed_headers, ';')) {
    // Each signed header contributes "name:value\n" with its value trimmed and lower-cased, in the
    // order SignedHeaders lists them; a header named there but absent contributes an empty value.
    canonical_headers += name + ":" + lower_ascii(trim_ascii_blanks(request.header(name))) + "\n";
  }
  // Method, path "/", an empty query, the headers, a blank line, the header list and the body's
  // SHA-256, each joined by "\n".
  const std::string canonical_request =
      "POST\n/\n\n" + canonical_headers + "\n" + signed_headers + "\n" + sha256_hex(request.body);
  const std::string date = utc_day(timestamp);
  const std::string scope = date + "/" + credential[2] + "/tc3_request";
  const std::string string_to_sign =
      "TC3-HMAC-SHA256\n" + timestamp_text + "\n" + scope + "\n" + sha256_hex(canonical_request);
  const std::string key =
      hmac_sha256_raw(hmac_sha256_raw(hmac_sha256_raw("TC3" + secret_key_, date), credential[2]), "tc3_request");
  const std::string expected = hex_lower(hmac_sha256_raw(key, string_to_sign));
  // The day and service checks share SignatureFailure with a wrong signature. Signing content-type
  // and host is also required, so a request that omits either fails even when its signature is
  // right for what it signed.
  if (credential[1] != date || credential[2] != "tmt" || signed_headers.find("content-type") == std::string::npos ||
      signed_headers.find("host") == std::string::npos || part_of(authorization, "Signature") != expected) {
    return error_answer("AuthFailure.SignatureFailure", "The provided credentials could not be validated.");
  }
  if (request.header("X-TC-Action") != "TextTranslate" || request.header("X-TC-Version") != "2018-03-21") {
    return error_answer("InvalidAction", "The action or version is invalid.");
  }
  if (request.header("X-TC-Region").empty()) {
    return error_answer("MissingParameter", "The Region is missing.");
  }
  const auto text = json_string_at(request.body, "SourceText");
  const auto source = json_string_at(request.body, "Source");
  const auto target = json_string_at(request.body, "Target");
  // ProjectId only has to be present as a JSON literal; its value is not checked.
  if (!text || !source || !target || !json_literal_at(request.body, "ProjectId")) {
    return error_answer("MissingParameter", "A parameter is missing.");
  }
  std::string translation;
  std::size_t start = 0;
  // Unlike the translation API fake, blank lines are translated and kept, so the line count of
  // TargetText always matches SourceText's.
  while (true) {
    const std::size_t end = text->find('\n', start);
    if (start != 0) translation += '\n';
    translation += FakeTranslateApi::translate_line(*target, text->substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  Answer answer;
  // Source and Target are echoed back unquoted, as the request gave them.
  answer.body = "{\"Response\":{\"TargetText\":" + FakeTranslateApi::json_quote(translation) + ",\"Source\":\"" +
                *source + "\",\"Target\":\"" + *target + "\",\"RequestId\":\"fake-request\"}}";
  return answer;
}

}  // namespace yz::test
