// The client's state: language table, credentials document and file, and the
// two signing operations. The translate call itself is in translate_call.cc.
#include "translate/translate_client.h"

#include <cerrno>
#include <cstring>

#include "platform/file_io.h"
#include "text/code_page.h"
#include "translate/credentials_file.h"
#include "translate/credentials_text.h"
#include "translate/language_table.h"
#include "translate/signing.h"

namespace yz {

namespace {

constexpr char kAppIdMember[] = "AppID";
constexpr char kSecretKeyMember[] = "SecretKey";

std::string read_failure_text(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "没有读取权限";
    case EISDIR:
      return "这是一个文件夹，不是文件";
    case ENODEV:
      return "这不是普通文件";
    case ELOOP:
      return "符号链接过多或成环";
    default:
      return std::string("读取失败（") + std::strerror(error) + "）";
  }
}

}  // namespace

std::string CredentialsLoad::message() const {
  if (state != State::kUnreadable) return {};
  return file_name + " 无法读取：" + problem;
}

CredentialsLoad TranslateClient::init(const std::filesystem::path& credentials_path) {
  // load() starts from a fresh root, so a client initialised twice holds one
  // table and one file, never two merged.
  language_document_.load(language_table_text());
  credentials_document_.load();
  unsaved_ = false;
  load_ = CredentialsLoad();
  try {
    credentials_path_ = credentials_path;
    load_.file_name = path_to_utf8(credentials_path.filename());
  } catch (const std::exception&) {
    credentials_path_.clear();
  }
  if (credentials_path_.empty()) return load_;

  SmallFileRead read = read_small_file(credentials_path_, kMaxCredentialsBytes);
  switch (read.outcome) {
    case SmallFileRead::Outcome::kMissing:
      return load_;
    case SmallFileRead::Outcome::kTooLarge:
      load_.state = CredentialsLoad::State::kUnreadable;
      load_.problem = "文件过大（超过64KB）";
      return load_;
    case SmallFileRead::Outcome::kFailed:
      load_.state = CredentialsLoad::State::kUnreadable;
      load_.problem = read_failure_text(read.error);
      return load_;
    case SmallFileRead::Outcome::kRead:
      break;
  }
  const std::string text = credentials_text_of_file(read.bytes);
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return load_;
  load_.problem = credentials_text_problem(text);
  if (!load_.problem.empty()) {
    load_.state = CredentialsLoad::State::kUnreadable;
    return load_;
  }
  // Escapes are decoded: the file may come from writers that spell
  // characters as \uXXXX, and ours never writes one, so a value read this
  // way survives the next save unchanged.
  if (!credentials_document_.load(text, /*decode_escapes=*/true)) {
    credentials_document_.load();
    load_.state = CredentialsLoad::State::kUnreadable;
    load_.problem = "JSON格式错误";
    return load_;
  }
  load_.state = CredentialsLoad::State::kLoaded;
  return load_;
}

std::string TranslateClient::read_credentials_text() const {
  if (credentials_path_.empty()) return {};
  return read_file_text(credentials_path_);
}

bool TranslateClient::save_credentials() const {
  if (credentials_path_.empty() || credentials_document_.root_handle() == 0) return false;
  if (load_.state == CredentialsLoad::State::kUnreadable) return false;
  return replace_file_contents(credentials_path_, credentials_document_.to_text());
}

std::string TranslateClient::app_id() const { return credentials_document_.get_text(kAppIdMember); }

std::string TranslateClient::secret_key() const { return credentials_document_.get_text(kSecretKeyMember); }

bool TranslateClient::has_usable_credentials() const { return !app_id().empty() && !secret_key().empty(); }

bool TranslateClient::set_credentials(std::string_view app_id, std::string_view secret_key) {
  // A text ends at its first zero byte, as the document stores it.
  app_id = app_id.substr(0, app_id.find('\0'));
  secret_key = secret_key.substr(0, secret_key.find('\0'));
  const bool changed = app_id != this->app_id() || secret_key != this->secret_key();
  credentials_document_.set_text(kAppIdMember, app_id);
  credentials_document_.set_text(kSecretKeyMember, secret_key);
  if (!changed && !unsaved_) return true;
  unsaved_ = true;
  if (credentials_path_.empty()) return false;
  if (load_.state == CredentialsLoad::State::kUnreadable) {
    std::filesystem::path backup = credentials_path_;
    backup += kCredentialsBackupSuffix;
    if (!keep_backup(credentials_path_, backup)) return false;
    // The file is kept as the backup; from here on it is ours to replace.
    load_.state = CredentialsLoad::State::kMissing;
    load_.problem.clear();
  }
  if (!save_credentials()) return false;
  unsaved_ = false;
  return true;
}

bool TranslateClient::set_app_id(std::string_view value) {
  const std::string key = secret_key();
  return set_credentials(value, key);
}

bool TranslateClient::set_secret_key(std::string_view value) {
  const std::string id = app_id();
  return set_credentials(id, value);
}

std::string TranslateClient::make_salt() {
  std::string fraction = random_fraction_text();
  return fraction.substr(fraction.size() - 10);
}

std::string TranslateClient::make_sign(std::string_view app_id, std::string_view query, std::string_view salt,
                                       std::string_view secret_key) {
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
