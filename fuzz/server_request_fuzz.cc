// Feeds arbitrary bodies to the local API's request decoding: the form
// decoder, the fields of a form or JSON body, and the rewrite request made
// of them. Besides not crashing, it checks that
//   - decoding stays bounded: a form never makes more bytes than it was
//     given, a JSON body at most three times as many (U+FFFD for each byte
//     that is not UTF-8);
//   - fields written out again (as a form, or as a JSON object where the
//     values are text JSON carries as it is: UTF-8 without a zero or CR LF)
//     decode to the same fields and the same rewrite request or refusal;
//   - no zero character reaches an article: a form's %00 or a JSON \u0000
//     in the content is refused (zero bytes of UTF-16 after its byte-order
//     mark are no zero characters).
// The input is an optional query string, "\n\n", then the body; its first
// byte picks the body's Content-Type (form, JSON, none).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/article_input.h"
#include "core/ui_text.h"
#include "server/http_message.h"
#include "server/rewrite_api_request.h"
#include "text/form_codec.h"
#include "translate/utf8_json.h"

namespace {

constexpr std::string_view kFieldNames[] = {"content", "type", "protect", "strength", "route", "format", "token"};

[[noreturn]] void broken(const char* property, int line) {
  std::fprintf(stderr, "server_request_fuzz.cc:%d: broken: %s\n", line, property);
  std::abort();
}
#define check(property) ((property) ? void() : broken(#property, __LINE__))

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

std::string form_body(const yz::ApiFields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += form_encode(name) + "=" + form_encode(value);
  }
  return body;
}

// The fields a JSON body can carry: the known names, in the decoder's order,
// each name's values in the order given.
yz::ApiFields known_fields(const yz::ApiFields& fields) {
  yz::ApiFields known;
  for (std::string_view name : kFieldNames) {
    for (const auto& field : fields) {
      if (field.first == name) known.push_back(field);
    }
  }
  return known;
}

std::string json_body(const yz::ApiFields& fields) {
  std::string body = "{";
  for (std::string_view name : kFieldNames) {
    std::string values;
    int count = 0;
    for (const auto& [key, value] : fields) {
      if (key != name) continue;
      values += (count++ ? "," : "") + yz::json_quote(value);
    }
    if (count == 0) continue;
    if (body.size() > 1) body += ',';
    body += yz::json_quote(name) + ":" + (count == 1 ? values : "[" + values + "]");
  }
  return body + "}";
}

yz::ServerRequest post(std::string body, std::string_view content_type, std::string_view query) {
  yz::ServerRequest request;
  request.method = "POST";
  request.path = "/api/rewrite";
  request.query = std::string(query);
  request.target = request.path + (query.empty() ? "" : "?" + request.query);
  if (!content_type.empty()) request.headers.emplace_back("Content-Type", std::string(content_type));
  request.body = std::move(body);
  return request;
}

bool same_call(const std::variant<yz::RewriteCall, yz::ApiError>& a,
               const std::variant<yz::RewriteCall, yz::ApiError>& b) {
  if (a.index() != b.index()) return false;
  if (const auto* error = std::get_if<yz::ApiError>(&a)) return error->code == std::get<yz::ApiError>(b).code;
  const yz::RewriteCall& x = std::get<yz::RewriteCall>(a);
  const yz::RewriteCall& y = std::get<yz::RewriteCall>(b);
  return x.plain_text == y.plain_text && x.request.article == y.request.article &&
         x.request.format == y.request.format && x.request.protect == y.request.protect &&
         x.request.route == y.request.route && x.request.strength == y.request.strength;
}

std::size_t total_size(const yz::ApiFields& fields) {
  std::size_t size = 0;
  for (const auto& [name, value] : fields) size += name.size() + value.size();
  return size;
}

void check_call(const yz::ApiFields& fields, const std::variant<yz::RewriteCall, yz::ApiError>& call) {
  const auto* made = std::get_if<yz::RewriteCall>(&call);
  if (made == nullptr) return;
  const std::string& article = made->request.article;
  check(article.find('\0') == std::string::npos);
  check(article.size() <= yz::kMaxArticleBytes);
  if (made->request.strength) check(*made->request.strength >= 1 && *made->request.strength <= 3);
  if (made->request.route) check(made->request.route->size() >= 2);
  for (const auto& [name, value] : fields) {
    if (name == "content") {
      // The first content field is the article; a zero byte in it is
      // refused unless it is part of UTF-16 after a byte-order mark.
      const bool utf16 = value.starts_with("\xFF\xFE") || value.starts_with("\xFE\xFF");
      check(utf16 || value.find('\0') == std::string::npos);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view query;
  if (const std::size_t split = input.find("\n\n"); split != std::string_view::npos && split <= 256) {
    query = input.substr(0, split);
    input.remove_prefix(split + 2);
  }
  static constexpr std::string_view kTypes[] = {"application/x-www-form-urlencoded", "application/json", ""};
  const std::string_view content_type = kTypes[data[0] % 3];

  // The form decoder alone: never longer than its input; an encoded text
  // decodes back to itself.
  const std::string decoded = yz::form_decode(input);
  check(decoded.size() <= input.size());
  check(yz::form_decode(form_encode(input)) == input);
  const yz::ApiFields form = yz::parse_form_fields(input);
  check(total_size(form) <= input.size());
  check(yz::parse_form_fields(form_body(form)) == form);

  const yz::ServerRequest request = post(std::string(input), content_type, query);
  const auto read = yz::read_api_fields(request);
  const auto* fields = std::get_if<yz::ApiFields>(&read);
  if (fields == nullptr) return 0;
  // Bounded by the body: a JSON reader puts U+FFFD (3 bytes) for each byte
  // that is not UTF-8, and names the fields of an array element by element.
  check(fields->size() <= input.size());
  check(total_size(*fields) <= 3 * input.size() + 16 * fields->size());
  const auto call = yz::rewrite_call_of(*fields, query);
  check_call(*fields, call);
  (void)yz::check_token(request, *fields, std::string("secret-token"));

  // Written out again as a form: the same fields, the same request.
  const yz::ServerRequest as_form = post(form_body(*fields), kTypes[0], query);
  const auto form_again = yz::read_api_fields(as_form);
  check(std::holds_alternative<yz::ApiFields>(form_again));
  check(std::get<yz::ApiFields>(form_again) == *fields);
  check(same_call(yz::rewrite_call_of(std::get<yz::ApiFields>(form_again), query), call));

  // As a JSON object, where JSON can carry the values: text of valid UTF-8
  // without a zero character, and without CR LF (the JSON reader takes it
  // for the line break LF, as a service means it). Only the known names
  // travel.
  bool json_can_carry = true;
  for (const auto& [name, value] : *fields) {
    json_can_carry = json_can_carry && yz::is_valid_utf8(value) && value.find('\0') == std::string::npos &&
                     value.find("\r\n") == std::string::npos;
  }
  if (json_can_carry) {
    const yz::ApiFields known = known_fields(*fields);
    const auto json_again = yz::read_api_fields(post(json_body(known), kTypes[1], query));
    check(std::holds_alternative<yz::ApiFields>(json_again));
    check(std::get<yz::ApiFields>(json_again) == known);
    check(same_call(yz::rewrite_call_of(std::get<yz::ApiFields>(json_again), query), call));
  }
  return 0;
}
