// What a rewrite changed: a diff between the article and the result, as
// spans of the UTF-8 result marked same or changed, plus optionally the
// article's deleted spans, for the window's "对比" view and "--diff".
//
// Tokens are words (ICU word breaks, which split Chinese by its dictionary),
// single characters, or single letters and digits (see kLetterOrDigit); the
// shortest edit script over them comes from dtl
// (Wu, Manber and Myers' O(NP) algorithm). Its time grows with the product of
// the lengths for texts that differ throughout, so a comparison whose
// stretch after the common beginning and end exceeds max_work token pairs is
// not made at that level: the texts are first compared paragraph by
// paragraph (a paragraph ends after "\n"); each changed group of paragraphs
// is then compared finely if it fits the limit, or else paragraph with
// paragraph in order (a rewrite keeps its article's paragraphs; paragraphs
// left over on the longer side count as added or dropped whole). A pair
// that still does not fit is compared between the passages of eight tokens
// it shares (each found once on either side, the longest chain in the same
// order): those are kept, what lies between two of them is compared on its
// own. What still does not fit, a pair without such a passage included, is
// marked changed whole (TextDiff::coarse tells). Each comparison thus stays
// within the limit on any input.
//
// Pure; safe on any thread; never throws. Offsets are bytes.
#ifndef YANZHOU_REWRITE_TEXT_DIFF_H_
#define YANZHOU_REWRITE_TEXT_DIFF_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace yz {

enum class DiffGranularity {
  kWord,
  kCharacter,
  // Letters, digits and ideographs one by one, full-width forms read as
  // ASCII and Latin letters without case. Blanks, punctuation and symbols
  // are not compared: each goes with the compared character before it (at
  // the start of a text or paragraph, with the first one), so a changed
  // comma or line break marks nothing. A stretch without any compared
  // character is one token, equal only to another such stretch. The
  // comparison behind 原创度.
  kLetterOrDigit,
};

// The key under which kLetterOrDigit compares a code point ('Ａ' and 'A'
// both give 'a'); 0 for one it does not compare.
char32_t letter_or_digit_key(char32_t c);

enum class DiffKind {
  kSame,     // in the result and the article alike (offset into the result)
  kChanged,  // new in the result: inserted, or replacing article text (offset into the result)
  kDeleted,  // article text the result dropped or replaced (offset into the article)
};

struct DiffSpan {
  DiffKind kind = DiffKind::kSame;
  std::size_t offset = 0;
  std::size_t length = 0;

  bool operator==(const DiffSpan&) const = default;
};

struct DiffOptions {
  DiffGranularity granularity = DiffGranularity::kWord;
  // Also list the article's deleted spans.
  bool include_deleted = true;
  // The most (tokens of one side) x (tokens of the other) compared in one go;
  // see the header comment. The algorithm's steps stay below twice this; at
  // the default that is about half a second for two unrelated texts, and
  // far less for a rewrite, which shares most of its words.
  std::size_t max_work = 1'000'000;
};

struct TextDiff {
  // In reading order, no empty span, neighbours of one kind merged. The
  // kSame and kChanged spans tile the result from its first byte to its last;
  // a kDeleted span stands where its text would have been, before the
  // kChanged span that replaced it. At kLetterOrDigit a kSame span is equal
  // to its article text as compared, not necessarily byte for byte.
  std::vector<DiffSpan> spans;
  // Some stretch was too long to compare finely and is marked changed whole.
  bool coarse = false;
};

TextDiff diff_texts(std::string_view article, std::string_view result, const DiffOptions& options = {});

// The result with its changes marked, for a console. With colour: changed
// text on a green background, deleted text red and struck through (ANSI
// escapes, reset before every line break so nothing bleeds into the next
// line). Without: "[+...+]" around changed text and "[-...-]" around deleted
// text. Deleted spans are shown only if the diff lists them.
std::string render_diff(std::string_view article, std::string_view result, const TextDiff& diff, bool colour);

}  // namespace yz

#endif  // YANZHOU_REWRITE_TEXT_DIFF_H_
