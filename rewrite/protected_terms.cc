#include "rewrite/protected_terms.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "rewrite/utf8_cursor.h"
#include "text/ascii.h"

namespace yz {

namespace {

constexpr std::size_t kMaxPlaceholderDigits = 9;
constexpr int kMaxBlanksInPlaceholder = 3;

bool is_ascii_alnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum_byte(std::string_view s, std::size_t i) {
  return i < s.size() && is_ascii_alnum(static_cast<unsigned char>(s[i]));
}

bool is_blank(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0; }

// Letters and digits of either width, for the edges of a bare placeholder.
bool is_alnum_any_width(char32_t c) {
  return is_ascii_alnum(c) || (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) ||
         (c >= 0xFF41 && c <= 0xFF5A);
}

// CJK characters and punctuation and the full-width forms: a neighbour that
// never wants a blank between itself and a word.
bool is_wide(char32_t c) { return c >= 0x2E80 && c != utf8::kReplacement; }
bool wants_no_blank(char32_t c) { return is_wide(c) || c == '\n' || c == '\r'; }

bool is_opening_bracket(char32_t c) {
  switch (c) {
    case '[':
    case '(':
    case '{':
    case '<':
    case U'【':
    case U'［':
    case U'（':
    case U'｛':
    case U'〔':
    case U'〖':
    case U'「':
    case U'『':
    case U'《':
    case U'〈':
      return true;
    default:
      return false;
  }
}

bool is_closing_bracket(char32_t c) {
  switch (c) {
    case ']':
    case ')':
    case '}':
    case '>':
    case U'】':
    case U'］':
    case U'）':
    case U'｝':
    case U'〕':
    case U'〗':
    case U'」':
    case U'』':
    case U'》':
    case U'〉':
      return true;
    default:
      return false;
  }
}

bool is_letter(char32_t c, char upper) {
  char32_t offset = static_cast<char32_t>(upper - 'A');
  return c == 'A' + offset || c == 'a' + offset || c == 0xFF21 + offset || c == 0xFF41 + offset;
}

int digit_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 0xFF10 && c <= 0xFF19) return static_cast<int>(c - 0xFF10);
  return -1;
}

std::size_t skip_blanks(std::string_view s, std::size_t i, int limit) {
  for (int k = 0; k < limit && i < s.size(); ++k) {
    std::size_t next = i;
    if (!is_blank(utf8::next(s, next))) break;
    i = next;
  }
  return i;
}

struct PlaceholderMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t index = 0;
  std::size_t opening_end = 0;    // begin when it has no opening bracket
  std::size_t closing_begin = 0;  // end when it has no closing bracket
};

// A placeholder, possibly altered by a service, starting exactly at `i`.
std::optional<PlaceholderMatch> match_placeholder(std::string_view s, std::size_t i) {
  std::size_t j = i;
  std::size_t opening_end = i;
  if (is_opening_bracket(utf8::at(s, j))) {
    utf8::next(s, j);
    opening_end = j;
    j = skip_blanks(s, j, kMaxBlanksInPlaceholder);
  } else if (is_alnum_any_width(utf8::before(s, i))) {
    return std::nullopt;
  }
  if (j >= s.size() || !is_letter(utf8::next(s, j), 'Y')) return std::nullopt;
  j = skip_blanks(s, j, 2);
  if (j >= s.size() || !is_letter(utf8::next(s, j), 'Z')) return std::nullopt;
  j = skip_blanks(s, j, 2);
  std::size_t index = 0;
  std::size_t digits = 0;
  while (j < s.size()) {
    std::size_t next = j;
    int value = digit_value(utf8::next(s, next));
    if (value < 0) break;
    if (++digits > kMaxPlaceholderDigits) return std::nullopt;
    index = index * 10 + static_cast<std::size_t>(value);
    j = next;
  }
  if (digits == 0) return std::nullopt;
  std::size_t after_blanks = skip_blanks(s, j, kMaxBlanksInPlaceholder);
  // "[YZ1 2]" may be placeholder 12 or 1: taking either could put the wrong
  // term in, so it is none, and what it stood for is reported lost.
  if (after_blanks > j && digit_value(utf8::at(s, after_blanks)) >= 0) return std::nullopt;
  std::size_t end = j;
  std::size_t closing_begin = j;
  if (after_blanks < s.size() && is_closing_bracket(utf8::at(s, after_blanks))) {
    closing_begin = after_blanks;
    end = after_blanks;
    utf8::next(s, end);
  } else if (is_alnum_any_width(utf8::at(s, j))) {
    return std::nullopt;
  }
  return PlaceholderMatch{i, end, index, opening_end, end == j ? end : closing_begin};
}

std::vector<PlaceholderMatch> scan_placeholders(std::string_view s) {
  std::vector<PlaceholderMatch> found;
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char byte = static_cast<unsigned char>(s[i]);
    // Every placeholder starts with a bracket or a Y of either width; cheap
    // rejection keeps the scan linear in practice.
    if (byte == 'Y' || byte == 'y' || byte >= 0x80 || byte == '[' || byte == '(' || byte == '{' || byte == '<') {
      if (auto match = match_placeholder(s, i)) {
        found.push_back(*match);
        i = match->end;
        continue;
      }
    }
    utf8::next(s, i);
  }
  return found;
}

// The end of a URL starting at `i`, or `i` when none starts there.
std::size_t url_end(std::string_view s, std::size_t i) {
  static constexpr std::string_view kPrefixes[] = {"http://", "https://", "ftp://", "www."};
  std::size_t prefix = 0;
  for (std::string_view p : kPrefixes) {
    if (starts_with_ignoring_ascii_case(s.substr(i), p)) {
      prefix = p.size();
      break;
    }
  }
  if (prefix == 0) return i;
  std::size_t j = i + prefix;
  while (j < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[j]);
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`') break;
    ++j;
  }
  // Sentence punctuation after a link is not part of it; a closing
  // parenthesis is, when the link opened one.
  while (j > i + prefix) {
    char c = s[j - 1];
    if (c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?') {
      --j;
    } else if (c == ')' &&
               std::count(s.begin() + i, s.begin() + j, '(') < std::count(s.begin() + i, s.begin() + j, ')')) {
      --j;
    } else {
      break;
    }
  }
  return j > i + prefix ? j : i;
}

bool is_email_local(unsigned char c) {
  return is_ascii_alnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

// The end of an e-mail address starting at `i`, or `i` when none starts there.
std::size_t email_end(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && is_email_local(static_cast<unsigned char>(s[j]))) ++j;
  if (j == i || j >= s.size() || s[j] != '@') return i;
  ++j;
  std::size_t labels = 0;
  std::size_t last_label_letters = 0;
  std::size_t end = i;
  while (j < s.size()) {
    std::size_t label_start = j;
    std::size_t letters = 0;
    while (j < s.size() && (is_ascii_alnum(static_cast<unsigned char>(s[j])) || s[j] == '-')) {
      if (is_ascii_letter(static_cast<unsigned char>(s[j]))) ++letters;
      ++j;
    }
    if (j == label_start) break;
    ++labels;
    last_label_letters = letters == j - label_start ? letters : 0;
    end = j;
    if (j + 1 < s.size() && s[j] == '.' && is_ascii_alnum(static_cast<unsigned char>(s[j + 1]))) {
      ++j;
    } else {
      break;
    }
  }
  return labels >= 2 && last_label_letters >= 2 ? end : i;
}

// A run of Latin letters and digits joined as product names are: returns its
// end and whether it holds a letter.
std::pair<std::size_t, bool> latin_run(std::string_view s, std::size_t i) {
  std::size_t j = i;
  bool letter = false;
  while (true) {
    while (j < s.size() && is_ascii_alnum(static_cast<unsigned char>(s[j]))) {
      letter = letter || is_ascii_letter(static_cast<unsigned char>(s[j]));
      ++j;
    }
    if (j >= s.size()) break;
    char c = s[j];
    bool joined =
        c == '-' || c == '_' || c == '.' || c == '+' || c == '\'' || c == '&' || c == '/' || c == '#' || c == ' ';
    // A blank joins words of one name, but a link or an address after it is
    // a thing of its own.
    if (c == ' ' && is_ascii_alnum_byte(s, j + 1) && (url_end(s, j + 1) != j + 1 || email_end(s, j + 1) != j + 1)) {
      break;
    }
    if (joined && is_ascii_alnum_byte(s, j + 1)) {
      ++j;
      continue;
    }
    // C++, C#: trailing marks that belong to the name.
    while (j < s.size() && (s[j] == '+' || s[j] == '#')) ++j;
    break;
  }
  return {j, letter};
}

// Units that turn a number into a measure the round trip tends to convert or
// respell. Longer units first, so 万元 wins over 万.
constexpr std::string_view kUnits[] = {
    "平方公里", "平方米", "立方米", "毫安时", "英寸", "英尺", "厘米", "毫米", "公里", "千米", "纳米", "微米",
    "公斤",     "千克",   "毫克",   "毫升",   "千瓦", "兆瓦", "赫兹", "像素", "万元", "亿元", "美元", "欧元",
    "日元",     "英镑",   "港元",   "%",      "％",   "‰",    "℃",    "℉",    "°C",   "°F",   "°",    "寸",
    "米",       "克",     "斤",     "吨",     "升",   "瓦",   "伏",   "元",   "倍",   "万",   "亿",
};

// The end of a number with a unit starting at `i`, or `i`.
std::size_t measure_end(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (true) {
    while (j < s.size() && is_ascii_digit(static_cast<unsigned char>(s[j]))) ++j;
    if (j + 1 < s.size() && (s[j] == '.' || s[j] == ',') && is_ascii_digit(static_cast<unsigned char>(s[j + 1]))) {
      ++j;
      continue;
    }
    break;
  }
  if (j == i) return i;
  std::size_t unit_start = j < s.size() && s[j] == ' ' ? j + 1 : j;
  for (std::string_view unit : kUnits) {
    if (s.substr(unit_start, unit.size()) == unit) return unit_start + unit.size();
  }
  return i;
}

// The end of a plain number (digits, inner . or ,) starting at `i`.
std::size_t number_end(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && (is_ascii_digit(static_cast<unsigned char>(s[j])) ||
                          ((s[j] == '.' || s[j] == ',') && is_ascii_alnum_byte(s, j + 1)))) {
    ++j;
  }
  return j;
}

bool latin_edge_ok(std::string_view text, std::size_t begin, std::size_t end, std::string_view term) {
  bool starts_latin = is_ascii_alnum(static_cast<unsigned char>(term.front()));
  bool ends_latin = is_ascii_alnum(static_cast<unsigned char>(term.back()));
  if (starts_latin && begin > 0 && is_ascii_alnum_byte(text, begin - 1)) return false;
  if (ends_latin && is_ascii_alnum_byte(text, end)) return false;
  return true;
}

template <typename Visit>
void for_each_occurrence(std::string_view text, std::string_view term, Visit visit) {
  if (term.empty()) return;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t at = text.find(term, from);
    if (at == std::string_view::npos) return;
    if (latin_edge_ok(text, at, at + term.size(), term)) visit(at);
    // Next code point: overlapping occurrences count, split characters never.
    from = at;
    utf8::next(text, from);
  }
}

std::string_view trim_blanks(std::string_view s) {
  auto strip_front = [&s] {
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    static constexpr std::string_view kWideBlank = "\xE3\x80\x80";
    static constexpr std::string_view kNoBreak = "\xC2\xA0";
    for (std::string_view b : {kBom, kWideBlank, kNoBreak}) {
      if (s.substr(0, b.size()) == b) {
        s.remove_prefix(b.size());
        return true;
      }
    }
    if (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n' ||
                       s.front() == '\v' || s.front() == '\f')) {
      s.remove_prefix(1);
      return true;
    }
    return false;
  };
  auto strip_back = [&s] {
    static constexpr std::string_view kWideBlank = "\xE3\x80\x80";
    static constexpr std::string_view kNoBreak = "\xC2\xA0";
    for (std::string_view b : {kWideBlank, kNoBreak}) {
      if (s.size() >= b.size() && s.substr(s.size() - b.size()) == b) {
        s.remove_suffix(b.size());
        return true;
      }
    }
    if (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n' ||
                       s.back() == '\v' || s.back() == '\f')) {
      s.remove_suffix(1);
      return true;
    }
    return false;
  };
  while (strip_front()) {
  }
  while (strip_back()) {
  }
  return s;
}

template <typename IsSeparator>
std::vector<std::string> split_terms(std::string_view text, IsSeparator is_separator) {
  std::vector<std::string> terms;
  std::unordered_set<std::string_view> seen;
  std::size_t start = 0;
  std::size_t i = 0;
  auto take = [&](std::size_t end) {
    std::string_view term = trim_blanks(text.substr(start, end - start));
    if (!term.empty() && seen.insert(term).second) terms.emplace_back(term);
  };
  while (i < text.size()) {
    std::size_t next = i;
    char32_t c = utf8::next(text, next);
    if (is_separator(c)) {
      take(i);
      start = next;
    }
    i = next;
  }
  take(text.size());
  return terms;
}

}  // namespace

std::string placeholder_text(std::size_t index) { return "[YZ" + std::to_string(index) + "]"; }

std::vector<ProtectedSpan> find_placeholders(std::string_view text) {
  std::vector<ProtectedSpan> spans;
  for (const PlaceholderMatch& m : scan_placeholders(text)) {
    spans.push_back({m.begin, m.end - m.begin});
  }
  return spans;
}

std::vector<ProtectedSpan> detect_auto_spans(std::string_view s) {
  std::vector<ProtectedSpan> spans;
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!is_ascii_alnum(c)) {
      utf8::next(s, i);
      continue;
    }
    // Here `i` starts a Latin word: the scan always jumps over whole runs.
    std::size_t end = url_end(s, i);
    if (end == i) end = email_end(s, i);
    if (end == i) {
      auto [run_end, has_letter] = latin_run(s, i);
      std::size_t measure = measure_end(s, i);
      if (has_letter && run_end - i >= 2) {
        end = std::max(run_end, measure);
      } else if (measure > i) {
        end = measure;
      } else {
        // A plain number or a lone letter: not protected, and not rescanned
        // from its middle.
        i = std::max({run_end, number_end(s, i), i + 1});
        continue;
      }
    }
    spans.push_back({i, end - i});
    i = end;
  }
  return spans;
}

std::size_t count_term(std::string_view text, std::string_view term) {
  std::size_t count = 0;
  for_each_occurrence(text, term, [&count](std::size_t) { ++count; });
  return count;
}

std::string_view trim_added_blanks(std::string_view gap, GapNeighbour before, GapNeighbour after) {
  std::size_t lead = 0;
  while (lead < gap.size()) {
    std::size_t next = lead;
    if (!is_blank(utf8::next(gap, next))) break;
    lead = next;
  }
  if (lead == gap.size()) {
    bool drop = !(before == GapNeighbour::kTextEdge && after == GapNeighbour::kTextEdge) &&
                before != GapNeighbour::kSpaced && after != GapNeighbour::kSpaced;
    return drop ? gap.substr(0, 0) : gap;
  }
  std::size_t trail = gap.size();
  while (trail > 0) {
    std::size_t start = utf8::previous_start(gap, trail);
    if (!is_blank(utf8::at(gap, start))) break;
    trail = start;
  }
  std::size_t from = 0;
  std::size_t to = gap.size();
  if (lead > 0 && before == GapNeighbour::kHugging && wants_no_blank(utf8::at(gap, lead))) from = lead;
  if (trail < gap.size() && after == GapNeighbour::kHugging && wants_no_blank(utf8::before(gap, trail))) {
    to = trail;
  }
  return gap.substr(from, to - from);
}

namespace {

// A stretch of the article that goes into the masked text as it is.
struct CopiedStretch {
  std::size_t masked_offset;
  std::size_t article_offset;
  std::size_t length;
};

// The masked text for sorted spans: overlapping spans become one
// placeholder; touching ones stay apart. `placeholders` gets where each
// placeholder stands in the masked text, `copied` the article's text between.
std::string masked_text_of(std::string_view article, const std::vector<ProtectedSpan>& spans,
                           std::vector<MaskedOccurrence>& occurrences, std::vector<ProtectedSpan>& placeholders,
                           std::vector<CopiedStretch>& copied) {
  std::string text;
  text.reserve(article.size());
  occurrences.clear();
  placeholders.clear();
  copied.clear();
  std::size_t done = 0;
  auto copy_until = [&](std::size_t end) {
    if (end > done) copied.push_back({text.size(), done, end - done});
    text.append(article.substr(done, end - done));
    done = end;
  };
  for (std::size_t k = 0; k < spans.size();) {
    std::size_t begin = spans[k].offset;
    std::size_t end = begin + spans[k].length;
    for (++k; k < spans.size() && spans[k].offset < end; ++k) {
      end = std::max(end, spans[k].offset + spans[k].length);
    }
    copy_until(begin);
    MaskedOccurrence occurrence;
    occurrence.original = std::string(article.substr(begin, end - begin));
    occurrence.article_offset = begin;
    occurrences.push_back(std::move(occurrence));
    std::string placeholder = placeholder_text(occurrences.size());
    placeholders.push_back({text.size(), placeholder.size()});
    text += placeholder;
    done = end;
  }
  copy_until(article.size());
  return text;
}

// What the masked text has around each placeholder, judged exactly as
// restoring judges a translated text: restoring the masked text itself then
// finds nothing to tidy and gives the article back byte for byte.
void note_surroundings(std::string_view text, const std::vector<ProtectedSpan>& placeholders,
                       std::vector<MaskedOccurrence>& occurrences) {
  for (std::size_t k = 0; k < placeholders.size(); ++k) {
    std::size_t begin = placeholders[k].offset;
    std::size_t end = begin + placeholders[k].length;
    std::size_t gap_before_start = k == 0 ? 0 : placeholders[k - 1].offset + placeholders[k - 1].length;
    std::size_t gap_after_end = k + 1 == placeholders.size() ? text.size() : placeholders[k + 1].offset;
    std::string_view gap_before = text.substr(gap_before_start, begin - gap_before_start);
    std::string_view gap_after = text.substr(end, gap_after_end - end);
    MaskedOccurrence& o = occurrences[k];
    o.blank_before = !gap_before.empty() && is_blank(utf8::before(gap_before, gap_before.size()));
    o.blank_after = !gap_after.empty() && is_blank(utf8::at(gap_after, 0));
    o.bracket_before = is_opening_bracket(utf8::before(text, begin));
    o.bracket_after = is_closing_bracket(utf8::at(text, end));
  }
}

}  // namespace

MaskedText mask_protected(std::string_view article, const MaskOptions& options) {
  std::vector<ProtectedSpan> spans;
  // Distinct protected texts to tally, in first-seen order.
  std::vector<std::string_view> texts;
  std::unordered_set<std::string_view> seen_texts;
  auto note_text = [&](std::string_view t) {
    if (!t.empty() && seen_texts.insert(t).second) texts.push_back(t);
  };

  for (const ProtectedSpan& span : options.extra_spans) {
    if (span.offset >= article.size() || span.length == 0) continue;
    std::size_t length = std::min(span.length, article.size() - span.offset);
    spans.push_back({span.offset, length});
    note_text(article.substr(span.offset, length));
  }
  for (const ProtectedSpan& span : find_placeholders(article)) {
    spans.push_back(span);
    note_text(article.substr(span.offset, span.length));
  }
  for (const std::string& term : options.terms) {
    bool found = false;
    for_each_occurrence(article, term, [&](std::size_t at) {
      spans.push_back({at, term.size()});
      found = true;
    });
    if (found) note_text(term);
  }
  if (options.auto_detect) {
    for (const ProtectedSpan& span : detect_auto_spans(article)) {
      spans.push_back(span);
      note_text(article.substr(span.offset, span.length));
    }
  }

  MaskedText masked;
  std::vector<ProtectedSpan> placeholders;
  std::vector<CopiedStretch> copied;
  // Masking changes the neighbours of the article's text: "ＱＹＺ１" with "Ｑ"
  // masked reads "[YZ1]ＹＺ１", and a bare "ＹＺ１" after a bracket is a
  // placeholder. Whatever reads as one in the masked text but is not ours is
  // protected too, until nothing is left. Each round masks more of the
  // article, so this ends; in practice a second round is rare.
  while (true) {
    std::sort(spans.begin(), spans.end(), [](const ProtectedSpan& a, const ProtectedSpan& b) {
      return a.offset < b.offset || (a.offset == b.offset && a.length > b.length);
    });
    masked.text = masked_text_of(article, spans, masked.occurrences, placeholders, copied);
    std::vector<ProtectedSpan> found = find_placeholders(masked.text);
    std::size_t added = 0;
    std::size_t ours = 0;
    std::size_t stretch = 0;
    for (const ProtectedSpan& f : found) {
      while (ours < placeholders.size() && placeholders[ours].offset < f.offset) ++ours;
      if (ours < placeholders.size() && placeholders[ours] == f) continue;
      // A look-alike lies in copied article text: a placeholder of ours
      // begins with a bracket, which no match runs into.
      while (stretch < copied.size() && copied[stretch].masked_offset + copied[stretch].length <= f.offset) {
        ++stretch;
      }
      if (stretch == copied.size() || copied[stretch].masked_offset > f.offset) continue;
      const CopiedStretch& c = copied[stretch];
      std::size_t within = f.offset - c.masked_offset;
      std::size_t length = std::min(f.length, c.length - within);
      ProtectedSpan span{c.article_offset + within, length};
      spans.push_back(span);
      note_text(article.substr(span.offset, span.length));
      ++added;
    }
    if (added == 0) break;
  }
  note_surroundings(masked.text, placeholders, masked.occurrences);

  for (std::string_view t : texts) {
    masked.tallies.push_back({std::string(t), count_term(article, t)});
  }
  return masked;
}

RestoreOutcome restore_protected(std::string_view translated, const MaskedText& masked) {
  RestoreOutcome outcome;
  std::vector<PlaceholderMatch> matches = scan_placeholders(translated);
  const std::size_t known = masked.occurrences.size();
  auto occurrence = [&](const PlaceholderMatch* m) -> const MaskedOccurrence* {
    if (m == nullptr || m->index == 0 || m->index > known) return nullptr;
    return &masked.occurrences[m->index - 1];
  };
  // How a placeholder treats the blanks next to it; blanks next to a stray
  // placeholder stay.
  auto neighbour = [&](const PlaceholderMatch* m, bool gap_after_it) {
    if (m == nullptr) return GapNeighbour::kTextEdge;
    const MaskedOccurrence* o = occurrence(m);
    if (o == nullptr || (gap_after_it ? o->blank_after : o->blank_before)) return GapNeighbour::kSpaced;
    return GapNeighbour::kHugging;
  };
  auto append_gap = [&](std::size_t from, std::size_t to, const PlaceholderMatch* before,
                        const PlaceholderMatch* after) {
    outcome.text.append(
        trim_added_blanks(translated.substr(from, to - from), neighbour(before, true), neighbour(after, false)));
  };

  std::vector<std::size_t> times_seen(known + 1, 0);
  outcome.restored_at.assign(known, RestoreOutcome::kNotRestored);
  outcome.text.reserve(translated.size() + translated.size() / 4);
  std::size_t copied = 0;
  const PlaceholderMatch* previous = nullptr;
  for (const PlaceholderMatch& m : matches) {
    append_gap(copied, m.begin, previous, &m);
    if (const MaskedOccurrence* o = occurrence(&m)) {
      // The brackets taken as the placeholder's may be the article's own,
      // when the service dropped the placeholder's and nothing else in the
      // result stands in for the article's.
      bool keep_opening =
          o->bracket_before && m.opening_end > m.begin && !is_opening_bracket(utf8::before(translated, m.begin));
      bool keep_closing =
          o->bracket_after && m.closing_begin < m.end && !is_closing_bracket(utf8::at(translated, m.end));
      if (keep_opening) outcome.text.append(translated.substr(m.begin, m.opening_end - m.begin));
      outcome.restored_at[m.index - 1] = outcome.text.size();
      outcome.text += o->original;
      if (keep_closing) outcome.text.append(translated.substr(m.closing_begin, m.end - m.closing_begin));
      ++times_seen[m.index];
    } else {
      outcome.text.append(translated.substr(m.begin, m.end - m.begin));
      ++outcome.stray_placeholders;
    }
    copied = m.end;
    previous = &m;
  }
  append_gap(copied, translated.size(), previous, nullptr);

  std::vector<std::string_view> repeated_originals;
  for (std::size_t n = 1; n <= known; ++n) {
    if (times_seen[n] == 0) ++outcome.missing_placeholders;
    if (times_seen[n] != 1) outcome.restored_at[n - 1] = RestoreOutcome::kNotRestored;
    if (times_seen[n] > 1) {
      outcome.repeated_placeholders += times_seen[n] - 1;
      repeated_originals.push_back(masked.occurrences[n - 1].original);
    }
  }
  for (const TermTally& tally : masked.tallies) {
    std::size_t found = count_term(outcome.text, tally.text);
    if (found < tally.in_article) {
      outcome.lost.push_back(tally.text);
      continue;
    }
    ++outcome.kept;
    if (found > tally.in_article &&
        std::any_of(repeated_originals.begin(), repeated_originals.end(),
                    [&](std::string_view o) { return o.find(tally.text) != std::string_view::npos; })) {
      outcome.repeated.push_back(tally.text);
    }
  }
  return outcome;
}

std::string lost_terms_message(const RestoreOutcome& outcome) {
  std::string message;
  if (!outcome.lost.empty()) {
    message = "锁定词未能保留：";
    for (std::size_t k = 0; k < outcome.lost.size(); ++k) {
      if (k > 0) message += "、";
      // A term is one line; a caller's span (a tag) may not be.
      for (char c : outcome.lost[k]) message += (c == '\n' || c == '\r') ? ' ' : c;
    }
  }
  if (outcome.stray_placeholders > 0) {
    if (!message.empty()) message += "；";
    message += std::to_string(outcome.stray_placeholders) + " 处占位符无法还原";
  }
  return message;
}

std::vector<std::string> parse_term_list(std::string_view text) {
  return split_terms(text, [](char32_t c) { return c == '\n'; });
}

std::vector<std::string> parse_term_option(std::string_view text) {
  return split_terms(text, [](char32_t c) { return c == '\n' || c == ',' || c == U'，'; });
}

std::vector<std::string> merge_term_lists(std::vector<std::string> base, const std::vector<std::string>& more) {
  std::unordered_set<std::string> seen(base.begin(), base.end());
  for (const std::string& term : more) {
    if (seen.insert(term).second) base.push_back(term);
  }
  return base;
}

}  // namespace yz
