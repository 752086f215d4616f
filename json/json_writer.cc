#include "json/json_writer.h"

#include <new>
#include <vector>

#include "json/member_table.h"
#include "text/code_page.h"

namespace yz {
namespace {

inline std::u16string_view up_to_zero(std::u16string_view s) {
  std::size_t zero = s.find(u'\0');
  return zero == std::u16string_view::npos ? s : s.substr(0, zero);
}

// The escape for one character, or null when it is written as itself.
inline const char16_t* escape_of(char16_t c) {
  switch (c) {
    case '"': return u"\\\"";
    case '\\': return u"\\\\";
    case '/': return u"\\/";
    case 8: return u"\\b";
    case 9: return u"\\t";
    case 10: return u"\\n";
    case 13: return u"\\r";
    case 12: return u"\\f";
    default: return nullptr;
  }
}

void append_escaped(std::u16string& out, std::u16string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c > '\\') continue;  // nothing above the backslash is escaped
    const char16_t* esc = escape_of(c);
    if (!esc) continue;
    out.append(text.data() + run, i - run);
    out.append(esc, 2);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

class Writer {
 public:
  Writer(std::u16string& out, const JsonWriteOptions& options) : out_(out), options_(options) {}

  void write(const JsonNode* root) {
    open_or_write(root, 0);
    while (!frames_.empty()) {
      Frame& f = frames_.back();
      const bool object = f.node->kind == JsonKind::Object;
      if (f.index == child_count(f.node)) {
        std::int32_t depth = f.depth - 1;
        frames_.pop_back();
        if (object) {
          if (options_.pretty && depth > 0) out_.append(static_cast<std::size_t>(depth), u'\t');
          out_.push_back(u'}');
        } else {
          out_.push_back(u']');
        }
        if (!frames_.empty()) after_child(frames_.back());
        continue;
      }
      const JsonNode* child = child_at(f.node, f.index++);
      if (object) {
        if (options_.pretty && f.depth > 0) out_.append(static_cast<std::size_t>(f.depth), u'\t');
        out_.push_back(u'"');
        append_text(up_to_zero(key_of(child)));
        out_.append(u"\":", 2);
      } else if (f.index > 1) {
        out_.push_back(u',');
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
    if (f.index < child_count(f.node)) out_.push_back(u',');
    if (options_.pretty) out_.append(u"\r\n", 2);
  }

  void append_text(std::u16string_view text) {
    if (options_.escape) {
      append_escaped(out_, text);
    } else {
      out_.append(text);
    }
  }

  // Writes a scalar whole; opens a container and pushes its frame (true).
  bool open_or_write(const JsonNode* node, std::int32_t depth) {
    switch (node->kind) {
      case JsonKind::Null:
        out_.append(u"null", 4);
        return false;
      case JsonKind::Boolean:
        if (node->payload.boolean) {
          out_.append(u"true", 4);
        } else {
          out_.append(u"false", 5);
        }
        return false;
      case JsonKind::Double:
      case JsonKind::Integer:
        out_.append(literal_of(node));
        return false;
      case JsonKind::String:
        out_.push_back(u'"');
        append_text(up_to_zero(string_of(node)));
        out_.push_back(u'"');
        return false;
      case JsonKind::Array:
        out_.push_back(u'[');
        frames_.push_back({node, 0, depth + 1});
        return true;
      case JsonKind::Object:
        out_.push_back(u'{');
        if (options_.pretty) out_.append(u"\r\n", 2);
        frames_.push_back({node, 0, depth + 1});
        return true;
    }
    return false;
  }

  std::u16string& out_;
  const JsonWriteOptions& options_;
  std::vector<Frame> frames_;
};

}  // namespace

std::u16string write_json(const JsonNode* node, const JsonWriteOptions& options) {
  std::u16string out;
  if (!node) return out;
  try {
    std::int32_t capacity = options.initial_capacity > 0 ? options.initial_capacity : 1024;
    out.reserve(static_cast<std::size_t>(capacity) / 2);
    Writer(out, options).write(node);
  } catch (const std::bad_alloc&) {
    // What was written before memory ran out is the result.
  }
  return out;
}

std::string write_json_gbk(const JsonNode* node, const JsonWriteOptions& options) {
  try {
    return from_utf16_units(write_json(node, options), kCodePageGbk);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::u16string escape_string(std::u16string_view text) {
  std::u16string out;
  try {
    append_escaped(out, up_to_zero(text));
  } catch (const std::bad_alloc&) {
  }
  return out;
}

}  // namespace yz
