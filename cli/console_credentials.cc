/*
 * Takes the AppID and the secret key from two lines of input, trims them, and stores them through
 * a TranslateClient loaded from the credentials file. The stream form reads both lines from any
 * input. The standard-stream form prompts on standard error and reads the key with echo off when
 * input is a terminal. Both end in save(), which refuses an empty key with kExitUsage before the
 * configuration folder is touched.
 */
#include "cli/console_credentials.h"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "cli/console_rewrite.h"
#include "platform/terminal.h"
#include "text/code_page.h"
#include "translate/translate_client.h"

namespace yz {
namespace {

// The blanks include \r, so a line that ends in \r\n loses it: "  abc \r" gives "abc". An
// all-blank text gives an empty string.
std::string trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

std::optional<std::string> read_line(std::istream& in) {
  std::string text;
  // End of input gives nullopt, which save() treats like an empty line.
  if (!std::getline(in, text)) return std::nullopt;
  return text;
}

struct EnteredKeys {
  std::optional<std::string> app_id, secret_key;
};

int save(const CommandLine& line, const EnteredKeys& keys, std::ostream& out, std::ostream& err) {
  const std::string app_id = trimmed(keys.app_id.value_or(""));
  const std::string secret_key = trimmed(keys.secret_key.value_or(""));
  // A missing line and a blank line both end here. When both keys are empty, the AppID is the one
  // named.
  if (app_id.empty() || secret_key.empty()) {
    err << "yanzhou: " << (app_id.empty() ? "AppID" : "密钥") << " 为空，未保存：请依次输入 AppID 和密钥（各占一行）\n";
    return kExitUsage;
  }
  const Settings& settings = line.settings;
  ensure_config_dir(settings);
  TranslateSettings translate_settings;
  if (settings.translate_url) translate_settings.endpoint = *settings.translate_url;
  TranslateClient client(translate_settings);
  client.init(settings.credentials_file());
  // The client holds GBK texts, as the window's boxes give them.
  if (!client.set_credentials(utf8_to_gbk(app_id), utf8_to_gbk(secret_key))) {
    err << "yanzhou: 无法保存 " << settings.credentials_path() << "：请检查该文件夹是否可写\n";
    return kExitRewriteFailed;
  }
  out << "已保存到 " << settings.credentials_path() << '\n';
  return kExitSuccess;
}

}  // namespace

int run_credentials_command(const CommandLine& line, std::istream& in, std::ostream& out, std::ostream& err) {
  EnteredKeys keys;
  keys.app_id = read_line(in);
  keys.secret_key = read_line(in);
  return save(line, keys, out, err);
}

int run_credentials_command_on_standard_streams(const CommandLine& line) {
  if (!is_terminal(StandardStream::kInput)) return run_credentials_command(line, std::cin, std::cout, std::cerr);
  EnteredKeys keys;
  std::cerr << "AppID: " << std::flush;
  keys.app_id = read_line(std::cin);
  // The key is asked for only when an AppID line was read; at end of input save() refuses the
  // empty AppID.
  if (keys.app_id) {
    // Echo goes off before the prompt shows, so a key typed (or pasted) the
    // moment the prompt appears is never shown.
    EchoOff quiet;
    std::cerr << "密钥（输入时不显示）: " << std::flush;
    keys.secret_key = read_line(std::cin);
  }
  return save(line, keys, std::cout, std::cerr);
}

}  // namespace yz
