#include "app/service_documents.h"

#include "http/page_fetch.h"
#include "json/json_document.h"
#include "json/json_node.h"
#include "text/url_codec.h"
#include "translate/credentials_file.h"

namespace yz {
namespace {

// The page body decoded from percent-encoded UTF-8; nullopt unless the
// service answered 200 with a whole body.
std::optional<std::string> fetch_decoded(std::string_view url) {
  PageFetchArguments arguments;
  std::string page = fetch_page(url, arguments);
  if (!fetched_with_status_200(arguments)) return std::nullopt;
  return url_decode(page, true);
}

}  // namespace

bool is_json_object_text(std::string_view text) {
  // The parser is lenient about what stands around a value, so the outer
  // braces are checked here.
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  size_t last = text.find_last_not_of(blanks);
  if (first == std::string_view::npos || text[first] != '{' || text[last] != '}') return false;
  JsonDocument document;
  if (!document.parse(text)) return false;
  return document.kind_of() == JsonKind::Object;
}

bool store_configuration_document(std::string_view url, const std::filesystem::path& credentials_path) {
  std::optional<std::string> document = fetch_decoded(url);
  if (!document || !is_json_object_text(*document)) return false;
  return replace_file_contents(credentials_path, *document);
}

std::string fetch_announcement(std::string_view url) {
  return fetch_decoded(url).value_or(std::string());
}

}  // namespace yz
