/*
 * Sends one test text through a back-end and turns the outcome into a single line of Chinese. The
 * four outcomes are an unusable configuration, success showing the translation, cancellation, and
 * failure with message and advice. An exception from the back-end is caught and reported as out of
 * memory.
 */
#include "translate/engine_test_request.h"

#include <exception>

namespace yz {

namespace {

// Line breaks would break the one-line promise; anything a service sends
// back is folded onto one line.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

EngineTestResult send_engine_test_request(const TranslationBackend& backend, const std::atomic<bool>* cancel,
                                          std::chrono::milliseconds timeout) {
  EngineTestResult result;
  try {
    if (std::string reason = backend.unusable_reason(); !reason.empty()) {
      result.message = one_line("无法测试：" + reason);
      return result;
    }
    CallOptions options;
    options.cancel = cancel;
    options.timeout = timeout;
    // Strength 1 is the lowest; OpenAiBackend maps it to temperature 0.3.
    options.strength = 1;
    const char* to = backend.rewrites_directly() ? "zh" : "en";
    const BackendReply reply = backend.translate({kEngineTestText}, "zh", to, options);
    // Success needs both kOk and exactly one line back. A kOk reply with any other count falls
    // through to the failure text.
    if (reply.status == ReplyStatus::kOk && reply.lines.size() == 1) {
      result.ok = true;
      result.message = one_line(std::string("测试成功：") + kEngineTestText + " → " + reply.lines[0]);
      return result;
    }
    if (reply.status == ReplyStatus::kCancelled) {
      result.message = "测试已取消";
      return result;
    }
    std::string text = "测试失败：" + (reply.error_msg.empty() ? std::string("未知错误") : reply.error_msg);
    if (!reply.advice.empty()) text += "。" + reply.advice;
    result.message = one_line(std::move(text));
  } catch (const std::exception&) {
    // The result may have been partly filled before the throw, so ok is reset explicitly.
    result.ok = false;
    result.message = "测试失败：内存不足";
  }
  return result;
}

}  // namespace yz
