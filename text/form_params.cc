#include "text/form_params.h"

#include "text/code_page.h"
#include "text/replace_many.h"
#include "text/text_view.h"
#include "text/url_codec.h"

namespace yz {
namespace {

using text_internal::as_text;

// Both renderings encode values only: keys are sent as the caller wrote them.
std::string rendered_value(const std::string& value, bool encode) { return encode ? url_encode(value, true) : value; }

// Runs body; running out of memory gives the empty result instead of an
// exception leaving the library.
template <typename Body>
auto or_empty(Body body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    return {};
  }
}

}  // namespace

void FormParams::release() {
  key_list_.clear();
  value_list_.clear();
}

FormParams FormParams::copy() const {
  return or_empty([&] { return *this; });
}

void FormParams::add(std::string_view key, std::string_view value, std::optional<bool> as_utf8) {
  // Everything that can fail to allocate happens before either list changes,
  // so that the two lists never differ in length.
  try {
    std::string key_text(as_text(key));
    std::string value_text = as_utf8.value_or(false) ? gbk_to_utf8(value) : std::string(as_text(value));
    key_list_.reserve(key_list_.size() + 1);
    value_list_.reserve(value_list_.size() + 1);
    key_list_.push_back(std::move(key_text));
    value_list_.push_back(std::move(value_text));
  } catch (...) {  // out of memory: the entry is not added
  }
}

void FormParams::add_from_query(std::string_view text, std::optional<bool> as_utf8) {
  // Only add() allocates, and it never throws.
  text = as_text(text);
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find('&', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(begin, end - begin);
    // Empty pieces ("a=1&&b=2", a leading or trailing "&", the empty text)
    // carry no parameter and make no entry.
    if (!piece.empty()) {
      const size_t first_equals = piece.find('=');
      if (first_equals == std::string_view::npos) {
        add({}, {}, as_utf8);
      } else {
        add(piece.substr(0, first_equals), piece.substr(piece.rfind('=') + 1), as_utf8);
      }
    }
    begin = end + 1;
  }
}

std::string FormParams::get(std::string_view key) const {
  return or_empty([&] {
    key = as_text(key);
    for (size_t i = 0; i < key_list_.size(); ++i) {
      if (key_list_[i] == key) return value_list_[i];
    }
    return std::string();
  });
}

void FormParams::set(std::string_view key, std::string_view value) {
  key = as_text(key);
  for (size_t i = 0; i < key_list_.size(); ++i) {
    if (key_list_[i] == key) {
      try {
        value_list_[i] = as_text(value);
      } catch (...) {  // out of memory: the old value stays
      }
      return;
    }
  }
  add(key, value, false);
}

std::string FormParams::to_query(std::optional<bool> encode) const {
  return or_empty([&] {
    std::string query;
    if (!encode.value_or(false)) {
      // Sized once: a body can carry a whole article.
      size_t length = 0;
      for (size_t i = 0; i < key_list_.size(); ++i) {
        length += key_list_[i].size() + value_list_[i].size() + 2;
      }
      query.reserve(length);
    }
    for (size_t i = 0; i < key_list_.size(); ++i) {
      query += key_list_[i];
      query += '=';
      if (encode.value_or(false)) {
        query += rendered_value(value_list_[i], true);
      } else {
        query += value_list_[i];
      }
      query += '&';
    }
    if (!query.empty()) query.pop_back();
    return query;
  });
}

std::string FormParams::to_header_lines(std::optional<bool> encode) const {
  return or_empty([&] {
    std::string lines;
    for (size_t i = 0; i < key_list_.size(); ++i) {
      if (i > 0) lines += "\r\n";
      lines += key_list_[i];
      lines += ':';
      lines += rendered_value(value_list_[i], encode.value_or(false));
    }
    return lines;
  });
}

std::vector<std::string> FormParams::keys() const {
  return or_empty([&] { return key_list_; });
}

std::vector<std::string> FormParams::values() const {
  return or_empty([&] { return value_list_; });
}

void FormParams::clear() {
  key_list_.clear();
  value_list_.clear();
}

void FormParams::remove(std::string_view key) {
  key = as_text(key);
  for (size_t i = 0; i < key_list_.size(); ++i) {
    if (key_list_[i] == key) {
      key_list_.erase(key_list_.begin() + static_cast<std::ptrdiff_t>(i));
      value_list_.erase(value_list_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

std::string FormParams::to_json() const {
  return or_empty([&] {
    std::string json = "{";
    for (size_t i = 0; i < key_list_.size(); ++i) {
      json += '"';
      json += key_list_[i];
      json += "\":\"";
      json += escape_quotes(value_list_[i]);
      json += "\",";
    }
    trim_separator(json, ",");
    json += '}';
    return json;
  });
}

std::string FormParams::escape_quotes(std::string_view text) {
  return replace_many(text, ReplaceOptions{}, "\"", "\\\"");
}

std::string FormParams::trim_separator(std::string& text, std::string_view separator) {
  // Erasing never allocates; only the returned copy can fail.
  if (!separator.empty()) {
    if (text.size() >= separator.size() &&
        text.compare(text.size() - separator.size(), separator.size(), separator) == 0) {
      text.erase(text.size() - separator.size());
    }
    if (text.compare(0, separator.size(), separator) == 0) text.erase(0, separator.size());
  }
  return or_empty([&] { return text; });
}

}  // namespace yz
