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

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_document.h"
#include "translate/translate_result.h"
#include "translate/translate_settings.h"

namespace yz {

// The largest translate answer taken; reading stops there. Far above the
// answer to the largest query the program sends.
inline constexpr std::size_t kMaxTranslateAnswerBytes = 16 * 1024 * 1024;

// What TranslateClient::init() found in the credentials file.
struct CredentialsLoad {
  enum class State {
    kMissing,     // no path, no file, or an empty one: no keys yet
    kLoaded,      // the file was read; its members are the client's document
    kUnreadable,  // the file exists but could not be read or parsed; it is kept
  };
  State state = State::kMissing;
  // The file's name, and for kUnreadable what is wrong, in Chinese (UTF-8),
  // e.g. "JSON内容不完整" or "没有读取权限".
  std::string file_name;
  std::string problem;

  // kUnreadable: "<file name> 无法读取：<problem>" (UTF-8), the one line the
  // window and the command line show; "" otherwise.
  std::string message() const;
};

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
  // The load outcome is copied as it stands.
  TranslateClient copy() const { return *this; }

  // Parses the built-in language table, remembers the credentials file's
  // path (see credentials_file_path()) and loads the file (through a
  // symbolic link; a UTF-8 byte-order mark is skipped). The outcome is also
  // kept (credentials_load()). A missing or empty file leaves no credentials
  // (both getters give "") and later sets create it. A file that exists but
  // cannot be read or is no credentials object (see credentials_text.h) also
  // leaves no credentials, and is kept byte for byte: nothing saves over it
  // until new keys are set (which keep a copy of it, see set_credentials()).
  CredentialsLoad init(const std::filesystem::path& credentials_path);
  const CredentialsLoad& credentials_load() const { return load_; }
  // The whole credentials file as text (up to its first zero byte); empty
  // when it is missing or unreadable.
  std::string read_credentials_text() const;
  // Writes the whole credentials document to the file, replacing it
  // atomically with mode 0600. False when it could not be written, also when
  // the file is read-only (no write permission bit), before init(), and
  // while a file that could not be read is being kept.
  bool save_credentials() const;
  std::string app_id() const;      // "" when absent
  std::string secret_key() const;  // "" when absent
  // True when both the AppID and the secret key are non-empty.
  bool has_usable_credentials() const;
  // Stores both keys in the credentials document and saves it, once, when
  // either differs from the document's (which the file holds, unless a save
  // failed: then the save is tried again). Nothing is written otherwise, and
  // the result is true. When the file could not be read at init(), it
  // is first kept as <file>.bak (kCredentialsBackupSuffix) and then
  // replaced; if no copy can be made the file stays and the result is false.
  // The returned flag is the save's; the document keeps the new values even
  // when it fails.
  bool set_credentials(std::string_view app_id, std::string_view secret_key);
  // set_credentials() with the other key unchanged.
  bool set_app_id(std::string_view value);
  bool set_secret_key(std::string_view value);

  // A new salt: the last ten characters of random_fraction_text(), so ten
  // decimal digits. Lets the window handle waiting input while drawing.
  static std::string make_salt();
  // md5(app_id + query + salt + secret_key) in 32 lower-case hex digits. The
  // API checks it over the UTF-8 bytes of the query, so that is what callers
  // pass. The joined input ends at its first zero byte, as every text does.
  static std::string make_sign(std::string_view app_id, std::string_view query, std::string_view salt,
                               std::string_view secret_key);

  // One signed call of the API with the query (GBK). The languages are
  // display names of the table; not given: "自动检测" (auto) to "英语" (en).
  // A name outside the table sends an empty code, which the API refuses.
  // Blocks until the answer arrives or the settings' timeouts run out. No
  // answer or a status other than 200 gives "Http.GetStatus() = <status>"
  // (0 without an answer); a body that is not JSON, "返回Json解析错误"; JSON
  // of another shape than the API's, "返回Json格式错误: <member>"; an answer
  // without trans_result entries, "返回结果为空"; one entry for each
  // non-blank line of the query is expected (the API answers no others), so
  // another count gives "返回结果行数不符: 发送<n>行, 收到<m>行"; an answer
  // longer than kMaxTranslateAnswerBytes, "返回内容过大". All of these have
  // error_code -1. A redirect is not followed (the API does not redirect,
  // and following one could send the AppID, the query and the signature to
  // another host): it fails like another status. The API's own refusals
  // keep its code and message. Without usable credentials while an
  // unreadable file is kept, nothing is sent: the call fails with the load's
  // message (CredentialsLoad::message(), as GBK), error_code -1.
  TranslateResult translate(std::string_view query, std::optional<std::string_view> from_name = std::nullopt,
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
  CredentialsLoad load_;
  // The document holds keys the file does not (a save failed or is due).
  bool unsaved_ = false;
};

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_TRANSLATE_CLIENT_H_
