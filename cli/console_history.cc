/*
 * Serves the history and quota commands from the configuration folder's history store.
 * open_history() tells apart no file yet, an unusable store and a usable one. Each command treats
 * a missing file as empty: the list prints nothing, show and delete report no such entry, and the
 * quota counts from a null store. Entries are written as one text line each, as a labelled record,
 * or as JSON objects from history_entry_json(). Each failure writes one "yanzhou:" line to err and
 * returns kExitCommandFailed.
 */
#include "cli/console_history.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <vector>

#include "cli/console_rewrite.h"
#include "core/history_store.h"
#include "core/quota.h"
#include "core/rewrite_job.h"
#include "core/user_settings.h"
#include "translate/translate_client.h"

namespace yz {
namespace {

// Up to ten significant digits without trailing zeros: 87.5 gives "87.5", one third gives
// "0.3333333333".
std::string json_number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.10g", value);
  return buffer;
}

std::string originality_text(double originality) {
  if (originality < 0) return "-";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f%%", originality);
  return buffer;
}

// What became of a stored rewrite, as the listing shows it.
std::string_view outcome_text(HistoryOutcome outcome) {
  // kFailure breaks out to the shared return, so any other value also reads as "失败".
  switch (outcome) {
    case HistoryOutcome::kSuccess:
      return "成功";
    case HistoryOutcome::kCancelled:
      return "已取消";
    case HistoryOutcome::kFailure:
      break;
  }
  return "失败";
}

// Opens the history of the configuration folder; nullptr with a message on
// `err` when it cannot be used, or nullptr with `missing` set when there is
// no history file yet (none is created).
std::unique_ptr<HistoryStore> open_history(const Settings& settings, bool& missing, std::ostream& err) {
  std::filesystem::path file = history_file_path(settings.config_folder());
  std::error_code error;
  // symlink_status does not follow a link, so a link to nothing still counts as present. The
  // error_code overload keeps a failed query from throwing.
  missing = !std::filesystem::exists(std::filesystem::symlink_status(file, error));
  if (missing) return nullptr;
  auto store = std::make_unique<HistoryStore>(file);
  // A problem is reported even when the store stays enabled. A disabled store gives null with
  // missing false, which callers turn into kExitCommandFailed.
  if (auto problem = store->take_problem()) err << "yanzhou: " << *problem << '\n';
  if (!store->enabled()) return nullptr;
  return store;
}

void print_entry_line(const HistoryEntry& entry, std::ostream& out) {
  out << entry.id << "  " << format_local_time(entry.time) << "  " << originality_text(entry.originality) << "  ";
  // Only an unsuccessful entry gets a bracketed state, such as "[已取消]", plus its error code when
  // that code is not 0.
  if (entry.outcome != HistoryOutcome::kSuccess) {
    out << '[' << outcome_text(entry.outcome);
    if (entry.error_code != 0) out << ' ' << entry.error_code;
    out << "]  ";
  }
  out << entry.first_line() << '\n';
}

void print_entry(const HistoryEntry& entry, std::ostream& out) {
  out << "编号：" << entry.id << '\n'
      << "时间：" << format_local_time(entry.time) << '\n'
      << "AppID：" << entry.app_id << '\n'
      << "版本：" << entry.tier << '\n'
      << "路线：" << entry.route << '\n'
      << "引擎：" << entry.engine << '\n'
      << "状态：" << outcome_text(entry.outcome) << '\n';
  if (entry.outcome != HistoryOutcome::kSuccess) {
    out << "错误：" << entry.error_code << ' ' << entry.error_msg << '\n';
  }
  out << "字数：" << entry.count_text << '\n'
      << "原创度：" << originality_text(entry.originality) << '\n'
      << "请求：" << entry.requests << " 次（重试 " << entry.retries << " 次）\n"
      << "计费字符：" << entry.billed_chars << '\n'
      << "\n[文章]\n"
      << entry.article;
  // Each text gets a closing line break, so the [结果] heading starts its own line and the output
  // ends with one.
  if (!entry.article.empty() && entry.article.back() != '\n') out << '\n';
  out << "\n[结果]\n" << entry.result;
  if (!entry.result.empty() && entry.result.back() != '\n') out << '\n';
}

}  // namespace

std::string history_entry_json(const HistoryEntry& entry, bool with_texts) {
  // Built as one object by concatenation. A negative originality becomes null, as it becomes "-"
  // in the text forms, and the texts are added only when with_texts is set, as show sets it.
  std::string json =
      "{\"id\":" + std::to_string(entry.id) + ",\"time\":" + std::to_string(entry.time) +
      ",\"local_time\":" + json_quote(format_local_time(entry.time)) + ",\"app_id\":" + json_quote(entry.app_id) +
      ",\"tier\":" + json_quote(entry.tier) + ",\"route\":" + json_quote(entry.route) +
      ",\"engine\":" + json_quote(entry.engine) + ",\"first_line\":" + json_quote(entry.first_line()) +
      ",\"count_text\":" + json_quote(entry.count_text) + ",\"count\":" + std::to_string(entry.count) +
      ",\"originality\":" + (entry.originality < 0 ? std::string("null") : json_number(entry.originality)) +
      ",\"requests\":" + std::to_string(entry.requests) + ",\"retries\":" + std::to_string(entry.retries) +
      ",\"billed_chars\":" + std::to_string(entry.billed_chars) +
      ",\"outcome\":" + json_quote(outcome_name(entry.outcome)) +
      ",\"error_code\":" + std::to_string(entry.error_code) + ",\"error_msg\":" + json_quote(entry.error_msg);
  if (with_texts) {
    json += ",\"article\":" + json_quote(entry.article) + ",\"result\":" + json_quote(entry.result);
  }
  return json + "}";
}

int run_history_command(const CommandLine& line, std::ostream& out, std::ostream& err) {
  bool missing = false;
  std::unique_ptr<HistoryStore> store = open_history(line.settings, missing, err);
  // Only an unusable store stops the command here; a missing file goes on with a null store.
  if (!store && !missing) return kExitCommandFailed;

  if (line.command == Command::kHistoryList) {
    std::vector<HistoryEntry> entries;
    if (store) {
      auto found = line.history_search ? store->search(*line.history_search, line.history_limit)
                                       : store->list(line.history_limit);
      if (!found.status.ok) {
        err << "yanzhou: " << found.status.message << '\n';
        return kExitCommandFailed;
      }
      entries = std::move(found.value);
    }
    // With --json the list is a single array, "[]" when there is no history file.
    if (line.json) {
      out << '[';
      for (size_t i = 0; i < entries.size(); ++i) {
        out << (i == 0 ? "" : ",") << history_entry_json(entries[i], false);
      }
      out << "]\n";
    } else {
      for (const HistoryEntry& entry : entries) print_entry_line(entry, out);
    }
    return kExitSuccess;
  }

  auto no_entry = [&] {
    err << "yanzhou: 没有编号为 " << line.history_id << " 的历史记录\n";
    return kExitCommandFailed;
  };
  // Without a history file no entry can exist, so show and delete both report the id as not found.
  if (!store) return no_entry();
  if (line.command == Command::kHistoryShow) {
    auto got = store->get(line.history_id);
    if (!got.status.ok) {
      err << "yanzhou: " << got.status.message << '\n';
      return kExitCommandFailed;
    }
    if (!got.value) return no_entry();
    if (line.json) {
      out << history_entry_json(*got.value, true) << '\n';
    } else {
      print_entry(*got.value, out);
    }
    return kExitSuccess;
  }

  // Reached only for kHistoryDelete. The confirmation goes to err, so out stays empty.
  auto removed = store->remove(line.history_id);
  if (!removed.status.ok) {
    err << "yanzhou: " << removed.status.message << '\n';
    return kExitCommandFailed;
  }
  if (!removed.value) return no_entry();
  err << "yanzhou: 已删除历史记录 " << line.history_id << '\n';
  return kExitSuccess;
}

int run_quota_command(const CommandLine& line, std::time_t now, std::ostream& out, std::ostream& err) {
  TranslateClient client;
  client.init(line.settings.credentials_file());
  // The engine a rewrite would start with, and the tier as the rewrite
  // resolves it: the command line and environment over the settings file;
  // a custom tier counts the standard allowance.
  const RewriteJob job = make_rewrite_job(line.settings, load_user_settings(line.settings.config_dir).settings, client);
  const TranslationBackend* engine = starting_backend(job.backends());
  std::string app_id = client.app_id();
  // The baidu engine needs an AppID from the credentials file; any other engine is refused when it
  // reports an unusable reason.
  if (engine->id() == "baidu" && app_id.empty()) {
    err << "yanzhou: " << line.settings.credentials_path() << " 中没有 AppID（用 yanzhou credentials 输入）\n";
    return kExitCommandFailed;
  }
  if (engine->id() != "baidu" && !engine->unusable_reason().empty()) {
    err << "yanzhou: " << engine->display_name() << "：" << engine->unusable_reason() << '\n';
    return kExitCommandFailed;
  }
  // A tier name that does not parse counts as kStandard.
  const Tier tier = parse_tier(job.tier.name).value_or(Tier::kStandard);

  bool missing = false;
  std::unique_ptr<HistoryStore> store = open_history(line.settings, missing, err);
  if (!store && !missing) return kExitCommandFailed;
  // The charged account comes from the starting engine; a missing history file passes a null
  // store.
  auto found = month_usage(store.get(), meter_account(*engine), tier, now);
  if (!found.status.ok) {
    err << "yanzhou: " << found.status.message << '\n';
    return kExitCommandFailed;
  }
  const MonthUsage& usage = found.value;

  if (line.json) {
    char month[16];
    // The month as a four-digit year and a two-digit month joined by a hyphen.
    std::snprintf(month, sizeof month, "%04d-%02d", usage.year, usage.month);
    auto or_null = [](const std::optional<std::int64_t>& value) {
      return value ? std::to_string(*value) : std::string("null");
    };
    std::optional<std::int64_t> remaining;
    // The remaining count never goes below zero: 1000000 free with 1200000 billed gives 0. Without
    // a free allowance, free_chars and remaining_chars are both null.
    if (usage.free_chars) remaining = std::max<std::int64_t>(0, *usage.free_chars - usage.billed_chars);
    out << "{\"engine\":" << json_quote(usage.engine) << ",\"app_id\":" << json_quote(app_id)
        << ",\"tier\":" << json_quote(tier_name(tier)) << ",\"month\":" << json_quote(month)
        << ",\"billed_chars\":" << usage.billed_chars << ",\"free_chars\":" << or_null(usage.free_chars)
        << ",\"remaining_chars\":" << or_null(remaining) << "}\n";
  } else {
    out << month_usage_text(usage) << '\n';
  }
  return kExitSuccess;
}

}  // namespace yz
