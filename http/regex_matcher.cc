#include "http/regex_matcher.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "text/code_page.h"

namespace yz {

namespace {

constexpr PCRE2_SIZE kUnset = PCRE2_UNSET;

struct Span {
  PCRE2_SIZE start = kUnset;  // in UTF-16 units of the subject
  PCRE2_SIZE end = kUnset;
  bool set() const { return start != kUnset; }
};

// "#引号" in GBK, the placeholder a caller writes for a double quote where the
// quote itself would be awkward to embed.
const std::string& quote_placeholder_gbk() {
  static const std::string placeholder = utf8_to_gbk("#\xE5\xBC\x95\xE5\x8F\xB7");
  return placeholder;
}

std::string replace_all_bytes(std::string text, const std::string& from, std::string_view to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string units_to_gbk(std::u16string_view units) { return from_utf16_units(units, kCodePageGbk); }

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};

}  // namespace

struct RegexMatcher::Executed {
  std::string pattern;  // GBK, placeholders replaced
  std::string subject;  // GBK
  std::u16string subject_units;
  bool ran = false;  // the pattern compiled and ran to the end
  bool global = false;
  // Each match: group 0 (the whole match), then one span per capture group.
  std::vector<std::vector<Span>> matches;

  // Byte offset in subject of the text found at UTF-16 position `at`. The GBK
  // length of the units before it is exact whenever the subject converts to
  // UTF-16 and back unchanged; the text is checked to be there, and when the
  // subject held bytes that do not survive that round trip the text is looked
  // for from `at` on instead (a GBK position is never smaller than the UTF-16
  // position of the same character).
  long byte_offset(PCRE2_SIZE at, const std::string& text) const {
    if (at > subject_units.size()) return -1;
    size_t bytes = units_to_gbk(std::u16string_view(subject_units).substr(0, at)).size();
    if (bytes <= subject.size() && subject.compare(bytes, text.size(), text) == 0) {
      return static_cast<long>(bytes);
    }
    size_t found = subject.find(text, at);
    return found == std::string::npos ? -1 : static_cast<long>(found);
  }

  std::u16string_view units(const Span& span) const {
    if (!span.set()) return {};
    return std::u16string_view(subject_units).substr(span.start, span.end - span.start);
  }
};

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(const RegexMatcher&) = default;
RegexMatcher& RegexMatcher::operator=(const RegexMatcher&) = default;

namespace {

// Runs the compiled pattern over the subject the way an ECMAScript global
// search does: after an empty match the search goes on one character later.
bool collect_matches(const pcre2_code* code, RegexMatcher::Executed& state) {
  uint32_t capture_count = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &capture_count);
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create_from_pattern(code, nullptr));
  if (!data) return false;
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(state.subject_units.data());
  const PCRE2_SIZE length = state.subject_units.size();
  PCRE2_SIZE start = 0;
  while (start <= length) {
    int rc = pcre2_match(code, subject, length, start, 0, data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) return false;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    std::vector<Span> spans(capture_count + 1);
    for (uint32_t group = 0; group <= capture_count; ++group) {
      Span span{ovector[2 * group], ovector[2 * group + 1]};
      if (span.set() && span.end < span.start) span.end = span.start;  // \K in a lookahead
      spans[group] = span;
    }
    const Span whole = spans[0];
    state.matches.push_back(std::move(spans));
    if (!state.global) break;
    if (whole.end > whole.start) {
      start = whole.end;
    } else {
      start = whole.end + 1;
      // Never land between the halves of a surrogate pair.
      if (start < length && (state.subject_units[start] & 0xFC00) == 0xDC00 &&
          (state.subject_units[start - 1] & 0xFC00) == 0xD800) {
        ++start;
      }
    }
  }
  return true;
}

}  // namespace

bool RegexMatcher::execute(std::string_view pattern, std::string_view subject, bool case_sensitive, bool multiline,
                           bool global, bool quote_placeholder) {
  try {
    auto state = std::make_shared<Executed>();
    state->pattern = quote_placeholder ? replace_all_bytes(std::string(pattern), quote_placeholder_gbk(), "\"")
                                       : std::string(pattern);
    state->subject = std::string(subject);
    state->subject_units = to_utf16_units(subject, kCodePageGbk);
    state->global = global;
    executed_ = state;  // the pattern is kept even when it does not compile

    std::u16string pattern_units = to_utf16_units(state->pattern, kCodePageGbk);
    uint32_t options =
        PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C;
    if (!case_sensitive) options |= PCRE2_CASELESS;
    options |= multiline ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(pcre2_compile_context_create(nullptr));
    if (!context) return false;
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    std::unique_ptr<pcre2_code, CodeDeleter> code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_units.data()),
                                                                pattern_units.size(), options, &error, &error_offset,
                                                                context.get()));
    if (!code) return false;
    if (!collect_matches(code.get(), *state)) {
      state->matches.clear();
      return false;
    }
    state->ran = true;
    return true;
  } catch (const std::exception&) {
    executed_.reset();
    return false;
  }
}

std::string RegexMatcher::pattern() const { return executed_ ? executed_->pattern : std::string(); }

std::string RegexMatcher::replace(std::string_view replacement) const {
  if (!executed_ || !executed_->ran) return std::string();
  try {
    const Executed& state = *executed_;
    const std::u16string with = to_utf16_units(replacement, kCodePageGbk);
    const std::u16string_view subject = state.subject_units;
    std::u16string out;
    PCRE2_SIZE copied = 0;
    for (const auto& spans : state.matches) {
      const Span whole = spans[0];
      out.append(subject.substr(copied, whole.start - copied));
      const size_t groups = spans.size() - 1;
      for (size_t i = 0; i < with.size(); ++i) {
        char16_t c = with[i];
        if (c != u'$' || i + 1 == with.size()) {
          out.push_back(c);
          continue;
        }
        char16_t next = with[i + 1];
        if (next == u'$') {
          out.push_back(u'$');
          ++i;
        } else if (next == u'&') {
          out.append(state.units(whole));
          ++i;
        } else if (next == u'`') {
          out.append(subject.substr(0, whole.start));
          ++i;
        } else if (next == u'\'') {
          out.append(subject.substr(whole.end));
          ++i;
        } else if (next >= u'0' && next <= u'9') {
          // Two digits when they name a group, else one, else a literal "$".
          size_t one = next - u'0';
          size_t two =
              (i + 2 < with.size() && with[i + 2] >= u'0' && with[i + 2] <= u'9') ? one * 10 + (with[i + 2] - u'0') : 0;
          if (two >= 1 && two <= groups) {
            out.append(state.units(spans[two]));
            i += 2;
          } else if (one >= 1 && one <= groups) {
            out.append(state.units(spans[one]));
            i += 1;
          } else {
            out.push_back(c);
          }
        } else {
          out.push_back(c);
        }
      }
      copied = whole.end;
    }
    out.append(subject.substr(copied));
    return units_to_gbk(out);
  } catch (const std::exception&) {
    return std::string();
  }
}

long RegexMatcher::match_count() const { return executed_ ? static_cast<long>(executed_->matches.size()) : 0; }

std::string RegexMatcher::match_value(long match_index, long* offset) const {
  if (offset) *offset = -1;
  if (!executed_ || match_index < 1 || match_index > match_count()) return std::string();
  try {
    const Executed& state = *executed_;
    const Span whole = state.matches[match_index - 1][0];
    std::string text = units_to_gbk(state.units(whole));
    if (offset) *offset = state.byte_offset(whole.start, text);
    return text;
  } catch (const std::exception&) {
    return std::string();
  }
}

std::string RegexMatcher::submatch_value(long match_index, long submatch_index, long* offset) const {
  if (offset) *offset = -1;
  if (!executed_ || match_index < 1 || match_index > match_count()) return std::string();
  const auto& spans = executed_->matches[match_index - 1];
  if (submatch_index < 1 || submatch_index >= static_cast<long>(spans.size())) return std::string();
  try {
    const Executed& state = *executed_;
    const Span group = spans[submatch_index];
    std::string text = units_to_gbk(state.units(group));
    if (offset) *offset = state.byte_offset(group.set() ? group.start : spans[0].start, text);
    return text;
  } catch (const std::exception&) {
    return std::string();
  }
}

long RegexMatcher::submatch_count() const {
  if (!executed_ || executed_->matches.empty()) return 0;
  return static_cast<long>(executed_->matches.front().size()) - 1;
}

}  // namespace yz
