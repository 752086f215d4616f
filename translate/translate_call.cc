// TranslateClient::translate: one signed POST to the API and the reading of
// its JSON answer into a TranslateResult.
#include <bit>
#include <charconv>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "http/http_request.h"
#include "json/json_node.h"
#include "text/code_page.h"
#include "text/form_params.h"
#include "text/url_codec.h"
#include "translate/api_error_code.h"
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
// The API answers every non-blank line with one entry, so an answer without
// entries, or with another count, would drop or make up paragraphs.
const std::string& no_entries_message() {
  static const std::string text = utf8_to_gbk("返回结果为空");
  return text;
}
std::string line_count_message(std::size_t sent, std::size_t received) {
  return utf8_to_gbk("返回结果行数不符: 发送" + std::to_string(sent) + "行, 收到" + std::to_string(received) + "行");
}
const std::string& too_large_message() {
  static const std::string text = utf8_to_gbk("返回内容过大");
  return text;
}

// The lines of the query (split at "\n") that hold more than blanks; the API
// answers exactly these.
std::size_t count_non_blank_lines(std::string_view query) {
  std::size_t count = 0;
  while (true) {
    const std::size_t end = query.find('\n');
    const std::string_view line = query.substr(0, end);
    if (line.find_first_not_of(" \t\r\v\f") != std::string_view::npos) ++count;
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return count;
}

// The units as the little-endian UTF-16 bytes the tree is parsed from. On a
// little-endian host that is a view of the units themselves, so a large
// answer is not copied once more; elsewhere the bytes go to `scratch`.
std::string_view little_endian_bytes(const std::u16string& units, ByteBuffer& scratch) {
  if constexpr (std::endian::native == std::endian::little) {
    return {reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t)};
  } else {
    scratch.clear();
    scratch.reserve(units.size() * 2);
    for (char16_t unit : units) {
      scratch.push_back(static_cast<char>(unit & 0xFF));
      scratch.push_back(static_cast<char>(unit >> 8));
    }
    return scratch;
  }
}

bool is_kind(const JsonDocument& document, std::string_view path, JsonKind kind) {
  return document.kind_of(path) == kind;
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
void read_answer(const JsonDocument& answer, std::size_t lines_sent, TranslateResult& result) {
  if (!is_kind(answer, "", JsonKind::Object)) {
    fail(result, TranslateResult::kLocalFailure, wrong_shape_message("(root)"));
    return;
  }
  std::int64_t code = 0;
  if (!read_api_error_code(answer, code)) {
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
  const std::optional<JsonKind> list_kind = answer.kind_of("trans_result");
  if (!list_kind) {
    fail(result, TranslateResult::kLocalFailure, no_entries_message());
    return;
  }
  if (list_kind != JsonKind::Array) {
    fail(result, TranslateResult::kLocalFailure, wrong_shape_message("trans_result"));
    return;
  }
  // Entries are read through their own handles with UTF-16 member names, so
  // that no path text is built, converted and parsed twice per paragraph.
  static const ByteBuffer kSrc = gbk_to_utf16("src", /*strip_terminator=*/true);
  static const ByteBuffer kDst = gbk_to_utf16("dst", /*strip_terminator=*/true);
  std::vector<JsonDocument> entries;
  answer.children("trans_result", entries);
  if (entries.empty()) {
    fail(result, TranslateResult::kLocalFailure, no_entries_message());
    return;
  }
  if (entries.size() != lines_sent) {
    fail(result, TranslateResult::kLocalFailure, line_count_message(lines_sent, entries.size()));
    return;
  }
  result.pairs.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (const auto* member : {&kSrc, &kDst}) {
      if (entries[i].kind_of_w(*member) != JsonKind::String) {
        const std::string path = "trans_result[" + std::to_string(i) + "]." + (member == &kSrc ? "src" : "dst");
        fail(result, TranslateResult::kLocalFailure, wrong_shape_message(path));
        return;
      }
    }
    result.pairs[i].src = utf16_to_gbk(entries[i].get_text_w(kSrc));
    result.pairs[i].dst = utf16_to_gbk(entries[i].get_text_w(kDst));
  }
}

}  // namespace

TranslateResult TranslateClient::translate(std::string_view query, std::optional<std::string_view> from_name,
                                           std::optional<std::string_view> to_name) const {
  TranslateResult result;
  try {
    // A text ends at its first zero byte; the rest is never sent or signed.
    if (auto zero = query.find('\0'); zero != std::string_view::npos) query = query.substr(0, zero);

    if (load_.state == CredentialsLoad::State::kUnreadable && !has_usable_credentials()) {
      fail(result, TranslateResult::kLocalFailure, utf8_to_gbk(load_.message()));
      return result;
    }
    const std::string app = app_id();
    const std::string salt = make_salt();
    // The API checks the sign over the UTF-8 query before percent-encoding.
    std::string query_utf8 = gbk_to_utf8(query);
    if (auto zero = query_utf8.find('\0'); zero != std::string::npos) query_utf8.resize(zero);

    FormParams params;
    // Percent-encoding the UTF-8 bytes as they are is url_encode with
    // as_utf8 on the GBK query, without converting the query a second time.
    params.add("q", url_encode(query_utf8, /*keep_unreserved=*/true, /*as_utf8=*/false));
    params.add("from", language_code(from_name.value_or(default_source_name())));
    params.add("to", language_code(to_name.value_or(default_target_name())));
    params.add("appid", app);
    params.add("salt", salt);
    params.add("sign", make_sign(app, query_utf8, salt, secret_key()));

    HttpRequest request;
    request.set_timeouts(settings_.resolve_timeout_ms, settings_.connect_timeout_ms, settings_.send_timeout_ms,
                         settings_.receive_timeout_ms);
    // The API does not redirect; following one would send the AppID, the
    // query and the signature wherever the answer pointed.
    request.set_follow_redirects(0);
    if (auto component = request.component_handle()) {
      component->SetMaxResponseBytes(kMaxTranslateAnswerBytes);
    }
    request.open("POST", settings_.endpoint);
    // The body is ASCII (every non-ASCII byte of the query is percent-encoded),
    // so its bytes are what the text form would send after turning it into
    // UTF-8; sending them as bytes skips converting a long body for nothing.
    request.send_bytes(params.to_query());

    const int status = request.status();
    if (auto component = request.component_handle(); component && component->ResponseTooLarge()) {
      fail(result, TranslateResult::kLocalFailure, too_large_message());
      return result;
    }
    if (status != 200) {
      fail(result, TranslateResult::kLocalFailure, http_status_message(status));
      return result;
    }
    // The body goes from UTF-8 straight into the tree's UTF-16; texts read
    // from the tree come out as GBK, exactly as if the whole body had been
    // turned into GBK first, without that extra copy of a large answer.
    const std::u16string units = to_utf16_units(request.response_body_view(), kCodePageUtf8);
    ByteBuffer scratch;
    JsonDocument answer;
    if (!answer.parse_w(little_endian_bytes(units, scratch), /*decode_escapes=*/true)) {
      fail(result, TranslateResult::kLocalFailure, unreadable_answer_message());
      return result;
    }
    read_answer(answer, count_non_blank_lines(query_utf8), result);
  } catch (const std::exception&) {
    // Only allocation can throw here (an answer too large to hold).
    static const std::string no_memory = utf8_to_gbk("内存不足");
    fail(result, TranslateResult::kLocalFailure, no_memory);
  }
  return result;
}

}  // namespace yz
