// OpenAiBackend: any OpenAI-compatible chat-completions endpoint (a cloud
// service or a model server on the user's own machine) as a back-end that
// rewrites Chinese directly, in one hop.
//
// One POST to <base URL>/chat/completions per batch: the fixed system prompt
// (kRewriteSystemPrompt), then the lines joined by "\n" as the user's
// message; the temperature follows the strength (1: 0.3, 2: 0.7, 3: 1.0).
// The answer must hold exactly one non-blank line per line sent, or the
// reply is kRetry; an answer cut by the length limit (finish_reason
// "length") or a request over the model's context is kSplit. The API key is
// optional (a local server needs none); when given it goes in an
// "Authorization: Bearer" header.
//
// Thread-safe; never throws; never logs or shows the key.
#ifndef YANZHOU_TRANSLATE_OPENAI_BACKEND_H_
#define YANZHOU_TRANSLATE_OPENAI_BACKEND_H_

#include <optional>
#include <string>
#include <string_view>

#include "translate/service_backend.h"

namespace yz {

inline constexpr char kOpenAiName[] = "大模型改写";
inline constexpr char kOpenAiDefaultBaseUrl[] = "https://api.openai.com/v1";
inline constexpr BackendLimits kOpenAiDefaultLimits{1.0, 2000};

// Rewrite in Chinese, keep the meaning, the line breaks and every
// placeholder exactly; one line out for each line in.
extern const char kRewriteSystemPrompt[];

struct OpenAiConfig {
  std::string base_url = kOpenAiDefaultBaseUrl;  // the chat path is appended
  std::string api_key;                           // optional
  std::string model;
  int requests_per_minute = 60;  // kOpenAiDefaultLimits' rate
  int max_chars = kOpenAiDefaultLimits.max_chars;

  std::string unusable_reason() const;
};

class OpenAiBackend final : public ServiceBackend {
 public:
  explicit OpenAiBackend(OpenAiConfig config);

  // The service's name and the model's.
  std::string display_name() const override;
  bool rewrites_directly() const override { return true; }
  std::string unusable_reason() const override { return config_.unusable_reason(); }

 private:
  // from and to must both be "zh".
  std::optional<std::string> service_language(std::string_view code) const override;
  BackendReply unsupported_language(std::string_view code) const override;
  ServiceRequest make_request(const std::vector<std::string>& lines, const std::string& from, const std::string& to,
                              const CallOptions& options) const override;
  BackendReply reply_for_status(const ServiceAnswer& answer) const override;
  std::optional<BackendReply> read_answer(const ServiceAnswer& answer, std::vector<std::string>& lines) const override;

  OpenAiConfig config_;
};

// 0.3, 0.7 or 1.0 for strength 1, 2, 3 (clamped into that range).
double temperature_for_strength(int strength);

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_OPENAI_BACKEND_H_
