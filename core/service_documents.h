// The two documents the program fetches from its service at start-up: the
// configuration document (stored as the credentials file for the next start)
// and the announcement (shown in the window's red label).
//
// Both bodies are percent-encoded UTF-8. The functions block for the fetch
// (up to 30 s for each phase) and may run on any thread; they touch no
// window state. Failures are values.
#ifndef YANZHOU_CORE_SERVICE_DOCUMENTS_H_
#define YANZHOU_CORE_SERVICE_DOCUMENTS_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace yz {

// The longest document body read; a longer one counts as a failed fetch.
inline constexpr std::size_t kMaxServiceDocumentBytes = 1024 * 1024;

// Fetches the configuration document from url (GBK) and, only when it came
// with status 200 and decodes to a credentials object (see
// holds_usable_credentials() in translate/credentials_text.h: a JSON object
// whose "AppID" and "SecretKey" are non-empty texts), replaces the file at
// credentials_path with the decoded GBK text (atomically, owner-only). An
// error page, an empty body, any other JSON, a body over the cap, a failed
// fetch, a read-only file or an existing file that cannot be read or parsed
// leave the file as it was. True when the file was replaced.
bool store_configuration_document(std::string_view url, const std::filesystem::path& credentials_path);

// The decoded announcement text (GBK), or the empty text when the fetch
// failed, the body was over the cap or the service did not answer 200.
std::string fetch_announcement(std::string_view url);

}  // namespace yz

#endif  // YANZHOU_CORE_SERVICE_DOCUMENTS_H_
