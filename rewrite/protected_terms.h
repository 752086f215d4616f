// Protected terms: words a rewrite must hand back exactly as the article has
// them (brand and product names, keywords, links, inline markup).
//
// Before the first translation leg, mask_protected() replaces every protected
// occurrence by a placeholder; after the last leg, restore_protected() puts the
// originals back and checks that every protected text occurs in the result as
// often as in the article, naming what was lost. All texts are UTF-8; offsets
// are byte offsets. Every function here is pure and never throws. Masking and
// restoring cost one pass over the text plus one search per distinct
// protected text.
//
// The placeholder is "[YZ<n>]", n = 1, 2, ... one per masked occurrence:
//   - Latin capitals and digits are what translation services copy through
//     untouched: an unknown upper-case code is treated as a name, and digits
//     are never translated. A bare number alone would be read as a figure and
//     reworded ("[3]" can become "第三"), so two fixed letters lead.
//   - The brackets keep the token apart from its neighbours, so the English
//     leg cannot glue it to a word, and mark where it ends.
//   - It holds no blank and no sentence or clause mark, so a splitter that cuts
//     only at blanks, line breaks or punctuation such as 。，；！？.,;!? never
//     cuts through one. find_placeholders() gives the spans for a splitter that
//     wants to be sure.
// Services do alter placeholders now and then; restoring accepts
//   - any of the bracket shapes [] () {} <> 【】 ［］ （） ｛｝ 〔〕 〖〗 「」 『』 《》 〈〉,
//     matched or not, and a missing bracket when the token stands alone;
//   - blanks (ASCII, U+3000, U+00A0) inside the brackets, between the letters
//     and before the digits;
//   - either letter case and full-width letters and digits (ＹＺ１);
//   - a blank the English leg put between the placeholder and a Chinese
//     neighbour, a line break or the text's edge, which is dropped again
//     unless the article had one there;
//   - the placeholder's own brackets dropped, so that brackets the article had
//     around the term look like them: those are kept ("（砚舟）" stays).
// A number broken by blanks ("[YZ1 2]") is no placeholder: which one it was
// cannot be told.
// Text of the article that reads like a placeholder, in the article or once
// its neighbours are masked ("ＱＹＺ１" with "Ｑ" masked), is itself
// protected, so restoring never mistakes it for one of ours.
//
// Restoring the masked text itself gives the article back byte for byte,
// whatever the article and the terms; the tolerance above only ever tidies
// what a service changed.
#ifndef YANZHOU_REWRITE_PROTECTED_TERMS_H_
#define YANZHOU_REWRITE_PROTECTED_TERMS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace yz {

// A stretch of a UTF-8 text, in bytes.
struct ProtectedSpan {
  std::size_t offset = 0;
  std::size_t length = 0;

  bool operator==(const ProtectedSpan&) const = default;
};

// One masked occurrence: what placeholder i + 1 stands for.
struct MaskedOccurrence {
  std::string original;
  std::size_t article_offset = 0;  // where original stands in the article
  // Whether the masked text has a blank right before / right after the
  // placeholder (none where another placeholder touches it).
  bool blank_before = false;
  bool blank_after = false;
  // Whether the masked text has an opening bracket right before the
  // placeholder / a closing one right after it: a service that drops the
  // placeholder's own brackets leaves these to look like them ("（[YZ1]）"
  // back as "（YZ1）").
  bool bracket_before = false;
  bool bracket_after = false;
};

// A protected text and how often it occurs in the article.
struct TermTally {
  std::string text;
  std::size_t in_article = 0;
};

// The article with placeholders, and what restoring needs. Plain data: the
// caller may keep it as long as it likes and pass it to any thread.
struct MaskedText {
  std::string text;
  std::vector<MaskedOccurrence> occurrences;  // placeholder n is occurrences[n - 1]
  // Every distinct protected text that occurs in the article (the user's
  // terms, what auto-detection found, the caller's spans), in first-seen order.
  std::vector<TermTally> tallies;
};

struct MaskOptions {
  // The user's terms (see parse_term_list). A term that begins or ends with a
  // Latin letter or digit matches only where the article has no Latin letter
  // or digit next to it on that side ("app" is not found inside "apple").
  // Matching is exact, letter case included.
  std::vector<std::string> terms;
  // Also protect what translation tends to mangle (see detect_auto_spans).
  bool auto_detect = true;
  // Spans the caller needs kept whatever happens (inline tags of HTML or
  // Markdown). Spans past the end are clipped; empty ones are ignored.
  std::vector<ProtectedSpan> extra_spans;
};

// Masks every occurrence of every protected text. Occurrences that overlap
// (a term inside another, two terms sharing characters, a term inside a tag)
// merge into one masked stretch, so the longest text always wins and no term
// is ever cut in half.
MaskedText mask_protected(std::string_view article, const MaskOptions& options);

struct RestoreOutcome {
  std::string text;  // the result with the originals put back
  // Protected texts that occur fewer times in the result than in the article,
  // in the order of MaskedText::tallies. Never silently empty: when a
  // placeholder went missing, its text is here unless the service happened to
  // write that text itself.
  std::vector<std::string> lost;
  // Protected texts that occur more often than in the article because a
  // placeholder came back more than once.
  std::vector<std::string> repeated;
  std::size_t kept = 0;                   // tallied texts found as often as in the article (or more)
  std::size_t missing_placeholders = 0;   // placeholders that did not come back at all
  std::size_t repeated_placeholders = 0;  // extra copies of placeholders that came back
  // Tokens shaped like a placeholder whose number is not ours; they are left
  // in the text as they are, for the reader to see.
  std::size_t stray_placeholders = 0;
  // For each masked occurrence (in the order of MaskedText::occurrences),
  // where its original stands in text, or kNotRestored when its placeholder
  // came back not once but never or more than once: then only a search can
  // say which copy, if any, stands for it.
  static constexpr std::size_t kNotRestored = static_cast<std::size_t>(-1);
  std::vector<std::size_t> restored_at;

  bool complete() const { return lost.empty() && stray_placeholders == 0; }
};

// Puts the originals back into a translated text of `masked.text`.
RestoreOutcome restore_protected(std::string_view translated, const MaskedText& masked);

// One line (UTF-8) for the window's warning and the command line's standard
// error, naming what was lost: "锁定词未能保留：砚舟、iPhone 15"; stray
// placeholders add "；2 处占位符无法还原". Empty when the outcome is complete.
std::string lost_terms_message(const RestoreOutcome& outcome);

// "[YZ<index>]".
std::string placeholder_text(std::size_t index);

// What stands on one side of a stretch of translated text between
// placeholders.
enum class GapNeighbour {
  kTextEdge,  // the start or the end of the text
  kHugging,   // a placeholder whose term the article had without a blank on that side
  kSpaced,    // a placeholder whose term had a blank there, or a stray one
};

// The part of `gap` (the text between two placeholders, or between one and
// the text's edge) that restoring keeps: blanks a service added between a
// hugging placeholder and a wide character (CJK, full-width) or a line break
// go ("用 [YZ1] 拍摄" keeps "用" and "拍摄"), and a gap of blanks only goes
// when no side of it is kSpaced and it is not the whole text. Everything
// else stays. A substring of `gap`.
std::string_view trim_added_blanks(std::string_view gap, GapNeighbour before, GapNeighbour after);

// Where the text holds something restoring would take for a placeholder (in
// a masked text: exactly the placeholders), in order, not overlapping.
std::vector<ProtectedSpan> find_placeholders(std::string_view text);

// What auto-detection protects, in order, not overlapping:
//   - URLs (http://, https://, ftp://, www.) up to a blank, a CJK character or
//     a quote, without the trailing punctuation of the sentence;
//   - e-mail addresses;
//   - numbers with a unit: 100%, 3.5GHz, 15英寸, 1,299元, 36℃;
//   - runs of Latin letters and digits with at least one letter and at least
//     two characters, joined by single blanks or by - _ . + ' & / # (iPhone 15
//     Pro, Wi-Fi 6, C++): inside a Chinese article such a run is nearly always
//     a name, a model or a code that the round trip would translate or respell.
std::vector<ProtectedSpan> detect_auto_spans(std::string_view text);

// How often `term` occurs in `text` (overlapping occurrences counted), with
// the Latin word-edge rule of MaskOptions::terms.
std::size_t count_term(std::string_view text, std::string_view term);

// The stored list, one term a line: lines trimmed of blanks (ASCII, U+3000,
// a byte-order mark), empty lines and repeats dropped, first order kept.
std::vector<std::string> parse_term_list(std::string_view text);
// The command-line form "词1,词2，词3": split at "," "，" and line breaks,
// then as parse_term_list.
std::vector<std::string> parse_term_option(std::string_view text);
// `base` followed by the terms of `more` it does not have yet.
std::vector<std::string> merge_term_lists(std::vector<std::string> base, const std::vector<std::string>& more);

}  // namespace yz

#endif  // YANZHOU_REWRITE_PROTECTED_TERMS_H_
