#include "rewrite/markup_document.h"

#include <algorithm>
#include <cctype>
#include <numeric>

#include "rewrite/markup_html.h"
#include "rewrite/markup_markdown.h"
#include "rewrite/protected_terms.h"
#include "rewrite/text_diff.h"

namespace yz {
namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// How many bytes around a piece are compared with its place in the
// original, and how many of its occurrences are weighed.
constexpr std::size_t kContextBytes = 4;
constexpr int kOccurrencesWeighed = 8;

// How many of the kContextBytes bytes before and after text[begin, end)
// the rewritten text has around rewritten[at, at_end), counted outward
// from the piece until the first that differs.
std::size_t context_match(std::string_view text, std::size_t begin, std::size_t end, std::string_view rewritten,
                          std::size_t at, std::size_t at_end) {
  std::size_t score = 0;
  for (std::size_t i = 1; i <= kContextBytes && i <= begin && i <= at && text[begin - i] == rewritten[at - i]; ++i) {
    ++score;
  }
  for (std::size_t i = 0; i < kContextBytes && end + i < text.size() && at_end + i < rewritten.size() &&
                          text[end + i] == rewritten[at_end + i];
       ++i) {
    ++score;
  }
  // Both at the same edge of the block count as alike.
  if (begin == 0 && at == 0) score += kContextBytes;
  if (end == text.size() && at_end == rewritten.size()) score += kContextBytes;
  return score;
}

// A stretch the original and its rewrite share: text [from, from + length)
// of the original is rewritten [at, at + length).
struct AlignedRun {
  std::size_t from = 0;
  std::size_t at = 0;
  std::size_t length = 0;
};

// The most token pairs one diff between a stretch of the original and its
// rewrite may compare (see DiffOptions::max_work): a few milliseconds.
constexpr std::size_t kDiffWork = 100'000;

std::vector<AlignedRun> align(std::string_view text, std::string_view rewritten) {
  DiffOptions options;
  options.granularity = DiffGranularity::kCharacter;
  options.include_deleted = true;
  options.max_work = kDiffWork;
  const TextDiff diff = diff_texts(text, rewritten, options);
  std::vector<AlignedRun> runs;
  std::size_t original_at = 0;
  for (const DiffSpan& span : diff.spans) {
    if (span.kind == DiffKind::kChanged) continue;
    if (span.kind == DiffKind::kSame) runs.push_back({original_at, span.offset, span.length});
    original_at += span.length;
  }
  return runs;
}

// When the diff pairs none of a piece's bytes with their own place in any
// copy of it, the copy (at or after `from`) that holds the most bytes the
// diff pairs with the piece's, the first on a tie; std::nullopt when it
// pairs none with a copy. Text next to a piece that is like its edge can
// shift the pairing by a byte: of "\\" and a lone '\' after it the diff
// may drop the piece's first byte and pair its second with the first byte
// of the copy, while an earlier copy is new text with a kept lone '\'.
std::optional<std::size_t> covering_offset(const std::vector<AlignedRun>& runs, ByteSpan span, std::string_view piece,
                                           std::string_view rewritten, std::size_t from) {
  std::optional<std::size_t> best;
  std::size_t best_votes = 0;
  std::vector<std::pair<std::size_t, std::size_t>> votes;  // occurrence, bytes of the piece paired in it
  // Only the runs that hold some of the piece's bytes (sorted by `from`).
  auto run = std::upper_bound(runs.begin(), runs.end(), span.offset,
                              [](std::size_t offset, const AlignedRun& r) { return offset < r.from; });
  if (run != runs.begin()) --run;
  for (; run != runs.end() && run->from < span.end(); ++run) {
    const std::size_t begin = std::max(run->from, span.offset), end = std::min(run->from + run->length, span.end());
    for (std::size_t byte = begin; byte < end; ++byte) {
      const std::size_t mapped = run->at + (byte - run->from);
      for (std::size_t shift = 0; shift < piece.size() && shift <= mapped; ++shift) {
        const std::size_t at = mapped - shift;
        if (at < from || rewritten.substr(at, piece.size()) != piece) continue;
        auto vote = std::find_if(votes.begin(), votes.end(), [&](const auto& v) { return v.first == at; });
        if (vote == votes.end()) vote = votes.insert(votes.end(), {at, 0});
        ++vote->second;
        if (vote->second > best_votes || (vote->second == best_votes && at < *best)) {
          best = at;
          best_votes = vote->second;
        }
      }
    }
  }
  return best;
}

// The occurrence of the original's piece at `span` in the rewrite, at or
// after `from`, with the most of the piece's bytes the diff pairs with
// their own place in it (the first on a tie): a diff may pair the piece's
// bytes with two copies of it alike ("&amp;" and an "&amp;&#x41;" written
// after it, paired as "&amp" and the last ';'). std::nullopt when the diff
// pairs none of them so and none with another copy (covering_offset).
std::optional<std::size_t> paired_offset(const std::vector<AlignedRun>& runs, ByteSpan span, std::string_view piece,
                                         std::string_view rewritten, std::size_t from) {
  std::optional<std::size_t> best;
  std::size_t best_votes = 0;
  std::vector<std::pair<std::size_t, std::size_t>> votes;  // occurrence, bytes paired in place
  auto run = std::upper_bound(runs.begin(), runs.end(), span.offset,
                              [](std::size_t offset, const AlignedRun& r) { return offset < r.from; });
  if (run != runs.begin()) --run;
  for (; run != runs.end() && run->from < span.end(); ++run) {
    const std::size_t begin = std::max(run->from, span.offset), end = std::min(run->from + run->length, span.end());
    if (begin >= end) continue;
    // Every byte of this stretch puts the piece at the same place.
    const std::size_t mapped = run->at + (begin - run->from);
    if (mapped < begin - span.offset) continue;
    const std::size_t at = mapped - (begin - span.offset);
    if (at < from || rewritten.substr(at, piece.size()) != piece) continue;
    auto vote = std::find_if(votes.begin(), votes.end(), [&](const auto& v) { return v.first == at; });
    if (vote == votes.end()) vote = votes.insert(votes.end(), {at, 0});
    vote->second += end - begin;
    if (vote->second > best_votes || (vote->second == best_votes && at < *best)) {
      best = at;
      best_votes = vote->second;
    }
  }
  if (!best) best = covering_offset(runs, span, piece, rewritten, from);
  return best;
}

// True when the diff pairs any of the rewrite's bytes [at, at + length) with
// a byte of the original's text outside its pieces (a piece's bytes may be
// paired with any copy of it alike).
bool pairs_text(const std::vector<AlignedRun>& runs, std::size_t at, std::size_t length,
                const std::vector<ByteSpan>& pieces) {
  auto run = std::upper_bound(runs.begin(), runs.end(), at,
                              [](std::size_t offset, const AlignedRun& r) { return offset < r.at + r.length; });
  for (; run != runs.end() && run->at < at + length; ++run) {
    const std::size_t begin = std::max(run->at, at), end = std::min(run->at + run->length, at + length);
    // The original's bytes [from, to), each in some piece unless one is not.
    std::size_t from = run->from + (begin - run->at);
    const std::size_t to = from + (end - begin);
    for (const ByteSpan& piece : pieces) {
      if (piece.end() <= from) continue;
      if (piece.offset > from) return true;
      from = piece.end();
      if (from >= to) break;
    }
    if (from < to) return true;
  }
  return false;
}

// Where piece `index` of block is taken in rewritten, given the diff put it
// at `paired` (at or after `from`): when the next piece follows it directly
// in the original but not at `paired`, the nearest place at most the
// piece's length before `paired` where the two stand together, if any (a
// copy further back is new text the diff did not pair). A diff may pair a
// byte of the original's text with the first byte of a piece alike (of
// "\", NUL, "\\", "\\" rewritten "\\\\", the lone '\' with the first
// backslash): the piece then lands a byte late, and the next finds no copy
// of its own where the original had it.
std::size_t keeping_next_piece_adjacent(const MarkupBlock& block, std::size_t index, std::string_view rewritten,
                                        std::size_t from, std::size_t paired) {
  if (index + 1 >= block.protected_spans.size()) return paired;
  const ByteSpan span = block.protected_spans[index], next = block.protected_spans[index + 1];
  if (next.offset != span.end()) return paired;
  const std::string_view both = std::string_view(block.text).substr(span.offset, next.end() - span.offset);
  const std::size_t lowest = std::max(from, paired - std::min(paired, span.length));
  for (std::size_t at = paired + 1; at-- > lowest;) {
    if (rewritten.substr(at, both.size()) == both) return at;
  }
  return paired;
}

// Where each protected piece of block landed in rewritten, in the order of
// block.protected_spans; std::nullopt for a piece not found.
std::vector<std::optional<ByteSpan>> locate_pieces(const MarkupBlock& block, std::string_view rewritten) {
  const std::size_t count = block.protected_spans.size();
  auto piece_of = [&](std::size_t index) {
    const ByteSpan span = block.protected_spans[index];
    return std::string_view(block.text).substr(span.offset, span.length);
  };
  // The service mostly keeps the pieces in their order: then each piece is
  // an occurrence after the one before it, which no text or piece earlier in
  // the sentence can shadow. New text may spell a piece too (a "*" or "[" of
  // its own, an "&amp;" or a tag): then the occurrence a diff with the
  // original pairs with the piece is taken; when copies stand right before
  // it that the diff pairs with none of the original's text, the first of
  // them (the diff could pair any of them alike: a doubled "</b>" is the
  // piece and then new text). Without such a pairing a longer piece is its
  // first occurrence; a one-character piece, of the next few, the one whose
  // neighbours read most like the piece's own in the original, the first on
  // a tie.
  {
    std::vector<std::optional<ByteSpan>> found(count);
    std::optional<std::vector<AlignedRun>> alignment;  // made when a piece occurs twice
    std::size_t from = 0;
    bool all = true;
    for (std::size_t index = 0; index < count && all; ++index) {
      std::string_view piece = piece_of(index);
      std::size_t at = rewritten.find(piece, from);
      all = at != std::string_view::npos;
      if (all && rewritten.find(piece, at + 1) != std::string_view::npos) {
        const ByteSpan original = block.protected_spans[index];
        if (!alignment) alignment = align(block.text, rewritten);
        std::optional<std::size_t> paired = paired_offset(*alignment, original, piece, rewritten, from);
        if (paired) {
          while (*paired >= from + piece.size() && rewritten.substr(*paired - piece.size(), piece.size()) == piece &&
                 !pairs_text(*alignment, *paired - piece.size(), piece.size(), block.protected_spans)) {
            *paired -= piece.size();
          }
          *paired = keeping_next_piece_adjacent(block, index, rewritten, from, *paired);
          found[index] = ByteSpan{*paired, piece.size()};
          from = *paired + piece.size();
          continue;
        }
        std::size_t best = context_match(block.text, original.offset, original.end(), rewritten, at, at + piece.size());
        std::size_t candidate = at;
        for (int tried = 1; piece.size() == 1 && tried < kOccurrencesWeighed && best < 2 * kContextBytes; ++tried) {
          candidate = rewritten.find(piece, candidate + 1);
          if (candidate == std::string_view::npos) break;
          const std::size_t score = context_match(block.text, original.offset, original.end(), rewritten, candidate,
                                                  candidate + piece.size());
          if (score > best) {
            best = score;
            at = candidate;
          }
        }
      }
      if (all) {
        found[index] = ByteSpan{at, piece.size()};
        from = at + piece.size();
      }
    }
    if (all) return found;
  }
  {
    // The choices above can place a piece late enough that the next is no
    // longer found after it; each piece's first occurrence after the one
    // before still keeps their order.
    std::vector<std::optional<ByteSpan>> found(count);
    std::size_t from = 0;
    bool all = true;
    for (std::size_t index = 0; index < count && all; ++index) {
      const std::string_view piece = piece_of(index);
      const std::size_t at = rewritten.find(piece, from);
      all = at != std::string_view::npos;
      if (all) {
        found[index] = ByteSpan{at, piece.size()};
        from = at + piece.size();
      }
    }
    if (all) return found;
  }
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Longest first, so that "**" is claimed before a "*" could take half of it.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return block.protected_spans[a].length > block.protected_spans[b].length;
  });
  std::vector<char> claimed(rewritten.size(), 0);
  std::vector<std::optional<ByteSpan>> found(count);
  for (std::size_t index : order) {
    std::string_view piece = piece_of(index);
    if (piece.empty()) {
      found[index] = ByteSpan{0, 0};
      continue;
    }
    for (std::size_t at = rewritten.find(piece); at != std::string_view::npos; at = rewritten.find(piece, at + 1)) {
      if (std::none_of(claimed.begin() + at, claimed.begin() + at + piece.size(), [](char c) { return c; })) {
        std::fill(claimed.begin() + at, claimed.begin() + at + piece.size(), 1);
        found[index] = ByteSpan{at, piece.size()};
        break;
      }
    }
  }
  return found;
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// What stands right after a stretch of new text: the next byte written, or
// 0 when it is not known (the text is cut there).
constexpr char kUnknown = 0;

// True when text[at] is '&' and what follows reads as an entity or a
// character reference ("&copy;", "&#38;", "&#x26;") in Markdown, or may
// become one (the text ends first).
bool starts_markdown_entity(std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == '#') {
    ++i;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const std::size_t digits = i;
    while (i < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[i])) : is_ascii_digit(text[i]))) ++i;
    if (i == digits && i < text.size()) return false;
  } else {
    if (i < text.size() && !is_ascii_alpha(text[i])) return false;
    while (i < text.size() && is_ascii_alnum(text[i])) ++i;
  }
  return i >= text.size() || text[i] == ';';
}

// Where a new stretch of text stands, for the escaping it needs.
struct Place {
  char quote = 0;  // HTML: inside an attribute value quoted with this
  // HTML: the text follows a numeric character reference without its ';'
  // ("&#123", 'd'; "&#x7B", 'x'), which a digit would extend.
  char open_reference = 0;
  bool line_start = false;  // Markdown: the text begins a line
  bool table_cell = false;  // Markdown: inside a table cell
  bool block_end = false;   // Markdown: the text ends the block
};

// True when c, standing right after the reference, would become part of it.
bool extends_reference(char c, char open_reference) {
  if (open_reference == 'd') return is_ascii_digit(c);
  return open_reference == 'x' && std::isxdigit(static_cast<unsigned char>(c));
}

// 'd' or 'x' when a piece of HTML ends in a numeric character reference
// without its ';', else 0.
char open_reference_at_end(std::string_view piece) {
  const std::size_t amp = piece.rfind("&#");
  if (amp == std::string_view::npos) return 0;
  std::string_view digits = piece.substr(amp + 2);
  char kind = 'd';
  if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
    kind = 'x';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return 0;
  for (char c : digits) {
    if (!extends_reference(c, kind)) return 0;
  }
  return kind;
}

// True when a line of a paragraph that reads `line` would start another
// block instead: a heading or its underline, a list item, a quote, a break.
bool starts_block(std::string_view line) {
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  if (line.empty()) return false;
  const char c = line.front();
  const bool spaced = line.size() == 1 || line[1] == ' ' || line[1] == '\t';
  switch (c) {
    case '>':
      return true;
    case '#': {
      const std::size_t hashes = line.find_first_not_of('#');
      return hashes == std::string_view::npos ? line.size() <= 6
                                              : hashes <= 6 && (line[hashes] == ' ' || line[hashes] == '\t');
    }
    case '=':
      return line.find_first_not_of('=') == std::string_view::npos;
    case '-':
      return spaced || line.find_first_not_of("- \t") == std::string_view::npos;
    case '+':
      return spaced;
    default:
      break;
  }
  std::size_t digits = 0;
  while (digits < line.size() && is_ascii_digit(line[digits])) ++digits;
  return digits > 0 && digits <= 9 && digits < line.size() && (line[digits] == '.' || line[digits] == ')') &&
         (digits + 1 == line.size() || line[digits + 1] == ' ' || line[digits + 1] == '\t');
}

// New text in HTML: '&' where it could start a character reference, '<'
// where it could open a tag (between tags), the quote (in an attribute).
void append_new_html(std::string_view text, char next_after, const Place& place, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : next_after;
    if (i == 0 && extends_reference(c, place.open_reference)) {
      // Written as a reference of its own, so that it does not change the
      // number before it.
      out += "&#" + std::to_string(static_cast<int>(c)) + ";";
    } else if (c == '&' && (next == kUnknown || is_ascii_alnum(next) || next == '#')) {
      out += "&amp;";
    } else if (c == '<' && place.quote == 0 &&
               (next == kUnknown || is_ascii_alpha(next) || next == '/' || next == '!' || next == '?')) {
      out += "&lt;";
    } else if (place.quote != 0 && c == place.quote) {
      out += c == '"' ? "&quot;" : "&#39;";
    } else {
      out += c;
    }
  }
}

// New text in Markdown: a backslash before punctuation that could open or
// close markup where it stands (CommonMark allows one before any ASCII
// punctuation), and a line break as a space, since a new line without its
// container's prefix could end a list item or a quote.
void append_new_markdown(std::string_view text, char next_after, const Place& place, std::string& out) {
  if (place.line_start) {
    // Indentation could make code; a marker could make a heading, a list
    // item, a quote or a heading's underline.
    while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
    if (!text.empty() && std::string_view("#-+=>").find(text.front()) != std::string_view::npos) {
      out += '\\';
      out += text.front();
      text.remove_prefix(1);
    } else {
      std::size_t digits = 0;
      while (digits < text.size() && is_ascii_digit(text[digits])) ++digits;
      if (digits > 0 && digits < text.size() && (text[digits] == '.' || text[digits] == ')')) {
        out.append(text.substr(0, digits));
        out += '\\';
        out += text[digits];
        text.remove_prefix(digits + 1);
      }
    }
  }
  if (place.block_end || next_after == '\n' || next_after == '\r') {
    // Spaces before the end of a line would make a hard line break.
    while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
    if (place.block_end) next_after = kUnknown;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : next_after;
    bool escape = false;
    switch (c) {
      case '\n':
      case '\r':
        if (c == '\r' && next == '\n') ++i;
        out += ' ';
        continue;
      case '\\':
        escape = next == kUnknown || next == '\n' || next == '\r' || is_ascii_punctuation(next);
        break;
      case '*':
      case '_':
      case '~':
      case '`':
      case '[':
      case ']':
        escape = true;
        break;
      case '<':
        escape = next == kUnknown || is_ascii_alpha(next) || next == '/' || next == '!' || next == '?';
        break;
      case '&':
        escape = starts_markdown_entity(text, i);
        break;
      case '|':
        escape = place.table_cell;
        break;
      default:
        break;
    }
    if (escape) out += '\\';
    out += c;
  }
}

// True when a character the source has as text may need an escape once new
// text stands next to it.
bool is_escape_trigger(char c, bool markdown, const Place& place) {
  if (markdown) return c == '\\' || c == '<' || c == '&' || (c == '|' && place.table_cell);
  return c == '&' || c == '<' || (place.quote != 0 && c == place.quote);
}

// The quote of the attribute value a piece of HTML leaves open at its end
// (an image's `alt="`), 0 when it ends between tags, `current` when it holds
// no tag at all (a character reference).
char quote_after(std::string_view piece, char current) {
  const std::size_t open = piece.rfind('<');
  const std::size_t close = piece.rfind('>');
  if (close != std::string_view::npos && (open == std::string_view::npos || close > open)) return 0;
  if (open == std::string_view::npos) return current;
  return piece.back() == '\'' ? '\'' : '"';
}

// True when a piece of Markdown ends in a line break and the next line's
// container prefix: the text after it starts a line.
bool ends_line(std::string_view piece) {
  const std::size_t newline = piece.find_last_of("\r\n");
  return newline != std::string_view::npos && piece.find_first_not_of(" \t>", newline + 1) == std::string_view::npos;
}

// The largest n <= limit at which a and b agree on their first n bytes and
// n ends a character.
std::size_t common_prefix(std::string_view a, std::string_view b) {
  const std::size_t limit = std::min(a.size(), b.size());
  std::size_t n = 0;
  while (n < limit && a[n] == b[n]) ++n;
  while (n > 0 && n < a.size() && is_continuation_byte(a[n])) --n;
  return n;
}

std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  while (n > 0 && is_continuation_byte(a[a.size() - n])) --n;
  return n;
}

// Writes one rewritten block: the pieces as they are, text the rewrite kept
// as the source writes it, new text escaped.
class BlockWriter {
 public:
  BlockWriter(std::string_view source, const MarkupBlock& block, bool markdown, std::string_view rewritten,
              std::string& out)
      : source_(source), block_(block), markdown_(markdown), rewritten_(rewritten), out_(out) {
    std::size_t shift = 0;
    for (const EncodedRun& run : block.encoded) {
      shift += run.source.length - run.text.length;
      shift_after_.push_back(shift);
    }
  }

  // found: where each piece is in the rewritten text (all found).
  void write(const std::vector<ByteSpan>& found) {
    Place place;
    place.quote = block_.attribute_quote;
    place.line_start = markdown_ && !block_.table_cell;
    place.table_cell = block_.table_cell;
    bool in_order = true;
    for (std::size_t i = 1; i < found.size(); ++i) in_order = in_order && found[i].offset >= found[i - 1].end();
    if (!in_order) {
      write_reordered(found, place);
      return;
    }
    std::size_t text_at = 0, rewritten_at = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
      const ByteSpan piece = block_.protected_spans[i];
      segment(text_at, piece.offset, rewritten_at, found[i].offset, place);
      const std::string_view raw = rewritten_.substr(found[i].offset, found[i].length);
      out_.append(raw);
      advance(raw, place);
      text_at = piece.end();
      rewritten_at = found[i].end();
    }
    place.block_end = markdown_;
    segment(text_at, block_.text.size(), rewritten_at, rewritten_.size(), place);
  }

 private:
  // A stretch of the result at rewritten offset `at`: text the original
  // had at text offset `from` (kept), or new text.
  struct Stretch {
    bool kept = false;
    std::size_t from = 0;
    std::size_t at = 0;
    std::size_t length = 0;
  };

  void advance(std::string_view piece, Place& place) const {
    if (markdown_) {
      place.line_start = ends_line(piece);
    } else {
      place.quote = quote_after(piece, place.quote);
      place.open_reference = open_reference_at_end(piece);
    }
  }

  // The pieces moved: everything between them is written as new text.
  void write_reordered(std::vector<ByteSpan> found, Place place) {
    std::sort(found.begin(), found.end(), [](ByteSpan a, ByteSpan b) { return a.offset < b.offset; });
    std::size_t at = 0;
    for (const ByteSpan& piece : found) {
      new_text(at, piece.offset - at, place);
      const std::string_view raw = rewritten_.substr(piece.offset, piece.length);
      out_.append(raw);
      advance(raw, place);
      at = piece.end();
    }
    place.block_end = markdown_;
    new_text(at, rewritten_.size() - at, place);
  }

  // The original's text [text_begin, text_end) came back as the rewritten
  // text [rewritten_begin, rewritten_end).
  void segment(std::size_t text_begin, std::size_t text_end, std::size_t rewritten_begin, std::size_t rewritten_end,
               Place place) {
    const std::string_view before = std::string_view(block_.text).substr(text_begin, text_end - text_begin);
    const std::string_view after = rewritten_.substr(rewritten_begin, rewritten_end - rewritten_begin);
    if (before == after) {
      copy_source(text_begin, text_end);
      return;
    }
    std::vector<Stretch> stretches;
    const std::size_t prefix = common_prefix(before, after);
    const std::size_t suffix = common_suffix(before, after, std::min(before.size(), after.size()) - prefix);
    if (prefix > 0) stretches.push_back({true, text_begin, rewritten_begin, prefix});
    const std::size_t middle_begin = text_begin + prefix, middle_end = text_end - suffix;
    const std::size_t new_begin = rewritten_begin + prefix, new_end = rewritten_end - suffix;
    if (new_end > new_begin) {
      if (middle_end > middle_begin && needs_diff(middle_begin, middle_end, place)) {
        diff(middle_begin, middle_end, new_begin, new_end, stretches);
      } else {
        stretches.push_back({false, 0, new_begin, new_end - new_begin});
      }
    }
    if (suffix > 0) stretches.push_back({true, text_end - suffix, rewritten_end - suffix, suffix});

    for (std::size_t i = 0; i < stretches.size(); ++i) {
      Stretch stretch = stretches[i];
      Place here = place;
      here.line_start = place.line_start && i == 0;
      here.open_reference = i == 0 ? place.open_reference : 0;
      here.block_end = place.block_end && i + 1 == stretches.size();
      if (stretch.kept && i == 0) {
        // Kept text that now starts a line, or that now follows an open
        // reference, or a line whose change makes it start a block, is
        // checked as new text would be.
        const bool moved = stretch.from != text_begin;
        if ((here.line_start && (moved || starts_block(after))) ||
            (moved && extends_reference(block_.text[stretch.from], here.open_reference))) {
          stretch.kept = false;
        }
      }
      if (!stretch.kept) {
        new_text(stretch.at, stretch.length, here);
        continue;
      }
      // What follows the stretch is not what followed it in the original:
      // new text, kept text from further on (the text between was dropped),
      // or the next piece where the original had text before it.
      const std::size_t stretch_end = stretch.from + stretch.length;
      const bool next_changed = i + 1 < stretches.size()
                                    ? !stretches[i + 1].kept || stretches[i + 1].from != stretch_end
                                    : stretch_end != text_end;
      std::size_t last = stretch_end - 1;
      if (!markdown_) {
        // In HTML a kept "&#" (or "&#x") is as open as a kept '&': the
        // text after it could finish a reference.
        std::size_t at = stretch_end;
        while (at > stretch.from && stretch_end - at < 2 &&
               (block_.text[at - 1] == '#' || block_.text[at - 1] == 'x' || block_.text[at - 1] == 'X')) {
          --at;
        }
        if (at < stretch_end && at > stretch.from && block_.text[at - 1] == '&' && block_.text[at] == '#')
          last = at - 1;
      }
      if (next_changed && is_escape_trigger(block_.text[last], markdown_, here) && plain(last)) {
        // A kept '&', '<' or backslash that other text now follows: written
        // as new text would be.
        copy_source(stretch.from, last);
        append_new(std::string_view(block_.text).substr(last, stretch_end - last),
                   next_char(stretch.at + stretch.length), here);
        continue;
      }
      copy_source(stretch.from, stretch.from + stretch.length);
    }
  }

  // True when the original's text [begin, end) holds a character the
  // source writes otherwise, or one that new text next to it could turn
  // into markup: only then is a diff worth its cost.
  bool needs_diff(std::size_t begin, std::size_t end, const Place& place) const {
    auto run = std::lower_bound(block_.encoded.begin(), block_.encoded.end(), begin,
                                [](const EncodedRun& r, std::size_t at) { return r.text.end() <= at; });
    if (run != block_.encoded.end() && run->text.offset < end) return true;
    for (std::size_t at = begin; at < end; ++at) {
      if (is_escape_trigger(block_.text[at], markdown_, place)) return true;
    }
    return false;
  }

  void diff(std::size_t text_begin, std::size_t text_end, std::size_t new_begin, std::size_t new_end,
            std::vector<Stretch>& stretches) const {
    DiffOptions options;
    options.granularity = DiffGranularity::kCharacter;
    options.include_deleted = true;
    options.max_work = kDiffWork;
    const TextDiff diff = diff_texts(std::string_view(block_.text).substr(text_begin, text_end - text_begin),
                                     rewritten_.substr(new_begin, new_end - new_begin), options);
    std::size_t original_at = text_begin;
    for (const DiffSpan& span : diff.spans) {
      switch (span.kind) {
        case DiffKind::kSame:
          stretches.push_back({true, original_at, new_begin + span.offset, span.length});
          original_at += span.length;
          break;
        case DiffKind::kDeleted:
          original_at += span.length;
          break;
        case DiffKind::kChanged:
          stretches.push_back({false, 0, new_begin + span.offset, span.length});
          break;
      }
    }
  }

  // The character the output has after rewritten offset `at`: the rewritten
  // text's, or past its end the source's after the block.
  char next_char(std::size_t at) const {
    if (at < rewritten_.size()) return rewritten_[at];
    if (block_.source.end() < source_.size()) return source_[block_.source.end()];
    return kUnknown;
  }

  void new_text(std::size_t from, std::size_t length, const Place& place) {
    append_new(rewritten_.substr(from, length), next_char(from + length), place);
  }

  void append_new(std::string_view text, char next, const Place& place) {
    if (markdown_) {
      append_new_markdown(text, next, place, out_);
    } else {
      append_new_html(text, next, place, out_);
    }
  }

  // The source offset of the original's text offset `at` (never inside an
  // encoded run: their text is one character).
  std::size_t source_offset(std::size_t at) const {
    const auto run = std::upper_bound(block_.encoded.begin(), block_.encoded.end(), at,
                                      [](std::size_t offset, const EncodedRun& r) { return offset < r.text.end(); });
    const std::size_t index = static_cast<std::size_t>(run - block_.encoded.begin());
    return block_.source.offset + at + (index == 0 ? 0 : shift_after_[index - 1]);
  }

  // True when the original's character at `at` is written as itself.
  bool plain(std::size_t at) const {
    return std::none_of(block_.encoded.begin(), block_.encoded.end(),
                        [&](const EncodedRun& r) { return r.text.offset <= at && at < r.text.end(); });
  }

  void copy_source(std::size_t text_begin, std::size_t text_end) {
    if (text_end <= text_begin) return;
    const std::size_t begin = source_offset(text_begin), end = source_offset(text_end);
    out_.append(source_.substr(begin, end - begin));
  }

  std::string_view source_;
  const MarkupBlock& block_;
  bool markdown_;
  std::string_view rewritten_;
  std::string& out_;
  std::vector<std::size_t> shift_after_;  // source minus text length, through each encoded run
};

std::string excerpt(std::string_view piece) {
  constexpr std::size_t kLimit = 60;
  if (piece.size() <= kLimit) return std::string(piece);
  std::size_t cut = kLimit;
  while (cut > 0 && (static_cast<unsigned char>(piece[cut]) & 0xC0) == 0x80) --cut;
  return std::string(piece.substr(0, cut)) + "...";
}

// A block's rewritten text with where each of the block's pieces stands in
// it, in the order of the block's pieces.
struct PlacedText {
  std::string text;
  std::vector<ByteSpan> pieces;
};

// Takes the bytes of `ranges` (ascending, disjoint, none inside a piece)
// out of the text; the pieces move with the text around them.
void erase_ranges(PlacedText& placed, const std::vector<ByteSpan>& ranges) {
  if (ranges.empty()) return;
  std::string text;
  text.reserve(placed.text.size());
  std::vector<std::size_t> removed_through;  // bytes taken out up to the end of each range
  std::size_t at = 0, removed = 0;
  for (const ByteSpan& range : ranges) {
    text.append(placed.text, at, range.offset - at);
    at = range.end();
    removed += range.length;
    removed_through.push_back(removed);
  }
  text.append(placed.text, at, std::string::npos);
  for (ByteSpan& piece : placed.pieces) {
    // The ranges that end at or before the piece.
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), piece.offset,
                                        [](std::size_t offset, const ByteSpan& r) { return offset < r.end(); });
    const std::size_t before = static_cast<std::size_t>(after - ranges.begin());
    if (before > 0) piece.offset -= removed_through[before - 1];
  }
  placed.text = std::move(text);
}

// The pieces that are not empty, in the order they stand in the text.
std::vector<ByteSpan> pieces_in_text_order(const std::vector<ByteSpan>& pieces) {
  std::vector<ByteSpan> sorted;
  for (const ByteSpan& piece : pieces) {
    if (piece.length > 0) sorted.push_back(piece);
  }
  std::sort(sorted.begin(), sorted.end(), [](ByteSpan a, ByteSpan b) { return a.offset < b.offset; });
  return sorted;
}

// An HTML block's text has no whitespace at its ends (the parser leaves
// that outside the block, and a browser shows none there), so whitespace the
// rewrite puts there is dropped: read again, the block is the same stretch
// of the page. Markdown's new text is trimmed where its place needs it.
std::string_view without_new_edge_spaces(const MarkupBlock& block, std::string_view rewritten) {
  if (block.text.empty()) return rewritten;
  if (!is_ascii_space(block.text.front())) {
    while (!rewritten.empty() && is_ascii_space(rewritten.front())) rewritten.remove_prefix(1);
  }
  if (!is_ascii_space(block.text.back())) {
    while (!rewritten.empty() && is_ascii_space(rewritten.back())) rewritten.remove_suffix(1);
  }
  return rewritten;
}

// Where a block's text starts when the pieces that open it, one right
// after the other, are passed over.
std::size_t after_leading_pieces(const std::vector<ByteSpan>& pieces) {
  std::size_t at = 0;
  for (const ByteSpan& piece : pieces_in_text_order(pieces)) {
    if (piece.offset != at) break;
    at = piece.end();
  }
  return at;
}

// An HTML block opens with its leading pieces only when text follows them
// directly: the parser takes a tag it ignored into the run after it, but
// not across whitespace. So whitespace the rewrite puts among the pieces
// that now open the block, or between them and the first words, where the
// original had none after its own, is dropped; a reader sees none there
// either.
void drop_new_spaces_among_leading_pieces(const MarkupBlock& block, PlacedText& placed) {
  const std::size_t original_at = after_leading_pieces(block.protected_spans);
  if (original_at < block.text.size() && is_ascii_space(block.text[original_at])) return;
  const std::string& text = placed.text;
  const std::vector<ByteSpan> pieces = pieces_in_text_order(placed.pieces);
  std::vector<ByteSpan> ranges;
  std::size_t at = 0;
  for (std::size_t next = 0; at < text.size();) {
    if (next < pieces.size() && pieces[next].offset == at) {
      at = pieces[next++].end();
    } else if (next > 0 && is_ascii_space(text[at])) {
      const std::size_t begin = at;
      while (at < text.size() && is_ascii_space(text[at]) && (next == pieces.size() || at < pieces[next].offset)) ++at;
      ranges.push_back({begin, at - begin});
    } else {
      break;
    }
  }
  erase_ranges(placed, ranges);
}

// Where a block's text of `size` bytes ends when the pieces that close it,
// one right before the other, are passed over.
std::size_t before_trailing_pieces(const std::vector<ByteSpan>& pieces, std::size_t size) {
  const std::vector<ByteSpan> sorted = pieces_in_text_order(pieces);
  std::size_t at = size;
  for (auto piece = sorted.rbegin(); piece != sorted.rend(); ++piece) {
    if (piece->end() != at) break;
    at = piece->offset;
  }
  return at;
}

// Likewise an HTML block closes with its trailing pieces only when they
// follow its last words directly: the parser takes a tag it ignored (one
// left open at the page's end, say) into the run before it, but not across
// whitespace. So whitespace the rewrite puts between the last words and the
// trailing pieces, where the original had none, is dropped.
void drop_new_spaces_before_trailing_pieces(const MarkupBlock& block, PlacedText& placed) {
  const std::size_t original_at = before_trailing_pieces(block.protected_spans, block.text.size());
  if (original_at == 0 || original_at == block.text.size() || is_ascii_space(block.text[original_at - 1])) return;
  const std::size_t at = before_trailing_pieces(placed.pieces, placed.text.size());
  if (at == 0 || at == placed.text.size()) return;
  std::size_t words = at;
  while (words > 0 && is_ascii_space(placed.text[words - 1])) --words;
  if (words == 0 || words == at) return;
  erase_ranges(placed, {{words, at - words}});
}

// The pieces and whitespace that close a text (a block's, or its rewrite) after its
// last words: where they start, how many pieces they hold, and whether
// whitespace stands between two of them.
struct TrailingPieces {
  std::size_t begin = 0;
  std::size_t pieces = 0;
  bool spaces_between = false;
};

TrailingPieces trailing_pieces(std::string_view text, const std::vector<ByteSpan>& pieces) {
  const std::vector<ByteSpan> sorted = pieces_in_text_order(pieces);
  TrailingPieces tail{text.size(), 0, false};
  for (auto piece = sorted.rbegin(); piece != sorted.rend(); ++piece) {
    std::size_t at = tail.begin;
    while (at > piece->end() && is_ascii_space(text[at - 1])) --at;
    if (at != piece->end()) break;
    tail.spaces_between = tail.spaces_between || (tail.pieces > 0 && at < tail.begin);
    tail.begin = piece->offset;
    ++tail.pieces;
  }
  return tail;
}

// An HTML block holds whitespace between its trailing pieces when words
// stand before it in the same run of text ("字", NUL, "\n", NUL: the parser
// drops the NUL bytes and the run is "字\n"). When the rewrite drops those
// words, the whitespace follows a piece (a tag the parser keeps, say) and
// may be a run of its own that no block holds, leaving the pieces after it
// out of the block. So where the rewrite's closing pieces take in one the
// original had words after, the whitespace among and after them is dropped.
void drop_spaces_among_trailing_pieces(const MarkupBlock& block, PlacedText& placed) {
  if (block.attribute_quote != 0) return;
  const TrailingPieces tail = trailing_pieces(placed.text, placed.pieces);
  if (!tail.spaces_between || tail.begin == 0 ||
      tail.pieces <= trailing_pieces(block.text, block.protected_spans).pieces) {
    return;
  }
  std::vector<ByteSpan> ranges;
  std::size_t at = tail.begin;
  for (const ByteSpan& piece : pieces_in_text_order(placed.pieces)) {
    if (piece.offset < tail.begin) continue;
    if (piece.offset > at) ranges.push_back({at, piece.offset - at});
    at = piece.end();
  }
  if (at < placed.text.size()) ranges.push_back({at, placed.text.size() - at});
  erase_ranges(placed, ranges);
}

// The pieces where the caller says they are, as offsets into `text` (the
// rewritten text or a stretch of it: its edge whitespace trimmed), when each
// offset holds a copy of its piece within `text` and no two copies overlap;
// std::nullopt otherwise.
std::optional<std::vector<ByteSpan>> given_pieces(const MarkupBlock& block, const RewrittenBlock& rewritten,
                                                  std::string_view text) {
  if (!rewritten.piece_offsets || rewritten.piece_offsets->size() != block.protected_spans.size()) {
    return std::nullopt;
  }
  const std::size_t trimmed = static_cast<std::size_t>(text.data() - rewritten.text.data());
  std::vector<ByteSpan> pieces;
  for (std::size_t i = 0; i < block.protected_spans.size(); ++i) {
    const ByteSpan span = block.protected_spans[i];
    if (span.length > 0 && (*rewritten.piece_offsets)[i] < trimmed) return std::nullopt;
    const std::size_t at = span.length == 0 ? 0 : (*rewritten.piece_offsets)[i] - trimmed;
    if (at > text.size() || text.size() - at < span.length ||
        text.compare(at, span.length, block.text, span.offset, span.length) != 0) {
      return std::nullopt;
    }
    pieces.push_back({at, span.length});
  }
  const std::vector<ByteSpan> sorted = pieces_in_text_order(pieces);
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i].offset < sorted[i - 1].end()) return std::nullopt;
  }
  return pieces;
}

// The length of the character reference the HTML splice writes for a new
// character that would lengthen an open reference before it ("&#55;") at
// the start of `text`; 0 when there is none.
std::size_t written_reference(std::string_view text) {
  if (!text.starts_with("&#")) return 0;
  std::size_t at = 2;
  while (at < text.size() && is_ascii_digit(text[at])) ++at;
  return at > 2 && at < text.size() && text[at] == ';' ? at + 1 : 0;
}

// True when a block read again has the pieces written into it (`pieces`, in
// the order they were written), and besides them only what the splice
// writes for new text: a Markdown backslash escape before punctuation, an
// HTML character reference. Pieces with no text between them read as one.
bool same_pieces_besides_escapes(const std::vector<std::string_view>& pieces, const MarkupBlock& after, bool markdown) {
  std::size_t matched = 0;
  for (const ByteSpan& span : after.protected_spans) {
    std::string_view rest = std::string_view(after.text).substr(span.offset, span.length);
    while (!rest.empty()) {
      std::size_t escape = 0;
      if (matched < pieces.size() && !pieces[matched].empty() && rest.starts_with(pieces[matched])) {
        rest.remove_prefix(pieces[matched++].size());
      } else if (markdown && rest.size() >= 2 && rest[0] == '\\' && is_ascii_punctuation(rest[1])) {
        rest.remove_prefix(2);
      } else if (!markdown && (escape = written_reference(rest)) > 0) {
        rest.remove_prefix(escape);
      } else {
        return false;
      }
    }
  }
  while (matched < pieces.size() && pieces[matched].empty()) ++matched;
  return matched == pieces.size();
}

// Where a spliced page first reads otherwise than its source: a block that
// is not where its text was written or holds other pieces, or another
// structure; std::nullopt when it reads alike. written: each block's range
// in `out`; pieces: the pieces written into each block, in their order
// there.
std::optional<ByteSpan> page_change(std::string_view source, const MarkupDocument& document, std::string_view out,
                                    const std::vector<ByteSpan>& written,
                                    const std::vector<std::vector<std::string_view>>& pieces) {
  const bool markdown = document.format == ArticleFormat::kMarkdown;
  const MarkupParseResult reread =
      markdown ? parse_markdown_article(out)
               : parse_html_article(
                     out, HtmlOptions{.rewrite_alt_text = document.html_alt_text, .rewrite_head = document.html_head});
  if (!reread.document) return ByteSpan{0, out.size()};
  const std::vector<MarkupBlock>& blocks = reread.document->blocks;
  for (std::size_t b = 0; b < std::max(blocks.size(), written.size()); ++b) {
    if (b < blocks.size() && b < written.size() && blocks[b].source == written[b] &&
        same_pieces_besides_escapes(pieces[b], blocks[b], markdown)) {
      continue;
    }
    // Both where the block was written and where it was read again.
    std::size_t begin = out.size(), end = 0;
    for (const ByteSpan span : {b < written.size() ? written[b] : ByteSpan{out.size(), 0},
                                b < blocks.size() ? blocks[b].source : ByteSpan{out.size(), 0}}) {
      begin = std::min(begin, span.offset);
      end = std::max(end, span.end());
    }
    return ByteSpan{begin, std::max(begin, end) - begin};
  }
  if (markdown) return markdown_structure_change(source, out);
  std::vector<ByteSpan> source_blocks;
  for (const MarkupBlock& block : document.blocks) source_blocks.push_back(block.source);
  return html_structure_change(source, source_blocks, out, written);
}

}  // namespace

SpliceResult splice_markup(std::string_view source, const MarkupDocument& document,
                           std::span<const RewrittenBlock> rewritten) {
  SpliceResult result;
  if (rewritten.size() != document.blocks.size()) {
    result.failures.push_back({0, "",
                               "改写后的段落数不对：应为 " + std::to_string(document.blocks.size()) + " 段，得到 " +
                                   std::to_string(rewritten.size()) + " 段"});
    return result;
  }
  const bool markdown = document.format == ArticleFormat::kMarkdown;
  const std::size_t count = document.blocks.size();
  // Each changed block's text and where its pieces are in it; unchanged
  // blocks have none and are copied as written.
  std::vector<std::string> texts(count);
  std::vector<std::optional<std::vector<ByteSpan>>> located(count);
  std::size_t copied_to = 0;
  for (std::size_t b = 0; b < count; ++b) {
    const MarkupBlock& block = document.blocks[b];
    if (block.source.offset < copied_to || block.source.end() > source.size()) {
      result.failures.push_back({b, "", "第 " + std::to_string(b + 1) + " 段超出了文章的范围"});
      continue;
    }
    copied_to = block.source.end();
    std::string_view text = rewritten[b].text;
    if (!markdown) text = without_new_edge_spaces(block, text);
    if (text == block.text) continue;
    PlacedText placed;
    if (std::optional<std::vector<ByteSpan>> given = given_pieces(block, rewritten[b], text)) {
      placed = {std::string(text), std::move(*given)};
    } else {
      const std::vector<std::optional<ByteSpan>> found = locate_pieces(block, text);
      bool complete = true;
      for (std::size_t p = 0; p < found.size(); ++p) {
        if (found[p]) {
          placed.pieces.push_back(*found[p]);
          continue;
        }
        complete = false;
        std::string piece = excerpt(
            std::string_view(block.text).substr(block.protected_spans[p].offset, block.protected_spans[p].length));
        result.failures.push_back({b, piece, "第 " + std::to_string(b + 1) + " 段改写后丢失了标记 " + piece});
      }
      if (!complete) continue;
      placed.text = std::string(text);
    }
    if (!markdown) {
      drop_new_spaces_among_leading_pieces(block, placed);
      drop_new_spaces_before_trailing_pieces(block, placed);
      drop_spaces_among_trailing_pieces(block, placed);
      if (placed.text == block.text) continue;
    }
    texts[b] = std::move(placed.text);
    located[b] = std::move(placed.pieces);
  }
  if (!result.failures.empty()) return result;

  std::vector<char> kept(count, 0);
  std::vector<ByteSpan> written(count);
  auto write_all = [&] {
    std::string out;
    out.reserve(source.size() + source.size() / 4);
    std::size_t at = 0;
    for (std::size_t b = 0; b < count; ++b) {
      const MarkupBlock& block = document.blocks[b];
      out.append(source.substr(at, block.source.offset - at));
      const std::size_t begin = out.size();
      if (located[b] && !kept[b]) {
        BlockWriter(source, block, markdown, texts[b], out).write(*located[b]);
        // A Markdown block's text ends in no white space (the parser leaves
        // that outside it), and kept text the rewrite now ends with may.
        while (markdown && out.size() > begin && is_ascii_space(out.back())) out.pop_back();
      } else {
        out.append(source.substr(block.source.offset, block.source.length));
      }
      written[b] = ByteSpan{begin, out.size() - begin};
      at = block.source.end();
    }
    out.append(source.substr(at));
    return out;
  };
  std::string out = write_all();
  // The pieces written into each block, in their order there.
  auto written_pieces = [&] {
    std::vector<std::vector<std::string_view>> pieces(count);
    for (std::size_t b = 0; b < count; ++b) {
      const MarkupBlock& block = document.blocks[b];
      std::vector<std::size_t> order(block.protected_spans.size());
      std::iota(order.begin(), order.end(), std::size_t{0});
      if (located[b] && !kept[b]) {
        const std::vector<ByteSpan>& at = *located[b];
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t x, std::size_t y) { return at[x].offset < at[y].offset; });
      }
      for (std::size_t i : order) {
        const ByteSpan span = block.protected_spans[i];
        pieces[b].push_back(std::string_view(block.text).substr(span.offset, span.length));
      }
    }
    return pieces;
  };
  if (std::any_of(located.begin(), located.end(), [](const auto& l) { return l.has_value(); })) {
    // New text that would change what the page is (a line that now opens a
    // code fence, emphasis markers that now pair otherwise, a comment that
    // now opens the page) is found by reading the page again; the changed
    // blocks around the first change are written as the source has them,
    // until the page reads as before. Each round keeps at least one block
    // more, so it ends; a page rewritten soundly is read once.
    while (const std::optional<ByteSpan> change = page_change(source, document, out, written, written_pieces())) {
      std::vector<std::size_t> culprits;
      std::optional<std::size_t> before_change, first_changed;
      for (std::size_t b = 0; b < count; ++b) {
        if (!located[b] || kept[b]) continue;
        if (!first_changed) first_changed = b;
        if (written[b].offset <= change->end() && written[b].end() >= change->offset) culprits.push_back(b);
        if (written[b].offset <= change->offset) before_change = b;
      }
      if (culprits.empty() && before_change) culprits.push_back(*before_change);
      if (culprits.empty() && first_changed) culprits.push_back(*first_changed);
      if (culprits.empty()) break;
      for (std::size_t b : culprits) kept[b] = 1;
      out = write_all();
    }
  }
  for (std::size_t b = 0; b < count; ++b) {
    if (kept[b]) result.kept_blocks.push_back(b);
  }
  result.output = std::move(out);
  return result;
}

SpliceResult splice_markup(std::string_view source, const MarkupDocument& document,
                           std::span<const std::string> rewritten_texts) {
  std::vector<RewrittenBlock> rewritten;
  rewritten.reserve(rewritten_texts.size());
  for (const std::string& text : rewritten_texts) rewritten.push_back({text, std::nullopt});
  return splice_markup(source, document, rewritten);
}

std::size_t characters_to_send(const MarkupDocument& document) {
  std::size_t characters = 0;
  auto count = [&](std::string_view text) {
    for (char c : text) characters += !is_continuation_byte(c);
  };
  for (const MarkupBlock& block : document.blocks) {
    count(words_of(block));
    for (std::size_t i = 0; i < block.protected_spans.size(); ++i) characters += placeholder_text(i + 1).size();
    ++characters;  // the line break after it
  }
  return characters;
}

std::string words_of(const MarkupBlock& block) {
  std::string words;
  std::size_t at = 0;
  for (ByteSpan span : block.protected_spans) {
    words.append(block.text, at, span.offset - at);
    at = span.end();
  }
  words.append(block.text, at, std::string::npos);
  return words;
}

std::optional<std::string> rewritten_words_of(const MarkupBlock& block, const RewrittenBlock& rewritten) {
  const std::string_view text = rewritten.text;
  std::vector<ByteSpan> pieces;
  if (std::optional<std::vector<ByteSpan>> given = given_pieces(block, rewritten, text)) {
    pieces = pieces_in_text_order(*given);
  } else {
    for (const auto& span : locate_pieces(block, text)) {
      if (!span) return std::nullopt;
      if (span->length > 0) pieces.push_back(*span);
    }
  }
  std::sort(pieces.begin(), pieces.end(), [](ByteSpan a, ByteSpan b) { return a.offset < b.offset; });
  std::string words;
  std::size_t at = 0;
  for (ByteSpan piece : pieces) {
    words.append(text.substr(at, piece.offset - at));
    at = piece.end();
  }
  words.append(text.substr(at));
  return words;
}

}  // namespace yz
