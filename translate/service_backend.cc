/*
 * Carries the batch steps every service back-end shares, and the line helpers the back-ends use to
 * build requests and read answers. translate() is the only caller of the hooks. It stops at the
 * first step that yields a reply, so a subclass's read_answer() only sees a complete answer of
 * status 200. The free functions keep no state.
 */
#include "translate/service_backend.h"

#include <exception>
#include <utility>

namespace yz {

BackendReply ServiceBackend::translate(const std::vector<std::string>& lines, std::string_view from,
                                       std::string_view to, const CallOptions& options) const {
  try {
    if (std::string reason = unusable_reason(); !reason.empty()) {
      return failure_reply(ReplyStatus::kFatal, BackendReply::kLocalFailure, std::move(reason),
                           std::string(service_.unusable_advice));
    }
    const std::optional<std::string> source = service_language(from);
    const std::optional<std::string> target = service_language(to);
    if (!source) return unsupported_language(from);
    // "auto" is accepted as a source code but never as a target. A table that maps "auto"
    // therefore lets it through for the source only.
    if (!target || *target == "auto") return unsupported_language(to);
    // Checked here before anything is sent. A flag set later is passed on to the transfer, which
    // gives up on its own.
    if (options.cancel != nullptr && options.cancel->load()) {
      return failure_reply(ReplyStatus::kCancelled, BackendReply::kLocalFailure, "已取消", "");
    }
    const ServiceAnswer answer = post_to_service(make_request(lines, *source, *target, options), options);
    if (answer.outcome != ServiceAnswer::Outcome::kAnswered) return reply_without_answer(answer);
    if (answer.status != 200) return reply_for_status(answer);
    std::vector<std::string> out;
    if (std::optional<BackendReply> failure = read_answer(answer, out)) return std::move(*failure);
    // Only an equal count is taken as line for line.
    if (out.size() == lines.size()) return ok_reply(std::move(out));
    // A single line that came back in several pieces is folded back into one, e.g. "Hello," and
    // "world" become "Hello, world". With several lines sent, nothing shows which pieces belong
    // together, so the batch is answered kSplit instead.
    if (service_.line_mismatch == LineMismatch::kSplitOrFold && lines.size() == 1) {
      return ok_reply({fold_lines(out)});
    }
    return failure_reply(
        service_.line_mismatch == LineMismatch::kSplitOrFold ? ReplyStatus::kSplit : ReplyStatus::kRetry,
        BackendReply::kLocalFailure,
        "返回结果行数不符: 发送 " + std::to_string(lines.size()) + " 行，收到 " + std::to_string(out.size()) + " 行",
        std::string(service_.mismatch_advice));
  } catch (const std::exception&) {
    // Catches what allocation in any step can throw, since std::bad_alloc is a std::exception.
    // This keeps the never-throws rule, and the caller may retry after 1000 ms.
    return failure_reply(ReplyStatus::kRetry, BackendReply::kLocalFailure, "内存不足", "", 1000);
  }
}

// An identity mapping: a back-end that keeps this default accepts every code, "auto" included.
std::optional<std::string> ServiceBackend::service_language(std::string_view code) const { return std::string(code); }

BackendReply ServiceBackend::unsupported_language(std::string_view code) const {
  const std::string name(service_.name);
  return failure_reply(ReplyStatus::kFatal, BackendReply::kLocalFailure, name + "不支持此语言：" + std::string(code),
                       "换一种" + name + "支持的中间语言");
}

BackendReply ServiceBackend::reply_without_answer(const ServiceAnswer& answer) const {
  return yz::reply_without_answer(answer, service_.name);
}

BackendReply ServiceBackend::reply_for_status(const ServiceAnswer& answer) const {
  return reply_for_http_status(answer, service_.name);
}

BackendReply ServiceBackend::unreadable_answer() const {
  return failure_reply(ReplyStatus::kRetry, BackendReply::kLocalFailure,
                       std::string(service_.name) + "返回的内容无法解析", "稍后重试", 1000);
}

BackendReply ServiceBackend::answer_without_text() const {
  return failure_reply(ReplyStatus::kRetry, BackendReply::kLocalFailure, std::string(service_.name) + "的应答缺少译文",
                       "稍后重试", 1000);
}

// E.g. a rate of 0 and a size of 500 with defaults {1.0, 2000} give {1.0, 500}. Negative values
// fall back the same way.
BackendLimits limits_or_defaults(double requests_per_second, int max_chars, const BackendLimits& defaults) {
  BackendLimits limits;
  limits.requests_per_second = requests_per_second > 0 ? requests_per_second : defaults.requests_per_second;
  limits.max_chars = max_chars > 0 ? max_chars : defaults.max_chars;
  return limits;
}

std::optional<std::string> code_in_table(std::span<const std::pair<std::string_view, std::string_view>> table,
                                         std::string_view code) {
  // A linear scan; if a program code is listed twice, the first row wins.
  for (const auto& [ours, theirs] : table) {
    if (ours == code) return std::string(theirs);
  }
  return std::nullopt;
}

// E.g. "a\r\nb\n" gives {"a", "b", ""}, because the break at the end leaves one empty line; with
// drop_blank it gives {"a", "b"}. Empty text gives {""}, or nothing with drop_blank.
std::vector<std::string> split_lines(std::string_view text, bool drop_blank) {
  std::vector<std::string> lines;
  while (true) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // In valid UTF-8 these bytes alone can only spell blanks, tabs and
    // U+3000 (the ideographic space).
    if (!drop_blank || line.find_first_not_of(" \t\xE3\x80") != std::string_view::npos) {
      lines.emplace_back(line);
    }
    // The last piece (after the final break, or the whole text if there is none) has been handled.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) {
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  return joined;
}

std::string fold_lines(const std::vector<std::string>& pieces) {
  const auto word_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  const auto ends_word = [&](char c) {
    return word_char(c) || c == ',' || c == '.' || c == ';' || c == ':' || c == '!' || c == '?';
  };
  std::string line;
  for (const std::string& piece : pieces) {
    // An empty piece adds nothing and leaves the previous piece's last byte as the join point.
    if (piece.empty()) continue;
    // A blank goes in only between an ASCII letter, digit or one of , . ; : ! ? and a following
    // ASCII letter or digit. Chinese pieces end and start with non-ASCII bytes, so "你好" and "世界"
    // give "你好世界".
    if (!line.empty() && ends_word(line.back()) && word_char(piece.front())) line += ' ';
    line += piece;
  }
  return line;
}

}  // namespace yz
