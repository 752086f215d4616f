// When a rewrite cannot be kept in the history, every front end says so:
// the rewrite command and a batch with one line on standard error, the
// local HTTP API with history_problem in its answer. The causes are made
// real for root too: a configuration folder mounted read-only (a bind
// mount) and one on a small tmpfs filled to the last byte, both in a mount
// namespace of the test's own (tests/support/private_mounts.h).
#include <httplib.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/history_store.h"
#include "tests/server/serve_fixture.h"
#include "tests/support/private_mounts.h"
#include "tests/support/program_run.h"
#include "translate/utf8_json.h"

namespace yz {
namespace {

namespace fs = std::filesystem;
using test::kArticle;
using test::kRewritten;

constexpr char kNotKept[] = "本次改写未记入历史";
constexpr char kCountLine[] = "伪原创：9字";

enum class Cause { kNone, kReadOnlyFolder, kFullDisk };

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int lines_with(const std::string& text, const std::string& part) {
  int count = 0;
  for (const std::string& line : lines_of(text)) count += line.find(part) != std::string::npos;
  return count;
}

class HistoryProblemTest : public test::ServeFixture {
 protected:
  void SetUp() override {
    ServeFixture::SetUp();
    // After the fake has started its threads: they stay where they were.
    mounts_.emplace();
    if (!mounts_->usable()) GTEST_SKIP() << "no mount namespace of the test's own: " << mounts_->problem();
  }
  void TearDown() override { mounts_.reset(); }

  // A configuration folder with the keys where the history cannot be kept
  // for `cause`; it becomes the folder the program is started with.
  void prepare_config(Cause cause, const std::string& name) {
    config_ = dir_.path() / name;
    fs::create_directories(config_);
    if (cause == Cause::kFullDisk) {
      ASSERT_TRUE(mounts_->mount_tmpfs(config_, 64 * 1024)) << mounts_->problem();
    }
    write_keys(config_);
    if (cause == Cause::kFullDisk) {
      ASSERT_TRUE(test::fill_file_system(config_));
    } else if (cause == Cause::kReadOnlyFolder) {
      ASSERT_TRUE(mounts_->make_read_only(config_)) << mounts_->problem();
    }
  }

  test::ProgramResult run(const std::vector<std::string>& arguments, const std::optional<std::string>& input) {
    std::string command = test::shell_quoted(YZ_APP_BINARY);
    for (const std::string& word : program_options()) command += " " + test::shell_quoted(word);
    for (const std::string& word : arguments) command += " " + test::shell_quoted(word);
    const fs::path io = dir_.path() / "io";
    fs::create_directories(io);
    return test::run_program(command, io, input);
  }

  // The history files the folder holds.
  std::vector<std::string> history_files() const {
    std::vector<std::string> found;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      const fs::path file = config_ / (std::string(kHistoryFileName) + suffix);
      if (fs::exists(file)) found.push_back(file.filename().string());
    }
    return found;
  }

  std::optional<test::PrivateMounts> mounts_;
};

TEST_F(HistoryProblemTest, EveryFrontEndSaysWhenTheRewriteIsNotKept) {
  struct Case {
    const char* what;
    Cause cause;
  };
  const Case cases[] = {
      {"a writable folder", Cause::kNone},
      {"a read-only folder", Cause::kReadOnlyFolder},
      {"a full disk", Cause::kFullDisk},
  };
  const fs::path in = dir_.path() / "in";
  fs::create_directories(in);
  test::write_file(in / "a.txt", kArticle);
  test::write_file(in / "b.txt", kArticle);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "config" + std::to_string(n++);
    prepare_config(c.cause, name);
    const bool told = c.cause != Cause::kNone;

    // One rewrite: one line, the count still last.
    const test::ProgramResult one = run({"rewrite"}, std::string(kArticle));
    EXPECT_EQ(one.exit_code, 0) << one.err;
    EXPECT_EQ(one.out.substr(0, one.out.find_last_not_of('\n') + 1), kRewritten);
    EXPECT_EQ(lines_with(one.err, kNotKept), told ? 1 : 0) << one.err;
    ASSERT_FALSE(lines_of(one.err).empty());
    EXPECT_EQ(lines_of(one.err).back(), kCountLine) << one.err;

    // A batch of two: one line for the batch.
    const test::ProgramResult batch =
        run({"rewrite", in.string(), "--out-dir", (dir_.path() / name).string() + "-out"}, std::nullopt);
    EXPECT_EQ(batch.exit_code, 0) << batch.err;
    EXPECT_EQ(lines_with(batch.err, kNotKept), told ? 1 : 0) << batch.err;

    // The API: a field of the JSON answer, a header of the plain one.
    auto server = start();
    auto client = client_of(*server);
    auto json = client->Post("/api/rewrite", httplib::Params{{"content", kArticle}});
    ASSERT_TRUE(json);
    EXPECT_EQ(json->status, 200) << json->body;
    Utf8Json answer = json_of(json);
    EXPECT_EQ(answer.text("result"), kRewritten);
    EXPECT_EQ(answer.exists("history_problem"), true);
    EXPECT_EQ(answer.is_string("history_problem"), told) << json->body;
    if (told) {
      EXPECT_NE(answer.text("history_problem").find(kNotKept), std::string::npos) << json->body;
    }
    auto plain = client->Post("/api/rewrite", httplib::Params{{"content", kArticle}, {"format", "text"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->body, kRewritten);
    EXPECT_EQ(plain->get_header_value("X-History-Kept"), told ? "no" : "");
    server.reset();

    // A full disk leaves no empty database behind.
    if (c.cause == Cause::kNone) {
      EXPECT_EQ(HistoryStore(history_file_path(config_)).list(10).value.size(), 5u);
    } else {
      EXPECT_TRUE(history_files().empty()) << history_files().front();
    }
  }
}

TEST_F(HistoryProblemTest, ADiskThatFillsUpLaterIsToldAndTheHistoryStaysWhole) {
  prepare_config(Cause::kNone, "config");
  ASSERT_TRUE(mounts_->mount_tmpfs(config_, 1024 * 1024)) << mounts_->problem();
  write_keys(config_);
  const test::ProgramResult first = run({"rewrite"}, std::string(kArticle));
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(lines_with(first.err, kNotKept), 0) << first.err;

  ASSERT_TRUE(test::fill_file_system(config_));
  const test::ProgramResult second = run({"rewrite"}, std::string(kArticle));
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(lines_with(second.err, kNotKept), 1) << second.err;

  // Room again: the first entry is there, the second is not.
  fs::remove(config_ / "filler");
  HistoryStore store(history_file_path(config_));
  const auto listed = store.list(10);
  ASSERT_TRUE(listed.status.ok) << listed.status.message;
  EXPECT_EQ(listed.value.size(), 1u);
}

}  // namespace
}  // namespace yz
