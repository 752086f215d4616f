#include "json/json_writer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "json/member_table.h"
#include "text/code_page.h"

namespace yz {
namespace {

inline std::u16string_view up_to_zero(std::u16string_view s) {
  std::size_t zero = s.find(u'\0');
  return zero == std::u16string_view::npos ? s : s.substr(0, zero);
}

// The escape for one character, or null when it is written as itself.
inline const char* escape_of(char16_t c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '/':
      return "\\/";
    case 8:
      return "\\b";
    case 9:
      return "\\t";
    case 10:
      return "\\n";
    case 13:
      return "\\r";
    case 12:
      return "\\f";
    default:
      return nullptr;
  }
}

// Output as UTF-16 units.
class Utf16Sink {
 public:
  explicit Utf16Sink(std::u16string& out) : out_(out) {}
  void put(char c) { out_.push_back(static_cast<char16_t>(c)); }
  void put(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out_.push_back(static_cast<char16_t>(s[i]));
  }
  void tabs(std::size_t n) { out_.append(n, u'\t'); }
  void text(std::u16string_view t) { out_.append(t); }
  // A string or name between its quotes: up to its first zero unit.
  void quoted_body(std::u16string_view t, bool escape) {
    if (escape) {
      escaped(up_to_zero(t));
    } else {
      text(up_to_zero(t));
    }
  }
  void escaped(std::u16string_view t) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i] > '\\') continue;  // nothing above the backslash is escaped
      const char* esc = escape_of(t[i]);
      if (!esc) continue;
      out_.append(t.data() + run, i - run);
      put(esc, 2);
      run = i + 1;
    }
    out_.append(t.data() + run, t.size() - run);
  }

 private:
  std::u16string& out_;
};

// Output as GBK: what the system's wide-to-GBK conversion gives for the
// whole UTF-16 text, ending at its first zero unit. ASCII is copied across;
// only runs of other characters go through the converter. Bytes go into a
// plain growable buffer (most appends are a character or two).
class GbkSink {
 public:
  GbkSink() = default;
  ~GbkSink() { std::free(data_); }
  GbkSink(const GbkSink&) = delete;
  GbkSink& operator=(const GbkSink&) = delete;

  void reserve(std::size_t n) { ensure(n); }
  std::string take() const { return std::string(data_ ? data_ : "", size_); }

  void put(char c) {
    if (stopped_) return;
    ensure(1);
    data_[size_++] = c;
  }
  void put(const char* s, std::size_t n) {
    if (stopped_) return;
    ensure(n);
    std::memcpy(data_ + size_, s, n);
    size_ += n;
  }
  void tabs(std::size_t n) {
    if (stopped_) return;
    ensure(n);
    std::memset(data_ + size_, '\t', n);
    size_ += n;
  }
  void text(std::u16string_view t) { write(t, false, false); }
  void escaped(std::u16string_view t) { write(t, true, false); }
  // A string or name between its quotes: up to its first zero unit, which
  // ends only this text.
  void quoted_body(std::u16string_view t, bool escape) { write(t, escape, true); }

 private:
  void ensure(std::size_t n) {
    if (capacity_ - size_ >= n) return;
    std::size_t capacity = capacity_ * 2 > size_ + n ? capacity_ * 2 : size_ + n + 64;
    char* grown = static_cast<char*>(std::realloc(data_, capacity));
    if (!grown) throw std::bad_alloc();
    data_ = grown;
    capacity_ = capacity;
  }

  // `cut_at_zero`: a zero unit ends this text only; otherwise it ends all
  // output, as it would end the whole text handed to the converter.
  void write(std::u16string_view t, bool escape, bool cut_at_zero) {
    std::size_t i = 0;
    bool cut = false;
    while (i < t.size() && !stopped_ && !cut) {
      // ASCII up to the next other character: at most two bytes each.
      ensure(2 * (t.size() - i));
      char* p = data_ + size_;
#ifdef __SSE2__
      // Eight printable units that need no escape at a time (most text).
      const __m128i low = _mm_set1_epi16(0x20), span = _mm_set1_epi16(0x7F - 0x20), zero = _mm_setzero_si128(),
                    quote = _mm_set1_epi16('"'), backslash = _mm_set1_epi16('\\'), slash = _mm_set1_epi16('/');
#endif
      for (; i < t.size(); ++i) {
#ifdef __SSE2__
        while (i + 8 <= t.size()) {
          __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + i));
          __m128i printable = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, low), span), zero);
          __m128i special = zero;
          if (escape) {
            special = _mm_or_si128(_mm_cmpeq_epi16(v, quote),
                                   _mm_or_si128(_mm_cmpeq_epi16(v, backslash), _mm_cmpeq_epi16(v, slash)));
          }
          if (_mm_movemask_epi8(_mm_andnot_si128(special, printable)) != 0xFFFF) break;
          _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
          p += 8;
          i += 8;
        }
        if (i == t.size()) break;
#endif
        // One unit at a time where the eight-unit step cannot go.
        char16_t c = t[i];
        if (c >= 0x80) break;
        if (c == 0) {
          if (cut_at_zero) {
            cut = true;
          } else {
            stopped_ = true;
          }
          break;
        }
        const char* esc = escape && c <= '\\' ? escape_of(c) : nullptr;
        if (esc) {
          *p++ = esc[0];
          *p++ = esc[1];
        } else {
          *p++ = static_cast<char>(c);
        }
      }
      size_ = static_cast<std::size_t>(p - data_);
      if (i == t.size() || stopped_ || cut) break;
      std::size_t end = i + 1;
      while (end < t.size() && t[end] >= 0x80) ++end;
      std::string converted = from_utf16_units(t.substr(i, end - i), kCodePageGbk);
      put(converted.data(), converted.size());
      i = end;
    }
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool stopped_ = false;
};

// Children straight from the node's list (the writer visits every one).
inline std::int32_t children_of(const JsonNode* node) {
  if (node->kind == JsonKind::Object) return node->payload.table ? node->payload.table->order.count : 0;
  return node->payload.list ? node->payload.list->count : 0;
}
inline const JsonNode* nth_child(const JsonNode* node, std::int32_t i) {
  return node->kind == JsonKind::Object ? node->payload.table->order.items[i] : node->payload.list->items[i];
}

template <typename Sink>
class Writer {
 public:
  Writer(Sink& out, const JsonWriteOptions& options) : out_(out), options_(options) {}

  void write(const JsonNode* root) {
    open_or_write(root, 0);
    while (!frames_.empty()) {
      Frame& f = frames_.back();
      const bool object = f.node->kind == JsonKind::Object;
      if (f.index == children_of(f.node)) {
        std::int32_t depth = f.depth - 1;
        frames_.pop_back();
        if (object) {
          if (options_.pretty && depth > 0) out_.tabs(static_cast<std::size_t>(depth));
          out_.put('}');
        } else {
          out_.put(']');
        }
        if (!frames_.empty()) after_child(frames_.back());
        continue;
      }
      const JsonNode* child = nth_child(f.node, f.index++);
      if (object) {
        if (options_.pretty && f.depth > 0) out_.tabs(static_cast<std::size_t>(f.depth));
        out_.put('"');
        out_.quoted_body(key_of(child), options_.escape);
        out_.put("\":", 2);
      } else if (f.index > 1) {
        out_.put(',');
      }
      std::int32_t depth = f.depth;
      // `f` may move when a frame is pushed.
      if (!open_or_write(child, depth)) after_child(frames_.back());
    }
  }

 private:
  struct Frame {
    const JsonNode* node;
    std::int32_t index;  // next child to write
    std::int32_t depth;  // depth of the children
  };

  void after_child(Frame& f) {
    if (f.node->kind != JsonKind::Object) return;
    if (f.index < children_of(f.node)) out_.put(',');
    if (options_.pretty) out_.put("\r\n", 2);
  }

  // Writes a scalar whole; opens a container and pushes its frame (true).
  bool open_or_write(const JsonNode* node, std::int32_t depth) {
    switch (node->kind) {
      case JsonKind::Null:
        out_.put("null", 4);
        return false;
      case JsonKind::Boolean:
        if (node->payload.boolean) {
          out_.put("true", 4);
        } else {
          out_.put("false", 5);
        }
        return false;
      case JsonKind::Double:
      case JsonKind::Integer:
        out_.text(literal_of(node));
        return false;
      case JsonKind::String:
        out_.put('"');
        out_.quoted_body(string_of(node), options_.escape);
        out_.put('"');
        return false;
      case JsonKind::Array:
        out_.put('[');
        frames_.push_back({node, 0, depth + 1});
        return true;
      case JsonKind::Object:
        out_.put('{');
        if (options_.pretty) out_.put("\r\n", 2);
        frames_.push_back({node, 0, depth + 1});
        return true;
    }
    return false;
  }

  Sink& out_;
  const JsonWriteOptions& options_;
  std::vector<Frame> frames_;
};

std::size_t first_capacity(const JsonWriteOptions& options) {
  return static_cast<std::size_t>(options.initial_capacity > 0 ? options.initial_capacity : 1024);
}

}  // namespace

std::u16string write_json(const JsonNode* node, const JsonWriteOptions& options) {
  std::u16string out;
  if (!node) return out;
  try {
    out.reserve(first_capacity(options) / 2);
    Utf16Sink sink(out);
    Writer<Utf16Sink>(sink, options).write(node);
  } catch (const std::bad_alloc&) {
    // What was written before memory ran out is the result.
  }
  return out;
}

std::string write_json_gbk(const JsonNode* node, const JsonWriteOptions& options) {
  if (!node) return {};
  GbkSink sink;
  try {
    sink.reserve(first_capacity(options) / 2);
    Writer<GbkSink>(sink, options).write(node);
  } catch (const std::bad_alloc&) {
    // What was written before memory ran out is the result.
  }
  try {
    return sink.take();
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::u16string escape_string(std::u16string_view text) {
  std::u16string out;
  try {
    Utf16Sink sink(out);
    sink.escaped(up_to_zero(text));
  } catch (const std::bad_alloc&) {
  }
  return out;
}

}  // namespace yz
