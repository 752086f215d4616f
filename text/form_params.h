// FormParams: an ordered key/value list that renders request bodies.
//
// Keys and values are GBK texts owned by the object; every text it returns is
// a copy owned by the caller. Duplicate keys are allowed. Not thread-safe: one
// thread at a time. Copying the object (copy(), or the copy constructor)
// copies both lists.
#ifndef YANZHOU_TEXT_FORM_PARAMS_H_
#define YANZHOU_TEXT_FORM_PARAMS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yz {

class FormParams {
 public:
  FormParams() = default;

  void release();  // empties both lists (what destruction does)
  FormParams copy() const;

  // Appends (key, value); with as_utf8 the value is stored as UTF-8.
  void add(std::string_view key, std::string_view value, std::optional<bool> as_utf8 = std::nullopt);
  // Splits at "&"; each piece gives key (before the first "=") and value
  // (after the last "="), added with the same as_utf8. A piece without "="
  // gives an empty key and value; empty pieces give no entry.
  void add_from_query(std::string_view text, std::optional<bool> as_utf8 = std::nullopt);
  std::string get(std::string_view key) const;  // first match, or ""
  void set(std::string_view key, std::string_view value);
  std::string to_query(std::optional<bool> encode = std::nullopt) const;
  std::string to_header_lines(std::optional<bool> encode = std::nullopt) const;
  std::vector<std::string> keys() const;
  std::vector<std::string> values() const;
  void clear();
  void remove(std::string_view key);  // first match only
  std::string to_json() const;
  static std::string escape_quotes(std::string_view text);
  // Cuts one separator from the end, then one from the start, of text in
  // place, and returns a copy of the result.
  static std::string trim_separator(std::string& text, std::string_view separator);

 private:
  std::vector<std::string> key_list_;
  std::vector<std::string> value_list_;
};

}  // namespace yz

#endif  // YANZHOU_TEXT_FORM_PARAMS_H_
