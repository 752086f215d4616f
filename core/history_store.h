// HistoryStore: the record of finished rewrites in history.sqlite3 in the
// configuration folder, with full-text search over articles and results and
// the characters billed per engine account and month.
//
// The file is a SQLite database in WAL mode, created owner-only (0600), with
// its schema version in PRAGMA user_version and a migration step for every
// version from the first on. Articles may be private, so secure_delete is on
// and remove() leaves no copy of the entry's text in the database file or its
// write-ahead log.
//
// A store never stops the caller: when the file cannot be opened, is damaged,
// is a folder, or was written by a newer program, the store is disabled
// (every call fails with a status naming the reason, nothing is written);
// a file the store created for it is removed again, so a full disk leaves
// no empty history behind.
// A file without a write permission bit is opened read-only, even for a user
// such as root who could write it anyway: it can be listed and searched, but
// add() and remove() fail. A problem found later (a damaged page met during a
// query) disables the store the same way. take_problem() gives the reason
// once, so the user is told once. No call throws.
//
// Threading: one connection per store, every call serialized by the store's
// mutex, so a store may be shared between the GUI thread and the worker
// thread that finishes a rewrite. Two processes (the window and a `yanzhou
// history` command) may use the same file at once; a writer waits up to two
// seconds for the other.
//
// Texts are UTF-8. Times are seconds since the epoch (UTC).
#ifndef YANZHOU_CORE_HISTORY_STORE_H_
#define YANZHOU_CORE_HISTORY_STORE_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace yz {

inline constexpr char kHistoryFileName[] = "history.sqlite3";

// config_dir joined with kHistoryFileName.
std::filesystem::path history_file_path(const std::filesystem::path& config_dir);

enum class HistoryOutcome { kSuccess, kFailure, kCancelled };

// "success", "failure", "cancelled".
std::string_view outcome_name(HistoryOutcome outcome);
std::optional<HistoryOutcome> parse_outcome(std::string_view name);

// One engine account whose monthly use is metered: the back-end id and its
// account_key() ("baidu:<AppID>", "youdao:<应用ID>", ...), never a secret.
struct MeterKey {
  std::string engine;
  std::string account;
};

// Characters an entry's rewrite billed to one engine account.
struct MeterCharge {
  MeterKey key;
  std::int64_t chars = 0;
};

struct HistoryEntry {
  std::int64_t id = 0;    // given by add(); ignored on the way in
  std::int64_t time = 0;  // when the rewrite finished, UTC seconds
  std::string app_id;     // the account's AppID, never the key
  std::string tier;       // "standard", "advanced", "premium"
  std::string route;      // language codes joined by commas: "zh,en,zh"
  std::string engine;     // the engine back-end's name
  std::string article;
  std::string result;         // empty after a failure
  std::string count_text;     // the count label as shown
  std::int64_t count = 0;     // the count the label shows
  double originality = -1;    // 原创度 in percent; below 0: not measured
  std::int64_t requests = 0;  // requests sent, retries included
  std::int64_t retries = 0;
  // Source characters of every billed request, both legs; retries of
  // refused requests are not billed and not counted here.
  std::int64_t billed_chars = 0;
  // billed_chars by engine account, as metered. Written by add(), not read
  // back by list(), search() or get(). When empty, billed_chars is metered
  // for the Baidu account of app_id (as it was before engines were metered
  // apart).
  std::vector<MeterCharge> charges;
  HistoryOutcome outcome = HistoryOutcome::kSuccess;
  int error_code = 0;  // the failure's code; 0 on success
  std::string error_msg;

  // The article's first non-blank line, without its line break.
  std::string first_line() const;
};

struct HistoryStatus {
  bool ok = true;
  std::string message;  // UTF-8, one line, when !ok

  static HistoryStatus success() { return {}; }
  static HistoryStatus failure(std::string message) { return {false, std::move(message)}; }
};

template <typename T>
struct HistoryResult {
  HistoryStatus status;
  T value{};
};

class HistoryStore {
 public:
  // The schema this program writes; user_version of the file.
  static constexpr int kSchemaVersion = 2;

  // Opens or creates the file (its folder must exist). Never fails as a
  // call: check enabled() / problem().
  explicit HistoryStore(std::filesystem::path file);
  ~HistoryStore();
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  const std::filesystem::path& file() const { return file_; }
  // False once the store is disabled.
  bool enabled() const;
  // Opened read-only (the file has no write permission bit).
  bool read_only() const;
  // Why the store is disabled or read-only; empty otherwise.
  std::string problem() const;
  // problem() the first time it is non-empty, then nullopt until a new
  // problem arises.
  std::optional<std::string> take_problem();

  // Stores the entry and its charges in one transaction; its id is the
  // result.
  HistoryResult<std::int64_t> add(const HistoryEntry& entry);
  // Newest first.
  HistoryResult<std::vector<HistoryEntry>> list(int limit, int offset = 0);
  // Entries whose article or result contains `text` (case-insensitive for
  // ASCII), newest first. Empty text: list().
  HistoryResult<std::vector<HistoryEntry>> search(std::string_view text, int limit, int offset = 0);
  // nullopt in value when there is no such entry.
  HistoryResult<std::optional<HistoryEntry>> get(std::int64_t id);
  // Removes the entry and every copy of its text in the file; value false
  // when there was no such entry.
  HistoryResult<bool> remove(std::int64_t id);
  // Characters billed to the engine account by rewrites finished in the
  // local-time calendar month (month 1..12). Removing an entry keeps its
  // charges: the service billed them all the same.
  HistoryResult<std::int64_t> billed_chars_in_month(const MeterKey& key, int year, int month);

 private:
  void open();
  // open() up to the point of a usable store; `created`: the file is new.
  void open_file(bool& created);
  void disable(std::string reason);
  HistoryStatus check(int code, std::string_view what);
  HistoryStatus usable(bool writing) const;

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  sqlite3* db_ = nullptr;
  bool enabled_ = false;
  bool read_only_ = false;
  std::string problem_;
  bool problem_taken_ = false;
};

// The files export_entry() writes for an entry:
// "<id>-<local yyyymmdd-hhmmss>-article.txt" and "...-result.txt".
struct ExportedFiles {
  std::filesystem::path article;
  std::filesystem::path result;
};

// Writes the entry's article and result as UTF-8 text files (owner-only,
// each replaced atomically) into `folder`, which must exist. The names come
// from the id and time only, never from the texts.
HistoryResult<ExportedFiles> export_entry(const HistoryEntry& entry, const std::filesystem::path& folder);

// The local time of `time` as "2026-12-13 17:58".
std::string format_local_time(std::int64_t time);

}  // namespace yz

#endif  // YANZHOU_CORE_HISTORY_STORE_H_
