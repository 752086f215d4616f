#include "core/service_documents.h"

#include "http/http_request.h"
#include "platform/file_io.h"
#include "text/url_codec.h"
#include "translate/credentials_text.h"
#include "translate/translate_client.h"

namespace yz {
namespace {

// Each phase of a fetch may take this long, as for any page the program loads.
constexpr int kFetchTimeoutMs = 30000;

// The page body decoded from percent-encoded UTF-8; nullopt unless the
// service answered 200 with a whole body of at most kMaxServiceDocumentBytes.
std::optional<std::string> fetch_decoded(std::string_view url) {
  HttpRequest request;
  std::shared_ptr<HttpComponent> component = request.component_handle();
  if (!component) return std::nullopt;
  // Read no further than the cap: a huge document would otherwise be held
  // whole, then converted and shown.
  component->SetMaxResponseBytes(kMaxServiceDocumentBytes);
  request.set_timeouts(kFetchTimeoutMs, kFetchTimeoutMs, kFetchTimeoutMs, kFetchTimeoutMs);
  request.open("GET", url);
  request.send();
  if (request.status() != 200 || component->ResponseTooLarge()) return std::nullopt;
  return url_decode(request.response_text(), true);
}

}  // namespace

bool store_configuration_document(std::string_view url, const std::filesystem::path& credentials_path) {
  std::optional<std::string> document = fetch_decoded(url);
  if (!document || !holds_usable_credentials(*document)) return false;
  // A file the program cannot read is the user's to mend; it is not replaced
  // behind their back (the user's own keys may be in it).
  TranslateClient existing;
  if (existing.init(credentials_path).state == CredentialsLoad::State::kUnreadable) return false;
  return replace_file_contents(credentials_path, *document);
}

std::string fetch_announcement(std::string_view url) { return fetch_decoded(url).value_or(std::string()); }

}  // namespace yz
