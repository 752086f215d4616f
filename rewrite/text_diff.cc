#include "rewrite/text_diff.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>

#include <dtl/dtl.hpp>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include "rewrite/utf8_cursor.h"

namespace yz {

namespace {

struct Token {
  std::size_t begin;
  std::size_t end;
  // What the token is compared by, for kLetterOrDigit; its text otherwise.
  char32_t key = 0;
};

// Tokens of text[from, to), their offsets into the whole text.
std::vector<Token> character_tokens(std::string_view text, std::size_t from, std::size_t to) {
  std::vector<Token> tokens;
  std::size_t i = from;
  while (i < to) {
    std::size_t start = i;
    utf8::next(text, i);
    if (i > to) i = to;
    tokens.push_back({start, i});
  }
  return tokens;
}

std::vector<Token> letter_or_digit_tokens(std::string_view text, std::size_t from, std::size_t to) {
  std::vector<Token> tokens;
  std::size_t i = from;
  while (i < to) {
    std::size_t start = i;
    char32_t key = letter_or_digit_key(utf8::next(text, i));
    if (i > to) i = to;
    if (key != 0) {
      tokens.push_back({start, i, key});
    } else if (!tokens.empty()) {
      tokens.back().end = i;
    }
  }
  if (tokens.empty()) {
    if (from < to) tokens.push_back({from, to, 0});
  } else {
    tokens.front().begin = from;
  }
  return tokens;
}

std::vector<Token> word_tokens(std::string_view text, std::size_t from, std::size_t to) {
  if (from >= to) return {};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getChinese(), status));
  UText* utext = utext_openUTF8(nullptr, text.data() + from, static_cast<int64_t>(to - from), &status);
  if (U_FAILURE(status) || !words) {
    utext_close(utext);
    return character_tokens(text, from, to);
  }
  words->setText(utext, status);
  std::vector<Token> tokens;
  if (U_SUCCESS(status)) {
    int32_t start = words->first();
    for (int32_t end = words->next(); end != icu::BreakIterator::DONE; end = words->next()) {
      tokens.push_back({from + static_cast<std::size_t>(start), from + static_cast<std::size_t>(end)});
      start = end;
    }
  }
  utext_close(utext);
  if (U_FAILURE(status) || tokens.empty() || tokens.back().end != to) {
    return character_tokens(text, from, to);
  }
  return tokens;
}

std::vector<Token> paragraph_tokens(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    tokens.push_back({start, end});
    start = end;
  }
  return tokens;
}

// Equal tokens get equal numbers, across both texts.
class Interner {
 public:
  std::vector<std::uint32_t> ids(std::string_view text, const std::vector<Token>& tokens) {
    std::vector<std::uint32_t> out;
    out.reserve(tokens.size());
    for (const Token& t : tokens) {
      auto [it, added] =
          ids_.try_emplace(text.substr(t.begin, t.end - t.begin), static_cast<std::uint32_t>(ids_.size()));
      out.push_back(it->second);
    }
    return out;
  }

 private:
  std::unordered_map<std::string_view, std::uint32_t> ids_;
};

// What the fine level compares: the keys of kLetterOrDigit tokens, the
// texts of the others.
std::vector<std::uint32_t> fine_ids(Interner& interner, std::string_view text, const std::vector<Token>& tokens,
                                    DiffGranularity granularity) {
  if (granularity != DiffGranularity::kLetterOrDigit) return interner.ids(text, tokens);
  std::vector<std::uint32_t> out;
  out.reserve(tokens.size());
  for (const Token& t : tokens) out.push_back(t.key);
  return out;
}

enum class Op { kCommon, kDelete, kAdd };
struct Run {
  Op op;
  std::size_t count;
};

void push_run(std::vector<Run>& runs, Op op, std::size_t count) {
  if (count == 0) return;
  if (!runs.empty() && runs.back().op == op) {
    runs.back().count += count;
  } else {
    runs.push_back({op, count});
  }
}

using Ids = std::span<const std::uint32_t>;

// The edit script turning a into b as runs; false (runs untouched) when the
// stretch between the common ends is bigger than max_work.
bool edit_runs(Ids a, Ids b, std::size_t max_work, std::vector<Run>& runs) {
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
    ++suffix;
  }
  std::size_t m = a.size() - prefix - suffix;
  std::size_t n = b.size() - prefix - suffix;
  if (m != 0 && n != 0 && m > max_work / n) return false;

  push_run(runs, Op::kCommon, prefix);
  if (m == 0 || n == 0) {
    push_run(runs, Op::kDelete, m);
    push_run(runs, Op::kAdd, n);
  } else {
    std::vector<std::uint32_t> middle_a(a.begin() + prefix, a.end() - suffix);
    std::vector<std::uint32_t> middle_b(b.begin() + prefix, b.end() - suffix);
    dtl::Diff<std::uint32_t, std::vector<std::uint32_t>> diff(middle_a, middle_b);
    diff.compose();
    for (const auto& [element, info] : diff.getSes().getSequence()) {
      (void)element;
      push_run(runs,
               info.type == dtl::SES_COMMON   ? Op::kCommon
               : info.type == dtl::SES_DELETE ? Op::kDelete
                                              : Op::kAdd,
               1);
    }
  }
  push_run(runs, Op::kCommon, suffix);
  return true;
}

// Anchors are stretches of this many tokens: about a clause of Chinese
// characters, long enough that one found once on each side is the same
// passage, not a common phrase.
constexpr std::size_t kAnchorTokens = 8;

// A stretch common to both sides: a[a_at, a_at + length) == b[b_at, b_at + length).
struct Anchor {
  std::size_t a_at;
  std::size_t b_at;
  std::size_t length;
};

// The stretches of kAnchorTokens tokens that occur exactly once in a and
// once in b, the longest chain of them in the same order on both sides,
// merged where they continue one another and not overlapping. Hash-based,
// every match confirmed token by token; time about linear in the lengths.
std::vector<Anchor> unique_anchors(Ids a, Ids b) {
  constexpr std::size_t k = kAnchorTokens;
  if (a.size() < k || b.size() < k) return {};
  auto hashes = [](Ids s) {
    constexpr std::uint64_t kBase = 0x9E3779B97F4A7C15ull;
    std::uint64_t top = 1;
    for (std::size_t t = 1; t < k; ++t) top *= kBase;
    std::vector<std::uint64_t> out(s.size() - k + 1);
    std::uint64_t h = 0;
    for (std::size_t t = 0; t < k; ++t) h = h * kBase + s[t] + 1;
    out[0] = h;
    for (std::size_t at = 1; at < out.size(); ++at) {
      h = (h - (s[at - 1] + 1) * top) * kBase + s[at + k - 1] + 1;
      out[at] = h;
    }
    return out;
  };
  constexpr std::size_t kSeveral = SIZE_MAX;
  auto once = [&](const std::vector<std::uint64_t>& h) {
    std::unordered_map<std::uint64_t, std::size_t> where;  // hash -> its only start, or kSeveral
    where.reserve(h.size());
    for (std::size_t at = 0; at < h.size(); ++at) {
      auto [it, added] = where.try_emplace(h[at], at);
      if (!added) it->second = kSeveral;
    }
    return where;
  };
  std::vector<std::uint64_t> a_hashes = hashes(a);
  std::vector<std::uint64_t> b_hashes = hashes(b);
  std::unordered_map<std::uint64_t, std::size_t> a_once = once(a_hashes);
  std::unordered_map<std::uint64_t, std::size_t> b_once = once(b_hashes);

  // Matches in the order of a; then the longest chain increasing in b
  // (patience sorting, with links back).
  std::vector<std::pair<std::size_t, std::size_t>> matches;
  for (std::size_t at = 0; at < a_hashes.size(); ++at) {
    if (a_once[a_hashes[at]] != at) continue;
    auto it = b_once.find(a_hashes[at]);
    if (it == b_once.end() || it->second == kSeveral) continue;
    if (!std::equal(a.begin() + at, a.begin() + at + k, b.begin() + it->second)) continue;
    matches.emplace_back(at, it->second);
  }
  std::vector<std::size_t> tails;  // index into matches of the smallest tail of each chain length
  std::vector<std::size_t> link(matches.size(), SIZE_MAX);
  for (std::size_t m = 0; m < matches.size(); ++m) {
    auto pos = std::lower_bound(tails.begin(), tails.end(), matches[m].second,
                                [&](std::size_t t, std::size_t b_at) { return matches[t].second < b_at; });
    if (pos != tails.begin()) link[m] = *(pos - 1);
    if (pos == tails.end()) {
      tails.push_back(m);
    } else {
      *pos = m;
    }
  }
  std::vector<std::size_t> chain;
  for (std::size_t m = tails.empty() ? SIZE_MAX : tails.back(); m != SIZE_MAX; m = link[m]) chain.push_back(m);
  std::reverse(chain.begin(), chain.end());

  std::vector<Anchor> anchors;
  for (std::size_t m : chain) {
    auto [a_at, b_at] = matches[m];
    if (!anchors.empty()) {
      Anchor& last = anchors.back();
      if (a_at - last.a_at == b_at - last.b_at && a_at <= last.a_at + last.length) {
        last.length = a_at + k - last.a_at;  // the same stretch, going on
        continue;
      }
      if (a_at < last.a_at + last.length || b_at < last.b_at + last.length) continue;
    }
    anchors.push_back({a_at, b_at, k});
  }
  return anchors;
}

// For a stretch too long to compare in one go: the anchors are common, and
// what lies between two of them is compared on its own, or marked deleted
// and added whole (`coarse` then set) when even that is too long. False
// (runs untouched) when there is no anchor.
bool anchored_runs(Ids a, Ids b, std::size_t max_work, std::vector<Run>& runs, bool& coarse) {
  std::vector<Anchor> anchors = unique_anchors(a, b);
  if (anchors.empty()) return false;
  anchors.push_back({a.size(), b.size(), 0});
  std::size_t i = 0;
  std::size_t j = 0;
  for (const Anchor& anchor : anchors) {
    Ids a_gap = a.subspan(i, anchor.a_at - i);
    Ids b_gap = b.subspan(j, anchor.b_at - j);
    if (!edit_runs(a_gap, b_gap, max_work, runs)) {
      push_run(runs, Op::kDelete, a_gap.size());
      push_run(runs, Op::kAdd, b_gap.size());
      coarse = true;
    }
    push_run(runs, Op::kCommon, anchor.length);
    i = anchor.a_at + anchor.length;
    j = anchor.b_at + anchor.length;
  }
  return true;
}

class SpanWriter {
 public:
  explicit SpanWriter(bool include_deleted) : include_deleted_(include_deleted) {}

  void add(DiffKind kind, std::size_t begin, std::size_t end) {
    if (end <= begin) return;
    if (kind == DiffKind::kDeleted && !include_deleted_) return;
    if (!spans_.empty() && spans_.back().kind == kind && spans_.back().offset + spans_.back().length == begin) {
      spans_.back().length += end - begin;
      return;
    }
    spans_.push_back({kind, begin, end - begin});
  }

  // Writes the runs over token lists; within each changed stretch the
  // deleted article text comes before the result text that replaced it.
  void add_runs(const std::vector<Run>& runs, const std::vector<Token>& a, const std::vector<Token>& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    for (std::size_t k = 0; k < runs.size();) {
      if (runs[k].op == Op::kCommon) {
        add(DiffKind::kSame, b[j].begin, b[j + runs[k].count - 1].end);
        i += runs[k].count;
        j += runs[k].count;
        ++k;
        continue;
      }
      std::size_t deleted = 0;
      std::size_t added = 0;
      for (; k < runs.size() && runs[k].op != Op::kCommon; ++k) {
        (runs[k].op == Op::kDelete ? deleted : added) += runs[k].count;
      }
      if (deleted > 0) add(DiffKind::kDeleted, a[i].begin, a[i + deleted - 1].end);
      if (added > 0) add(DiffKind::kChanged, b[j].begin, b[j + added - 1].end);
      i += deleted;
      j += added;
    }
  }

  std::vector<DiffSpan> take() { return std::move(spans_); }

 private:
  bool include_deleted_;
  std::vector<DiffSpan> spans_;
};

std::vector<Token> fine_tokens(std::string_view text, std::size_t from, std::size_t to, DiffGranularity granularity) {
  switch (granularity) {
    case DiffGranularity::kWord:
      return word_tokens(text, from, to);
    case DiffGranularity::kLetterOrDigit:
      return letter_or_digit_tokens(text, from, to);
    case DiffGranularity::kCharacter:
      break;
  }
  return character_tokens(text, from, to);
}

}  // namespace

char32_t letter_or_digit_key(char32_t c) {
  if (c < 0x80) {
    if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return c;
    return 0;
  }
  if (c >= 0xFF10 && c <= 0xFF19) return c - 0xFF10 + '0';
  if (c >= 0xFF21 && c <= 0xFF3A) return c - 0xFF21 + 'a';
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0xFF41 + 'a';
  if (c != utf8::kReplacement && u_isalnum(static_cast<UChar32>(c))) return c;
  return 0;
}

TextDiff diff_texts(std::string_view article, std::string_view result, const DiffOptions& options) {
  TextDiff diff;
  SpanWriter writer(options.include_deleted);

  {
    std::vector<Token> a = fine_tokens(article, 0, article.size(), options.granularity);
    std::vector<Token> b = fine_tokens(result, 0, result.size(), options.granularity);
    Interner interner;
    std::vector<std::uint32_t> a_ids = fine_ids(interner, article, a, options.granularity);
    std::vector<std::uint32_t> b_ids = fine_ids(interner, result, b, options.granularity);
    std::vector<Run> runs;
    if (edit_runs(a_ids, b_ids, options.max_work, runs)) {
      writer.add_runs(runs, a, b);
      diff.spans = writer.take();
      return diff;
    }
  }

  // Too long to compare finely in one go: paragraphs first.
  std::vector<Token> a_paragraphs = paragraph_tokens(article);
  std::vector<Token> b_paragraphs = paragraph_tokens(result);
  Interner paragraph_interner;
  std::vector<std::uint32_t> a_ids = paragraph_interner.ids(article, a_paragraphs);
  std::vector<std::uint32_t> b_ids = paragraph_interner.ids(result, b_paragraphs);
  std::vector<Run> runs;
  if (!edit_runs(a_ids, b_ids, options.max_work, runs)) {
    runs.clear();
    push_run(runs, Op::kDelete, a_paragraphs.size());
    push_run(runs, Op::kAdd, b_paragraphs.size());
  }

  std::size_t i = 0;
  std::size_t j = 0;
  for (std::size_t k = 0; k < runs.size();) {
    if (runs[k].op == Op::kCommon) {
      std::size_t count = runs[k].count;
      writer.add(DiffKind::kSame, b_paragraphs[j].begin, b_paragraphs[j + count - 1].end);
      i += count;
      j += count;
      ++k;
      continue;
    }
    std::size_t deleted = 0;
    std::size_t added = 0;
    for (; k < runs.size() && runs[k].op != Op::kCommon; ++k) {
      (runs[k].op == Op::kDelete ? deleted : added) += runs[k].count;
    }
    // Compares two stretches finely; when they are too long for that and
    // `anchored` is set, between the passages they share (see anchored_runs).
    auto compare = [&](std::size_t a_from, std::size_t a_to, std::size_t b_from, std::size_t b_to, bool anchored) {
      std::vector<Token> a = fine_tokens(article, a_from, a_to, options.granularity);
      std::vector<Token> b = fine_tokens(result, b_from, b_to, options.granularity);
      Interner interner;
      std::vector<std::uint32_t> a_ids = fine_ids(interner, article, a, options.granularity);
      std::vector<std::uint32_t> b_ids = fine_ids(interner, result, b, options.granularity);
      std::vector<Run> fine;
      if (!edit_runs(a_ids, b_ids, options.max_work, fine) &&
          !(anchored && anchored_runs(a_ids, b_ids, options.max_work, fine, diff.coarse))) {
        return false;
      }
      writer.add_runs(fine, a, b);
      return true;
    };
    std::size_t a_from = deleted > 0 ? a_paragraphs[i].begin : 0;
    std::size_t a_to = deleted > 0 ? a_paragraphs[i + deleted - 1].end : 0;
    std::size_t b_from = added > 0 ? b_paragraphs[j].begin : 0;
    std::size_t b_to = added > 0 ? b_paragraphs[j + added - 1].end : 0;
    if (!compare(a_from, a_to, b_from, b_to, false)) {
      // A rewrite keeps the paragraphs of its article: pair them in order;
      // any left over on the longer side were added or dropped whole.
      std::size_t pairs = std::min(deleted, added);
      for (std::size_t p = 0; p < pairs; ++p) {
        const Token& a = a_paragraphs[i + p];
        const Token& b = b_paragraphs[j + p];
        if (compare(a.begin, a.end, b.begin, b.end, true)) continue;
        diff.coarse = true;
        writer.add(DiffKind::kDeleted, a.begin, a.end);
        writer.add(DiffKind::kChanged, b.begin, b.end);
      }
      if (deleted > pairs) writer.add(DiffKind::kDeleted, a_paragraphs[i + pairs].begin, a_to);
      if (added > pairs) writer.add(DiffKind::kChanged, b_paragraphs[j + pairs].begin, b_to);
    }
    i += deleted;
    j += added;
  }
  diff.spans = writer.take();
  return diff;
}

std::string render_diff(std::string_view article, std::string_view result, const TextDiff& diff, bool colour) {
  static constexpr std::string_view kChangedOn = "\x1b[30;42m";
  static constexpr std::string_view kDeletedOn = "\x1b[31;9m";
  static constexpr std::string_view kOff = "\x1b[0m";
  std::string out;
  out.reserve(result.size() + result.size() / 4);

  // Escapes wrap each line's part of a span, so a pager or the next prompt
  // never inherits a colour.
  auto coloured = [&out](std::string_view text, std::string_view on) {
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t nl = text.find('\n', start);
      std::size_t end = nl == std::string_view::npos ? text.size() : nl;
      if (end > start) {
        out += on;
        out.append(text.substr(start, end - start));
        out += kOff;
      }
      if (nl == std::string_view::npos) break;
      out += '\n';
      start = nl + 1;
    }
  };

  for (const DiffSpan& span : diff.spans) {
    std::string_view source = span.kind == DiffKind::kDeleted ? article : result;
    if (span.offset > source.size()) continue;
    std::string_view text = source.substr(span.offset, span.length);
    switch (span.kind) {
      case DiffKind::kSame:
        out.append(text);
        break;
      case DiffKind::kChanged:
        if (colour) {
          coloured(text, kChangedOn);
        } else {
          out += "[+";
          out.append(text);
          out += "+]";
        }
        break;
      case DiffKind::kDeleted:
        if (colour) {
          coloured(text, kDeletedOn);
        } else {
          out += "[-";
          out.append(text);
          out += "-]";
        }
        break;
    }
  }
  return out;
}

}  // namespace yz
