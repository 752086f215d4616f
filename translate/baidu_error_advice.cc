/*
 * Turns Baidu API error codes and libcurl transport codes into UTF-8 advice. An API code is looked
 * up linearly in a fixed table, and a fixed set of four codes counts as healing. Transport codes
 * are grouped by cause in a switch, and the transport's own text is appended to the advice.
 */
#include "translate/baidu_error_advice.h"

namespace yz {
namespace {

struct Advice {
  std::int64_t code;
  const char* text;
};

// Searched front to back by baidu_error_advice. Every code appears once, so the order does not
// matter, and a code that is not listed yields empty advice.
constexpr Advice kAdvice[] = {
    {52001, "请求超时：请重试。"},
    {52002, "系统错误：请重试。"},
    {52003, "未授权用户：请检查 AppID 是否正确，或服务是否已开通。"},
    {54000, "必填参数为空：请检查是否少传参数（文章是否为空）。"},
    {54001, "签名错误：请检查密钥是否正确，有无多余空格。"},
    {54003, "访问频率受限：请降低调用频率，或认证后切换高级版。"},
    {54004, "账户余额不足：请前往管理控制台充值。"},
    {54005, "长query请求频繁：请降低长文本的发送频率，3 秒后再试。"},
    {58000, "客户端IP非法：请检查开发者信息中填写的 IP 地址（动态 IP 建议留空）。"},
    {58001, "译文语言方向不支持：请检查语言是否在语言列表中。"},
    {58002, "服务当前已关闭：请前往管理控制台开启服务。"},
    {58003, "此IP已被封禁：同一 IP 当日使用多个 AppID 会被封禁，次日解封。"},
    {90107, "认证未通过或未生效：请前往\"我的认证\"查看进度。"},
    {20003, "请求内容存在安全风险：请检查请求内容。"},
};

// libcurl's result codes that name a cause the user can act on.
constexpr int kCouldNotResolveProxy = 5;
constexpr int kCouldNotResolveHost = 6;
constexpr int kCouldNotConnect = 7;
constexpr int kOperationTimedOut = 28;
constexpr int kSslConnectError = 35;
constexpr int kPeerFailedVerification = 60;
constexpr int kSslCaCertBadFile = 77;

}  // namespace

std::string baidu_error_advice(std::int64_t error_code) {
  for (const Advice& advice : kAdvice) {
    if (advice.code == error_code) return advice.text;
  }
  return {};
}

bool baidu_error_heals(std::int64_t error_code) {
  // Only these four codes heal. Every other code, undocumented ones included, makes api_error
  // return a fatal reply.
  return error_code == 52001 || error_code == 52002 || error_code == 54003 || error_code == 54005;
}

std::string transport_failure_advice(int transport_code, std::string_view transport_text) {
  // A code of 0 means there was no transport fault, so there is no advice.
  if (transport_code == 0) return {};
  std::string cause;
  switch (transport_code) {
    case kCouldNotResolveHost:
    case kCouldNotResolveProxy:
      cause = "无法解析主机名：请检查网络连接和 DNS 设置，以及翻译接口地址是否写对。";
      break;
    case kCouldNotConnect:
      cause = "连接被拒绝：服务器没有接受连接，请检查翻译接口地址和端口，或本机防火墙、代理设置。";
      break;
    case kOperationTimedOut:
      cause =
          "连接超时：服务器在限定时间内没有回应，请检查网络是否通畅，稍后再试，或调大请求超时（--request-timeout）。";
      break;
    case kSslConnectError:
    case kPeerFailedVerification:
    case kSslCaCertBadFile:
      cause =
          "证书不受信任：无法验证服务器的 HTTPS 证书，请检查系统时间和根证书（ca-certificates），或是否有代理拦截了 "
          "HTTPS。";
      break;
    default:
      cause = "网络错误：没有收到服务器的回应，请检查网络连接。";
      break;
  }
  // Non-empty transport text is appended in full-width parentheses after the cause. The default
  // branch covers every unlisted nonzero code.
  if (!transport_text.empty()) cause += "（" + std::string(transport_text) + "）";
  return cause;
}

}  // namespace yz
