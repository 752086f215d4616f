// FakeYoudaoApi: a loopback server that speaks like the Youdao text
// translation API (POST /api, a urlencoded form, JSON answers).
//
// It checks each request the way the service does: a missing field gives
// errorCode "101", another appKey "108", a signType other than v3 "105", a
// language outside the service's codes "102", and a sign other than
// SHA-256(appKey + input + salt + curtime + secret) (input: the query when it
// holds at most 20 UTF-16 units, else its first 10 units, its length and its
// last 10) "202". Codes go out as JSON texts.
// Otherwise {"errorCode":"0","query":q,"translation":[text],"l":"from2to"},
// text being the query with each line translated by
// FakeTranslateApi::translate_line (to "zh-CHS" counts as "zh"), with
// non-ASCII characters escaped as \uXXXX.
#ifndef YANZHOU_TESTS_SUPPORT_FAKE_YOUDAO_API_H_
#define YANZHOU_TESTS_SUPPORT_FAKE_YOUDAO_API_H_

#include <string>

#include "tests/support/loopback_service.h"

namespace yz::test {

class FakeYoudaoApi : public LoopbackService {
 public:
  FakeYoudaoApi(std::string app_key, std::string app_secret);
  // Stops the server before the keys its handler reads are gone.
  ~FakeYoudaoApi() override { stop(); }

  // Every later request gets the service's error shape with that code.
  void answer_error(const std::string& code);

  // The input part of the sign as the service computes it.
  static std::string sign_input(std::string_view query_utf8);

 private:
  Answer answer(const Request& request) const;

  const std::string app_key_;
  const std::string app_secret_;
};

}  // namespace yz::test

#endif  // YANZHOU_TESTS_SUPPORT_FAKE_YOUDAO_API_H_
