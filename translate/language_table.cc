#include "translate/language_table.h"

#include "text/code_page.h"

namespace yz {

namespace {

// Kept in UTF-8 here so that it stays readable; the system's texts are GBK,
// so it is converted once on first use.
constexpr char kLanguageTableUtf8[] =
    "{\r\n"
    "    \"自动检测\": \"auto\",\r\n"
    "    \"中文\": \"zh\",\r\n"
    "    \"英语\": \"en\",\r\n"
    "    \"粤语\": \"yue\",\r\n"
    "    \"文言文\": \"wyw\",\r\n"
    "    \"日语\": \"jp\",\r\n"
    "    \"韩语\": \"kor\",\r\n"
    "    \"法语\": \"fra\",\r\n"
    "    \"西班牙语\": \"spa\",\r\n"
    "    \"泰语\": \"th\",\r\n"
    "    \"阿拉伯语\": \"ara\",\r\n"
    "    \"俄语\": \"ru\",\r\n"
    "    \"葡萄牙语\": \"pt\",\r\n"
    "    \"德语\": \"de\",\r\n"
    "    \"意大利语\": \"it\",\r\n"
    "    \"希腊语\": \"el\",\r\n"
    "    \"荷兰语\": \"nl\",\r\n"
    "    \"波兰语\": \"pl\",\r\n"
    "    \"保加利亚语\": \"bul\",\r\n"
    "    \"爱沙尼亚语\": \"est\",\r\n"
    "    \"丹麦语\": \"dan\",\r\n"
    "    \"芬兰语\": \"fin\",\r\n"
    "    \"捷克语\": \"cs\",\r\n"
    "    \"罗马尼亚语\": \"rom\",\r\n"
    "    \"斯洛文尼亚语\": \"slo\",\r\n"
    "    \"瑞典语\": \"swe\",\r\n"
    "    \"匈牙利语\": \"hu\",\r\n"
    "    \"繁体中文\": \"cht\",\r\n"
    "    \"越南语\": \"vie\"\r\n"
    "}";

}  // namespace

const std::string& language_table_text() {
  static const std::string text = utf8_to_gbk(kLanguageTableUtf8);
  return text;
}

}  // namespace yz
