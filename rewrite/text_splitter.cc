#include "rewrite/text_splitter.h"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "rewrite/protected_terms.h"
#include "rewrite/utf8_cursor.h"

namespace yz {
namespace {

bool is_sentence_end(char16_t c) {
  switch (c) {
    case u'。':
    case u'！':
    case u'？':
    case u'；':
    case u'!':
    case u'?':
    case u'…':
    case u'.':
    case u';':
      return true;
    default:
      return false;
  }
}

bool is_closing(char16_t c) {
  switch (c) {
    case u'”':
    case u'’':
    case u'」':
    case u'』':
    case u'）':
    case u')':
    case u'"':
    case u'\'':
    case u'】':
    case u'》':
      return true;
    default:
      return false;
  }
}

bool is_clause_mark(char16_t c) {
  switch (c) {
    case u'，':
    case u'、':
    case u',':
    case u'：':
    case u':':
      return true;
    default:
      return false;
  }
}

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000' || c == u'\u00A0'; }

enum CutKind { kSentence = 0, kClause = 1, kBlank = 2, kAnywhere = 3 };

}  // namespace

// Every count and cut here walks the text with utf8::next: a malformed byte
// is one character of its own, never the start of a sequence that swallows
// the bytes after it (a line break or a sentence mark among them).
std::size_t code_point_count(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < utf8.size(); utf8::next(utf8, i)) ++count;
  return count;
}

std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) units += utf8::next(utf8, i) >= 0x10000 ? 2 : 1;
  return units;
}

namespace {

// The text as UTF-16 units with the kind of cut possible at each position.
class CutFinder {
 public:
  CutFinder(std::string_view utf8, const std::vector<WholeSpan>& whole) {
    units_.reserve(utf8.size());
    byte_at_.reserve(utf8.size() + 1);
    for (std::size_t i = 0; i < utf8.size();) {
      const std::size_t start = i;
      const char32_t cp = utf8::next(utf8, i);
      if (cp >= 0x10000) {
        units_.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        units_.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        byte_at_.push_back(start);
        byte_at_.push_back(start);
      } else {
        units_.push_back(static_cast<char16_t>(cp));
        byte_at_.push_back(start);
      }
    }
    byte_at_.push_back(utf8.size());
    const std::size_t n = units_.size();
    for (const WholeSpan& span : whole) {
      if (span.first < span.second && span.second <= utf8.size()) {
        kept_.emplace_back(unit_of_byte(span.first), unit_of_byte(span.second));
      }
    }
    std::sort(kept_.begin(), kept_.end());
    // For each position, how far the whole spans that start before it
    // reach: a look-up per position, where a walk over the spans would cost
    // as many steps as the text has placeholders before it.
    reach_.assign(n + 1, 0);
    std::size_t reach = 0, next_span = 0;
    for (std::size_t p = 0; p <= n; ++p) {
      for (; next_span < kept_.size() && kept_[next_span].first < p; ++next_span) {
        reach = std::max(reach, kept_[next_span].second);
      }
      reach_[p] = reach;
    }
    // ICU's sentence ends, for the cases the marks miss (an English full
    // stop is a sentence end only before a new sentence).
    icu_sentence_end_.assign(n + 1, false);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> sentences(
        icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status) && sentences) {
      icu::UnicodeString text(false, units_.data(), static_cast<int32_t>(n));
      sentences->setText(text);
      for (int32_t at = sentences->first(); at != icu::BreakIterator::DONE; at = sentences->next()) {
        icu_sentence_end_[static_cast<std::size_t>(at)] = true;
      }
    }
  }

  std::size_t size() const { return units_.size(); }
  std::size_t byte_at(std::size_t unit) const { return byte_at_[unit]; }

  // The kind of cut at unit position p (between units p-1 and p); -1 where
  // no cut may go.
  int kind_at(std::size_t p) const {
    const std::size_t n = units_.size();
    if (p == 0 || p >= n) return -1;
    if (units_[p] >= 0xDC00 && units_[p] <= 0xDFFF && units_[p - 1] >= 0xD800 && units_[p - 1] <= 0xDBFF) {
      return -1;  // inside a surrogate pair
    }
    if (p < reach_[p]) return -1;  // inside a whole span
    // After a sentence mark and any closing quotes, not before more of them.
    std::size_t q = p;
    while (q > 0 && is_closing(units_[q - 1])) --q;
    if (q > 0 && is_sentence_end(units_[q - 1]) && !is_sentence_end(units_[p]) && !is_closing(units_[p])) {
      // "3.5" and "e.g" are no sentence ends: an ASCII full stop counts
      // only where ICU agrees or a blank follows.
      if (units_[q - 1] != u'.' || icu_sentence_end_[p] || is_blank(units_[p])) return kSentence;
    }
    if (icu_sentence_end_[p]) return kSentence;
    if (is_clause_mark(units_[p - 1]) && !is_clause_mark(units_[p])) return kClause;
    if (is_blank(units_[p - 1]) && !is_blank(units_[p])) return kBlank;
    return kAnywhere;
  }

  // The farthest cut of each kind in (start, start + max_units]; 0 for none.
  void best_cuts(std::size_t start, std::size_t max_units, std::size_t best[4]) const {
    for (int k = 0; k < 4; ++k) best[k] = 0;
    const std::size_t limit = std::min(start + max_units, units_.size());
    for (std::size_t p = limit; p > start; --p) {
      const int kind = kind_at(p);
      if (kind < 0) continue;
      for (int k = kind; k <= kAnywhere; ++k) {
        if (best[k] == 0) best[k] = p;
      }
      if (best[kSentence] != 0) break;
    }
  }

  // The first position at or after p inside no whole span (past the end of
  // those that cover p, and of any they overlap).
  std::size_t past_whole_span(std::size_t p) const {
    while (p < reach_.size() && p < reach_[p]) p = reach_[p];
    return p;
  }

 private:
  std::size_t unit_of_byte(std::size_t byte) const {
    return static_cast<std::size_t>(std::lower_bound(byte_at_.begin(), byte_at_.end(), byte) - byte_at_.begin());
  }

  std::u16string units_;
  std::vector<std::size_t> byte_at_;
  std::vector<std::pair<std::size_t, std::size_t>> kept_;
  std::vector<std::size_t> reach_;  // per position: the farthest end of the spans starting before it
  std::vector<bool> icu_sentence_end_;
};

}  // namespace

std::vector<std::size_t> split_points(std::string_view utf8, std::size_t max_units,
                                      const std::vector<WholeSpan>& whole) {
  max_units = std::max<std::size_t>(max_units, 2);
  std::vector<std::size_t> cuts;
  if (utf16_length(utf8) <= max_units) return cuts;
  const CutFinder finder(utf8, whole);
  const std::size_t n = finder.size();
  std::size_t start = 0;
  while (n - start > max_units) {
    const std::size_t wanted_min = start + std::max<std::size_t>(1, max_units / 4);
    std::size_t best[4];
    finder.best_cuts(start, max_units, best);
    std::size_t cut = 0;
    for (int k = kSentence; k <= kAnywhere && cut == 0; ++k) {
      if (best[k] != 0 && best[k] >= wanted_min) cut = best[k];
    }
    for (int k = kSentence; k <= kAnywhere && cut == 0; ++k) cut = best[k];
    if (cut == 0) {
      // Only a whole span covers the limit: cut after it.
      cut = finder.past_whole_span(start + max_units);
      if (cut >= n) break;
    }
    cuts.push_back(finder.byte_at(cut));
    start = cut;
  }
  return cuts;
}

namespace {

// The code point at the start (or before the end) of a UTF-8 text; U+FFFD
// for a broken sequence, 0 for an empty text.
char32_t first_code_point(std::string_view utf8) { return utf8::at(utf8, 0); }

char32_t last_code_point(std::string_view utf8) {
  return utf8.empty() ? 0 : utf8::at(utf8, utf8::previous_start(utf8, utf8.size()));
}

// Letters and digits of the scripts written with blanks between words
// (Latin, Greek, Cyrillic).
bool is_spaced_word_char(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) return true;
  if (c == 0xD7 || c == 0xF7) return false;  // × and ÷
  return (c >= 0xC0 && c <= 0x24F) || (c >= 0x370 && c <= 0x52F);
}

bool ends_spaced_word(char32_t c) {
  return is_spaced_word_char(c) || c == U'.' || c == U',' || c == U';' || c == U':' || c == U'!' || c == U'?' ||
         c == U')' || c == U'"' || c == U'\'';
}

// True when a placeholder (a protected term: restoring judges the blanks
// next to it by the article) opens / ends the text. Only the edge is read.
constexpr std::size_t kPlaceholderReach = 48;

bool opens_with_placeholder(std::string_view text) {
  const std::vector<ProtectedSpan> spans = find_placeholders(text.substr(0, kPlaceholderReach));
  return !spans.empty() && spans.front().offset == 0;
}

bool ends_with_placeholder(std::string_view text) {
  const std::string_view tail = text.substr(text.size() - std::min(text.size(), kPlaceholderReach));
  const std::vector<ProtectedSpan> spans = find_placeholders(tail);
  return !spans.empty() && spans.back().offset + spans.back().length == tail.size();
}

}  // namespace

void join_piece(std::string& joined, std::string_view piece, bool cut_at_blank, bool spaced_target) {
  if (piece.empty()) return;
  if (!joined.empty()) {
    const bool blank =
        spaced_target ? cut_at_blank ||
                            (ends_spaced_word(last_code_point(joined)) && is_spaced_word_char(first_code_point(piece)))
                      : cut_at_blank && (ends_spaced_word(last_code_point(joined)) || ends_with_placeholder(joined)) &&
                            (is_spaced_word_char(first_code_point(piece)) || opens_with_placeholder(piece));
    if (blank) joined += ' ';
  }
  joined += piece;
}

std::size_t fill_cut(std::string_view utf8, std::size_t max_units) {
  if (max_units < 2) return 0;
  const CutFinder finder(utf8, {});
  std::size_t best[4];
  finder.best_cuts(0, max_units, best);
  const std::size_t cut = best[kSentence] != 0 ? best[kSentence] : best[kClause];
  return cut == 0 ? 0 : finder.byte_at(cut);
}

}  // namespace yz
