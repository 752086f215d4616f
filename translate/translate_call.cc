// TranslateClient::translate: one signed POST to the API and the reading of
// its JSON answer into a TranslateResult.
#include <charconv>
#include <cstdint>
#include <exception>
#include <string>

#include "http/http_request.h"
#include "json/json_node.h"
#include "text/code_page.h"
#include "text/form_params.h"
#include "text/url_codec.h"
#include "translate/translate_client.h"

namespace yz {

namespace {

// GBK texts of the system, converted once.
const std::string& default_source_name() {
  static const std::string name = utf8_to_gbk("自动检测");
  return name;
}
const std::string& default_target_name() {
  static const std::string name = utf8_to_gbk("英语");
  return name;
}
const std::string& unreadable_answer_message() {
  static const std::string text = utf8_to_gbk("返回Json解析错误");
  return text;
}
// An answer that is JSON but not of the API's shape (a numeric "dst", an
// object where the list of results belongs). Taking it as success would show
// an empty or made-up translation, so it fails like an unreadable answer;
// the member named says which part was wrong.
std::string wrong_shape_message(std::string_view member) {
  static const std::string prefix = utf8_to_gbk("返回Json格式错误: ");
  return prefix + std::string(member);
}

bool is_kind(const JsonDocument& document, std::string_view path, JsonKind kind) {
  return document.kind_of(path) == static_cast<int>(kind);
}

// The API sends its code as a JSON text of digits; some servers send a
// number. Either is accepted; absent, null or "" is 0 (no code). Returns
// false for anything else (a code with letters, a fraction, an object).
bool read_error_code(const JsonDocument& answer, std::int64_t& code) {
  code = 0;
  const int kind = answer.kind_of("error_code");
  if (kind == kJsonKindMissing || kind == static_cast<int>(JsonKind::Null)) return true;
  std::string text;
  if (kind == static_cast<int>(JsonKind::String)) {
    text = answer.get_text("error_code");
  } else if (kind == static_cast<int>(JsonKind::Integer)) {
    text = answer.get_literal("error_code");
  } else {
    return false;
  }
  if (text.empty()) return true;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  auto [end, error] = std::from_chars(first, last, code);
  if (error != std::errc() || end != last) {
    code = 0;
    return false;
  }
  return true;
}

void fail(TranslateResult& result, std::int64_t code, std::string message) {
  result.failed = true;
  result.error_code = code;
  result.error_msg = std::move(message);
  result.from.clear();
  result.to.clear();
  result.pairs.clear();
}

// Reads a parsed answer into the result (steps after a status of 200).
void read_answer(const JsonDocument& answer, TranslateResult& result) {
  if (!is_kind(answer, "", JsonKind::Object)) {
    fail(result, TranslateResult::kLocalFailure, wrong_shape_message("(root)"));
    return;
  }
  std::int64_t code = 0;
  if (!read_error_code(answer, code)) {
    fail(result, TranslateResult::kLocalFailure, wrong_shape_message("error_code"));
    return;
  }
  result.error_code = code;
  result.error_msg = answer.get_text("error_msg");
  if (code != 0 && code != TranslateResult::kSuccessCode) {
    result.failed = true;
    return;
  }
  result.from = answer.get_text("from");
  result.to = answer.get_text("to");
  const int list_kind = answer.kind_of("trans_result");
  if (list_kind == kJsonKindMissing) return;
  if (list_kind != static_cast<int>(JsonKind::Array)) {
    fail(result, TranslateResult::kLocalFailure, wrong_shape_message("trans_result"));
    return;
  }
  const int count = answer.array_size("trans_result");
  result.pairs.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string entry = "trans_result[" + std::to_string(i) + "]";
    const std::string src_path = entry + ".src";
    const std::string dst_path = entry + ".dst";
    if (!is_kind(answer, src_path, JsonKind::String)) {
      fail(result, TranslateResult::kLocalFailure, wrong_shape_message(src_path));
      return;
    }
    if (!is_kind(answer, dst_path, JsonKind::String)) {
      fail(result, TranslateResult::kLocalFailure, wrong_shape_message(dst_path));
      return;
    }
    result.pairs[static_cast<std::size_t>(i)].src = answer.get_text(src_path);
    result.pairs[static_cast<std::size_t>(i)].dst = answer.get_text(dst_path);
  }
}

}  // namespace

TranslateResult TranslateClient::translate(std::string_view query,
                                           std::optional<std::string_view> from_name,
                                           std::optional<std::string_view> to_name) const {
  TranslateResult result;
  try {
    // A text ends at its first zero byte; the rest is never sent or signed.
    if (auto zero = query.find('\0'); zero != std::string_view::npos) query = query.substr(0, zero);

    const std::string app = app_id();
    const std::string salt = make_salt();
    // The API checks the sign over the UTF-8 query before percent-encoding.
    std::string query_utf8 = gbk_to_utf8_bytes(query);
    if (auto zero = query_utf8.find('\0'); zero != std::string::npos) query_utf8.resize(zero);

    FormParams params;
    params.add("q", url_encode(query, /*keep_unreserved=*/true, /*as_utf8=*/true));
    params.add("from", language_code(from_name.value_or(default_source_name())));
    params.add("to", language_code(to_name.value_or(default_target_name())));
    params.add("appid", app);
    params.add("salt", salt);
    params.add("sign", make_sign(app, query_utf8, salt, secret_key()));

    HttpRequest request;
    request.set_timeouts(settings_.resolve_timeout_ms, settings_.connect_timeout_ms,
                         settings_.send_timeout_ms, settings_.receive_timeout_ms);
    request.open("POST", settings_.endpoint);
    request.send(params.to_query());

    const int status = request.status();
    if (status != 200) {
      fail(result, TranslateResult::kLocalFailure, "Http.GetStatus() = " + std::to_string(status));
      return result;
    }
    JsonDocument answer;
    if (!answer.parse(request.response_text(), /*decode_escapes=*/true)) {
      fail(result, TranslateResult::kLocalFailure, unreadable_answer_message());
      return result;
    }
    read_answer(answer, result);
  } catch (const std::exception&) {
    // Only allocation can throw here (an answer too large to hold).
    static const std::string no_memory = utf8_to_gbk("内存不足");
    fail(result, TranslateResult::kLocalFailure, no_memory);
  }
  return result;
}

}  // namespace yz
