// FakeOpenAiApi: a loopback server that speaks like an OpenAI-compatible
// chat-completions endpoint (POST /v1/chat/completions).
//
// With an API key it wants "Authorization: Bearer <key>" (else 401 with the
// error object {"error":{"message","type","code":"invalid_api_key"}}); with
// none it asks for nothing, like a local model server. Another model than
// its own gives 404 (code "model_not_found"); a body without a string
// messages[last].content gives 400. Otherwise one choice whose content is
// the last message rewritten line by line (FakeTranslateApi's swaps:
// 我们 -> 咱们, 文章 -> 文稿, 非常 -> 十分, 很 -> 挺), finish_reason "stop".
#ifndef YANZHOU_TESTS_SUPPORT_FAKE_OPENAI_API_H_
#define YANZHOU_TESTS_SUPPORT_FAKE_OPENAI_API_H_

#include <string>

#include "tests/support/loopback_service.h"

namespace yz::test {

class FakeOpenAiApi : public LoopbackService {
 public:
  // An empty key: no Authorization is required.
  FakeOpenAiApi(std::string api_key, std::string model);
  // Stops the server before the keys its handler reads are gone.
  ~FakeOpenAiApi() override { stop(); }

  // http://127.0.0.1:<port>/v1, what a user enters as the base URL.
  std::string api_base_url() const { return base_url() + "/v1"; }

  // A 200 answer with this content and finish_reason for every later request.
  void answer_content(const std::string& content, const std::string& finish_reason);

  // The line-by-line rewrite the fake applies.
  static std::string rewrite(const std::string& text);

 private:
  Answer answer(const Request& request) const;

  const std::string api_key_;
  const std::string model_;
};

}  // namespace yz::test

#endif  // YANZHOU_TESTS_SUPPORT_FAKE_OPENAI_API_H_
