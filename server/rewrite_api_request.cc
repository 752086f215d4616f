/*
 * Turns the body of a rewrite API request into named fields, checks the token and builds the
 * RewriteCall, stopping at the first problem with an ApiError. read_api_fields chooses JSON or
 * form parsing from the Content-Type or the body's first byte. check_token and rewrite_call_of
 * both take the ApiFields it yields, and rewrite_call_of also reads the query string for the
 * answer format. A lookup by name sees only the first field of that name; protect is the one field
 * whose every occurrence is gathered.
 */
#include "server/rewrite_api_request.h"

#include <algorithm>

#include "core/article_input.h"
#include "rewrite/article_format.h"
#include "rewrite/route.h"
#include "server/http_api_server.h"
#include "text/ascii.h"
#include "text/form_codec.h"
#include "translate/utf8_json.h"

namespace yz {
namespace {

// Only these members of a JSON object become fields; any other member is ignored.
constexpr const char* kFieldNames[] = {"content", "type", "protect", "strength", "route", "format", "token"};

// Linear search that returns the first value with that name, or null when there is none, so a
// repeated field after the first is never seen here.
const std::string* field(const ApiFields& fields, std::string_view name) {
  for (const auto& [key, value] : fields) {
    if (key == name) return &value;
  }
  return nullptr;
}

// The members of a JSON object that are fields: strings and numbers as
// their text, an array as one field per element.
ApiFields json_fields(const Utf8Json& json) {
  ApiFields fields;
  for (const char* name : kFieldNames) {
    // An array gives one field per element, each read by the path name[i]: protect ["a","b"]
    // yields the fields ("protect","a") and ("protect","b").
    if (json.is_array(name)) {
      const int size = json.size(name);
      for (int i = 0; i < size; ++i) {
        fields.emplace_back(name, json.text_or_literal(std::string(name) + "[" + std::to_string(i) + "]"));
      }
    } else if (json.exists(name)) {
      fields.emplace_back(name, json.text_or_literal(name));
    }
  }
  return fields;
}

// Terms of the protect fields, one a line.
std::vector<std::string> protected_terms(const ApiFields& fields) {
  std::vector<std::string> terms;
  for (const auto& [name, value] : fields) {
    if (name != "protect") continue;
    std::string_view text = value;
    while (!text.empty()) {
      // find gives npos once no newline is left, so min lets the last line run to the end of the
      // text.
      const std::size_t end = std::min(text.find('\n'), text.size());
      const std::string_view term = trim_ascii_blanks(text.substr(0, end));
      if (!term.empty()) terms.emplace_back(term);
      // Skips the newline as well; on the last line end + 1 would pass the size, so min stops at
      // the end. The text "a\n\n b \n" gives the terms "a" and "b": the empty line and the blanks
      // are dropped.
      text.remove_prefix(std::min(end + 1, text.size()));
    }
  }
  return terms;
}

std::optional<ApiError> content_problem(const ArticleText& article) {
  switch (article.problem) {
    case ArticleText::Problem::kNone:
      return std::nullopt;
    case ArticleText::Problem::kBinary:
      return api_error(ApiErrorCode::kContentNotText);
    case ArticleText::Problem::kEncoding:
      return api_error(ApiErrorCode::kContentEncoding, article.message);
    case ArticleText::Problem::kTooLong:
      return api_error(ApiErrorCode::kContentTooLong, "超过 " + std::to_string(kMaxArticleCharacters) + " 字");
  }
  // Reached only for a problem value that none of the cases above covers.
  return api_error(ApiErrorCode::kContentEncoding, article.message);
}

// The value of the format field, else of the query's.
std::string requested_format(const ApiFields& fields, std::string_view query) {
  // An empty format field counts as absent, so the query's format is used instead.
  if (const std::string* given = field(fields, "format"); given && !given->empty()) return lower_ascii(*given);
  for (const auto& [name, value] : parse_form_fields(query)) {
    if (name == "format") return lower_ascii(value);
  }
  return {};
}

}  // namespace

bool json_has_zero_character(std::string_view json) {
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    // A raw zero byte counts anywhere, inside a string or not.
    if (c == '\0') return true;
    if (!in_string) {
      in_string = c == '"';
    } else if (c == '"') {
      in_string = false;
    } else if (c == '\\') {
      if (json.substr(i + 1, 5) == "u0000") return true;
      ++i;  // the escaped character is no quote and no backslash
    }
  }
  return false;
}

std::variant<ApiFields, ApiError> read_api_fields(const ServerRequest& request) {
  const std::string* type = request.header("Content-Type");
  const std::string content_type = type ? lower_ascii(*type) : std::string();
  // The lowercased Content-Type may contain "json" anywhere. With no Content-Type, only a body
  // that starts with '{' is JSON; anything else, an empty body included, is read as a form.
  const bool json = content_type.find("json") != std::string::npos ||
                    (content_type.empty() && !request.body.empty() && request.body.front() == '{');
  if (!json) return parse_form_fields(request.body);
  if (json_has_zero_character(request.body)) {
    return api_error(ApiErrorCode::kContentNotText, "JSON 字符串中有 \\u0000");
  }
  Utf8Json parsed;
  if (!parsed.parse(request.body) || !parsed.is_object("")) return api_error(ApiErrorCode::kBodyNotJsonObject);
  return json_fields(parsed);
}

std::optional<ApiError> check_token(const ServerRequest& request, const ApiFields& fields,
                                    const std::optional<std::string>& token) {
  if (!token) return std::nullopt;
  std::string given;
  const std::string* authorization = request.header("Authorization");
  // Matches exactly "bearer " (7 characters) without regard to case and needs at least one
  // character after it. An Authorization header in any other form falls back to the token field.
  if (authorization && authorization->size() > 7 &&
      equal_ignoring_ascii_case(std::string_view(*authorization).substr(0, 7), "bearer ")) {
    given = authorization->substr(7);
  } else if (const std::string* field_token = field(fields, "token")) {
    given = *field_token;
  }
  if (same_token(given, *token)) return std::nullopt;
  // An empty token, whether none was given or it was blank, counts as missing rather than wrong.
  ApiError error = api_error(given.empty() ? ApiErrorCode::kTokenMissing : ApiErrorCode::kTokenWrong);
  error.headers.emplace_back("WWW-Authenticate", "Bearer");
  return error;
}

std::variant<RewriteCall, ApiError> rewrite_call_of(const ApiFields& fields, std::string_view query) {
  RewriteCall call;
  RewriteRequest& request = call.request;
  const std::string* content = field(fields, "content");
  // content must be present, but it may be empty.
  if (content == nullptr) return api_error(ApiErrorCode::kContentMissing);
  if (const std::string* type = field(fields, "type"); type && !type->empty()) {
    // Only a non-empty type changes request.format. It has to be read before decode_article below,
    // which decodes the content by that format.
    const std::optional<ArticleFormat> format = parse_article_format(lower_ascii(*type));
    if (!format) return api_error(ApiErrorCode::kTypeInvalid, *type);
    request.format = *format;
  }
  // A page's bytes are read as the format needs them (line ends, charset).
  ArticleText article = decode_article(*content, request.format);
  if (std::optional<ApiError> problem = content_problem(article)) return *problem;
  request.article = std::move(article.text);
  request.protect = protected_terms(fields);
  if (const std::string* strength = field(fields, "strength"); strength && !strength->empty()) {
    // Four codes, for example, set strength 2.
    const RouteParse route = parse_strength(*strength);
    if (!route.ok()) return api_error(ApiErrorCode::kStrengthInvalid, route.error);
    // Strength n travels through n + 2 languages (route.h).
    request.strength = static_cast<int>(route.codes.size()) - 2;
  }
  // route is parsed after strength and kept as its codes; a route that cannot be read is refused
  // with the parser's message.
  if (const std::string* route_text = field(fields, "route"); route_text && !route_text->empty()) {
    RouteParse route = parse_route(*route_text);
    if (!route.ok()) return api_error(ApiErrorCode::kRouteInvalid, route.error);
    request.route = std::move(route.codes);
  }
  const std::string format = requested_format(fields, query);
  // The value was lowercased, so "TEXT" also asks for plain text; an absent format means JSON.
  if (!format.empty() && format != "json" && format != "text") {
    return api_error(ApiErrorCode::kFormatInvalid, format);
  }
  call.plain_text = format == "text";
  return call;
}

}  // namespace yz
