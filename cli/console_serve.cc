#include "cli/console_serve.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <ostream>
#include <thread>

#include "cli/console_rewrite.h"
#include "core/rewrite_job.h"
#include "core/rewrite_service.h"
#include "platform/interrupt_guard.h"
#include "server/http_api_server.h"
#include "translate/translate_client.h"

namespace yz {
namespace {

// Rewrites that run at once: enough to keep the account's rate busy while
// answers are on their way (a short article waits for one answer at a time),
// few enough that the line, not the limiter, decides who goes first.
std::size_t workers_for_rate(double requests_per_second) {
  return static_cast<std::size_t>(std::clamp(std::ceil(requests_per_second / 2) + 2, 3.0, 32.0));
}

}  // namespace

int run_serve_command(const CommandLine& line, std::ostream& err) {
  const Settings& settings = line.settings;
  const ServeOptions& serve = line.serve;
  auto address = parse_listen_address(serve.listen);
  if (!address) {
    err << "yanzhou: --listen 必须是 地址:端口（IPv6 地址写作 [地址]:端口）：" << serve.listen << '\n';
    return kExitUsage;
  }
  if (!is_loopback_host(address->host) && !serve.token) {
    err << "yanzhou: 在 " << address->host
        << " 上监听时其他机器也能访问，必须设置令牌（环境变量 YANZHOU_SERVE_TOKEN 或 --token）\n";
    return kExitUsage;
  }

  ensure_config_dir(settings);
  TranslateSettings translate_settings;
  if (settings.translate_url) translate_settings.endpoint = *settings.translate_url;
  auto client = std::make_shared<TranslateClient>(translate_settings);
  const CredentialsLoad load = client->init(settings.credentials_file());
  if (load.state == CredentialsLoad::State::kUnreadable) {
    err << "yanzhou: " << load.message() << "（" << settings.credentials_path() << "）\n";
    return kExitUsage;
  }
  if (const std::string missing = missing_keys(*client); !missing.empty()) {
    // Refused at start rather than answered per request: a collection tool
    // might store an error text as an article, and whoever starts the
    // server sees this line.
    err << missing_keys_line(missing, settings.credentials_path()) << '\n';
    return kExitUsage;
  }

  RewriteService service(settings, client);
  HttpApiOptions options;
  options.listen = *address;
  options.token = serve.token;
  options.queue_limit = serve.queue_limit;
  options.read_deadline = std::chrono::seconds(serve.read_deadline_seconds);
  options.max_connections = serve.max_connections;
  options.max_connections_per_client = serve.max_client_connections;
  options.requests_per_second = service.current_job().tier.requests_per_second;
  options.workers = workers_for_rate(options.requests_per_second);
  HttpApiServer server(options, [&service](const RewriteRequest& request, const CancelToken& cancel) {
    return service.run(request, {}, cancel);
  });
  // Set by the stop signals; the watcher thread sees it within a poll.
  auto stop_requested = std::make_shared<std::atomic<bool>>(false);
  InterruptGuard signals(stop_requested, InterruptGuard::BrokenPipe::kIgnore);
  std::string error;
  if (!server.bind(&error)) {
    // The server's reason is for logs; the one way binding fails is named
    // here in the words of the rest of the command line.
    err << "yanzhou: 无法在 " << serve.listen << " 上监听（端口已被占用，或不是本机的地址）\n";
    return kExitUsage;
  }
  std::atomic<bool> served{false};
  std::thread watcher([&server, &served, &stop_requested] {
    while (!stop_requested->load() && !served.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.shutdown();
  });
  const std::string host = address->host.find(':') != std::string::npos ? "[" + address->host + "]" : address->host;
  err << "yanzhou: 正在监听 http://" << host << ':' << server.port() << std::endl;
  server.run();
  served.store(true);
  watcher.join();
  return kExitSuccess;
}

}  // namespace yz
