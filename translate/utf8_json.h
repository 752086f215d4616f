// Utf8Json: a JSON answer of a web service read with UTF-8 texts, and JSON
// strings written from UTF-8, for the back-ends (the JSON library itself
// speaks GBK and UTF-16).
//
// Paths are ASCII, in the JSON library's syntax ("choices[0].message.content").
// Failures are values. A reader is used by one thread at a time.
#ifndef YANZHOU_TRANSLATE_UTF8_JSON_H_
#define YANZHOU_TRANSLATE_UTF8_JSON_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_document.h"
#include "json/json_node.h"

namespace yz {

class Utf8Json {
 public:
  // False when the bytes are not one JSON object or array (escapes decoded).
  bool parse(std::string_view utf8);

  bool is_string(std::string_view path) const;
  bool is_array(std::string_view path) const;
  bool is_object(std::string_view path) const;
  bool exists(std::string_view path) const;
  // The string at the path in UTF-8, line breaks as LF; "" when there is none.
  std::string text(std::string_view path) const;
  // The string at the path, or the JSON text of a number or literal there
  // ("411", "true"); "" for anything else.
  std::string text_or_literal(std::string_view path) const;
  // Elements of the array (members of the object) at the path; 0 otherwise.
  int size(std::string_view path) const;
  // The string member `member` of each element of the array at the path, in
  // order, as text() reads it. Nothing when there is no array there, or when
  // an element lacks that string; *bad_element (when given) is then that
  // element's index. Reads each element once, however long the array.
  std::optional<std::vector<std::string>> member_texts(std::string_view array_path, std::string_view member,
                                                       std::size_t* bad_element = nullptr) const;

  // The parsed document, for readers of the JSON library's own.
  const JsonDocument& document() const { return document_; }

 private:
  std::optional<JsonKind> kind(std::string_view path) const;
  JsonDocument document_;
};

// The UTF-8 text as a JSON string, quotes included: '"', '\\' and control
// characters escaped, other characters kept as UTF-8, each byte that is not
// part of valid UTF-8 replaced by U+FFFD.
std::string json_quote(std::string_view utf8);

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_UTF8_JSON_H_
