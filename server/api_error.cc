/*
 * Turns an ApiErrorCode into an ApiError by looking it up in a fixed table of status, message and
 * advice, then renders that error as a JSON body and as the HTTP answer that carries it.
 * api_error() fills the error, api_error_body() writes it with json_quote, and
 * api_error_response() wraps that body together with the error's own headers.
 */
#include "server/api_error.h"

#include "translate/utf8_json.h"

namespace yz {
namespace {

// One row of the table: the code it answers, its HTTP status, and the UTF-8 message and advice,
// held as string literals.
struct ErrorText {
  ApiErrorCode code;
  int status;
  const char* message;
  const char* advice;
};

// Advice texts shared by more than one row.
constexpr char kUseTheApi[] = "改写用 POST /api/rewrite，查看状态用 GET /api/health。";
constexpr char kSendTheToken[] = "以请求头 \"Authorization: Bearer 令牌\" 或字段 token 发送启动服务时设定的令牌。";

// Searched in order by api_error(); a code missing from it gets status 500 and an empty message
// and advice.
constexpr ErrorText kErrors[] = {
    {ApiErrorCode::kContentMissing, 400, "缺少字段 content（要改写的文章）",
     "把文章放在字段 content 中发送：表单 content=…，或 JSON {\"content\":\"…\"}。"},
    {ApiErrorCode::kContentNotText, 400, "content 不是文本：其中有零字符",
     "只发送文章的文字；二进制文件（图片、Word 文档等）不能改写。"},
    {ApiErrorCode::kContentEncoding, 400, "content 的编码无法识别",
     "以 UTF-8 发送文章（表单按 UTF-8 做百分号编码；JSON 本身就是 UTF-8）。"},
    {ApiErrorCode::kContentTooLong, 400, "文章太长", "把文章分成几篇，分别改写。"},
    {ApiErrorCode::kTypeInvalid, 400, "type 只能是 text、html 或 markdown",
     "不填 type（按纯文本改写），或填 text、html、markdown 之一。"},
    {ApiErrorCode::kStrengthInvalid, 400, "strength 不对", "strength 填 1、2 或 3；不填则用设置中的改写强度。"},
    {ApiErrorCode::kRouteInvalid, 400, "route 不对",
     "route 写成以逗号分隔的语言代码，首尾相同，如 zh,en,zh；不填则用改写强度的路线。"},
    {ApiErrorCode::kFormatInvalid, 400, "format 只能是 json 或 text",
     "不填或填 json 得到 JSON 答复；填 text 只得到改写结果。"},
    {ApiErrorCode::kBodyNotJsonObject, 400, "请求体不是 JSON 对象",
     "JSON 请求体须是一个对象，如 {\"content\":\"…\"}；也可改用表单 "
     "application/x-www-form-urlencoded。"},
    {ApiErrorCode::kRequestMalformed, 400, "请求无法解析：不是正确的 HTTP/1.1 请求",
     "检查请求行、请求头、Content-Length 和分块编码；"
     "建议用常见的 HTTP 客户端库发送。"},
    {ApiErrorCode::kRequestIncomplete, 400, "请求不完整：请求体未收全，连接就结束了",
     "按 Content-Length 发完整个请求体（分块编码以长度为 0 的块结束），再等待答复。"},
    {ApiErrorCode::kTokenMissing, 401, "缺少令牌", kSendTheToken},
    {ApiErrorCode::kTokenWrong, 401, "令牌不对", kSendTheToken},
    {ApiErrorCode::kNotFound, 404, "没有这个地址", kUseTheApi},
    {ApiErrorCode::kMethodNotAllowed, 405, "此地址不接受这种请求方法", kUseTheApi},
    {ApiErrorCode::kRequestTimeout, 408, "请求未在时限内收全",
     "在时限内一次发完请求头和请求体；"
     "网络很慢时，可在启动服务时用 --read-deadline 放宽时限。"},
    {ApiErrorCode::kBodyTooLarge, 413, "请求体太大", "把文章分成几篇，分别改写。"},
    {ApiErrorCode::kMediaType, 415, "请求体须是表单或 JSON",
     "以 application/x-www-form-urlencoded 或 application/json 发送各字段。"},
    {ApiErrorCode::kHeadTooLarge, 431, "请求头太大", "减少请求头（例如过长的 Cookie）。"},
    {ApiErrorCode::kInternal, 500, "服务内部错误", "请重试；反复出现时，请查看服务的错误输出。"},
    {ApiErrorCode::kTransferCoding, 501, "不支持这种传输编码", "不用 Transfer-Encoding，或只用 chunked。"},
    {ApiErrorCode::kQueueFull, 503, "等待改写的文章太多", "在 Retry-After 给出的秒数之后重试。"},
    {ApiErrorCode::kStopping, 503, "服务正在停止", "服务重新启动后再试。"},
    {ApiErrorCode::kCancelledByStop, 503, "服务正在停止，本次改写已取消", "服务重新启动后再发送这篇文章。"},
    {ApiErrorCode::kTooManyConnections, 503, "连接太多", "关闭不用的连接，或复用一个连接依次发送请求，稍后再试。"},
    {ApiErrorCode::kHttpVersion, 505, "只支持 HTTP/1.0 和 HTTP/1.1", "以 HTTP/1.1 发送请求。"},
};

}  // namespace

ApiError api_error(ApiErrorCode code, std::string_view detail) {
  ApiError error;
  // The default until a row matches; a matching row sets the real status.
  error.http_status = 500;
  error.code = static_cast<std::int64_t>(code);
  // Linear scan; the first row with the code wins.
  for (const ErrorText& text : kErrors) {
    if (text.code != code) continue;
    error.http_status = text.status;
    error.message = text.message;
    error.advice = text.advice;
    break;
  }
  // The detail follows a full-width colon, so kNotFound with "/x" reads as the message, the colon,
  // then /x.
  if (!detail.empty()) error.message += std::string("：") + std::string(detail);
  return error;
}

std::string api_error_body(const ApiError& error, const std::optional<std::string>& history_problem) {
  // Fields are written in a fixed order, and strings go through json_quote, so a message holding
  // quotes or newlines stays valid JSON.
  std::string body = "{\"error_code\":" + std::to_string(error.code) + ",\"error_msg\":" + json_quote(error.message) +
                     ",\"advice\":" + json_quote(error.advice);
  // The field is left out entirely when there is no history problem.
  if (history_problem) body += ",\"history_problem\":" + json_quote(*history_problem);
  return body + "}";
}

HttpResponse api_error_response(const ApiError& error, const std::optional<std::string>& history_problem) {
  HttpResponse response;
  response.status = error.http_status;
  response.content_type = "application/json; charset=utf-8";
  // Headers such as Retry-After or Allow are copied from the error unchanged.
  response.headers = error.headers;
  response.body = api_error_body(error, history_problem);
  return response;
}

}  // namespace yz
