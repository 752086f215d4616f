// The settings window's "测试" button: one short request ("你好") through a
// back-end, and its outcome as one line of Chinese for the user.
//
// Blocks for up to the timeout; run it off the GUI thread. Thread-safe as
// the back-end is. Never shows a secret: the line is built from the reply's
// message and advice only.
#ifndef YANZHOU_TRANSLATE_ENGINE_TEST_REQUEST_H_
#define YANZHOU_TRANSLATE_ENGINE_TEST_REQUEST_H_

#include <atomic>
#include <chrono>
#include <string>

#include "translate/translation_backend.h"

namespace yz {

inline constexpr char kEngineTestText[] = "你好";

struct EngineTestResult {
  bool ok = false;
  // "测试成功：你好 → Hello" or "测试失败：<why>。<advice>"; one line.
  std::string message;
};

// A translating back-end is asked for zh -> en, a rewriting one for zh -> zh.
EngineTestResult send_engine_test_request(const TranslationBackend& backend, const std::atomic<bool>* cancel = nullptr,
                                          std::chrono::milliseconds timeout = std::chrono::milliseconds(15000));

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_ENGINE_TEST_REQUEST_H_
