// Reading single fields of a JSON request body (UTF-8) in the fakes.
#ifndef YANZHOU_TESTS_SUPPORT_JSON_FIELDS_H_
#define YANZHOU_TESTS_SUPPORT_JSON_FIELDS_H_

#include <optional>
#include <string>
#include <string_view>

namespace yz::test {

// The string at the path ("messages[1].content") in UTF-8; nothing when the
// body is no JSON or the path holds no string.
std::optional<std::string> json_string_at(std::string_view body, std::string_view path);
// The JSON text of the scalar at the path ("0.7", "0", "true"); nothing when
// there is no number, boolean or null there.
std::optional<std::string> json_literal_at(std::string_view body, std::string_view path);
// Elements of the array at the path; -1 when there is none.
int json_array_size_at(std::string_view body, std::string_view path);

}  // namespace yz::test

#endif  // YANZHOU_TESTS_SUPPORT_JSON_FIELDS_H_
