/*
 * Holds the tables that define the command line: one row per option, one per command, and the exit
 * statuses, with lookups over them. The option rows must sit in OptionId order, since option_info
 * indexes by id and the parser keeps one value slot per id; a compile-time check enforces this.
 * find_option serves the argument scanner by long or short name, while the commands mask on each
 * row lets the parser refuse an option under a command that does not list it, naming the allowed
 * commands through command_names. find_command and command_info map a word or a Command to its
 * help row.
 */
#include "cli/command_table.h"

#include <array>

namespace yz {
namespace {

// A short local name for command_bit, so the masks below read as sets combined with |.
constexpr CommandSet bit(Command command) { return command_bit(command); }

constexpr CommandSet kWindow = bit(Command::kWindow);
// kRewrite is the whole rewrite set, while kRewriteOne is the single rewrite alone; options that
// only make sense for one article, such as --stats and --json, use kRewriteOne.
constexpr CommandSet kRewrite = kRewriteCommands;
constexpr CommandSet kRewriteOne = bit(Command::kRewrite);
constexpr CommandSet kQuota = bit(Command::kQuota);
constexpr CommandSet kServe = bit(Command::kServe);
// Where the account's limits and the engines matter: everything that sends.
constexpr CommandSet kSending = kWindow | kRewrite | kServe;

// Each row gives the id, the long and short names, the value label shown in help, the value kind,
// the words of a choice, the environment variable read when the option is absent, the commands it
// may appear with, whether it is accepted under every command, and the help text. An empty
// environment name means the option is read only from the command line. Rows must stay in OptionId
// order: adding an option means adding its id and its row at the same position.
constexpr std::array kOptions = {
    OptionInfo{OptionId::kConfigDir, "--config-dir", "", "文件夹", ValueKind::kFolder, "", "YANZHOU_CONFIG_DIR",
               kAllCommands, true,
               "存放 RegistrationKey.txt、设置和历史记录的文件夹。默认为程序所在的文件夹（可写且不是"
               "系统的程序文件夹时），否则为 $XDG_CONFIG_HOME/yanzhou（未设置时为 ~/.config/yanzhou）"},
    OptionInfo{OptionId::kTranslateUrl, "--translate-url", "", "网址", ValueKind::kText, "", "YANZHOU_TRANSLATE_URL",
               kSending, true, "百度通用文本翻译接口的地址（http:// 或 https:// 开头）；默认为百度的公共地址"},
    OptionInfo{OptionId::kServiceBaseUrl, "--service-base-url", "", "网址", ValueKind::kText, "",
               "YANZHOU_SERVICE_BASE_URL", kWindow, true,
               "公告服务的基础网址，以“/”结尾；默认没有，窗口启动时不获取公告"},
    OptionInfo{OptionId::kSiteAddress, "--site-address", "", "网址", ValueKind::kText, "", "YANZHOU_SITE_ADDRESS",
               kWindow, true, "显示在窗口标题中的网站地址"},
    OptionInfo{OptionId::kTier, "--tier", "", "版本", ValueKind::kChoice, "standard advanced premium custom",
               "YANZHOU_TIER", kSending | kQuota, true,
               "翻译账户的版本，请求按它的限额发送：standard 标准版（每秒 1 次请求，每次 1,000 字符，"
               "每月免费 50,000 字符；默认）、advanced 高级版（10 次，6,000 字符，1,000,000 字符）、"
               "premium 尊享版（100 次，6,000 字符，2,000,000 字符）、custom 自定义（每秒请求数和每次"
               "字符数取“设置”中填写的值，免费额度按标准版计）"},
    OptionInfo{OptionId::kQps, "--qps", "", "数字", ValueKind::kText, "", "YANZHOU_QPS", kSending, true,
               "每秒请求数，代替版本的限额（大于 0，可以是小数，如 0.5）"},
    OptionInfo{OptionId::kMaxChars, "--max-chars", "", "数字", ValueKind::kText, "", "YANZHOU_MAX_CHARS", kSending,
               true, "每次请求的字符数，代替版本的限额（20 到 1000000）"},
    OptionInfo{OptionId::kRequestTimeout, "--request-timeout", "", "秒数", ValueKind::kText, "",
               "YANZHOU_REQUEST_TIMEOUT", kSending, true, "一次请求最多等待的秒数（1 到 3600，默认 30）"},
    OptionInfo{OptionId::kMaxTries, "--max-tries", "", "次数", ValueKind::kText, "", "YANZHOU_MAX_TRIES", kSending,
               true, "请求遇到暂时的故障时最多尝试的次数（1 到 20，默认 5）"},
    OptionInfo{OptionId::kEngine, "--engine", "", "引擎", ValueKind::kChoice, "baidu youdao tencent openai",
               "YANZHOU_ENGINE", kSending, true,
               "使用的翻译引擎，代替“设置”中的选择。有道、腾讯和 OpenAI 兼容接口的密钥在“设置”中填写"
               "（保存在 engines.json），或由环境变量 YANZHOU_YOUDAO_APP_KEY、YANZHOU_TENCENT_SECRET_ID、"
               "YANZHOU_OPENAI_BASE_URL 等提供"},
    OptionInfo{OptionId::kFallback, "--fallback", "", "引擎,...", ValueKind::kText, "", "YANZHOU_FALLBACK", kSending,
               true, "备用引擎，用逗号分隔（如 youdao,tencent）：一个引擎彻底失败时，未完成的部分交给下一个"},
    OptionInfo{OptionId::kScreenshot, "--screenshot", "", "文件.png", ValueKind::kFile, "", "", kWindow, false,
               "启动窗口，把它保存为 PNG 图片后退出"},
    OptionInfo{OptionId::kProtect, "--protect", "", "词语", ValueKind::kText, "", "", kRewrite, false,
               "保持原样的词语，用逗号分隔（如 \"砚舟,iPhone 15\"），与“锁定词”对话框的列表"
               "（protected_terms.txt）一起使用。网址、电子邮件地址、带单位的数字和拉丁字母的名称"
               "也会保留，除非在该对话框中关闭。未能保留的词语会被指出"},
    OptionInfo{OptionId::kProtectFile, "--protect-file", "", "文件", ValueKind::kFile, "", "", kRewrite, false,
               "从文件读取保持原样的词语，每行一个"},
    OptionInfo{OptionId::kStrength, "--strength", "", "强度", ValueKind::kChoice, "1 2 3", "", kRewrite, false,
               "改写强度：1 为中→英→中（默认），2 为中→英→日→中，3 为中→英→德→日→中。经过的语言越多，"
               "改动越大，计费也越多"},
    OptionInfo{OptionId::kRoute, "--route", "", "路线", ValueKind::kText, "", "", kRewrite, false,
               "自定义的翻译路线：语言代码用逗号分隔，首尾相同（如 zh,en,de,zh）；不能与 --strength "
               "同时使用"},
    OptionInfo{OptionId::kFormat, "--format", "", "格式", ValueKind::kChoice, "text html markdown", "", kRewrite, false,
               "文章的格式；默认按文件名判断（.html、.htm 为 html，.md、.markdown 为 markdown，其余和"
               "标准输入为 text）。html 和 markdown 只改写正文，每个标签、链接、图片、代码块和文件头"
               "都原样保留"},
    OptionInfo{OptionId::kStats, "--stats", "", "", ValueKind::kNone, "", "", kRewriteOne, false,
               "在标准错误上多写一行统计：请求次数、重试次数、计费字符数、用时和原创度"},
    OptionInfo{OptionId::kJson, "--json", "", "", ValueKind::kNone, "", "",
               kRewriteOne | bit(Command::kHistoryList) | bit(Command::kHistoryShow) | kQuota, false,
               "输出一个 JSON 对象（history 为数组），供程序读取：rewrite 给出 result、count、"
               "originality、protected_lost、route、requests、billed_chars 等，失败时给出 error_code、"
               "error_msg 和 advice"},
    OptionInfo{OptionId::kDiff, "--diff", "", "", ValueKind::kNone, "", "", kRewrite, false,
               "输出标出改动之处的对照文字，而不是结果本身（在终端上带颜色）"},
    OptionInfo{OptionId::kOutDir, "--out-dir", "", "文件夹", ValueKind::kFolder, "", "", kRewrite, false,
               "批量改写：每个结果以原文件名写入这个文件夹。给出的文件夹中取 .txt、.html、.htm、.md 和 "
               ".markdown 文件"},
    OptionInfo{OptionId::kForce, "--force", "", "", ValueKind::kNone, "", "", kRewrite, false,
               "批量改写时，结果已在输出文件夹中的文件也重新改写（默认跳过）"},
    OptionInfo{OptionId::kSearch, "--search", "", "文字", ValueKind::kText, "", "", bit(Command::kHistoryList), false,
               "只列出文章或结果中含有这段文字的记录"},
    OptionInfo{OptionId::kLimit, "--limit", "", "数字", ValueKind::kText, "", "", bit(Command::kHistoryList), false,
               "最多列出多少条记录（1 到 1000000，默认 20）"},
    OptionInfo{OptionId::kListen, "--listen", "", "地址:端口", ValueKind::kText, "", "YANZHOU_SERVE_LISTEN", kServe,
               false,
               "监听的地址和端口（默认 127.0.0.1:8787；IPv6 地址写作 [::1]:8787）。本机以外也能访问的"
               "地址必须设置令牌"},
    OptionInfo{OptionId::kToken, "--token", "", "令牌", ValueKind::kText, "", "YANZHOU_SERVE_TOKEN", kServe, false,
               "每个改写请求都必须带上的令牌（请求头 \"Authorization: Bearer 令牌\" 或字段 token）。"
               "最好用环境变量 YANZHOU_SERVE_TOKEN 提供：命令行对本机的每个用户都可见"},
    OptionInfo{OptionId::kQueue, "--queue", "", "数字", ValueKind::kText, "", "", kServe, false,
               "最多可排队等候的改写数（0 到 100000，默认 64）；再多的请求得到 503 和 Retry-After"},
    OptionInfo{OptionId::kReadDeadline, "--read-deadline", "", "秒数", ValueKind::kText, "", "", kServe, false,
               "客户端发完一个请求（请求头和正文）最多可用的秒数（1 到 3600，默认 10）；更慢的得到 408"},
    OptionInfo{OptionId::kMaxConnections, "--max-connections", "", "数字", ValueKind::kText, "", "", kServe, false,
               "同时打开的连接最多有多少（1 到 100000，默认 512）"},
    OptionInfo{OptionId::kMaxClientConnections, "--max-client-connections", "", "数字", ValueKind::kText, "", "",
               kServe, false, "来自同一地址、同时打开的连接最多有多少（1 到 100000，默认 128）"},
    OptionInfo{OptionId::kHelp, "--help", "-h", "", ValueKind::kNone, "", "", kAllCommands, true,
               "显示帮助后退出；写在命令后面时显示这个命令的帮助"},
    OptionInfo{OptionId::kVersion, "--version", "-V", "", ValueKind::kNone, "", "", kAllCommands, true,
               "显示版本后退出"},
};

// Checks at compile time that row i carries id i, so option_info(id) is a plain index and never a
// search.
constexpr bool options_in_id_order() {
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    if (static_cast<std::size_t>(kOptions[i].id) != i) return false;
  }
  // Also requires the last id, kVersion, to close the table, matching the kOptionCount array in
  // the parser; a row added after --version, or an id with no row, fails the build.
  return static_cast<std::size_t>(OptionId::kVersion) + 1 == kOptions.size();
}
static_assert(options_in_id_order(), "the option table follows OptionId");

// The words that may follow `history`, used for help; read_command matches "show" and "delete"
// itself.
constexpr SubcommandInfo kHistoryWords[] = {{"show", Command::kHistoryShow}, {"delete", Command::kHistoryDelete}};

// The first row has an empty name and stands for the window, the run with no command word. Since
// find_command("") returns it, callers that look up a word typed by the user treat an empty name
// as unknown.
constexpr std::array kCommands = {
    CommandInfo{"",
                kWindow,
                "[选项]",
                "启动窗口",
                "不带命令时启动窗口：把文章粘贴到上面的文本框，按“砚舟AI+ 伪原创”，改写后的文章和字数"
                "出现在下面的文本框。第一次启动时会打开“设置”，填写百度翻译开放平台的 AppID 和密钥。\n"
                "Qt 自己的选项（如 -qwindowgeometry 1400x1000、-platform offscreen、-style 名称）原样交给"
                "窗口的工具包。",
                {}},
    CommandInfo{"rewrite",
                kRewrite,
                "[选项] rewrite [文件]\n[选项] rewrite 文件或文件夹... --out-dir 文件夹 [--force]",
                "不开窗口改写一篇文章，或批量改写多个文件",
                "读取文件（不给文件或给“-”时读取标准输入），把改写结果以 UTF-8 写到标准输出，字数"
                "（伪原创：N字）写到标准错误。文章可以是 UTF-8、带字节顺序标记的 UTF-16 或 GBK，最多 "
                "2000000 字。文章由中文译成英文再译回中文（或按 --strength、--route 经过更多语言），"
                "每个请求都用 AppID 和密钥签名；长文章在句末切开，按版本的限额分段发送，段落、空行和"
                "缩进原样保留。\n"
                "在终端上显示进度；按 Ctrl-C 停止（退出状态 130，不写出结果）。\n"
                "预计本次改写会超出本月的免费额度时：如果文章来自文件，而标准输入和标准错误都是终端，"
                "会先询问是否继续，回答 y 才发送；否则（标准输入就是文章，或不在终端上）没有人能回答，"
                "程序在标准错误上说明超出的部分将按量计费，然后照常改写。\n"
                "带 --out-dir 时是批量改写：每个文件（给出文件夹时取其中的 .txt、.html、.htm、.md 和 "
                ".markdown 文件）的结果以原文件名写入输出文件夹；再次运行时跳过已有的结果，除非给出 "
                "--force。",
                {}},
    CommandInfo{"history", kHistoryCommands,
                "[选项] history [--search 文字] [--limit 数字] [--json]\n[选项] history show 编号 [--json]\n"
                "[选项] history delete 编号",
                "列出、搜索、查看和删除改写历史",
                "改写完成后，文章和结果保存在配置文件夹的 history.sqlite3 中（只有本人可读）。history "
                "按时间从新到旧列出记录：编号、时间、原创度和文章的第一行；history show 显示一条记录的"
                "全部内容；history delete 删除一条记录，并从文件中抹去它的文字。",
                kHistoryWords},
    CommandInfo{"quota",
                kQuota,
                "[选项] quota [--tier 版本] [--json]",
                "本月已计费的字符数",
                "按历史记录合计本月计入 RegistrationKey.txt 中 AppID 的字符数，并与该版本每月的免费额度"
                "比较。一次往返翻译的计费约为文章字数的 4.3 倍（英文约长 3.3 倍）。",
                {}},
    CommandInfo{"serve",
                kServe,
                "[选项] serve [--listen 地址:端口] [--token 令牌] [--queue 数字] ...",
                "本地 HTTP 接口：POST /api/rewrite",
                "在 127.0.0.1:8787 上提供改写接口，直到收到 SIGTERM 或 Ctrl-C。POST /api/rewrite 接受"
                "表单或 JSON：content（文章，必填）、type（text、html、markdown）、protect、strength 和 "
                "route；回答 JSON，带 format=text 时只回答结果文字。GET /api/health 回答服务的状态。所有"
                "请求共用账户的速率限额，依次排队。还没有 AppID 和密钥时不启动（退出状态 2）。",
                {}},
    CommandInfo{"credentials",
                bit(Command::kCredentials),
                "[选项] credentials",
                "输入 AppID 和密钥",
                "在终端上依次询问 AppID 和密钥（输入密钥时不显示）；从管道读取时取前两行：先 AppID，"
                "后密钥。保存到配置文件夹的 RegistrationKey.txt（只有本人可读）。",
                {}},
};

}  // namespace

// The view refers to the static table, so it stays valid for the whole run; check_option_places
// walks it to test each given option against the command.
std::span<const OptionInfo> option_table() { return kOptions; }

// No bounds check: id must be a real OptionId, which the order check above makes a valid index.
const OptionInfo& option_info(OptionId id) { return kOptions[static_cast<std::size_t>(id)]; }

// A linear search over the table. The scanner passes the text before any "=", so "--tier=premium"
// looks up "--tier"; one-dash words match only the short names "-h" and "-V", and any other
// returns nullptr, reported as an unknown option.
const OptionInfo* find_option(std::string_view name) {
  for (const OptionInfo& option : kOptions) {
    // The short_name test skips empty short names, so an empty word can never match a row that has
    // none.
    if (name == option.name || (!option.short_name.empty() && name == option.short_name)) return &option;
  }
  return nullptr;
}

// Like option_table, a view of a static array.
std::span<const CommandInfo> command_table() { return kCommands; }

// An exact, case-sensitive match against the row's name; the empty word finds the window row.
const CommandInfo* find_command(std::string_view name) {
  for (const CommandInfo& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Returns the first row whose commands set holds the command, so the order of kCommands decides
// which row wins if two rows share one.
const CommandInfo& command_info(Command command) {
  for (const CommandInfo& entry : kCommands) {
    if ((entry.commands & command_bit(command)) != 0) return entry;
  }
  // A command that no row lists falls back to the window row rather than failing, so this never
  // returns a dangling reference.
  return kCommands[0];
}

// Builds the list shown in the message "X 只能用于 …": for example the --json set, single rewrite with
// history list, history show and quota, gives "rewrite、history、history show、quota". An empty set
// gives "".
std::string command_names(CommandSet commands) {
  struct Named {
    Command command;
    std::string_view name;
  };
  // The fixed order of the list; a command absent here is left out of the text even when the set
  // holds it.
  constexpr Named kNames[] = {
      {Command::kWindow, "窗口"},
      {Command::kRewrite, "rewrite"},
      {Command::kHistoryList, "history"},
      {Command::kHistoryShow, "history show"},
      {Command::kHistoryDelete, "history delete"},
      {Command::kQuota, "quota"},
      {Command::kServe, "serve"},
      {Command::kCredentials, "credentials"},
  };
  std::string names;
  for (const Named& named : kNames) {
    if ((commands & command_bit(named.command)) == 0) continue;
    // Joins with the Chinese enumeration comma only between names, so no leading or trailing
    // separator appears.
    if (!names.empty()) names += "、";
    names += named.name;
  }
  return names;
}

// The table is a function-local static constexpr array, so the returned span points to storage
// that lives for the whole program. Statuses 0, 1, 2 and 130 are listed in ascending order for
// help output.
std::span<const ExitStatusInfo> exit_status_table() {
  static constexpr ExitStatusInfo kStatuses[] = {
      {0, "成功"},
      {1, "翻译失败、结果写出失败、批量改写中有文件失败、history 或 quota 失败，或在询问时没有选择继续"},
      {2,
       "用法错误；输入无法读取或不能接受（二进制数据、其他编码、超过 2000000 字）；还没有 AppID "
       "或密钥（用 yanzhou credentials 输入）"},
      {130, "被 Ctrl-C（或 SIGTERM）停止；批量改写中已完成的结果保留"},
  };
  return kStatuses;
}

}  // namespace yz
