// The two documents the program fetches from its service at start-up: the
// configuration document (stored as the credentials file for the next start)
// and the announcement (shown in the window's red label).
//
// Both bodies are percent-encoded UTF-8. The functions block for the fetch
// (up to the page fetch's timeouts) and may run on any thread; they touch no
// window state. Failures are values.
#ifndef YANZHOU_APP_SERVICE_DOCUMENTS_H_
#define YANZHOU_APP_SERVICE_DOCUMENTS_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace yz {

// True when the GBK text is one JSON object (and nothing else).
bool is_json_object_text(std::string_view text);

// Fetches the configuration document from url (GBK) and, only when it came
// with status 200 and decodes to a JSON object, replaces the file at
// credentials_path with the decoded GBK text (atomically, owner-only). An
// error page, an empty body, a failed fetch or a read-only file leave the
// file as it was. True when the file was replaced.
bool store_configuration_document(std::string_view url, const std::filesystem::path& credentials_path);

// The decoded announcement text (GBK), or the empty text when the fetch
// failed or the service did not answer 200.
std::string fetch_announcement(std::string_view url);

}  // namespace yz

#endif  // YANZHOU_APP_SERVICE_DOCUMENTS_H_
