// What a POST /api/rewrite asks for: the body's fields (a form or a JSON
// object), the token they or the headers carry, and the rewrite request
// they make, each step refusing with the API's error (api_error.h).
//
// Fields: content (required), type (text|html|markdown), protect (terms,
// one a line; in JSON also an array of them), strength (1..3), route
// ("zh,en,zh"), format (json|text; also in the query string), token.
// Pure functions.
#ifndef YANZHOU_SERVER_REWRITE_API_REQUEST_H_
#define YANZHOU_SERVER_REWRITE_API_REQUEST_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/rewrite_service.h"
#include "server/api_error.h"
#include "server/http_message.h"

namespace yz {

// The body's fields in order; a name may come more than once (protect).
using ApiFields = std::vector<std::pair<std::string, std::string>>;

// The fields of a JSON body (Content-Type with "json", or none and a body
// that starts with "{") or else of a form. A JSON body that is not an
// object is refused, and so is one with a zero character in a string
// ("\u0000"), as "%00" in a form's content is: the JSON reader would cut
// the text there.
std::variant<ApiFields, ApiError> read_api_fields(const ServerRequest& request);

// Whether the JSON text holds a zero character: a zero byte, or the escape
// \u0000 inside a string.
bool json_has_zero_character(std::string_view json);

// Refuses (401) a request without the server's token, given either as
// "Authorization: Bearer TOKEN" or as the field token. No token set: none
// needed.
std::optional<ApiError> check_token(const ServerRequest& request, const ApiFields& fields,
                                    const std::optional<std::string>& token);

// A rewrite the fields ask for, and how the answer is to be written.
struct RewriteCall {
  RewriteRequest request;
  bool plain_text = false;  // format=text: the result alone
};

// The rewrite of the fields; `query` is the request's query string (for
// format). The first wrong field is refused (400).
std::variant<RewriteCall, ApiError> rewrite_call_of(const ApiFields& fields, std::string_view query);

}  // namespace yz

#endif  // YANZHOU_SERVER_REWRITE_API_REQUEST_H_
