#include "rewrite/text_diff.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include <dtl/dtl.hpp>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include "rewrite/utf8_cursor.h"

namespace yz {

namespace {

struct Token {
  std::size_t begin;
  std::size_t end;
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

std::vector<Token> word_tokens(std::string_view text, std::size_t from, std::size_t to) {
  if (from >= to) return {};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words(
      icu::BreakIterator::createWordInstance(icu::Locale::getChinese(), status));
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
      auto [it, added] = ids_.try_emplace(text.substr(t.begin, t.end - t.begin),
                                          static_cast<std::uint32_t>(ids_.size()));
      out.push_back(it->second);
    }
    return out;
  }

 private:
  std::unordered_map<std::string_view, std::uint32_t> ids_;
};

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

// The edit script turning a into b as runs; false (runs untouched) when the
// stretch between the common ends is bigger than max_work.
bool edit_runs(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
               std::size_t max_work, std::vector<Run>& runs) {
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
      push_run(runs, info.type == dtl::SES_COMMON ? Op::kCommon
                     : info.type == dtl::SES_DELETE ? Op::kDelete
                                                    : Op::kAdd,
               1);
    }
  }
  push_run(runs, Op::kCommon, suffix);
  return true;
}

class SpanWriter {
 public:
  explicit SpanWriter(bool include_deleted) : include_deleted_(include_deleted) {}

  void add(DiffKind kind, std::size_t begin, std::size_t end) {
    if (end <= begin) return;
    if (kind == DiffKind::kDeleted && !include_deleted_) return;
    if (!spans_.empty() && spans_.back().kind == kind &&
        spans_.back().offset + spans_.back().length == begin) {
      spans_.back().length += end - begin;
      return;
    }
    spans_.push_back({kind, begin, end - begin});
  }

  // Writes the runs over token lists; within each changed stretch the
  // deleted article text comes before the result text that replaced it.
  void add_runs(const std::vector<Run>& runs, const std::vector<Token>& a,
                const std::vector<Token>& b) {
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

std::vector<Token> fine_tokens(std::string_view text, std::size_t from, std::size_t to,
                               DiffGranularity granularity) {
  return granularity == DiffGranularity::kWord ? word_tokens(text, from, to)
                                               : character_tokens(text, from, to);
}

}  // namespace

TextDiff diff_texts(std::string_view article, std::string_view result, const DiffOptions& options) {
  TextDiff diff;
  SpanWriter writer(options.include_deleted);

  {
    std::vector<Token> a = fine_tokens(article, 0, article.size(), options.granularity);
    std::vector<Token> b = fine_tokens(result, 0, result.size(), options.granularity);
    Interner interner;
    std::vector<std::uint32_t> a_ids = interner.ids(article, a);
    std::vector<std::uint32_t> b_ids = interner.ids(result, b);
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
    auto compare = [&](std::size_t a_from, std::size_t a_to, std::size_t b_from, std::size_t b_to) {
      std::vector<Token> a = fine_tokens(article, a_from, a_to, options.granularity);
      std::vector<Token> b = fine_tokens(result, b_from, b_to, options.granularity);
      Interner interner;
      std::vector<Run> fine;
      if (!edit_runs(interner.ids(article, a), interner.ids(result, b), options.max_work, fine)) {
        return false;
      }
      writer.add_runs(fine, a, b);
      return true;
    };
    std::size_t a_from = deleted > 0 ? a_paragraphs[i].begin : 0;
    std::size_t a_to = deleted > 0 ? a_paragraphs[i + deleted - 1].end : 0;
    std::size_t b_from = added > 0 ? b_paragraphs[j].begin : 0;
    std::size_t b_to = added > 0 ? b_paragraphs[j + added - 1].end : 0;
    if (!compare(a_from, a_to, b_from, b_to)) {
      // A rewrite keeps the paragraphs of its article: pair them in order;
      // any left over on the longer side were added or dropped whole.
      std::size_t pairs = std::min(deleted, added);
      for (std::size_t p = 0; p < pairs; ++p) {
        const Token& a = a_paragraphs[i + p];
        const Token& b = b_paragraphs[j + p];
        if (compare(a.begin, a.end, b.begin, b.end)) continue;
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

std::string render_diff(std::string_view article, std::string_view result, const TextDiff& diff,
                        bool colour) {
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
