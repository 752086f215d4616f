// The manual page yanzhou(1), written in roff from the command table.
#include <string>
#include <string_view>
#include <utility>

#include "cli/command_table.h"
#include "cli/reference_docs.h"
#include "cli/wide_text.h"
#include "core/engine_settings_file.h"
#include "core/history_store.h"
#include "core/protected_terms_file.h"
#include "core/user_settings.h"
#include "core/version.h"
#include "translate/backend_factory.h"
#include "translate/credentials_file.h"

namespace yz {
namespace {

// Text as roff prints it: backslashes and minus signs escaped (a "-" left
// alone may become a hyphen, which breaks copied options), no line that
// starts like a request, and a break point (\:) wherever a line of Chinese
// may break, since roff breaks lines at blanks only.
std::string roff(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t cp = next_code_point(text, i);
    // \& is roff's zero-width escape: put before a leading '.' or '\'', it keeps roff from reading
    // the line as a request.
    if (line_start && (cp == '.' || cp == '\'')) out += "\\&";
    if (cp == '\\') {
      out += "\\e";
    } else if (cp == '-') {
      out += "\\-";
    } else {
      out.append(text.substr(start, i - start));
    }
    // Only the code point just written decides whether the next one starts a line, so the
    // leading-dot check applies only right after a "\n".
    line_start = cp == '\n';
    // Reads ahead with a copy of i, so the loop still takes the next code point itself; nothing is
    // added after the last code point.
    if (i < text.size()) {
      std::size_t peek = i;
      const char32_t after = next_code_point(text, peek);
      // For "中文" both code points are wide and neither is a blank or a newline, so the result is
      // "中\:文". In "中，" the comma never starts a line, and after "（" no break is allowed, so
      // neither of those places gets a break point.
      if ((is_wide(cp) || is_wide(after)) && cp != ' ' && after != ' ' && cp != '\n' && after != '\n' &&
          !never_ends_line(cp) && !never_starts_line(after)) {
        out += "\\:";
      }
    }
  }
  return out;
}

// Paragraphs separated by "\n", each its own roff paragraph.
std::string paragraphs(std::string_view text) {
  std::string out;
  // Empty text gives no lines and so no .PP. An empty line between two "\n" still gives a .PP with
  // an empty body.
  for (std::string_view paragraph : lines_of(text)) out += ".PP\n" + roff(paragraph) + "\n";
  return out;
}

std::string synopsis_lines(const CommandInfo& command) {
  std::string out;
  // Each synopsis form gets a line of its own, which the caller wraps in .nf/.fi, with the program
  // name in bold (\fB…\fR) in front.
  for (std::string_view form : lines_of(command.synopsis)) out += "\\fByanzhou\\fR " + roff(form) + "\n";
  return out;
}

std::string option_item(const OptionInfo& option) {
  std::string out = ".TP\n";
  // With .TP, the next line is the tag and the line after it is the indented body, so the names
  // and the value must all stay on this one tag line.
  if (!option.short_name.empty()) out += "\\fB" + roff(option.short_name) + "\\fR, ";
  out += "\\fB" + roff(option.name) + "\\fR";
  if (!option.value.empty()) out += " \\fI" + roff(option.value) + "\\fR";
  out += "\n" + roff(option.help) + "\n";
  // .br puts the environment variable on a line of its own inside the same item's body.
  if (!option.env.empty()) out += ".br\n环境变量：\\fB" + roff(option.env) + "\\fR\n";
  return out;
}

std::string item(std::string_view name, std::string_view text) {
  return ".TP\n\\fB" + roff(name) + "\\fR\n" + roff(text) + "\n";
}

}  // namespace

std::string manual_page() {
  // The first line is a roff comment. The third .TH field is left empty.
  std::string page =
      ".\\\" yanzhou(1), made from the command table (cli/command_table.cc) at build time.\n"
      ".TH YANZHOU 1 \"\" \"yanzhou " +
      std::string(kVersion) +
      "\" \"用户命令\"\n"
      // Lines flush left, never stretched, and no word hyphenated: stretched
      // blanks and hyphens look wrong between Chinese characters.
      ".ad l\n.nh\n"
      ".SH 名称\n"
      "yanzhou \\- 砚舟AI+ 文章智能伪原创：经翻译往返改写中文文章\n"
      ".SH 概要\n.nf\n";
  // The command table is walked twice: once here for the synopsis, and again below for the
  // sections, in the same order.
  for (const CommandInfo& command : command_table()) page += synopsis_lines(command);
  page += ".fi\n.SH 描述\n" +
          paragraphs(
              "yanzhou 把一篇中文文章经百度通用文本翻译接口（或有道、腾讯、OpenAI 兼容接口）译成英文再译回中文，"
              "得到改写后的文章（伪原创），并给出字数和原创度。它有窗口、命令行和本地 HTTP 接口三种用法，"
              "都使用翻译账户自己的 AppID 和密钥。");
  page += ".SH 命令\n";
  for (const CommandInfo& command : command_table()) {
    // The entry with an empty name is the program run without a command.
    page += ".SS " + (command.name.empty() ? std::string("（不带命令）") : roff(command.name)) + "\n";
    page += ".nf\n" + synopsis_lines(command) + ".fi\n";
    // Joining with "。\n" makes the summary the first paragraph and each description line a
    // paragraph after it.
    page += paragraphs(std::string(command.summary) + "。\n" + std::string(command.description));
    std::string own;
    for (const OptionInfo& option : option_table()) {
      // commands is tested as a bit set, so an option that several commands share is listed under
      // each of them. Options taken everywhere are left for the shared section.
      if (!option.everywhere && (option.commands & command.commands) != 0) own += option_item(option);
    }
    // .RS/.RE indent the list. A command with no options of its own gets no 选项 heading.
    if (!own.empty()) page += ".PP\n选项：\n.RS\n" + own + ".RE\n";
  }
  page += ".SH 共同选项\n" + paragraphs("每个命令都接受这些选项；括号中的环境变量也可以设置它，命令行优先。");
  for (const OptionInfo& option : option_table()) {
    if (option.everywhere) page += option_item(option);
  }

  page += ".SH 环境变量\n";
  for (const OptionInfo& option : option_table()) {
    // Each option that has an environment variable gets an item that points back to the option's
    // name.
    if (!option.env.empty()) page += item(option.env, "同 " + std::string(option.name) + "。");
  }
  const std::pair<const char*, const char*> engine_variables[] = {
      {kEnvYoudaoUrl, "有道翻译接口的地址"},
      {kEnvYoudaoAppKey, "有道的应用 ID"},
      {kEnvYoudaoAppSecret, "有道的应用密钥"},
      {kEnvTencentUrl, "腾讯云机器翻译接口的地址"},
      {kEnvTencentSecretId, "腾讯云的 SecretId"},
      {kEnvTencentSecretKey, "腾讯云的 SecretKey"},
      {kEnvTencentRegion, "腾讯云的地域"},
      {kEnvOpenAiBaseUrl, "OpenAI 兼容接口的基础网址"},
      {kEnvOpenAiApiKey, "OpenAI 兼容接口的密钥"},
      {kEnvOpenAiModel, "OpenAI 兼容接口使用的模型"},
      {kEnvOpenAiRequestsPerMinute, "OpenAI 兼容接口每分钟的请求数"},
  };
  for (const auto& [name, text] : engine_variables) {
    // Each engine variable is said to replace the value in the engine settings file.
    page += item(name, std::string(text) + "，代替“设置”中（" + kEngineSettingsFileName + "）的值。");
  }
  page += item("XDG_CONFIG_HOME", "程序所在的文件夹不能存放设置时，配置文件夹为 $XDG_CONFIG_HOME/yanzhou。");
  page += item("HOME", "没有 XDG_CONFIG_HOME 时，配置文件夹为 $HOME/.config/yanzhou。");

  page += ".SH 文件\n" + paragraphs("都在配置文件夹中（见 --config-dir），只有本人可读，每次都整体替换写入：");
  page += item(kCredentialsFileName, "百度翻译的 AppID 和密钥（用 yanzhou credentials 或窗口的“设置”填写）。");
  page += item(kUserSettingsFileName, "版本、自定义限额、历史记录开关等设置。");
  page += item(kEngineSettingsFileName, "其他翻译引擎的选择和密钥。");
  page += item(kProtectedTermsFileName, "“锁定词”：改写时保持原样的词语，每行一个。");
  page += item(kHistoryFileName, "改写历史（SQLite 数据库）；yanzhou history 查看。");

  page += ".SH 退出状态\n";
  for (const ExitStatusInfo& status : exit_status_table()) page += item(std::to_string(status.code), status.meaning);

  // The examples sit inside .nf/.fi so that each command stays on its own line, and roff() still
  // escapes their "-" and "--".
  page += ".SH 示例\n.nf\n" +
          roff(
              "yanzhou credentials\n"
              "yanzhou rewrite 文章.txt > 结果.txt\n"
              "yanzhou rewrite --strength 2 --protect \"砚舟,iPhone 15\" 文章.txt\n"
              "yanzhou rewrite --format html 页面.html --diff\n"
              "yanzhou rewrite 文章/ --out-dir 结果/\n"
              "yanzhou history --search 旅游\n"
              "YANZHOU_SERVE_TOKEN=口令 yanzhou serve --listen 0.0.0.0:8787\n") +
          ".fi\n";
  return page;
}

}  // namespace yz
