// The client's state: language table, credentials document and file, and the
// two signing operations. The translate call itself is in translate_call.cc.
#include "translate/translate_client.h"

#include "text/code_page.h"
#include "translate/credentials_file.h"
#include "translate/language_table.h"
#include "translate/signing.h"

namespace yz {

namespace {

constexpr char kAppIdMember[] = "AppID";
constexpr char kSecretKeyMember[] = "SecretKey";

}  // namespace

void TranslateClient::init(const std::filesystem::path& credentials_path) {
  // load() starts from a fresh root, so a client initialised twice holds one
  // table and one file, never two merged.
  language_document_.load(language_table_text());
  try {
    credentials_path_ = credentials_path;
  } catch (const std::exception&) {
    credentials_path_.clear();
  }
  // Escapes are decoded: the file may come from writers that spell
  // characters as \uXXXX, and ours never writes one, so a value read this
  // way survives the next save unchanged.
  credentials_document_.load(read_credentials_text(), /*decode_escapes=*/true);
  if (credentials_document_.root_handle() == 0) credentials_document_.load();
}

std::string TranslateClient::read_credentials_text() const {
  if (credentials_path_.empty()) return {};
  return read_file_text(credentials_path_);
}

bool TranslateClient::save_credentials() const {
  if (credentials_path_.empty() || credentials_document_.root_handle() == 0) return false;
  return replace_file_contents(credentials_path_, credentials_document_.to_text());
}

std::string TranslateClient::app_id() const { return credentials_document_.get_text(kAppIdMember); }

std::string TranslateClient::secret_key() const {
  return credentials_document_.get_text(kSecretKeyMember);
}

bool TranslateClient::set_app_id(std::string_view value) {
  credentials_document_.set_text(kAppIdMember, value);
  return save_credentials();
}

bool TranslateClient::set_secret_key(std::string_view value) {
  credentials_document_.set_text(kSecretKeyMember, value);
  return save_credentials();
}

std::string TranslateClient::make_salt() {
  std::string fraction = random_fraction_text();
  return fraction.substr(fraction.size() - 10);
}

std::string TranslateClient::make_sign(std::string_view app_id, std::string_view query,
                                       std::string_view salt, std::string_view secret_key) {
  std::string input;
  input.reserve(app_id.size() + query.size() + salt.size() + secret_key.size());
  input.append(app_id).append(query).append(salt).append(secret_key);
  if (auto zero = input.find('\0'); zero != std::string::npos) input.resize(zero);
  return md5_lower_hex(input);
}

int TranslateClient::language_names(std::vector<std::string>& names) const {
  return language_document_.member_names("", names);
}

std::string TranslateClient::language_code(std::string_view display_name) const {
  // A name is one member, never a path: "[0]" or "a.b" must not reach other
  // members. The path characters are escaped in UTF-16, because the second
  // byte of a GBK character may equal "[", "]" or a backslash.
  std::u16string units = to_utf16_units(display_name, kCodePageGbk);
  std::u16string escaped;
  escaped.reserve(units.size() + 4);
  for (char16_t unit : units) {
    if (unit == u'.' || unit == u'[' || unit == u']' || unit == u'\\') escaped.push_back(u'\\');
    escaped.push_back(unit);
  }
  if (escaped.empty()) return {};
  return language_document_.get_text(from_utf16_units(escaped, kCodePageGbk));
}

}  // namespace yz
