// The history database: entries written and read back, searched by Chinese
// and English substrings, removed without a trace in the files, damaged or
// read-only files that disable the store instead of stopping anything, the
// monthly sum of billed characters, and export.
#include "core/history_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/app_fixtures.h"
#include "translate/baidu_backend.h"

namespace yz {
namespace {

// Seconds since the epoch for a local wall-clock time. tm_isdst = -1 lets mktime decide whether
// daylight saving applies, so local_time(2026, 12, 1, 0, 0) is the first second of December where
// the tests run, which is the month edge billed_chars_in_month is tested against.
std::int64_t local_time(int year, int month, int day, int hour = 12, int minute = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

// Fills every field so a round trip can compare all of them. count is the result's size in bytes,
// not in characters: "结果" gives 6. billed_chars is always 430, and tests that sum charges
// overwrite it.
HistoryEntry make_entry(std::int64_t time, std::string article, std::string result) {
  HistoryEntry entry;
  entry.time = time;
  entry.app_id = "20240001";
  entry.tier = "standard";
  entry.route = "zh,en,zh";
  entry.engine = "baidu";
  entry.article = std::move(article);
  entry.result = std::move(result);
  entry.count = static_cast<std::int64_t>(entry.result.size());
  entry.count_text = "字数: " + std::to_string(entry.count);
  entry.originality = 62.5;
  entry.requests = 3;
  entry.retries = 1;
  entry.billed_chars = 430;
  return entry;
}

// The meter of the Baidu account with this AppID.
MeterKey baidu(std::string_view app_id) { return MeterKey{"baidu", baidu_account_key(app_id)}; }

// Keeps the order in which the store returned the entries, so comparing these lists also checks
// the order.
std::vector<std::int64_t> ids_of(const std::vector<HistoryEntry>& entries) {
  std::vector<std::int64_t> ids;
  for (const HistoryEntry& entry : entries) ids.push_back(entry.id);
  return ids;
}

// A pragma's value read through a separate connection.
std::string pragma(const std::filesystem::path& file, const std::string& name) {
  // Opened read-only and without the create flag, so a missing file is not created and the value
  // stays empty.
  sqlite3* db = nullptr;
  std::string value;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    std::string sql = "PRAGMA " + name;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
      // Takes the first column of the first row as text. If opening, preparing or stepping fails,
      // the result is an empty string.
      value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
  }
  // SQLite may hand out a handle even when opening fails, so it is closed in every case; closing a
  // null handle does nothing.
  sqlite3_close(db);
  return value;
}

// Everything SQLite keeps on disk for the database.
std::string all_file_bytes(const std::filesystem::path& file) {
  std::string bytes;
  // The main file, the write-ahead log, its shared-memory index and the rollback journal. In WAL
  // mode recent pages may sit only in the log, so the main file alone could miss text.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    bytes += test::read_file(file.string() + suffix);
  }
  return bytes;
}

// Each test gets its own temporary folder, and file() is where the history database goes inside
// it.
class HistoryStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return history_file_path(dir_.path()); }
  test::TempDir dir_;
};

// Entries are added in the order Dec 1, Dec 3, Dec 2. Listing goes by entry time, newest first, so
// the result is failed, then third, then first, even though the ids were given out in a different
// order.
TEST_F(HistoryStoreTest, WritesEntriesAndReadsThemBackNewestFirst) {
  std::int64_t first_id = 0, failed_id = 0;
  HistoryEntry failed = make_entry(local_time(2026, 12, 3), "第二篇文章\n内容", "");
  failed.outcome = HistoryOutcome::kFailure;
  failed.error_code = 54003;
  failed.error_msg = "Invalid Access Limit";
  failed.originality = -1;
  {
    HistoryStore store(file());
    ASSERT_TRUE(store.enabled()) << store.problem();
    EXPECT_FALSE(store.read_only());
    EXPECT_EQ(store.take_problem(), std::nullopt);
    // The article starts with a blank line and has padding and a CRLF. first_line() must skip the
    // blank line and trim to "第一篇文章的标题".
    first_id = store.add(make_entry(local_time(2026, 12, 1), "\n  第一篇文章的标题 \r\n正文", "结果")).value;
    failed_id = store.add(failed).value;
    ASSERT_TRUE(store.add(make_entry(local_time(2026, 12, 2), "第三篇", "结果三")).status.ok);
  }

  // Kept in the file: a second store sees them. A file that others could
  // read is narrowed to its owner.
  std::filesystem::permissions(file(), std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  HistoryStore store(file());
  ASSERT_TRUE(store.enabled()) << store.problem();
  auto all = store.list(10);
  ASSERT_TRUE(all.status.ok) << all.status.message;
  ASSERT_EQ(all.value.size(), 3u);
  EXPECT_EQ(all.value[0].id, failed_id);
  EXPECT_EQ(all.value[2].id, first_id);
  EXPECT_EQ(all.value[2].first_line(), "第一篇文章的标题");

  // Limit 1 with offset 1: the newest entry (failed) is skipped, so the Dec 2 entry "第三篇" is
  // returned.
  auto page = store.list(1, 1);
  ASSERT_EQ(page.value.size(), 1u);
  EXPECT_EQ(page.value[0].article, "第三篇");

  auto got = store.get(failed_id);
  ASSERT_TRUE(got.status.ok);
  ASSERT_TRUE(got.value.has_value());
  const HistoryEntry& entry = *got.value;
  EXPECT_EQ(entry.time, failed.time);
  EXPECT_EQ(entry.app_id, failed.app_id);
  EXPECT_EQ(entry.tier, failed.tier);
  EXPECT_EQ(entry.route, failed.route);
  EXPECT_EQ(entry.engine, failed.engine);
  EXPECT_EQ(entry.article, failed.article);
  EXPECT_EQ(entry.result, failed.result);
  EXPECT_EQ(entry.count_text, failed.count_text);
  EXPECT_EQ(entry.count, failed.count);
  EXPECT_EQ(entry.originality, -1);
  EXPECT_EQ(entry.requests, 3);
  EXPECT_EQ(entry.retries, 1);
  EXPECT_EQ(entry.billed_chars, 430);
  EXPECT_EQ(entry.outcome, HistoryOutcome::kFailure);
  EXPECT_EQ(entry.error_code, 54003);
  EXPECT_EQ(entry.error_msg, "Invalid Access Limit");

  // An id that was never given out gives an ok status with no value, so "not found" stays apart
  // from a failure.
  auto missing = store.get(failed_id + 100);
  EXPECT_TRUE(missing.status.ok);
  EXPECT_FALSE(missing.value.has_value());

  // After reopening, the permission bits are exactly 0600 even though group and others read bits
  // were added above. The journal is WAL, and user_version equals the current schema version.
  struct stat info {};
  ASSERT_EQ(::stat(file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(pragma(file(), "journal_mode"), "wal");
  EXPECT_EQ(pragma(file(), "user_version"), std::to_string(HistoryStore::kSchemaVersion));
}

TEST_F(HistoryStoreTest, SearchFindsSubstringsOfAnyLengthInArticlesAndResults) {
  HistoryStore store(file());
  ASSERT_TRUE(store.enabled()) << store.problem();
  std::int64_t travel = store.add(make_entry(local_time(2026, 11, 1), "春节旅游攻略：去哪里玩", "新春出游指南")).value;
  std::int64_t code =
      store.add(make_entry(local_time(2026, 11, 2), "Using SQLite FTS5 with 100% \"quotes\"", "用 SQLite 做全文检索"))
          .value;
  // "both" has 旅游 in its article and an underscore in its result, so it takes part in the
  // two-character and the "_" cases.
  std::int64_t both = store.add(make_entry(local_time(2026, 11, 3), "旅游和美食", "美食_旅行 a_b")).value;

  struct Case {
    const char* query;
    std::vector<std::int64_t> expected;  // newest first
  };
  // Queries shorter than three characters, which the trigram index alone cannot answer, must still
  // match. "%" and "_" are matched as plain characters: "%" finds only the entry holding "100%".
  // An empty query lists everything, newest first.
  const Case cases[] = {
      {"旅游攻略", {travel}},    // Chinese, through the trigram index
      {"出游指", {travel}},      // in the result only
      {"旅游", {both, travel}},  // two characters: no trigram exists
      {"游", {both, travel}},    // one character
      {"sqlite fts5", {code}},   // ASCII case folds
      {"sqlite", {code}},
      {"100%", {code}},  // % is a character, not a wildcard
      {"0%", {code}},
      {"a_", {both}},              // _ likewise
      {"\"quotes\"", {code}},      // quotes are characters, not syntax
      {"quotes\" OR \"旅游", {}},  // no query syntax gets through
      {"旅游攻略大全", {}},
      {"%", {code}},
      {"", {both, code, travel}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto found = store.search(c.query, 10);
    ASSERT_TRUE(found.status.ok) << found.status.message;
    EXPECT_EQ(ids_of(found.value), c.expected);
  }
  // Offset 1 skips "both" and returns the older match.
  EXPECT_EQ(ids_of(store.search("旅游", 1, 1).value), std::vector<std::int64_t>{travel});
}

TEST_F(HistoryStoreTest, RemoveLeavesNoCopyOfTheTextInTheFiles) {
  // Long enough to fill overflow pages as well as index segments. The text
  // index stores three-character sequences with prefixes shared between
  // neighbours, so whole phrases never show in it; a character found only
  // in this entry (four bytes that no other term starts with) shows in every
  // sequence holding it.
  const std::string rare = "\xF0\xAA\x9A\xA5";  // U+2A6A5
  // 300 repetitions make each text tens of kilobytes, so it spills into overflow pages and many
  // index segments.
  std::string secret_article, secret_result;
  for (int i = 0; i < 300; ++i) {
    secret_article += "机密合同第" + std::to_string(i) + "条：甲方乙方保密约定。" + rare + "签";
    secret_result += "Confidential clause " + std::to_string(i) + " of the zebra-quokka pact. ";
  }
  // Both markers are taken from the repetition with i = 17. Each one appears in only one place,
  // and only in the secret entry.
  const std::string article_marker = "机密合同第17条：甲方乙方保密约定";
  const std::string result_marker = "Confidential clause 17 of the zebra-quokka pact";

  HistoryStore store(file());
  ASSERT_TRUE(store.enabled()) << store.problem();
  std::int64_t keep = store.add(make_entry(local_time(2026, 10, 1), "保留的文章内容", "保留的结果")).value;
  std::int64_t secret = store.add(make_entry(local_time(2026, 10, 2), secret_article, secret_result)).value;
  std::int64_t later = store.add(make_entry(local_time(2026, 10, 3), "之后的文章", "之后的结果")).value;

  // The check below could fail: the text is in the files before.
  std::string before = all_file_bytes(file());
  // Without these checks, a marker missing from the files after removal would prove nothing.
  ASSERT_NE(before.find(article_marker), std::string::npos);
  ASSERT_NE(before.find(result_marker), std::string::npos);
  ASSERT_NE(before.find(rare), std::string::npos);
  ASSERT_EQ(ids_of(store.search("zebra-quokka", 10).value), std::vector<std::int64_t>{secret});

  // remove returns true when an entry was deleted.
  auto removed = store.remove(secret);
  ASSERT_TRUE(removed.status.ok) << removed.status.message;
  EXPECT_TRUE(removed.value);
  EXPECT_FALSE(store.get(secret).value.has_value());
  EXPECT_TRUE(store.search("zebra-quokka", 10).value.empty());
  EXPECT_TRUE(store.search("甲方乙方", 10).value.empty());
  // Only the secret entry is gone; the other two keep their newest-first order.
  EXPECT_EQ(ids_of(store.list(10).value), (std::vector<std::int64_t>{later, keep}));
  // The text index still finds the remaining entries after the deletion.
  EXPECT_EQ(ids_of(store.search("保留的文章", 10).value), std::vector<std::int64_t>{keep});

  // Read again after removal. Text left in freed pages, in the log or in the index would show up
  // here.
  std::string after = all_file_bytes(file());
  EXPECT_EQ(after.find(article_marker), std::string::npos);
  EXPECT_EQ(after.find(result_marker), std::string::npos);
  EXPECT_EQ(after.find("zebra-quokka"), std::string::npos);
  EXPECT_EQ(after.find("甲方乙方保密"), std::string::npos);
  EXPECT_EQ(after.find("Confidential"), std::string::npos);
  EXPECT_EQ(after.find(rare), std::string::npos);

  // Removing an id that is already gone is not an error; the false value says nothing was deleted.
  auto again = store.remove(secret);
  EXPECT_TRUE(again.status.ok);
  EXPECT_FALSE(again.value);
  // Ids are never given out twice, so an old id cannot name a new entry.
  std::int64_t next = store.add(make_entry(local_time(2026, 10, 4), "新", "新")).value;
  EXPECT_GT(next, later);
}

// A database with a few pages of entries, closed again.
void write_valid_database(const std::filesystem::path& file) {
  // 40 entries with about 3000 bytes in each article and result spread over many pages. The store
  // closes when the function returns.
  HistoryStore store(file);
  for (int i = 0; i < 40; ++i) {
    // The filler letter cycles a..z, so neighbouring entries hold different text.
    std::string text(3000, static_cast<char>('a' + i % 26));
    store.add(make_entry(local_time(2026, 9, 1 + i % 28), "文章" + text, "结果" + text));
  }
}

// Each case builds its damage in a fresh temporary folder. The store must then refuse every
// operation and leave the bytes on disk unchanged.
TEST_F(HistoryStoreTest, DamagedOrMissingFileDisablesTheStoreAndLeavesTheFileAlone) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> damage;
  };
  const Case cases[] = {
      {"garbage bytes",
       [](const std::filesystem::path& file) {
         std::string garbage;
         // A fixed formula, so every run writes the same 8192 bytes, none of which form a database
         // header.
         for (int i = 0; i < 8192; ++i) garbage += static_cast<char>((i * 7919 + 13) % 251);
         test::write_file(file, garbage);
       }},
      {"truncated to half",
       [](const std::filesystem::path& file) {
         write_valid_database(file);
         std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
       }},
      {"truncated inside the header",
       [](const std::filesystem::path& file) {
         write_valid_database(file);
         // 60 bytes is shorter than SQLite's 100-byte file header, so even the header cannot be
         // read.
         std::filesystem::resize_file(file, 60);
       }},
      {"a damaged page",
       [](const std::filesystem::path& file) {
         write_valid_database(file);
         std::string bytes = test::read_file(file);
         // With SQLite's default 4096-byte pages, this overwrites bytes 8 to 199 of the second
         // page.
         for (size_t i = 4096 + 8; i < 4096 + 200; ++i) bytes[i] = '\xFF';
         test::write_file(file, bytes);
       }},
      {"a folder in its place", [](const std::filesystem::path& file) { std::filesystem::create_directory(file); }},
      {"written by a newer program",
       [](const std::filesystem::path& file) {
         write_valid_database(file);
         sqlite3* db = nullptr;
         sqlite3_open(file.c_str(), &db);
         // A user_version above the store's schema version marks a file written by a newer schema;
         // the test expects the store to refuse it.
         sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
      {"a folder that does not exist", [](const std::filesystem::path&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    std::filesystem::path folder = dir.path();
    if (std::string(c.what) == "a folder that does not exist") folder /= "missing";
    std::filesystem::path file = history_file_path(folder);
    c.damage(file);
    // A snapshot of the file before opening, to show the store leaves it alone. The folder cases
    // have no regular file, so it stays empty.
    std::string bytes_before = std::filesystem::is_regular_file(file) ? test::read_file(file) : "";

    HistoryStore store(file);
    EXPECT_FALSE(store.enabled());
    // take_problem hands the message out only once and then gives nullopt, while problem() keeps
    // returning it.
    std::optional<std::string> told = store.take_problem();
    ASSERT_TRUE(told.has_value());
    EXPECT_FALSE(told->empty());
    EXPECT_EQ(store.take_problem(), std::nullopt);  // told once
    EXPECT_EQ(store.problem(), *told);

    // Every operation on a disabled store returns a failed status with a message.
    auto added = store.add(make_entry(local_time(2026, 12, 1), "新文章", "新结果"));
    EXPECT_FALSE(added.status.ok);
    EXPECT_FALSE(added.status.message.empty());
    EXPECT_FALSE(store.list(10).status.ok);
    EXPECT_FALSE(store.search("文章", 10).status.ok);
    EXPECT_FALSE(store.get(1).status.ok);
    EXPECT_FALSE(store.remove(1).status.ok);
    EXPECT_FALSE(store.billed_chars_in_month(baidu("20240001"), 2026, 12).status.ok);
    // Compared only where a regular file existed before opening.
    if (std::filesystem::is_regular_file(file)) {
      EXPECT_EQ(test::read_file(file), bytes_before);
    }
  }
}

TEST_F(HistoryStoreTest, ReadOnlyFileIsListedButNeverWrittenEvenByRoot) {
  std::int64_t id = 0;
  {
    HistoryStore store(file());
    id = store.add(make_entry(local_time(2026, 12, 5), "只读文件里的文章", "结果")).value;
    ASSERT_GT(id, 0);
  }
  // This replaces all the permission bits (the default option), so no one keeps a write bit. A
  // process running as root could still open the file for writing, and the test expects no write
  // even then.
  std::filesystem::permissions(file(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  std::string bytes_before = test::read_file(file());

  HistoryStore store(file());
  EXPECT_TRUE(store.enabled()) << store.problem();
  EXPECT_TRUE(store.read_only());
  // A read-only file is reported once as a problem, yet the store stays enabled for reading.
  ASSERT_TRUE(store.take_problem().has_value());
  EXPECT_EQ(store.take_problem(), std::nullopt);
  EXPECT_EQ(ids_of(store.list(10).value), std::vector<std::int64_t>{id});
  EXPECT_EQ(ids_of(store.search("文章", 10).value), std::vector<std::int64_t>{id});
  EXPECT_EQ(ids_of(store.search("只读文件", 10).value), std::vector<std::int64_t>{id});

  // Both writes fail, and the file's bytes are unchanged afterwards.
  EXPECT_FALSE(store.add(make_entry(local_time(2026, 12, 6), "新", "新")).status.ok);
  EXPECT_FALSE(store.remove(id).status.ok);
  EXPECT_EQ(test::read_file(file()), bytes_before);
  EXPECT_TRUE(store.get(id).value.has_value());
}

TEST_F(HistoryStoreTest, SumsBilledCharactersPerAccountAndLocalMonth) {
  HistoryStore store(file());
  ASSERT_TRUE(store.enabled()) << store.problem();
  auto add = [&](const char* app_id, std::int64_t time, std::int64_t billed, HistoryOutcome outcome) {
    HistoryEntry entry = make_entry(time, "文章", "结果");
    entry.app_id = app_id;
    entry.billed_chars = billed;
    entry.outcome = outcome;
    ASSERT_TRUE(store.add(entry).status.ok);
  };
  // For A in December 2026: 10 + 100 + 1000 = 1110. The minute before the month and the first
  // minute of January fall outside it, and failed and cancelled entries are counted too.
  add("A", local_time(2026, 11, 30, 23, 59), 1, HistoryOutcome::kSuccess);  // last minute before
  add("A", local_time(2026, 12, 1, 0, 0), 10, HistoryOutcome::kSuccess);    // first minute
  add("A", local_time(2026, 12, 15), 100, HistoryOutcome::kFailure);        // a failed one billed too
  add("A", local_time(2026, 12, 31, 23, 59), 1000, HistoryOutcome::kCancelled);
  add("A", local_time(2027, 1, 1, 0, 0), 10000, HistoryOutcome::kSuccess);  // next month
  add("B", local_time(2026, 12, 10), 100000, HistoryOutcome::kSuccess);     // another account

  EXPECT_EQ(store.billed_chars_in_month(baidu("A"), 2026, 12).value, 1110);
  EXPECT_EQ(store.billed_chars_in_month(baidu("A"), 2026, 11).value, 1);
  EXPECT_EQ(store.billed_chars_in_month(baidu("A"), 2027, 1).value, 10000);
  EXPECT_EQ(store.billed_chars_in_month(baidu("B"), 2026, 12).value, 100000);
  EXPECT_EQ(store.billed_chars_in_month(baidu("C"), 2026, 12).value, 0);
  // An AppID containing SQL quote text finds no rows. The value is matched as a value, never as
  // part of the query.
  EXPECT_EQ(store.billed_chars_in_month(baidu("A' OR '1'='1"), 2026, 12).value, 0);
  // Month 13 gives a failed status rather than a sum of zero.
  EXPECT_FALSE(store.billed_chars_in_month(baidu("A"), 2026, 13).status.ok);
}

TEST_F(HistoryStoreTest, MetersEachEngineAccountApartAndKeepsChargesOfRemovedEntries) {
  HistoryStore store(file());
  ASSERT_TRUE(store.enabled()) << store.problem();
  const MeterKey youdao{"youdao", "youdao:K1"};
  const MeterKey openai{"openai", "openai:http://127.0.0.1:1/v1#m"};
  // A rewrite that fell back from Baidu to Youdao, one by Youdao alone, one
  // that billed nothing, and one of the old kind (no charges: Baidu).
  HistoryEntry fell_back = make_entry(local_time(2026, 12, 3), "文章一", "结果一");
  fell_back.billed_chars = 700;
  // The charges split the 700 billed characters between two meters: 200 for Baidu and 500 for
  // Youdao.
  fell_back.charges = {{baidu("20240001"), 200}, {youdao, 500}};
  HistoryEntry youdao_only = make_entry(local_time(2026, 12, 4), "文章二", "结果二");
  youdao_only.billed_chars = 40;
  youdao_only.charges = {{youdao, 40}};
  HistoryEntry unbilled = make_entry(local_time(2026, 12, 5), "文章三", "");
  unbilled.billed_chars = 0;
  HistoryEntry old_kind = make_entry(local_time(2026, 12, 6), "文章四", "结果四");
  old_kind.billed_chars = 3;
  std::vector<std::int64_t> ids;
  for (const HistoryEntry& entry : {fell_back, youdao_only, unbilled, old_kind}) {
    auto added = store.add(entry);
    ASSERT_TRUE(added.status.ok) << added.status.message;
    ids.push_back(added.value);
  }
  auto month = [&](const MeterKey& key) { return store.billed_chars_in_month(key, 2026, 12).value; };
  // Baidu gets 200 from the fallback and 3 from old_kind, which has no charges and so counts at
  // billed_chars for its AppID: 203 in all. Youdao gets 500 + 40 = 540. The unbilled entry adds
  // nothing.
  EXPECT_EQ(month(baidu("20240001")), 203);
  EXPECT_EQ(month(youdao), 540);
  EXPECT_EQ(month(openai), 0);
  // The account text matches Baidu's, but the engine differs, so nothing is counted.
  EXPECT_EQ(month(MeterKey{"youdao", "baidu:20240001"}), 0);  // the engine is part of the key

  // The service billed them whatever becomes of the entries.
  ASSERT_TRUE(store.remove(ids[0]).value);
  EXPECT_EQ(month(baidu("20240001")), 203);
  EXPECT_EQ(month(youdao), 540);
}

// The first schema, as files written before engines were metered apart hold it.
constexpr char kFirstSchema[] =
    "CREATE TABLE entries (id INTEGER PRIMARY KEY AUTOINCREMENT, time INTEGER NOT NULL,"
    "  app_id TEXT NOT NULL, tier TEXT NOT NULL, route TEXT NOT NULL, engine TEXT NOT NULL,"
    "  article TEXT NOT NULL, result TEXT NOT NULL, count_text TEXT NOT NULL, count INTEGER NOT NULL,"
    "  originality REAL NOT NULL, requests INTEGER NOT NULL, retries INTEGER NOT NULL,"
    "  billed_chars INTEGER NOT NULL,"
    "  outcome TEXT NOT NULL CHECK (outcome IN ('success', 'failure', 'cancelled')),"
    "  error_code INTEGER NOT NULL, error_msg TEXT NOT NULL);"
    "CREATE INDEX entries_by_account_time ON entries (app_id, time);"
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
    "END;"
    "PRAGMA user_version = 1;";

TEST_F(HistoryStoreTest, AFileOfTheFirstSchemaIsUpgradedWithItsEntriesAndTheirUse) {
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
    // The first schema and the rows go to SQLite in a single exec, building a file as the first
    // schema wrote it.
    std::string sql = kFirstSchema;
    // Rows as the first release wrote them; the engine column said which
    // engine answered first, but all of it counted for the AppID.
    auto row = [](int time, const char* app_id, const char* engine, const char* article, int billed) {
      return "INSERT INTO entries (time, app_id, tier, route, engine, article, result, count_text, count,"
             " originality, requests, retries, billed_chars, outcome, error_code, error_msg) VALUES (" +
             std::to_string(time) + ", '" + app_id + "', 'standard', 'zh,en,zh', '" + engine + "', '" + article +
             "', '结果', '字数: 6', 6, 50.0, 2, 0, " + std::to_string(billed) + ", 'success', 0, '');";
    };
    // In a fresh AUTOINCREMENT table these rows get ids 1 to 4 in the order inserted, which is why
    // the second article is looked up as id 2 below.
    sql += row(static_cast<int>(local_time(2026, 12, 2)), "20240001", "baidu", "旧的第一篇文章", 1200);
    sql += row(static_cast<int>(local_time(2026, 12, 9)), "20240001", "youdao", "旧的第二篇文章", 34);
    sql += row(static_cast<int>(local_time(2026, 11, 9)), "20240001", "baidu", "上个月的文章", 5000);
    sql += row(static_cast<int>(local_time(2026, 12, 9)), "20249999", "baidu", "另一个账号的文章", 77);
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_close(db);
  }
  // Confirms the file really is at version 1 before the store opens it.
  ASSERT_EQ(pragma(file(), "user_version"), "1");

  HistoryStore store(file());
  ASSERT_TRUE(store.enabled()) << store.problem();
  // Opening the store upgrades the file to the current schema version.
  EXPECT_EQ(pragma(file(), "user_version"), std::to_string(HistoryStore::kSchemaVersion));
  auto all = store.list(10);
  ASSERT_TRUE(all.status.ok) << all.status.message;
  ASSERT_EQ(all.value.size(), 4u);
  // The text index still works after the upgrade.
  EXPECT_EQ(ids_of(store.search("第二篇", 10).value), std::vector<std::int64_t>{2});
  auto second = store.get(2);
  ASSERT_TRUE(second.value.has_value());
  EXPECT_EQ(second.value->engine, "youdao");
  EXPECT_EQ(second.value->billed_chars, 34);

  // The old entries count for Baidu with the AppID each one records.
  EXPECT_EQ(store.billed_chars_in_month(baidu("20240001"), 2026, 12).value, 1234);
  EXPECT_EQ(store.billed_chars_in_month(baidu("20240001"), 2026, 11).value, 5000);
  EXPECT_EQ(store.billed_chars_in_month(baidu("20249999"), 2026, 12).value, 77);
  // The Youdao meter gets nothing from the old rows.
  EXPECT_EQ(store.billed_chars_in_month(MeterKey{"youdao", "youdao:"}, 2026, 12).value, 0);

  // New entries go on from there, and a second opening migrates nothing again.
  HistoryEntry added = make_entry(local_time(2026, 12, 10), "新文章", "新结果");
  // 1234 + 430 = 1664 once this entry is added.
  added.charges = {{baidu("20240001"), 430}};
  ASSERT_TRUE(store.add(added).status.ok);
  // A second store opens the upgraded file while the first is still open. The expected sum and
  // count show that nothing was migrated twice.
  HistoryStore again(file());
  ASSERT_TRUE(again.enabled()) << again.problem();
  EXPECT_EQ(again.billed_chars_in_month(baidu("20240001"), 2026, 12).value, 1664);
  EXPECT_EQ(again.list(10).value.size(), 5u);
}

TEST_F(HistoryStoreTest, AddsFromSeveralThreadsAtOnce) {
  HistoryStore store(file());
  ASSERT_TRUE(store.enabled()) << store.problem();
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // The times 1000 + t * 100 + i are unique over 4 threads of 25 entries each. The list
        // calls mix reads with the writes.
        if (!store.add(make_entry(1000 + t * 100 + i, "线程文章" + std::to_string(t), "结果")).status.ok) {
          ++failures;
        }
        store.list(5);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // A limit of -1 returns all 100 entries here.
  EXPECT_EQ(store.list(-1).value.size(), 100u);
  // "线程文章2" appears only in thread 2's articles, one for each of its 25 additions.
  EXPECT_EQ(store.search("线程文章2", 100).value.size(), 25u);
}

TEST_F(HistoryStoreTest, ExportsArticleAndResultAsTextFiles) {
  HistoryEntry entry = make_entry(local_time(2026, 12, 13, 17, 58), "原文\n第二行", "结果\n第二行");
  entry.id = 42;
  auto exported = export_entry(entry, dir_.path());
  ASSERT_TRUE(exported.status.ok) << exported.status.message;
  // Names are the id, then the local date and time from the entry (2026-12-13 17:58:00), then
  // article or result.
  EXPECT_EQ(exported.value.article, dir_.path() / "42-20261213-175800-article.txt");
  EXPECT_EQ(exported.value.result, dir_.path() / "42-20261213-175800-result.txt");
  EXPECT_EQ(test::read_file(exported.value.article), entry.article);
  EXPECT_EQ(test::read_file(exported.value.result), entry.result);

  // Exporting to a folder that does not exist fails; the folder is not created for it.
  EXPECT_FALSE(export_entry(entry, dir_.path() / "missing").status.ok);
}

}  // namespace
}  // namespace yz
