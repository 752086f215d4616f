// TranslateClient: the program's one way to the translation API. It holds
// the built-in language table, the user's AppID and secret key (mirrored in
// the credentials file), and performs signed translate calls.
//
// Every failure is a value: getters give empty texts, savers give false, and
// translate() gives a TranslateResult that says what went wrong. Nothing
// throws. A client is used by one thread at a time; copies share both
// documents (see copy()), so they count as the same client for threading.
#ifndef YANZHOU_TRANSLATE_TRANSLATE_CLIENT_H_
#define YANZHOU_TRANSLATE_TRANSLATE_CLIENT_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_document.h"
#include "translate/translate_result.h"
#include "translate/translate_settings.h"

namespace yz {

class TranslateClient {
 public:
  // A new client has empty documents and no credentials path until init().
  TranslateClient() = default;
  explicit TranslateClient(TranslateSettings settings) : settings_(std::move(settings)) {}

  ~TranslateClient() = default;
  TranslateClient(const TranslateClient&) = default;
  TranslateClient& operator=(const TranslateClient&) = default;
  // A second client with the same path and settings whose documents share
  // this client's trees: a credential set through one is seen by the other.
  TranslateClient copy() const { return *this; }

  // Parses the built-in language table, remembers the credentials file's
  // path (see credentials_file_path()) and loads the file. A missing or
  // broken file leaves no credentials (both getters give "") but later sets
  // still work and create the file.
  void init(const std::filesystem::path& credentials_path);
  // The whole credentials file as text (up to its first zero byte); empty
  // when it is missing or unreadable.
  std::string read_credentials_text() const;
  // Writes the whole credentials document to the file, replacing it
  // atomically with mode 0600. False when it could not be written, also when
  // the file is read-only (no write permission bit) or before init().
  bool save_credentials() const;
  std::string app_id() const;       // "" when absent
  std::string secret_key() const;   // "" when absent
  // Store the value in the credentials document, then save. The returned
  // flag is the save's; the document keeps the new value even when it fails.
  bool set_app_id(std::string_view value);
  bool set_secret_key(std::string_view value);

  // A new salt: the last ten characters of random_fraction_text(), so ten
  // decimal digits. Lets the window handle waiting input while drawing.
  static std::string make_salt();
  // md5(app_id + query + salt + secret_key) in 32 lower-case hex digits. The
  // API checks it over the UTF-8 bytes of the query, so that is what callers
  // pass. The joined input ends at its first zero byte, as every text does.
  static std::string make_sign(std::string_view app_id, std::string_view query,
                               std::string_view salt, std::string_view secret_key);

  // One signed call of the API with the query (GBK). The languages are
  // display names of the table; not given: "自动检测" (auto) to "英语" (en).
  // A name outside the table sends an empty code, which the API refuses.
  // Blocks until the answer arrives or the settings' timeouts run out. No
  // answer or a status other than 200 gives "Http.GetStatus() = <status>"
  // (0 without an answer); a body that is not JSON, "返回Json解析错误"; JSON
  // of another shape than the API's, "返回Json格式错误: <member>"; all three
  // with error_code -1. The API's own refusals keep its code and message.
  TranslateResult translate(std::string_view query,
                            std::optional<std::string_view> from_name = std::nullopt,
                            std::optional<std::string_view> to_name = std::nullopt) const;

  // Replaces `names` with the table's display names in table order and
  // returns their count (29 after init, 0 before).
  int language_names(std::vector<std::string>& names) const;
  // The API code of a display name; "" when the name is not in the table.
  std::string language_code(std::string_view display_name) const;

  const std::filesystem::path& credentials_path() const { return credentials_path_; }
  const TranslateSettings& settings() const { return settings_; }

 private:
  TranslateSettings settings_;
  JsonDocument language_document_;
  std::filesystem::path credentials_path_;
  JsonDocument credentials_document_;
};

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_TRANSLATE_CLIENT_H_
