// ServeFixture: the real `yanzhou serve` started on a port the system
// picks, in a configuration folder of the test's own with the keys of a
// local fake of the translation API, for the server's end-to-end tests.
#ifndef YANZHOU_TESTS_SERVER_SERVE_FIXTURE_H_
#define YANZHOU_TESTS_SERVER_SERVE_FIXTURE_H_

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/app_fixtures.h"
#include "tests/support/serve_process.h"
#include "tests/support/tiered_fake_api.h"
#include "translate/utf8_json.h"

namespace yz::test {

constexpr char kAppId[] = "20240001";
constexpr char kSecret[] = "s3cretKey";
constexpr char kArticle[] = "我们的文章\n非常好";
constexpr char kRewritten[] = "咱们的文稿\n十分好";

inline TieredFakeApi::Limits unlimited(std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
  TieredFakeApi::Limits limits;
  limits.requests_per_second = 0;
  limits.delay = delay;
  return limits;
}

class ServeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(api_.start());
    write_keys(dir_.path());
  }

  // The fake's keys in the folder's RegistrationKey.txt.
  static void write_keys(const std::filesystem::path& folder) {
    write_file(folder / "RegistrationKey.txt",
               std::string("{\"AppID\":\"") + kAppId + "\",\"SecretKey\":\"" + kSecret + "\"}");
  }

  // The options that point the program at the configuration folder and the
  // fake, before the command.
  std::vector<std::string> program_options() const {
    return {"--config-dir", config_dir().string(), "--translate-url", api_.endpoint_url(), "--qps", "50"};
  }

  // Starts the server on a port the system picks, with `extra` arguments.
  std::unique_ptr<ServeProcess> start(const std::vector<std::string>& extra = {},
                                      const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = program_options();
    args.push_back("serve");
    bool listen_given = false;
    for (const std::string& arg : extra) listen_given |= arg == "--listen";
    if (!listen_given) args.insert(args.end(), {"--listen", "127.0.0.1:0"});
    args.insert(args.end(), extra.begin(), extra.end());
    auto process = std::make_unique<ServeProcess>(YZ_APP_BINARY, args, env, (dir_.path() / "serve.err").string());
    return process;
  }

  // A client of the started server; fails the test when it did not start.
  std::unique_ptr<httplib::Client> client_of(ServeProcess& process) {
    auto port = process.wait_for_port();
    EXPECT_TRUE(port) << process.err_text();
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port.value_or(1));
    client->set_read_timeout(60, 0);
    return client;
  }

  static Utf8Json json_of(const httplib::Result& result) {
    Utf8Json json;
    EXPECT_TRUE(result && json.parse(result->body)) << (result ? result->body : "no answer");
    return json;
  }

  std::filesystem::path config_dir() const { return config_.empty() ? dir_.path() : config_; }

  TieredFakeApi api_{kAppId, kSecret, unlimited()};
  TempDir dir_;
  std::filesystem::path config_;  // empty: dir_ itself
};

}  // namespace yz::test

#endif  // YANZHOU_TESTS_SERVER_SERVE_FIXTURE_H_
