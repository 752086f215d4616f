#include "text/form_params.h"

#include "text/code_page.h"
#include "text/replace_many.h"
#include "text/text_view.h"
#include "text/url_codec.h"

namespace yz {
namespace {

using text_internal::as_text;

// Both renderings encode values only: keys are sent as the caller wrote them.
std::string rendered_value(const std::string& value, bool encode) {
  return encode ? url_encode(value, true) : value;
}

}  // namespace

void FormParams::release() {
  key_list_.clear();
  value_list_.clear();
}

FormParams FormParams::copy() const { return *this; }

void FormParams::add(std::string_view key, std::string_view value, std::optional<bool> as_utf8) {
  key_list_.emplace_back(as_text(key));
  value_list_.push_back(as_utf8.value_or(false) ? gbk_to_utf8(value) : std::string(as_text(value)));
}

void FormParams::add_from_query(std::string_view text, std::optional<bool> as_utf8) {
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
  key = as_text(key);
  for (size_t i = 0; i < key_list_.size(); ++i) {
    if (key_list_[i] == key) return value_list_[i];
  }
  return {};
}

void FormParams::set(std::string_view key, std::string_view value) {
  key = as_text(key);
  for (size_t i = 0; i < key_list_.size(); ++i) {
    if (key_list_[i] == key) {
      value_list_[i] = as_text(value);
      return;
    }
  }
  add(key, value, false);
}

std::string FormParams::to_query(std::optional<bool> encode) const {
  std::string query;
  for (size_t i = 0; i < key_list_.size(); ++i) {
    query += key_list_[i];
    query += '=';
    query += rendered_value(value_list_[i], encode.value_or(false));
    query += '&';
  }
  if (!query.empty()) query.pop_back();
  return query;
}

std::string FormParams::to_header_lines(std::optional<bool> encode) const {
  std::string lines;
  for (size_t i = 0; i < key_list_.size(); ++i) {
    if (i > 0) lines += "\r\n";
    lines += key_list_[i];
    lines += ':';
    lines += rendered_value(value_list_[i], encode.value_or(false));
  }
  return lines;
}

std::vector<std::string> FormParams::keys() const { return key_list_; }

std::vector<std::string> FormParams::values() const { return value_list_; }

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
}

std::string FormParams::escape_quotes(std::string_view text) {
  return replace_many(text, ReplaceOptions{}, "\"", "\\\"");
}

std::string FormParams::trim_separator(std::string& text, std::string_view separator) {
  if (!separator.empty()) {
    if (text.size() >= separator.size() &&
        text.compare(text.size() - separator.size(), separator.size(), separator) == 0) {
      text.erase(text.size() - separator.size());
    }
    if (text.compare(0, separator.size(), separator) == 0) text.erase(0, separator.size());
  }
  return text;
}

}  // namespace yz
