#include "translate/missing_keys.h"

namespace yz {

namespace {

bool blank(std::string_view key) { return key.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

std::string missing_baidu_keys(std::string_view app_id, std::string_view secret_key) {
  const bool no_app_id = blank(app_id), no_key = blank(secret_key);
  if (no_app_id && no_key) return "AppID 和密钥";
  if (no_app_id) return "AppID";
  if (no_key) return "密钥";
  return {};
}

std::string keys_not_entered(std::string_view missing) {
  if (missing.empty()) return {};
  // A blank between Chinese and a Latin word, none between Chinese words.
  const bool latin = static_cast<unsigned char>(missing.front()) < 0x80;
  return std::string("尚未填写") + (latin ? " " : "") + std::string(missing);
}

}  // namespace yz
