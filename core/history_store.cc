#include "core/history_store.h"

#include <sqlite3.h>

#include <cerrno>
#include <ctime>
#include <filesystem>

#include "platform/file_io.h"
#include "platform/system_error_text.h"
#include "translate/baidu_backend.h"

namespace yz {
namespace {

// Each step takes the schema from version i to i + 1; a new file runs them
// all. A later version appends a step and never edits an earlier one.
constexpr const char* kMigrations[] = {
    // 0 -> 1: the first release.
    "CREATE TABLE entries ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  time INTEGER NOT NULL,"
    "  app_id TEXT NOT NULL,"
    "  tier TEXT NOT NULL,"
    "  route TEXT NOT NULL,"
    "  engine TEXT NOT NULL,"
    "  article TEXT NOT NULL,"
    "  result TEXT NOT NULL,"
    "  count_text TEXT NOT NULL,"
    "  count INTEGER NOT NULL,"
    "  originality REAL NOT NULL,"
    "  requests INTEGER NOT NULL,"
    "  retries INTEGER NOT NULL,"
    "  billed_chars INTEGER NOT NULL,"
    "  outcome TEXT NOT NULL CHECK (outcome IN ('success', 'failure', 'cancelled')),"
    "  error_code INTEGER NOT NULL,"
    "  error_msg TEXT NOT NULL);"
    "CREATE INDEX entries_by_account_time ON entries (app_id, time);"
    // The index holds the texts' three-character sequences, so any
    // substring of three characters or more is found through it, in Chinese
    // as in English. The texts themselves live only in `entries`.
    "CREATE VIRTUAL TABLE entries_text USING fts5("
    "  article, result, content = 'entries', content_rowid = 'id', tokenize = 'trigram');"
    "CREATE TRIGGER entries_text_insert AFTER INSERT ON entries BEGIN"
    "  INSERT INTO entries_text (rowid, article, result) VALUES (new.id, new.article, new.result);"
    "END;"
    "CREATE TRIGGER entries_text_delete AFTER DELETE ON entries BEGIN"
    "  INSERT INTO entries_text (entries_text, rowid, article, result)"
    "    VALUES ('delete', old.id, old.article, old.result);"
    "END;"
    "CREATE TRIGGER entries_text_update AFTER UPDATE OF article, result ON entries BEGIN"
    "  INSERT INTO entries_text (entries_text, rowid, article, result)"
    "    VALUES ('delete', old.id, old.article, old.result);"
    "  INSERT INTO entries_text (rowid, article, result) VALUES (new.id, new.article, new.result);"
    "END;",
    // 1 -> 2: each engine account metered on its own. A charge outlives its
    // entry (the service billed it all the same) and holds no text. Every
    // earlier entry was metered for the Baidu AppID it records.
    "CREATE TABLE charges ("
    "  id INTEGER PRIMARY KEY,"
    "  entry_id INTEGER NOT NULL,"
    "  time INTEGER NOT NULL,"
    "  engine TEXT NOT NULL,"
    "  account TEXT NOT NULL,"
    "  chars INTEGER NOT NULL);"
    "CREATE INDEX charges_by_account_time ON charges (engine, account, time);"
    "INSERT INTO charges (entry_id, time, engine, account, chars)"
    "  SELECT id, time, 'baidu', 'baidu:' || app_id, billed_chars FROM entries WHERE billed_chars != 0;",
};
// Guarantees one migration per schema version, so indexing kMigrations by the file's version in
// open_file never goes past the end.
static_assert(std::size(kMigrations) == HistoryStore::kSchemaVersion);

// The column order here is the one read_entry relies on when it reads columns by index 0..16.
constexpr char kColumns[] =
    "id, time, app_id, tier, route, engine, article, result, count_text, count, originality, "
    "requests, retries, billed_chars, outcome, error_code, error_msg";

// A prepared statement, finalized when it goes.
class Statement {
 public:
  // A failed prepare is only recorded in code_; stmt_ may stay null, so callers check
  // prepare_code() before binding or stepping.
  Statement(sqlite3* db, std::string_view sql) {
    code_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  }
  // sqlite3_finalize accepts a null statement, so a failed prepare still destructs without harm.
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int prepare_code() const { return code_; }
  sqlite3_stmt* get() const { return stmt_; }
  void bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so the viewed string may go away
    // before step().
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void bind(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
  void bind(int index, double value) { sqlite3_bind_double(stmt_, index, value); }
  int step() { return sqlite3_step(stmt_); }
  std::int64_t int64(int column) const { return sqlite3_column_int64(stmt_, column); }
  // A NULL column gives an empty string; the length comes from sqlite3_column_bytes, so bytes are
  // not cut at an embedded NUL.
  std::string text(int column) const {
    const unsigned char* bytes = sqlite3_column_text(stmt_, column);
    if (bytes == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int code_ = SQLITE_OK;
};

// charges are left empty because they are not read back; unrecognised outcome text is reported as
// a failure.
HistoryEntry read_entry(const Statement& row) {
  HistoryEntry entry;
  entry.id = row.int64(0);
  entry.time = row.int64(1);
  entry.app_id = row.text(2);
  entry.tier = row.text(3);
  entry.route = row.text(4);
  entry.engine = row.text(5);
  entry.article = row.text(6);
  entry.result = row.text(7);
  entry.count_text = row.text(8);
  entry.count = row.int64(9);
  entry.originality = sqlite3_column_double(row.get(), 10);
  entry.requests = row.int64(11);
  entry.retries = row.int64(12);
  entry.billed_chars = row.int64(13);
  entry.outcome = parse_outcome(row.text(14)).value_or(HistoryOutcome::kFailure);
  entry.error_code = static_cast<int>(row.int64(15));
  entry.error_msg = row.text(16);
  return entry;
}

size_t code_points(std::string_view utf8) {
  size_t count = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "旅游" (6 bytes) gives 2.
  for (unsigned char byte : utf8) count += (byte & 0xC0) != 0x80;
  return count;
}

// What a failed SQLite call means to the user, in Chinese; SQLite's own
// texts are English.
std::string sqlite_problem_text(int code) {
  // Extended result codes are on (see open_file), so the low byte reduces, for example, an IOERR
  // subcode to SQLITE_IOERR.
  switch (code & 0xFF) {
    case SQLITE_NOTADB:
      return "不是历史数据库（文件已损坏，或是别的文件）";
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
      return "数据库已损坏";
    case SQLITE_CANTOPEN:
      return "无法打开";
    case SQLITE_READONLY:
      return "只读，无法写入";
    case SQLITE_FULL:
      return "磁盘空间不足";
    case SQLITE_IOERR:
      return "读写出错";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "正被另一个程序使用，请稍后再试";
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return "没有权限";
    case SQLITE_NOMEM:
      return "内存不足";
    case SQLITE_TOOBIG:
    case SQLITE_NOLFS:
      return "数据太大";
    default:
      // Any other code shows its number and SQLite's English description.
      return "数据库错误 " + std::to_string(code) + "（" + sqlite3_errstr(code) + "）";
  }
}

// Damage or a failing disk: the file is not to be touched any more.
bool is_fatal(int code) {
  // Busy, locked, full or read-only errors are not fatal: the store stays enabled and a later call
  // may succeed.
  switch (code & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_FORMAT:
      return true;
    default:
      return false;
  }
}

bool local_month_start(int year, int month, std::int64_t& start) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = 1;
  // tm_isdst = -1 lets mktime decide whether daylight saving applies at local midnight on day 1 of
  // the month.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  // A time mktime cannot represent gives false instead of a start.
  if (t == static_cast<std::time_t>(-1)) return false;
  start = static_cast<std::int64_t>(t);
  return true;
}

std::string local_time_text(std::int64_t time, const char* format) {
  std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  // A time localtime_r cannot convert gives an empty string, and so does text that does not fit
  // the buffer, since strftime then returns 0.
  if (localtime_r(&t, &tm) == nullptr) return {};
  char buffer[64];
  size_t length = std::strftime(buffer, sizeof buffer, format, &tm);
  return std::string(buffer, length);
}

}  // namespace

std::filesystem::path history_file_path(const std::filesystem::path& config_dir) {
  return config_dir / kHistoryFileName;
}

std::string_view outcome_name(HistoryOutcome outcome) {
  switch (outcome) {
    case HistoryOutcome::kSuccess:
      return "success";
    case HistoryOutcome::kFailure:
      return "failure";
    case HistoryOutcome::kCancelled:
      return "cancelled";
  }
  // Reached only for a value outside the enumerators.
  return "failure";
}

std::optional<HistoryOutcome> parse_outcome(std::string_view name) {
  // The reverse of outcome_name; any other text, including an empty one, gives nullopt.
  for (HistoryOutcome outcome : {HistoryOutcome::kSuccess, HistoryOutcome::kFailure, HistoryOutcome::kCancelled}) {
    if (outcome_name(outcome) == name) return outcome;
  }
  return std::nullopt;
}

std::string HistoryEntry::first_line() const {
  std::string_view rest = article;
  // Example: "\n \t\n  Hello \r\nnext" skips the blank lines and gives "Hello". Only spaces, tabs
  // and CRs are trimmed.
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    size_t last = line.find_last_not_of(" \t\r");
    return std::string(line.substr(first, last - first + 1));
  }
  return {};
}

HistoryStore::HistoryStore(std::filesystem::path file) : file_(std::move(file)) {
  std::lock_guard<std::mutex> lock(mutex_);
  open();
}

HistoryStore::~HistoryStore() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Runs under the lock so no other call can still be using the connection while it closes.
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

void HistoryStore::open() {
  bool created = false;
  open_file(created);
  // Only a file that this call created and could not make usable is deleted; an existing file that
  // failed is left as it was.
  if (enabled_ || !created) return;
  // A file this store made and could not set up (the disk is full, say)
  // holds nothing: it goes, so that no empty history is left behind.
  const std::string path = path_to_utf8(file_);
  // The side files SQLite may have made beside it are deleted too, each failure being ignored.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::error_code ignored;
    std::filesystem::remove(path_from_utf8(path + suffix), ignored);
  }
}

void HistoryStore::open_file(bool& created) {
  const std::string path = path_to_utf8(file_);
  const PrivateFile file = open_private_file(file_);
  created = file.created;
  switch (file.kind) {
    case PrivateFile::Kind::kFailed:
      // A failure before SQLite opens anything leaves db_ null and created may already be true, so
      // open() still cleans up.
      return disable(path + "：" + system_error_text(file.error));
    case PrivateFile::Kind::kFolder:
      return disable(path + " 是一个文件夹，不是历史数据库");
    case PrivateFile::Kind::kOther:
      return disable(path + " 不是普通文件");
    case PrivateFile::Kind::kRegular:
      break;
  }
  read_only_ = file.read_only;

  // SQLite's own locking is switched off because every call already holds mutex_.
  int flags = (read_only_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  int code = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (code != SQLITE_OK) {
    // When a handle was allocated, its extended code is more precise than the return value;
    // disable() closes that handle.
    return disable(path + "：" + sqlite_problem_text(db_ != nullptr ? sqlite3_extended_errcode(db_) : code));
  }
  sqlite3_extended_result_codes(db_, 1);
  // A lock held by another process is retried for up to 2000 ms before a call reports busy.
  sqlite3_busy_timeout(db_, 2000);

  auto run = [this](const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); };
  auto fail = [this, &path] { disable(path + "：" + sqlite_problem_text(sqlite3_extended_errcode(db_))); };
  if (run("PRAGMA secure_delete = ON") != SQLITE_OK) return fail();
  // WAL mode and the synchronous setting are changes to the file, so a read-only store skips them.
  if (!read_only_ && run("PRAGMA journal_mode = WAL") != SQLITE_OK) return fail();
  // With the log, NORMAL never damages the file; a power cut may lose the
  // last entries, which is worth one disk flush less per rewrite.
  if (!read_only_ && run("PRAGMA synchronous = NORMAL") != SQLITE_OK) return fail();

  {
    // A file of garbage bytes fails here or above; a truncated or damaged
    // one shows up in the check.
    Statement check(db_, "PRAGMA quick_check");
    if (check.prepare_code() != SQLITE_OK) return fail();
    int step = check.step();
    if (step != SQLITE_ROW) return fail();
    // quick_check returns the single row "ok" when it finds nothing wrong; any other text means
    // damage.
    if (check.text(0) != "ok") return disable(path + "：数据库已损坏");
  }

  auto user_version = [this](int& version) {
    Statement query(db_, "PRAGMA user_version");
    if (query.prepare_code() != SQLITE_OK || query.step() != SQLITE_ROW) return false;
    version = static_cast<int>(query.int64(0));
    return true;
  };
  int version = 0;
  if (!user_version(version)) return fail();
  // A newer schema is refused outright rather than read with columns this program may not know.
  if (version > kSchemaVersion) {
    return disable(path + " 由更新版本的程序写入（版本 " + std::to_string(version) + "）");
  }
  if (version < kSchemaVersion) {
    if (read_only_) return disable(path + " 是只读的，且需要升级");
    // Another process may be migrating the same file: the write lock is
    // taken first and the version read again under it.
    if (run("BEGIN IMMEDIATE") != SQLITE_OK) return fail();
    if (!user_version(version)) {
      run("ROLLBACK");
      return fail();
    }
    // Example: a version-1 file runs only kMigrations[1]; a new file at version 0 runs both steps.
    for (; version < kSchemaVersion; ++version) {
      // sqlite3_exec runs every statement of a step in turn, all inside the one transaction.
      if (run(kMigrations[version]) != SQLITE_OK) {
        // The reason is read before ROLLBACK, which would replace the connection's error code.
        std::string reason = sqlite_problem_text(sqlite3_extended_errcode(db_));
        run("ROLLBACK");
        return disable(path + ": 无法建立第 " + std::to_string(version + 1) + " 版结构: " + reason);
      }
    }
    // An integer of ours, not input: PRAGMA takes no bound parameters.
    std::string set_version = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
    // The new version and the migrated tables commit together, so a failure leaves the file at its
    // old version.
    if (run(set_version.c_str()) != SQLITE_OK || run("COMMIT") != SQLITE_OK) {
      run("ROLLBACK");
      return fail();
    }
  }
  enabled_ = true;
  if (read_only_) {
    // A read-only store stays enabled for reading, yet has a problem to report.
    problem_ = path + " 是只读的：历史记录只能查看，不再写入";
    problem_taken_ = false;
  }
}

void HistoryStore::disable(std::string reason) {
  enabled_ = false;
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  problem_ = "历史记录已停用: " + reason;
  // Resetting problem_taken_ lets take_problem() report this new problem even after an earlier one
  // was taken.
  problem_taken_ = false;
}

HistoryStatus HistoryStore::check(int code, std::string_view what) {
  // Step results count as success here, so callers may pass sqlite3_step's result straight
  // through.
  if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW) return HistoryStatus::success();
  std::string message = std::string(what) + "失败：" + sqlite_problem_text(code);
  if (is_fatal(code)) {
    disable(path_to_utf8(file_) + "：" + message);
    // After a fatal code the returned message is problem_, which includes the path and the
    // disabled notice.
    return HistoryStatus::failure(problem_);
  }
  return HistoryStatus::failure(message);
}

HistoryStatus HistoryStore::usable(bool writing) const {
  if (!enabled_) return HistoryStatus::failure(problem_);
  // For a read-only store problem_ already holds the read-only notice set in open_file.
  if (writing && read_only_) return HistoryStatus::failure(problem_);
  return HistoryStatus::success();
}

bool HistoryStore::enabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enabled_;
}

bool HistoryStore::read_only() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return read_only_;
}

std::string HistoryStore::problem() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return problem_;
}

std::optional<std::string> HistoryStore::take_problem() {
  std::lock_guard<std::mutex> lock(mutex_);
  // nullopt both when there is no problem and when the current one was already handed out.
  if (problem_.empty() || problem_taken_) return std::nullopt;
  problem_taken_ = true;
  return problem_;
}

HistoryResult<std::int64_t> HistoryStore::add(const HistoryEntry& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  HistoryResult<std::int64_t> result;
  if (result.status = usable(true); !result.status.ok) return result;
  Statement insert(db_,
                   "INSERT INTO entries (time, app_id, tier, route, engine, article, result, "
                   "count_text, count, originality, requests, retries, billed_chars, outcome, "
                   "error_code, error_msg) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                   "?12, ?13, ?14, ?15, ?16)");
  // Preparing happens before BEGIN, so an error at this point needs no rollback.
  if (result.status = check(insert.prepare_code(), "保存记录"); !result.status.ok) return result;
  insert.bind(1, entry.time);
  insert.bind(2, entry.app_id);
  insert.bind(3, entry.tier);
  insert.bind(4, entry.route);
  insert.bind(5, entry.engine);
  insert.bind(6, entry.article);
  insert.bind(7, entry.result);
  insert.bind(8, entry.count_text);
  insert.bind(9, entry.count);
  insert.bind(10, entry.originality);
  insert.bind(11, entry.requests);
  insert.bind(12, entry.retries);
  insert.bind(13, entry.billed_chars);
  insert.bind(14, outcome_name(entry.outcome));
  insert.bind(15, static_cast<std::int64_t>(entry.error_code));
  insert.bind(16, entry.error_msg);
  auto run = [this](const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); };
  // The entry and its charges go in together or not at all.
  if (result.status = check(run("BEGIN IMMEDIATE"), "保存记录"); !result.status.ok) return result;
  auto fail = [&](int code) {
    // check() may disable the store and null db_ on a fatal code, which is why the rollback tests
    // db_ first.
    result.status = check(code, "保存记录");
    if (db_ != nullptr) run("ROLLBACK");
    return result;
  };
  if (int code = insert.step(); code != SQLITE_DONE) return fail(code);
  // The new id comes from this connection, which no other call can use while the lock is held.
  const std::int64_t id = sqlite3_last_insert_rowid(db_);

  std::vector<MeterCharge> charges = entry.charges;
  // An entry without charges meters billed_chars to the Baidu account of its app_id, as the 1 -> 2
  // migration did for older entries; zero billed_chars gives no charge at all.
  if (charges.empty() && entry.billed_chars != 0) {
    charges.push_back(MeterCharge{{"baidu", baidu_account_key(entry.app_id)}, entry.billed_chars});
  }
  Statement charge(db_, "INSERT INTO charges (entry_id, time, engine, account, chars) VALUES (?1, ?2, ?3, ?4, ?5)");
  if (charge.prepare_code() != SQLITE_OK) return fail(charge.prepare_code());
  for (const MeterCharge& item : charges) {
    // Each loop reuses the one prepared statement; reset is required before it can be stepped
    // again.
    sqlite3_reset(charge.get());
    charge.bind(1, id);
    charge.bind(2, entry.time);
    charge.bind(3, item.key.engine);
    charge.bind(4, item.key.account);
    charge.bind(5, item.chars);
    if (int code = charge.step(); code != SQLITE_DONE) return fail(code);
  }
  if (int code = run("COMMIT"); code != SQLITE_OK) return fail(code);
  result.value = id;
  return result;
}

// list is search with empty text, so both share the ordering and paging.
HistoryResult<std::vector<HistoryEntry>> HistoryStore::list(int limit, int offset) { return search({}, limit, offset); }

HistoryResult<std::vector<HistoryEntry>> HistoryStore::search(std::string_view text, int limit, int offset) {
  std::lock_guard<std::mutex> lock(mutex_);
  HistoryResult<std::vector<HistoryEntry>> result;
  if (result.status = usable(false); !result.status.ok) return result;

  std::string sql = std::string("SELECT ") + kColumns + " FROM entries";
  std::string pattern;
  if (text.empty()) {
    // With empty text ?1 is never bound and so stays NULL, making this true for every row while ?2
    // and ?3 keep the same numbers in all three forms.
    sql += " WHERE ?1 IS NULL";
  } else if (code_points(text) >= 3) {
    // One FTS5 phrase: a string in double quotes, its quotes doubled, so no
    // character of the text acts as query syntax.
    sql += " WHERE id IN (SELECT rowid FROM entries_text WHERE entries_text MATCH ?1)";
    // Example: ab"c becomes "ab""c", one phrase matched as written.
    pattern = "\"";
    for (char c : text) {
      pattern += c;
      if (c == '"') pattern += '"';
    }
    pattern += '"';
  } else {
    // A trigram index has no entry shorter than three characters, so one or
    // two characters (a common Chinese search: "旅游") are looked for row
    // by row. Cheap enough at history sizes; the wildcards of LIKE in the
    // text are escaped.
    sql += " WHERE article LIKE ?1 ESCAPE '\\' OR result LIKE ?1 ESCAPE '\\'";
    // Example: 5% becomes %5\%%, so the percent sign is matched literally.
    pattern = "%";
    for (char c : text) {
      if (c == '%' || c == '_' || c == '\\') pattern += '\\';
      pattern += c;
    }
    pattern += '%';
  }
  // id breaks ties between entries with the same time, so pages do not skip or repeat rows.
  sql += " ORDER BY time DESC, id DESC LIMIT ?2 OFFSET ?3";

  Statement query(db_, sql);
  if (result.status = check(query.prepare_code(), "查找记录"); !result.status.ok) return result;
  if (!text.empty()) query.bind(1, pattern);
  // A negative limit becomes -1, which SQLite takes as no limit; a negative offset becomes 0.
  query.bind(2, static_cast<std::int64_t>(limit < 0 ? -1 : limit));
  query.bind(3, static_cast<std::int64_t>(offset < 0 ? 0 : offset));
  int code;
  while ((code = query.step()) == SQLITE_ROW) result.value.push_back(read_entry(query));
  // An error partway through the rows discards the ones already read rather than returning a
  // partial page.
  if (result.status = check(code, "查找记录"); !result.status.ok) result.value.clear();
  return result;
}

HistoryResult<std::optional<HistoryEntry>> HistoryStore::get(std::int64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  HistoryResult<std::optional<HistoryEntry>> result;
  if (result.status = usable(false); !result.status.ok) return result;
  Statement query(db_, std::string("SELECT ") + kColumns + " FROM entries WHERE id = ?1");
  if (result.status = check(query.prepare_code(), "读取记录"); !result.status.ok) return result;
  query.bind(1, id);
  int code = query.step();
  // SQLITE_DONE without a row passes check() as success, leaving value nullopt for an unknown id.
  if (code == SQLITE_ROW) {
    result.value = read_entry(query);
  } else {
    result.status = check(code, "读取记录");
  }
  return result;
}

HistoryResult<bool> HistoryStore::remove(std::int64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  HistoryResult<bool> result;
  if (result.status = usable(true); !result.status.ok) return result;
  auto run = [this](const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); };

  if (result.status = check(run("BEGIN IMMEDIATE"), "删除记录"); !result.status.ok) return result;
  Statement erase(db_, "DELETE FROM entries WHERE id = ?1");
  int code = erase.prepare_code();
  if (code == SQLITE_OK) {
    erase.bind(1, id);
    code = erase.step();
  }
  // sqlite3_changes tells a deleted row from an id that did not exist, which still succeeds with
  // value false.
  result.value = code == SQLITE_DONE && sqlite3_changes(db_) > 0;
  // secure_delete zeroes the pages SQLite frees, but the text index keeps
  // the removed text's sequences in its segments until they are merged:
  // merging them all into one drops them and frees the old segments.
  if (code == SQLITE_DONE && result.value) {
    // sqlite3_exec returns SQLITE_OK on success, which the COMMIT test below accepts alongside
    // DONE from the delete.
    code = run("INSERT INTO entries_text (entries_text) VALUES ('optimize')");
  }
  if (code == SQLITE_DONE || code == SQLITE_OK) code = run("COMMIT");
  // Any failure of the delete, the optimize or the commit rolls back and reports value false.
  if (result.status = check(code, "删除记录"); !result.status.ok) {
    if (db_ != nullptr) run("ROLLBACK");
    result.value = false;
    return result;
  }
  // The log still holds the pages as they were before; copying them back
  // and truncating it leaves the old text nowhere in the files. Another
  // process reading at this moment can hold the log back; then the next
  // checkpoint finishes the job.
  if (result.value) run("PRAGMA wal_checkpoint(TRUNCATE)");
  return result;
}

HistoryResult<std::int64_t> HistoryStore::billed_chars_in_month(const MeterKey& key, int year, int month) {
  std::lock_guard<std::mutex> lock(mutex_);
  HistoryResult<std::int64_t> result;
  if (result.status = usable(false); !result.status.ok) return result;
  std::int64_t start = 0, end = 0;
  // The range runs from day 1 of the month to day 1 of the next; for month 12 the end is month 1
  // of year + 1.
  if (month < 1 || month > 12 || !local_month_start(year, month, start) ||
      !local_month_start(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, end)) {
    result.status = HistoryStatus::failure("没有这个月份");
    return result;
  }
  // COALESCE gives 0 when no charge falls in the range; the end bound is excluded, so each second
  // belongs to one month.
  Statement query(db_,
                  "SELECT COALESCE(SUM(chars), 0) FROM charges "
                  "WHERE engine = ?1 AND account = ?2 AND time >= ?3 AND time < ?4");
  if (result.status = check(query.prepare_code(), "统计用量"); !result.status.ok) return result;
  query.bind(1, key.engine);
  query.bind(2, key.account);
  query.bind(3, start);
  query.bind(4, end);
  int code = query.step();
  if (code == SQLITE_ROW) {
    result.value = query.int64(0);
  } else {
    result.status = check(code, "统计用量");
  }
  return result;
}

HistoryResult<ExportedFiles> export_entry(const HistoryEntry& entry, const std::filesystem::path& folder) {
  HistoryResult<ExportedFiles> result;
  // The stem depends only on the id and time; if the time cannot be formatted, it is the id
  // followed by "-".
  std::string stem = std::to_string(entry.id) + "-" + local_time_text(entry.time, "%Y%m%d-%H%M%S");
  result.value.article = folder / (stem + "-article.txt");
  result.value.result = folder / (stem + "-result.txt");
  // When the article cannot be written, the result file is not tried; the paths are returned
  // either way.
  if (!replace_file_contents(result.value.article, entry.article) ||
      !replace_file_contents(result.value.result, entry.result)) {
    result.status = HistoryStatus::failure("无法写入 " + path_to_utf8(folder));
  }
  return result;
}

std::string format_local_time(std::int64_t time) { return local_time_text(time, "%Y-%m-%d %H:%M"); }

}  // namespace yz
