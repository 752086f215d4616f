// A machine with nothing set up, end to end through the program: no keys
// (the rewrite refuses with one line that says what to do, a screenshot run
// is not held up by the settings dialog), `credentials` from standard input
// leading to a working rewrite and on a terminal, and the cause of a request that got no
// answer (a name that does not resolve, a closed port, a server that never
// answers, a certificate that is not trusted).
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/app_fixtures.h"
#include "tests/support/fake_translate_api.h"
#include "tests/support/program_run.h"

namespace yz {
namespace {

constexpr char kAppId[] = "20240001";
constexpr char kSecret[] = "s3cretKey";

using RunResult = test::ProgramResult;

class FirstRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(api_.start()); }

  std::filesystem::path credentials_path() const { return dir_.path() / "RegistrationKey.txt"; }

  // Runs the program over the temporary folder (no credentials file unless a
  // test writes one) with `arguments` (already shell-quoted) and `input` on
  // standard input, which is a file, never a terminal.
  RunResult run(const std::string& arguments, const std::string& input = "") {
    return test::run_program(test::shell_quoted(YZ_APP_BINARY) + " --config-dir " +
                                 test::shell_quoted(dir_.path().string()) + " " + arguments,
                             io_.path(), input);
  }
  std::string fake_api() const { return "--translate-url " + api_.endpoint_url(); }

  FakeTranslateApi api_{kAppId, kSecret};
  test::TempDir dir_;  // the configuration folder
  test::TempDir io_;   // the program's standard streams
};

TEST_F(FirstRunTest, RewriteWithoutKeysExitsTwoWithOneLineThatSaysWhatToDo) {
  struct Case {
    const char* what;
    const char* file;  // nullptr: no credentials file at all
    const char* missing;
  };
  const Case cases[] = {
      {"no file", nullptr, "AppID 和密钥"},
      {"empty keys", "{\"AppID\":\"\",\"SecretKey\":\"\"}", "AppID 和密钥"},
      {"no secret key", "{\"AppID\":\"20240001\",\"SecretKey\":\" \"}", "密钥"},
      {"no AppID", "{\"SecretKey\":\"s3cretKey\"}", "AppID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(credentials_path());
    if (c.file) test::write_file(credentials_path(), c.file);
    RunResult result = run("rewrite " + fake_api(), "你好");
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    const std::string expected = std::string("yanzhou: 尚未填写 ") + c.missing + "（" + credentials_path().string() +
                                 "）：请运行 yanzhou credentials 输入，或在窗口中点击“设置”按钮填写。\n";
    EXPECT_EQ(result.err, expected);
    EXPECT_EQ(api_.request_count(), 0);
    // Nothing is written on the way.
    EXPECT_EQ(std::filesystem::exists(credentials_path()), c.file != nullptr);
  }
}

TEST_F(FirstRunTest, CredentialsFromStandardInputLeadToAWorkingRewrite) {
  RunResult before = run("rewrite " + fake_api(), "你好");
  ASSERT_EQ(before.exit_code, 2) << before.err;

  RunResult saved = run("credentials", std::string("  ") + kAppId + " \r\n\t" + kSecret + "  \n");
  EXPECT_EQ(saved.exit_code, 0) << saved.err;
  EXPECT_EQ(saved.out, "已保存到 " + credentials_path().string() + "\n");
  EXPECT_EQ(saved.err, "");
  const std::string file = test::read_file(credentials_path());
  EXPECT_NE(file.find(std::string("\"AppID\":\"") + kAppId + "\""), std::string::npos) << file;
  EXPECT_NE(file.find(std::string("\"SecretKey\":\"") + kSecret + "\""), std::string::npos) << file;
  struct stat info {};
  ASSERT_EQ(::stat(credentials_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  RunResult after = run("rewrite " + fake_api(), "你好\n");
  EXPECT_EQ(after.exit_code, 0) << after.err;
  EXPECT_EQ(after.out, "你好\n");
  EXPECT_EQ(api_.request_count(), 2);
}

// Reads from the terminal's controlling side until `wanted` has been seen
// (empty: until the program has closed it), for at most 10 s.
std::string read_terminal(int fd, std::string& seen, const std::string& wanted) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < give_up) {
    if (!wanted.empty() && seen.find(wanted) != std::string::npos) break;
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the program has ended
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  return seen;
}

TEST_F(FirstRunTest, CredentialsOnATerminalAsksForEachKeyAndDoesNotEchoTheSecret) {
  const std::string config_dir = dir_.path().string();
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(YZ_APP_BINARY, "yanzhou", "--config-dir", config_dir.c_str(), "credentials", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string seen;
  read_terminal(terminal, seen, "AppID: ");
  ASSERT_EQ(::write(terminal, " 20240001 \n", 11), 11);
  read_terminal(terminal, seen, "（输入时不显示）: ");
  ASSERT_EQ(::write(terminal, "TopSecret9\n", 11), 11);
  read_terminal(terminal, seen, "");
  ::close(terminal);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
  // The AppID is echoed as typed; the key is not.
  EXPECT_NE(seen.find(" 20240001 "), std::string::npos) << seen;
  EXPECT_EQ(seen.find("TopSecret9"), std::string::npos) << seen;
  EXPECT_NE(seen.find("已保存到 " + credentials_path().string()), std::string::npos) << seen;
  EXPECT_EQ(test::read_file(credentials_path()), "{\"AppID\":\"20240001\",\"SecretKey\":\"TopSecret9\"}");
}

TEST_F(FirstRunTest, CredentialsRefusesAnEmptyKeyAndKeepsAnUnreadableFile) {
  const std::string refused[] = {"", "20240001\n", "20240001\n  \n", "\ns3cretKey\n"};
  for (const std::string& input : refused) {
    SCOPED_TRACE(input);
    RunResult result = run("credentials", input);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("为空，未保存"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(credentials_path()));
  }

  // A file the program cannot read is kept aside, as the settings dialog does.
  const std::string broken = "[\"old\"]";
  test::write_file(credentials_path(), broken);
  RunResult result = run("credentials", std::string(kAppId) + "\n" + kSecret + "\n");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(test::read_file(credentials_path().string() + ".bak"), broken);
  EXPECT_NE(test::read_file(credentials_path()).find(kSecret), std::string::npos);
  // The key is written nowhere but the file.
  EXPECT_EQ(result.out.find(kSecret), std::string::npos);
  EXPECT_EQ(result.err.find(kSecret), std::string::npos);

  RunResult extra = run("credentials now");
  EXPECT_EQ(extra.exit_code, 2);
  EXPECT_EQ(extra.err, "yanzhou: credentials 不带参数：now\n");
}

// ---- requests that get no answer ----

// A port on 127.0.0.1 bound a moment ago and released: nothing listens there.
int closed_port() {
  const std::string url = test::unreachable_base_url();  // "http://127.0.0.1:PORT/svc/"
  const std::size_t colon = url.rfind(':');
  return std::atoi(url.c_str() + colon + 1);
}

// A socket that listens and never accepts: the kernel completes the
// connection, the request is sent, and no answer ever comes.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 8) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~SilentServer() {
    if (fd_ >= 0) ::close(fd_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// An HTTPS server with a certificate made for the test and signed by no one.
class SelfSignedServer {
 public:
  explicit SelfSignedServer(const std::filesystem::path& dir) {
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    if (!server_->is_valid()) return;
    server_->Post(".*", [this](const httplib::Request&, httplib::Response& response) {
      ++requests_;
      response.set_content("{}", "application/json");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 500 && !server_->is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~SelfSignedServer() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  SelfSignedServer(const SelfSignedServer&) = delete;
  SelfSignedServer& operator=(const SelfSignedServer&) = delete;
  bool running() const { return server_ && port_ > 0 && server_->is_running(); }
  int port() const { return port_; }
  int requests() const { return requests_; }

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> requests_{0};
};

TEST_F(FirstRunTest, RequestWithoutAnAnswerNamesTheCauseUnderTheErrorLines) {
  test::write_file(credentials_path(), std::string("{\"AppID\":\"") + kAppId + "\",\"SecretKey\":\"" + kSecret + "\"}");
  SilentServer silent;
  ASSERT_GT(silent.port(), 0);
  test::TempDir tls_dir;
  SelfSignedServer tls(tls_dir.path());
  ASSERT_TRUE(tls.running()) << "could not start the HTTPS server";
  const std::string path = "/api/trans/vip/translate";

  struct Case {
    const char* what;
    std::string url;
    const char* cause;      // our explanation
    const char* transport;  // a part of libcurl's own text
  };
  const Case cases[] = {
      {"a name that does not resolve", "http://yanzhou-first-run.invalid" + path, "无法解析主机名", "resolve"},
      {"a closed port", "http://127.0.0.1:" + std::to_string(closed_port()) + path, "连接被拒绝", "127.0.0.1"},
      {"a server that never answers", "http://127.0.0.1:" + std::to_string(silent.port()) + path, "连接超时",
       "timed out"},
      {"a self-signed certificate", "https://127.0.0.1:" + std::to_string(tls.port()) + path, "证书不受信任",
       "certificate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult result = run("rewrite --translate-url '" + c.url + "' --request-timeout 1 --max-tries 1", "你好");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    // The error lines as they always were, then the cause in its own paragraph.
    const std::string lines = "错误代码: -1\n错误信息: Http.GetStatus() = 0\n\n";
    ASSERT_EQ(result.err.substr(0, lines.size()), lines) << result.err;
    const std::string advice = result.err.substr(lines.size());
    EXPECT_EQ(advice.rfind(c.cause, 0), 0u) << advice;
    EXPECT_NE(advice.find(c.transport), std::string::npos) << advice;
    EXPECT_NE(advice.find("请检查"), std::string::npos) << advice;
  }
  // The certificate was refused before anything was sent.
  EXPECT_EQ(tls.requests(), 0);
}

}  // namespace
}  // namespace yz
