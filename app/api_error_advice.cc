/*
 * Looks up a backend error code in a fixed table and returns the matching advice passed through
 * gbk(). A code not in the table gives an empty string, so callers can tell that no advice exists.
 */
#include "app/api_error_advice.h"

#include "app/ui_text.h"

namespace yz {
namespace {

struct Advice {
  std::int64_t code;
  const char* text;  // UTF-8
};

// The codes are all different, so the linear search finds at most one entry and the order of
// entries does not matter.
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

}  // namespace

std::string api_error_advice(std::int64_t error_code) {
  for (const Advice& advice : kAdvice) {
    if (advice.code == error_code) return gbk(advice.text);
  }
  return std::string();
}

}  // namespace yz
