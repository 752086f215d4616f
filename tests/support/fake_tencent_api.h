// FakeTencentApi: a loopback server that speaks like Tencent Cloud's
// machine translation API 3.0, TextTranslate (POST /, a JSON body, the
// answer under "Response").
//
// It checks each request the way the service does: the Authorization header
// must be TC3-HMAC-SHA256 with Credential=<id>/<date>/tmt/tc3_request, where
// the id is the fake's SecretId (else AuthFailure.SecretIdNotFound) and the
// date the UTC day of X-TC-Timestamp; the signature is recomputed from the
// request as received (the signed headers' values, the body's SHA-256, the
// timestamp) and must match (else AuthFailure.SignatureFailure). Action,
// Version and Region must be TextTranslate, 2018-03-21 and non-empty; the
// body must carry SourceText, Source, Target and ProjectId.
// Otherwise {"Response":{"TargetText":..,"Source":..,"Target":..,"RequestId":..}},
// TargetText being SourceText with each line translated by
// FakeTranslateApi::translate_line, non-ASCII escaped as \uXXXX.
#ifndef YANZHOU_TESTS_SUPPORT_FAKE_TENCENT_API_H_
#define YANZHOU_TESTS_SUPPORT_FAKE_TENCENT_API_H_

#include <string>

#include "tests/support/loopback_service.h"

namespace yz::test {

class FakeTencentApi : public LoopbackService {
 public:
  FakeTencentApi(std::string secret_id, std::string secret_key);
  // Stops the server before the keys its handler reads are gone.
  ~FakeTencentApi() override { stop(); }

  // Every later request gets the service's error shape with that code.
  void answer_error(const std::string& code, const std::string& message);

 private:
  Answer answer(const Request& request) const;

  const std::string secret_id_;
  const std::string secret_key_;
};

}  // namespace yz::test

#endif  // YANZHOU_TESTS_SUPPORT_FAKE_TENCENT_API_H_
