/*
 * Reads and writes the user's settings.json and folds it with the run's Settings into the
 * account's limits. read_document serves both load and save, so a save rewrites the tree it read,
 * keeping members it does not set, and refuses when the file cannot be read. Loading takes each
 * member only when it has the expected JSON kind and lies in range; otherwise the UserSettings
 * default stays. resolve_account_tier layers command line and environment over the file's choice.
 */
#include "core/user_settings.h"

#include <filesystem>

#include "json/json_document.h"
#include "json/json_node.h"
#include "platform/file_io.h"
#include "text/code_page.h"

namespace yz {
namespace {

// Files over 1 MiB are refused rather than read whole.
constexpr std::size_t kLargestSettingsFile = 1 << 20;

// The file's JSON as a document; false with the reason when it cannot be
// read or parsed. A missing file gives an empty object.
bool read_document(const std::filesystem::path& path, JsonDocument& document, std::string& problem) {
  SmallFileRead read = read_small_file(path, kLargestSettingsFile);
  switch (read.outcome) {
    case SmallFileRead::Outcome::kMissing:
      document.load("{}");
      return true;
    case SmallFileRead::Outcome::kTooLarge:
      problem = std::string(kUserSettingsFileName) + " 无法读取：文件过大";
      return false;
    case SmallFileRead::Outcome::kFailed:
      problem = std::string(kUserSettingsFileName) + " 无法读取：文件打不开";
      return false;
    case SmallFileRead::Outcome::kRead:
      break;
  }
  std::string& bytes = read.bytes;
  // A leading UTF-8 byte-order mark is dropped so it does not reach the parser.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.erase(0, 3);
  const std::u16string units = to_utf16_units(bytes, kCodePageUtf8);
  // parse_w takes UTF-16 little-endian bytes, so each unit is written low byte first: U+4E2D
  // becomes 0x2D, 0x4E.
  std::string le;
  for (char16_t unit : units) {
    le.push_back(static_cast<char>(unit & 0xFF));
    le.push_back(static_cast<char>(unit >> 8));
  }
  // Valid JSON whose root is an array, text or number is refused the same as a parse failure.
  if (!document.parse_w(le, /*decode_escapes=*/true) || document.kind_of("") != JsonKind::Object) {
    problem = std::string(kUserSettingsFileName) + " 无法读取：不是有效的 JSON 对象";
    return false;
  }
  return true;
}

bool is_kind(const JsonDocument& document, std::string_view path, JsonKind kind) {
  return document.kind_of(path) == kind;
}

}  // namespace

std::filesystem::path user_settings_file(const std::string& config_dir) {
  return path_from_utf8(config_dir) / kUserSettingsFileName;
}

std::string user_settings_path(const std::string& config_dir) { return path_to_utf8(user_settings_file(config_dir)); }

UserSettingsFile load_user_settings(const std::string& config_dir) {
  UserSettingsFile file;
  JsonDocument document;
  if (!read_document(user_settings_file(config_dir), document, file.problem)) return file;
  UserSettings& settings = file.settings;
  if (is_kind(document, "tier", JsonKind::String)) {
    const std::string tier = document.get_text("tier");
    // An unknown tier name is ignored and "standard" stays.
    if (tier_by_name(tier) || tier == "custom") settings.tier = tier;
  }
  for (const char* member : {"custom_qps"}) {
    // The rate is accepted whether written as 2 or 1.5; zero, negatives and anything over 10000
    // leave the default of 1.
    if (is_kind(document, member, JsonKind::Double) || is_kind(document, member, JsonKind::Integer)) {
      const double value = is_kind(document, member, JsonKind::Double)
                               ? document.get_double(member)
                               : static_cast<double>(document.get_integer(member));
      if (value > 0 && value <= 10000) settings.custom_requests_per_second = value;
    }
  }
  if (is_kind(document, "custom_max_chars", JsonKind::Integer)) {
    const auto value = document.get_integer("custom_max_chars");
    // Bounds are inclusive: 20 is taken, 19 leaves 1000.
    if (value >= 20 && value <= 1000000) settings.custom_max_chars = static_cast<int>(value);
  }
  if (is_kind(document, "history", JsonKind::Boolean)) settings.history_enabled = document.get_boolean("history");
  if (is_kind(document, "auto_protect", JsonKind::Boolean)) {
    settings.auto_protect = document.get_boolean("auto_protect");
  }
  // A size no screen has is not restored.
  if (is_kind(document, "window_width", JsonKind::Integer) && is_kind(document, "window_height", JsonKind::Integer)) {
    const auto width = document.get_integer("window_width");
    const auto height = document.get_integer("window_height");
    // Width and height are taken together or not at all: 1200 x 50 leaves 0 x 0.
    if (width >= 100 && width <= 20000 && height >= 100 && height <= 20000) {
      settings.window_width = static_cast<int>(width);
      settings.window_height = static_cast<int>(height);
    }
  }
  if (is_kind(document, "window_maximized", JsonKind::Boolean)) {
    settings.window_maximized = document.get_boolean("window_maximized");
  }
  return file;
}

bool save_user_settings(const std::string& config_dir, const UserSettings& settings) {
  JsonDocument document;
  std::string problem;
  // A missing file starts from an empty object; an unreadable one is never written over.
  if (!read_document(user_settings_file(config_dir), document, problem)) return false;
  document.set_text("tier", settings.tier);
  document.set_double("custom_qps", settings.custom_requests_per_second);
  document.set_integer("custom_max_chars", settings.custom_max_chars);
  document.set_boolean("history", settings.history_enabled);
  document.set_boolean("auto_protect", settings.auto_protect);
  // With no remembered size the window members are not written, so any values already in the file
  // stay.
  if (settings.window_width > 0 && settings.window_height > 0) {
    document.set_integer("window_width", settings.window_width);
    document.set_integer("window_height", settings.window_height);
    document.set_boolean("window_maximized", settings.window_maximized);
  }
  // The tree's texts come out as UTF-16; the file is UTF-8.
  const ByteBuffer utf16 = document.to_utf16({}, /*pretty=*/true);
  std::string text = utf16_bytes_to_text(utf16, kCodePageUtf8);
  // Everything from the first zero byte on is dropped, so the file holds only the JSON text and a
  // closing line feed.
  if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  text += '\n';
  return replace_file_contents(user_settings_file(config_dir), text);
}

AccountTier resolve_account_tier(const Settings& settings, const UserSettings& user) {
  // A tier named on the command line or in the environment wins over the file's.
  const std::string name = settings.tier.value_or(user.tier);
  AccountTier tier;
  if (auto named = tier_by_name(name)) {
    tier = *named;
  } else {
    // Any name that is not a built-in tier, such as "custom", takes the default tier with the
    // file's custom rate and length.
    tier = default_tier();
    tier.name = "custom";
    tier.requests_per_second = user.custom_requests_per_second;
    tier.max_chars = user.custom_max_chars;
  }
  // An explicit rate or length overrides even a named tier and renames it "custom": "advanced"
  // with a rate of 5 comes out as "custom".
  if (settings.requests_per_second) {
    tier.requests_per_second = *settings.requests_per_second;
    tier.name = "custom";
  }
  if (settings.max_chars) {
    tier.max_chars = *settings.max_chars;
    tier.name = "custom";
  }
  return tier;
}

}  // namespace yz
