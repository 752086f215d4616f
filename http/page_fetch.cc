/*
 * Runs one HTTP request through a Transfer and turns the response into a GBK page text, storing
 * what it learns in the caller's PageFetchArguments. fetch checks the platform and URL, then sets
 * proxy, URL, timeouts, credentials, redirects and the method, body and header lines on the
 * transfer, in that order. It performs the request, maps the outcome stage to a numbered failure
 * text or carries on, then reads the headers, merges cookies and decodes the body by its declared
 * charset. The exported fetch_page wraps fetch so that a std::exception yields the empty text with
 * body_complete false.
 */
#include "http/page_fetch.h"

#include <algorithm>
#include <vector>

#include "http/charset_decoder.h"
#include "http/http_text.h"
#include "http/pending_input.h"
#include "http/regex_matcher.h"
#include "http/request_target.h"
#include "http/response_headers.h"
#include "http/transfer.h"

namespace yz {

namespace {

// The numbered failure texts, written here in UTF-8 and handed out in GBK.
enum class Failure {
  k700NoPlatform,
  k701BadUrl,
  k702Session,
  k703Connection,
  k704Request,
  k705Timeouts,
  k707Credentials,
  k708Cookies,
  k709Redirects,
  k710Headers,
  k711Send,
  k712NoResponse,
  k713Read,
};

// Each enumerator has its case; the text is converted to GBK on every call.
std::string failure_text(Failure failure) {
  const char* utf8 = "";
  switch (failure) {
    case Failure::k700NoPlatform:
      utf8 = "700 当前系统不支持WinHttp服务!";
      break;
    case Failure::k701BadUrl:
      utf8 = "701 解析URL地址失败!";
      break;
    case Failure::k702Session:
      utf8 = "702 创建WinHttp会话失败!";
      break;
    case Failure::k703Connection:
      utf8 = "703 创建WinHttp连接失败!";
      break;
    case Failure::k704Request:
      utf8 = "704 创建WinHttp请求失败!";
      break;
    case Failure::k705Timeouts:
      utf8 = "705 设置超时时间失败!";
      break;
    case Failure::k707Credentials:
      utf8 = "707 设置代理凭证失败!";
      break;
    case Failure::k708Cookies:
      utf8 = "708 禁止自动设置Cookies失败!";
      break;
    case Failure::k709Redirects:
      utf8 = "709 重定向设置失败!";
      break;
    case Failure::k710Headers:
      utf8 = "710 设置协议头失败!";
      break;
    case Failure::k711Send:
      utf8 = "711 发送请求失败!";
      break;
    case Failure::k712NoResponse:
      utf8 = "712 服务器未响应!";
      break;
    case Failure::k713Read:
      utf8 = "713 读取数据失败!";
      break;
  }
  return utf8_to_gbk(utf8);
}

// The array order matches the documented method_index values, so kPost is POST's index.
constexpr const char* kMethods[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
constexpr int kPost = 1;
constexpr long long kDefaultTimeoutMs = 30000;
// Only the first 1024 bytes of the page are searched. Group 1 takes the name after "charset=",
// skipping one optional non-word character: <meta charset="utf-8"> yields utf-8.
constexpr size_t kCharsetWindow = 1024;
constexpr const char* kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

using http_text::contains_ignoring_case;

// A given but empty value counts here as not given.
bool given_nonempty(const std::optional<std::string>& text) { return text && !text->empty(); }

// The request header block: the caller's lines, then each default line whose
// probe the block lacks.
std::string request_header_text(const PageFetchArguments& arguments, int method_index) {
  std::string text;
  // Every later probe searches the caller's lines too, ignoring case, so a caller's "user-agent:
  // x" keeps the default out; a probe needs the ": " with its space.
  if (given_nonempty(arguments.extra_headers)) text = *arguments.extra_headers + "\r\n";
  auto add_unless = [&](std::string_view probe, std::string_view line) {
    if (!contains_ignoring_case(text, probe)) {
      text.append(line);
      text.append("\r\n");
    }
  };
  add_unless("User-Agent: ", "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)");
  add_unless("Accept: ", "Accept: text/html, application/xhtml+xml, */*");
  add_unless("Accept-Encoding: ", "Accept-Encoding: gbk, GB2312");
  add_unless("Accept-Language: ", "Accept-Language: zh-cn");
  // The Content-Type probe below is case-sensitive std::string::find, unlike add_unless.
  if (method_index == kPost) {
    // A caller's lower-case line is renamed so that the exact-case probe sees it.
    if (text.find("content-type:") != std::string::npos) {
      // Each replacement keeps the length at 12, so the search resumes just past it; every
      // "content-type" in the block is renamed, values included.
      for (size_t at = text.find("content-type"); at != std::string::npos; at = text.find("content-type", at + 12)) {
        text.replace(at, 12, "Content-Type");
      }
    }
    if (text.find("Content-Type:") == std::string::npos) {
      text.append("Content-Type: application/x-www-form-urlencoded\r\n");
    }
  }
  add_unless("Cache-Control: ", "Cache-Control: no-cache");
  // Added only for a non-empty send_cookies, and not when the caller's lines already hold a Cookie
  // line.
  if (given_nonempty(arguments.send_cookies)) add_unless("Cookie: ", "Cookie: " + *arguments.send_cookies);
  return text;
}

// Splits on LF, drops one trailing CR and skips empty lines: "A: 1\r\n\r\nB: 2" gives two lines.
std::vector<std::string> header_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The page text before any charset step: the body up to its first zero byte.
std::string text_of_body(const ByteBuffer& body) { return body.substr(0, body.find('\0')); }

// Decodes the page by the charset its head declares in a <meta> tag; GBK and
// GB2312 pages, and pages that declare nothing ICU knows, stay as they are.
void apply_declared_charset(std::string& page, const ByteBuffer& body) {
  RegexMatcher matcher;
  // execute can succeed with no match; submatch_value then returns the empty text and nothing is
  // decoded.
  if (!matcher.execute(kCharsetPattern, std::string_view(page).substr(0, kCharsetWindow))) return;
  const std::string charset = matcher.submatch_value(1, 1);
  // The comparison is case-sensitive, so a declared "GBK" goes to decode_charset; when decoding
  // fails the page stays as it is.
  if (!charset.empty() && charset != "gbk" && charset != "gb2312") {
    if (auto decoded = decode_charset(body, charset)) page = std::move(*decoded);
  }
  if (matcher.match_count() > 0) process_pending_input();
}

std::string fetch(std::string_view target_url, PageFetchArguments& arguments) {
  // Reset first so a value left by an earlier call on the same arguments does not carry over.
  arguments.body_complete = true;
  // Every way out but the set-up steps of credentials, cookies and redirects
  // lets the window catch up once more, as it would after a normal fetch.
  bool breathe_on_exit = true;
  // Stores only the failure text; every other out field keeps what it held.
  auto fail = [&](Failure failure) {
    arguments.returned_status = failure_text(failure);
    if (breathe_on_exit) process_pending_input();
    return std::string();
  };

  if (!transfer_available()) return fail(Failure::k700NoPlatform);
  const std::optional<RequestTarget> target = split_request_url(target_url);
  if (!target) return fail(Failure::k701BadUrl);

  Transfer transfer;
  if (!transfer.opened()) return fail(Failure::k702Session);
  if (!transfer.set_proxy(arguments.proxy_address.value_or(""))) return fail(Failure::k702Session);
  if (!transfer.set_url(wire_url(*target))) return fail(Failure::k704Request);

  const long long seconds = arguments.timeout_seconds.value_or(0);
  // Seconds are widened to long long, so the product cannot overflow: 10 gives 10000 ms, 3000000
  // gives 3000000000, clamped below to 2147483647.
  const long long timeout_ms = seconds > 0 ? seconds * 1000 : kDefaultTimeoutMs;
  if (!transfer.set_timeouts(static_cast<long>(std::min<long long>(timeout_ms, 0x7FFFFFFF)))) {
    return fail(Failure::k705Timeouts);
  }

  // Failures 707 and 709 return without calling process_pending_input.
  breathe_on_exit = false;
  if (given_nonempty(arguments.server_user) && given_nonempty(arguments.server_password) &&
      !transfer.set_server_credentials(*arguments.server_user, *arguments.server_password)) {
    return fail(Failure::k707Credentials);
  }
  if (given_nonempty(arguments.proxy_user) && given_nonempty(arguments.proxy_password) &&
      !transfer.set_proxy_credentials(*arguments.proxy_user, *arguments.proxy_password)) {
    return fail(Failure::k707Credentials);
  }
  // The transfer keeps no cookies of its own whether or not the caller sends
  // any, so there is no cookie switch to set.
  if (!transfer.set_redirects(!arguments.no_redirect.value_or(false), target->secure)) {
    return fail(Failure::k709Redirects);
  }
  breathe_on_exit = true;

  int method_index = arguments.method_index.value_or(0);
  // Falling back to GET keeps the kMethods index within bounds.
  if (method_index < 0 || method_index > 7) method_index = 0;
  const std::string headers = request_header_text(arguments, method_index);
  if (!transfer.set_request(kMethods[method_index], arguments.post_text.value_or(""), header_lines(headers))) {
    return fail(Failure::k710Headers);
  }

  TransferOutcome outcome = transfer.perform();
  // A broken body records 713 and carries on; with headers present, the status line written below
  // replaces that text.
  switch (outcome.stage) {
    case TransferOutcome::Stage::kBadUrl:
      return fail(Failure::k701BadUrl);
    case TransferOutcome::Stage::kNotSent:
      return fail(Failure::k711Send);
    case TransferOutcome::Stage::kNoResponse:
      return fail(Failure::k712NoResponse);
    case TransferOutcome::Stage::kBodyBroken:
      arguments.returned_status = failure_text(Failure::k713Read);
      arguments.body_complete = false;
      break;
    case TransferOutcome::Stage::kComplete:
      break;
  }
  // returned_status keeps the 713 text after a broken body, otherwise its earlier value.
  if (outcome.raw_headers.empty()) {
    process_pending_input();
    return std::string();
  }

  arguments.returned_headers = outcome.raw_headers;
  arguments.returned_status = status_from_headers(outcome.raw_headers);
  // The callback lets the header walk call process_pending_input as it goes.
  ResponseHeaderFacts facts = read_header_lines(outcome.raw_headers, process_pending_input);
  // Without a Location header the earlier value stays.
  if (facts.location) arguments.returned_location = std::move(*facts.location);
  arguments.returned_cookies = std::move(facts.cookies);
  // Merging needs auto_merge_cookies not false and send_cookies given, even empty;
  // returned_cookies is what gets replaced.
  if (arguments.auto_merge_cookies.value_or(true) && arguments.send_cookies) {
    arguments.returned_cookies = merge_cookie_texts(*arguments.send_cookies, arguments.returned_cookies);
  }

  arguments.returned_body = std::move(outcome.body);
  // A body "ab\0cd" gives the page "ab", while returned_body and the charset decode keep all five
  // bytes.
  std::string page = text_of_body(arguments.returned_body);
  apply_declared_charset(page, arguments.returned_body);
  process_pending_input();
  return page;
}

}  // namespace

std::string fetch_page(std::string_view target_url, PageFetchArguments& arguments) {
  // Only std::exception is caught; fields stored before the throw stay.
  try {
    return fetch(target_url, arguments);
  } catch (const std::exception&) {
    // Out of memory on a huge page: whatever the call stored stays, the page is lost.
    arguments.body_complete = false;
    return std::string();
  }
}

std::string fetch_page(std::string_view target_url) {
  PageFetchArguments arguments;
  return fetch_page(target_url, arguments);
}

bool fetched_with_status_200(const PageFetchArguments& arguments) {
  const std::string& status = arguments.returned_status;
  // "200 OK" and "200" pass; "2000 x", a numbered failure text, or a cut-short body do not.
  return arguments.body_complete && status.rfind("200", 0) == 0 && (status.size() == 3 || status[3] == ' ');
}

}  // namespace yz
