#include "json/json_parser.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "json/member_table.h"
#include "json/node_internal.h"
#include "json/node_list.h"

namespace yz {
namespace {

enum State : std::int32_t { kExpectKey = 1, kExpectValue = 2, kAfterValue = 3 };

struct Entry {
  JsonNode* node;  // no reference held: the tree below the root owns it
  std::int32_t state;
};

// The open containers, innermost last.
class ParseStack {
 public:
  ~ParseStack() { std::free(entries_); }
  bool init() {
    entries_ = static_cast<Entry*>(std::malloc(sizeof(Entry) * 1024));
    capacity_ = entries_ ? 1024 : 0;
    return entries_ != nullptr;
  }
  bool push(JsonNode* node, std::int32_t state) {
    if (count_ == capacity_) {
      if (capacity_ > std::numeric_limits<std::size_t>::max() / 2 / sizeof(Entry)) return false;
      auto* grown = static_cast<Entry*>(std::realloc(entries_, sizeof(Entry) * capacity_ * 2));
      if (!grown) return false;
      entries_ = grown;
      capacity_ *= 2;
    }
    entries_[count_++] = {node, state};
    return true;
  }
  void pop() { --count_; }
  bool empty() const { return count_ == 0; }
  Entry& top() { return entries_[count_ - 1]; }

 private:
  Entry* entries_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t count_ = 0;
};

inline bool is_blank(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Characters the value scanners must look at; everything else is counted
// into the current token or name without further tests. Inside quotes only
// the quotes and the backslash matter.
struct CharClasses {
  bool outside[128] = {};
  bool inside[128] = {};
  constexpr CharClasses() {
    for (char c : {' ', '\t', '\n', '\r', '"', '\'', '\\', '{', '[', ']', '}', ',', ':'})
      outside[static_cast<int>(c)] = true;
    for (char c : {'"', '\'', '\\'}) inside[static_cast<int>(c)] = true;
  }
};
constexpr CharClasses kClasses;

inline bool is_quote(char16_t c) { return c == '"' || c == '\''; }

int hex_value(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Resolves backslash escapes in place; returns the new length. The test for
// "\n" looks at the text as already unescaped: after a CR (or at the very
// start) it gives a lone LF, elsewhere CR LF, so that a line break written
// either way comes out as one CR LF.
std::size_t unescape(char16_t* s, std::size_t length, bool decode_escapes) {
  std::size_t r = 0, w = 0;
  while (r < length) {
    char16_t c = s[r];
    if (c != '\\' || r + 1 >= length) {
      s[w++] = c;
      ++r;
      continue;
    }
    char16_t next = s[r + 1];
    switch (next) {
      case '\\':
      case '/':
      case '"':
        s[w++] = next;
        r += 2;
        break;
      case 'b':
        s[w++] = 8;
        r += 2;
        break;
      case 't':
        s[w++] = 9;
        r += 2;
        break;
      case 'r':
        s[w++] = 13;
        r += 2;
        break;
      case 'f':
        s[w++] = 12;
        r += 2;
        break;
      case 'n':
        if (w == 0 || s[w - 1] == '\r') {
          s[w++] = 10;
        } else {
          s[w++] = 13;
          s[w++] = 10;
        }
        r += 2;
        break;
      case 'u': {
        int d[4] = {-1, -1, -1, -1};
        if (decode_escapes && r + 5 < length) {
          for (int k = 0; k < 4; ++k) d[k] = hex_value(s[r + 2 + k]);
        }
        if (d[0] >= 0 && d[1] >= 0 && d[2] >= 0 && d[3] >= 0) {
          s[w++] = static_cast<char16_t>((d[0] << 12) | (d[1] << 8) | (d[2] << 4) | d[3]);
          r += 6;
        } else {
          s[w++] = c;  // kept as written
          ++r;
        }
        break;
      }
      default:
        s[w++] = c;
        ++r;
        break;
    }
  }
  return w;
}

inline bool has_backslash(const char16_t* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] == '\\') return true;
  }
  return false;
}

class Parser {
 public:
  Parser(JsonNode* root, const char16_t* text, std::int64_t length, bool decode)
      : root_(root), heap_(root->heap), text_(text), length_(length), decode_(decode) {}

  int run(std::int64_t* error_position) {
    if (!stack_.init()) return kJsonNoMemory;
    clear(root_);
    int result = kJsonOk;
    for (pos_ = 0; pos_ <= length_; ++pos_) {
      // Indentation is most of a pretty-printed text: skip it in a tight loop.
      std::int64_t p = skip_blanks(pos_);
      pos_ = p;
      if (p == length_) continue;
      char16_t c = text_[p];
      if (c == '{') {
        result = open(JsonKind::Object);
      } else if (c == '[') {
        result = open(JsonKind::Array);
      } else {
        result = scan_value();
      }
      if (result != kJsonOk) break;
    }
    if (result == kJsonOk && !stack_.empty()) result = kJsonUnclosed;
    if (result != kJsonOk) {
      clear(root_);
      *error_position = pos_;
    }
    return result;
  }

 private:
  char16_t at(std::int64_t i) const { return i < length_ ? text_[i] : 0; }

  // The first position at or after `p` that is neither blank nor a zero
  // unit (or the end of the text).
  std::int64_t skip_blanks(std::int64_t p) const {
#ifdef __SSE2__
    // Indentation comes in long runs: eight units at a time.
    const __m128i zero = _mm_setzero_si128(), space = _mm_set1_epi16(' '), tab = _mm_set1_epi16('\t'),
                  lf = _mm_set1_epi16('\n'), cr = _mm_set1_epi16('\r');
    while (p + 8 <= length_) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_ + p));
      __m128i blank = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi16(v, zero), _mm_cmpeq_epi16(v, space)),
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, tab), _mm_cmpeq_epi16(v, lf)), _mm_cmpeq_epi16(v, cr)));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(blank)) ^ 0xFFFFu;
      if (mask) return p + __builtin_ctz(mask) / 2;
      p += 8;
    }
#endif
    while (p < length_ && (text_[p] == 0 || is_blank(text_[p]))) ++p;
    return p;
  }

  // The first position at or after `p` that holds a character the scanners
  // must look at (or the end of the text).
  std::int64_t plain_run_end(std::int64_t p, char16_t quote) const {
    if (quote) {
#ifdef __SSE2__
      // Strings are long: look at eight units at a time for a quote or a
      // backslash.
      const __m128i dq = _mm_set1_epi16('"'), sq = _mm_set1_epi16('\''), bs = _mm_set1_epi16('\\');
      while (p + 8 <= length_) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_ + p));
        __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, dq), _mm_cmpeq_epi16(v, sq)), _mm_cmpeq_epi16(v, bs));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask) return p + __builtin_ctz(mask) / 2;
        p += 8;
      }
#endif
      while (p < length_ && (text_[p] >= 128 || !kClasses.inside[text_[p]])) ++p;
    } else {
#ifdef __SSE2__
      // Numbers and bare words: eight units at a time while all of them are
      // digits, letters or + - . / (none of which ends a token); the exact
      // test below takes over at anything else.
      const __m128i zero = _mm_setzero_si128(), dash = _mm_set1_epi16('-'), dash_span = _mm_set1_epi16('9' - '-'),
                    case_bit = _mm_set1_epi16(0x20), a = _mm_set1_epi16('a'), a_span = _mm_set1_epi16('z' - 'a'),
                    plus = _mm_set1_epi16('+');
      while (p + 8 <= length_) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_ + p));
        __m128i numeric = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, dash), dash_span), zero);
        __m128i letter = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(_mm_or_si128(v, case_bit), a), a_span), zero);
        __m128i ok = _mm_or_si128(_mm_or_si128(numeric, letter), _mm_cmpeq_epi16(v, plus));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ok)) ^ 0xFFFFu;
        if (mask) {
          p += __builtin_ctz(mask) / 2;
          break;
        }
        p += 8;
      }
#endif
      while (p < length_ && (text_[p] >= 128 || !kClasses.outside[text_[p]])) ++p;
    }
    return p;
  }
  // A token or name may claim characters past the end through a trailing
  // backslash; it never reaches beyond the text.
  std::int64_t clamp(std::int64_t start, std::int64_t n) const { return start + n > length_ ? length_ - start : n; }

  // The pending member name, unescaped, in key_view_ (a view of the text
  // itself when it holds no backslash).
  bool take_key() {
    std::int64_t n = clamp(key_start_, key_length_);
    const char16_t* name = text_ + key_start_;
    if (!has_backslash(name, static_cast<std::size_t>(n))) {
      key_view_ = std::u16string_view(name, static_cast<std::size_t>(n));
      return true;
    }
    try {
      key_.assign(name, static_cast<std::size_t>(n));
      key_.resize(unescape(key_.data(), key_.size(), decode_));
    } catch (const std::bad_alloc&) {
      return false;
    }
    key_view_ = key_;
    return true;
  }

  int open(JsonKind kind) {
    std::int32_t state = kind == JsonKind::Object ? kExpectKey : kExpectValue;
    if (stack_.empty()) {
      bool made = kind == JsonKind::Object ? make_object(root_) : make_array(root_);
      if (!made) return kJsonNoMemory;
      return stack_.push(root_, state) ? kJsonOk : kJsonNoMemory;
    }
    Entry& top = stack_.top();
    if (top.state != kExpectValue) return kJsonMisplaced;
    JsonNode* parent = top.node;
    bool into_object = parent->kind == JsonKind::Object;
    if (into_object && (key_start_ == -1 || key_length_ == 0)) return kJsonMisplaced;
    JsonNode* node = detail::new_node(heap_, kind);
    if (!node) return kJsonNoMemory;
    if (!detail::attach_container(node) || !place(parent, node, into_object)) {
      release(node);
      return kJsonNoMemory;
    }
    return stack_.push(node, state) ? kJsonOk : kJsonNoMemory;
  }

  bool place(JsonNode* parent, JsonNode* node, bool into_object) {
    if (into_object) {
      if (!take_key()) return false;
      return detail::table_put(parent, key_view_, key_hash(key_view_), node, -1);
    }
    if (!detail::list_push(parent->payload.list, node)) return false;
    node->parent = parent;
    return true;
  }

  int scan_value() {
    if (stack_.empty()) return scan_top_level();
    if (stack_.top().node->kind == JsonKind::Array) return scan_in_array();
    return scan_in_object();
  }

  // Runs of characters that need no test are most of a text: moves pos_
  // over the run at it in one tight loop and adds its length to `count`.
  // False when the run reaches the end of the text.
  bool skip_plain_run(char16_t quote, std::int64_t& count) {
    const std::int64_t run_end = plain_run_end(pos_, quote);
    count += run_end - pos_;
    pos_ = run_end;
    return pos_ < length_;
  }

  // Where the scan of a value token stopped.
  enum class TokenStop { kEnd, kComma, kClose, kOpen };

  // Scans one value token from pos_ to the first `,`, `closer`, `{` or `[`
  // outside quotes, or to the end of the text. Leading blanks move `start`;
  // n counts the token's characters and `quote` is the quote still open.
  // pos_ is left on the character that stopped the scan (not consumed).
  TokenStop scan_token(char16_t closer, std::int64_t& start, std::int64_t& n, char16_t& quote) {
    while (pos_ < length_) {
      if (!skip_plain_run(quote, n)) break;
      char16_t c = text_[pos_];
      if (!quote && is_blank(c)) {
        ++pos_;
        if (n == 0) start = pos_;
      } else if (is_quote(c)) {
        if (!quote) {
          quote = c;
        } else if (quote == c) {
          quote = 0;
        }
        ++pos_;
        ++n;
      } else if (c == '\\') {
        std::int64_t step = at(pos_ + 1) == 'u' ? 6 : 2;
        pos_ += step;
        n += step;
      } else if (!quote && (c == '{' || c == '[')) {
        return TokenStop::kOpen;
      } else if (!quote && c == closer) {
        return TokenStop::kClose;
      } else if (!quote && c == ',') {
        return TokenStop::kComma;
      } else {
        ++pos_;
        ++n;
      }
    }
    if (pos_ > length_) pos_ = length_;  // a trailing backslash jumps past the end
    return TokenStop::kEnd;
  }

  // Where the scan of a member name stopped.
  enum class NameStop { kColon, kComma, kClose, kEnd, kMisplaced };

  // Scans a member name from pos_ into key_start_ and key_length_ (its
  // quotes and leading blanks left out), up to the colon after it; pos_ is
  // left on the character that stopped the scan. Anything but blanks between
  // a closed name and its colon is misplaced, as is a `{` or `[`.
  NameStop scan_member_name() {
    char16_t quote = 0;
    bool name_closed = false;
    while (pos_ < length_) {
      if (!name_closed && !skip_plain_run(quote, key_length_)) break;
      char16_t c = text_[pos_];
      if (!quote && is_blank(c)) {
        ++pos_;
        if (key_length_ == 0) key_start_ = pos_;
      } else if (is_quote(c) && quote) {
        if (c == quote) {
          quote = 0;
          name_closed = true;
        } else {
          ++key_length_;
        }
        ++pos_;
      } else if (is_quote(c)) {
        if (key_length_ != 0) return NameStop::kMisplaced;
        quote = c;
        ++pos_;
        key_start_ = pos_;
      } else if (c == '\\') {
        std::int64_t step = at(pos_ + 1) == 'u' ? 6 : 2;
        pos_ += step;
        key_length_ += step;
      } else if (!quote && c == ':') {
        return key_length_ == 0 ? NameStop::kMisplaced : NameStop::kColon;
      } else if (!quote && (c == '{' || c == '[')) {
        return NameStop::kMisplaced;
      } else if (!quote && c == '}') {
        return NameStop::kClose;
      } else if (!quote && c == ',') {
        return NameStop::kComma;
      } else {
        if (name_closed) return NameStop::kMisplaced;
        ++pos_;
        ++key_length_;
      }
    }
    if (pos_ > length_) pos_ = length_;
    return NameStop::kEnd;
  }

  // A `{` or `[` at pos_ where a value may start; after part of a token
  // (which began at `start`) it is a bad token.
  int open_nested(std::int64_t start, std::int64_t n) {
    if (n > 0) {
      pos_ = start;
      return kJsonBadToken;
    }
    return open(text_[pos_] == '{' ? JsonKind::Object : JsonKind::Array);
  }

  // The innermost container has ended; its parent now holds a value.
  void close_container() {
    stack_.pop();
    if (!stack_.empty()) stack_.top().state = kAfterValue;
  }

  int scan_in_array() {
    Entry& top = stack_.top();
    if (top.state == kAfterValue) {
      top.state = kExpectValue;
      if (at(pos_) == ',') return kJsonOk;
    } else if (top.state != kExpectValue) {
      return kJsonBadToken;
    }
    JsonNode* target = top.node;
    std::int64_t start = pos_, n = 0;
    char16_t quote = 0;
    switch (scan_token(']', start, n, quote)) {
      case TokenStop::kOpen:
        return open_nested(start, n);
      case TokenStop::kClose:
        close_container();
        break;
      case TokenStop::kComma:
      case TokenStop::kEnd:
        break;
    }
    if (quote) {
      pos_ = start;
      return kJsonBadToken;
    }
    if (n == 0) return kJsonOk;
    return finish_token(start, clamp(start, n), target, false);
  }

  // One member: its name, then (after the colon) its value. A name without
  // a value is a bad token at the value's place (0 when no colon came).
  int scan_in_object() {
    Entry* top = &stack_.top();
    if (top->state == kAfterValue) {
      top->state = kExpectKey;
      if (at(pos_) == ',') return kJsonOk;
    } else if (top->state != kExpectKey) {
      return kJsonMisplaced;
    }
    JsonNode* target = top->node;
    key_start_ = pos_;
    key_length_ = 0;
    std::int64_t value_start = 0, n = 0;
    bool ended_at_brace = false;
    switch (scan_member_name()) {
      case NameStop::kMisplaced:
        return kJsonMisplaced;
      case NameStop::kClose:
        close_container();
        if (key_length_ == 0) return kJsonOk;
        ended_at_brace = true;
        break;
      case NameStop::kComma:
      case NameStop::kEnd:
        break;
      case NameStop::kColon: {
        top->state = kExpectValue;
        ++pos_;
        value_start = pos_;
        char16_t quote = 0;  // a value left open fails as a string without its closing quote
        switch (scan_token('}', value_start, n, quote)) {
          case TokenStop::kOpen:
            return open_nested(value_start, n);
          case TokenStop::kClose:
            close_container();
            ended_at_brace = true;
            break;
          case TokenStop::kComma:
          case TokenStop::kEnd:
            break;
        }
        break;
      }
    }
    if (key_length_ > 0 && n == 0) {
      pos_ = value_start;
      return kJsonBadToken;
    }
    if (!ended_at_brace) stack_.top().state = kExpectKey;
    int result = finish_token(value_start, clamp(value_start, n), target, true);
    if (result == kJsonOk) {
      key_start_ = -1;
      key_length_ = 0;
    }
    return result;
  }

  int scan_top_level() {
    std::int64_t start = pos_;
    pos_ = length_;
    return finish_token(start, length_ - start, nullptr, false);
  }

  // Classifies the n characters at start and stores the value: into `node`
  // in place at the top level (target null), else as a new child of target.
  int finish_token(std::int64_t start, std::int64_t n, JsonNode* target, bool into_object) {
    const char16_t* t = text_ + start;
    JsonNode* node = target ? detail::new_node(heap_, JsonKind::Null) : root_;
    if (!node) {
      pos_ = start;
      return kJsonNoMemory;
    }
    int result = fill(node, target != nullptr, t, n);
    if (result == kJsonOk && target && !place(target, node, into_object)) result = kJsonNoMemory;
    if (result != kJsonOk) {
      if (target) release(node);
      pos_ = start;
    }
    return result;
  }

  // `fresh`: a node just made (Null, nothing to free), filled directly;
  // otherwise the root, changed through the setters.
  int fill(JsonNode* node, bool fresh, const char16_t* t, std::int64_t n) {
    if (n > 0 && is_quote(t[0])) {
      // A string token needs its own closing quote: at least two characters.
      if (n < 2 || t[n - 1] != t[0]) return kJsonBadToken;
      std::u16string_view inner(t + 1, static_cast<std::size_t>(n - 2));
      if (has_backslash(t, n)) {
        try {
          scratch_.assign(t, static_cast<std::size_t>(n));
        } catch (const std::bad_alloc&) {
          return kJsonNoMemory;
        }
        std::size_t m = unescape(scratch_.data(), scratch_.size(), decode_);
        inner = m >= 2 ? std::u16string_view(scratch_.data() + 1, m - 2) : std::u16string_view();
      }
      if (!fresh) return set_string(node, inner) ? kJsonOk : kJsonNoMemory;
      node->payload.string = detail::store_text(heap_, inner);
      if (!node->payload.string) return kJsonNoMemory;
      node->kind = JsonKind::String;
      return kJsonOk;
    }
    std::u16string_view token(t, static_cast<std::size_t>(n));
    if (token == u"null") {
      if (!fresh) return set_null(node) ? kJsonOk : kJsonNoMemory;
      node->literal = detail::shared_null.text;  // a fresh node is already Null
      return kJsonOk;
    }
    if (token == u"true" || token == u"false") {
      bool value = token[0] == 't';
      if (!fresh) return set_boolean(node, value) ? kJsonOk : kJsonNoMemory;
      node->kind = JsonKind::Boolean;
      node->payload.boolean = value ? 1 : 0;
      node->literal = value ? detail::shared_true.text : detail::shared_false.text;
      return kJsonOk;
    }
    return fill_number(node, fresh, token);
  }

  int store_number(JsonNode* node, bool fresh, bool is_double, double d, std::int64_t i, std::u16string_view token) {
    if (!fresh) {
      bool done = is_double ? set_double(node, d, token) : set_integer(node, i, token);
      return done ? kJsonOk : kJsonNoMemory;
    }
    node->literal = detail::store_text(heap_, token);
    if (!node->literal) return kJsonNoMemory;
    node->kind = is_double ? JsonKind::Double : JsonKind::Integer;
    if (is_double) {
      node->payload.number = d;
    } else {
      node->payload.integer = i;
    }
    return kJsonOk;
  }

  int fill_number(JsonNode* node, bool fresh, std::u16string_view token) {
    char small[128];
    std::string large;
    char* digits = small;
    if (token.size() > sizeof small) {
      try {
        large.resize(token.size());
      } catch (const std::bad_alloc&) {
        return kJsonNoMemory;
      }
      digits = large.data();
    }
    std::size_t m = 0;
    int dots = 0, exps = 0, signs = 0;
    for (char16_t c : token) {
      // Digits are nearly every character of a number and need no counting.
      if (static_cast<char16_t>(c - '0') <= 9) {
        digits[m++] = static_cast<char>(c);
        continue;
      }
      if (c <= 32) continue;
      if (m == 0) {
        if (c != '+' && c != '-' && c != '.') return kJsonBadToken;
        if (c == '.') ++dots;
      } else if (c == '.') {
        if (++dots > 1) return kJsonBadToken;
      } else if (c == 'e' || c == 'E') {
        if (++exps > 1) return kJsonBadToken;
      } else if (c == '+' || c == '-') {
        if (++signs > 1) return kJsonBadToken;
      } else {
        return kJsonBadToken;
      }
      digits[m++] = static_cast<char>(c);
    }
    if (m == 0) return kJsonBadToken;
    const char* first = digits;
    const char* last = digits + m;
    if (*first == '+') ++first;  // from_chars takes no plus sign
    bool is_double = dots > 0 || exps > 0 || signs > 0;
    if (is_double) {
      double value = 0;
      auto r = std::from_chars(first, last, value);
      if (r.ec == std::errc::result_out_of_range) {
        std::string copy(first, last);
        value = std::strtod(copy.c_str(), nullptr);  // +-HUGE_VAL or the underflowed value
      }
      return store_number(node, fresh, true, value, 0, token);
    }
    std::int64_t value = 0;
    auto r = std::from_chars(first, last, value);
    if (r.ec == std::errc::result_out_of_range) {
      // Beyond 64 bits: the nearest representable value; the literal keeps the text.
      value = *first == '-' ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return store_number(node, fresh, false, 0, value, token);
  }

  JsonNode* root_;
  JsonHeap* heap_;
  const char16_t* text_;
  std::int64_t length_;
  bool decode_;
  std::int64_t pos_ = 0;
  std::int64_t key_start_ = -1;
  std::int64_t key_length_ = 0;
  ParseStack stack_;
  std::u16string key_;
  std::u16string_view key_view_;
  std::u16string scratch_;
};

}  // namespace

int parse_into(JsonNode* node, const char16_t* text, std::int64_t length, bool decode_escapes,
               std::int64_t* error_position) {
  std::int64_t ignored;
  if (!error_position) error_position = &ignored;
  *error_position = 0;
  if (!node || !text || length <= 0) return kJsonNoText;
  Parser parser(node, text, length, decode_escapes);
  return parser.run(error_position);
}

}  // namespace yz
