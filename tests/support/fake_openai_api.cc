/*
 * Implements the chat-completions fake. The constructor registers answer() as the LoopbackService
 * handler. answer() checks the bearer key, the model and the last message, in that order, and
 * returns the first failing check's error object or a single-choice completion. The completion's
 * content comes from rewrite(), which reuses FakeTranslateApi's zh swaps. answer_content bypasses
 * all checks by handing the base a fixed answer.
 */
#include "tests/support/fake_openai_api.h"

#include "tests/support/fake_translate_api.h"
#include "tests/support/json_fields.h"

namespace yz::test {

namespace {

LoopbackService::Answer error_answer(int status, const std::string& message, const std::string& code) {
  LoopbackService::Answer answer;
  answer.status = status;
  // The message goes through json_quote, but the code is pasted in raw, so callers pass only plain
  // ASCII codes.
  answer.body = "{\"error\":{\"message\":" + FakeTranslateApi::json_quote(message) +
                ",\"type\":\"invalid_request_error\",\"param\":null,\"code\":\"" + code + "\"}}";
  return answer;
}

LoopbackService::Answer content_answer(const std::string& content, const std::string& finish) {
  LoopbackService::Answer answer;
  answer.body =
      "{\"id\":\"chatcmpl-fake\",\"object\":\"chat.completion\",\"created\":1700000000,"
      "\"model\":\"fake\",\"choices\":[{\"index\":0,\"message\":{\"role\":\"assistant\","
      "\"content\":" +
      FakeTranslateApi::json_quote(content) + "},\"finish_reason\":\"" + finish +
      "\"}],\"usage\":{\"prompt_tokens\":10,\"completion_tokens\":10,\"total_tokens\":20}}";
  return answer;
}

}  // namespace

// Nothing starts the server here; the handler reads api_key_ and model_, which are set only after
// the base is built, so start() must come later.
FakeOpenAiApi::FakeOpenAiApi(std::string api_key, std::string model)
    : LoopbackService("/v1/chat/completions", [this](const Request& request) { return answer(request); }),
      api_key_(std::move(api_key)),
      model_(std::move(model)) {}

void FakeOpenAiApi::answer_content(const std::string& content, const std::string& finish_reason) {
  answer_with(content_answer(content, finish_reason));
}

std::string FakeOpenAiApi::rewrite(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (start != 0) out += '\n';
    // Wrapping each line as EN<...> and translating to zh applies the swaps to it: "我们很好" gives
    // "咱们挺好". An empty line becomes "EN<>", which unwraps to an empty line, so "a\n" keeps its
    // trailing newline.
    out += FakeTranslateApi::translate_line("zh", "EN<" + text.substr(start, end - start) + ">");
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

LoopbackService::Answer FakeOpenAiApi::answer(const Request& request) const {
  if (!api_key_.empty() && request.header("Authorization") != "Bearer " + api_key_) {
    return error_answer(401, "Incorrect API key provided.", "invalid_api_key");
  }
  const auto model = json_string_at(request.body, "model");
  if (!model || *model != model_) {
    return error_answer(404, "The model does not exist.", "model_not_found");
  }
  // Only the last message is read; an empty or missing messages array gives a count of 0 and so
  // the 400 answer.
  const int count = json_array_size_at(request.body, "messages");
  const auto content =
      count > 0 ? json_string_at(request.body, "messages[" + std::to_string(count - 1) + "].content") : std::nullopt;
  if (!content) return error_answer(400, "messages is required.", "invalid_request");
  return content_answer(rewrite(*content), "stop");
}

}  // namespace yz::test
