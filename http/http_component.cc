#include "http/http_component.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "http/http_text.h"
#include "http/request_target.h"
#include "http/transfer.h"
#include "text/ascii.h"
#include "text/code_page.h"

namespace yz {
namespace {

using http_text::is_header_name;
using http_text::trim;

long long integer_of(const ComponentVariant& value) {
  switch (value.kind) {
    case ComponentVariant::Kind::kInteger:
      return value.integer;
    case ComponentVariant::Kind::kText:
      return std::strtoll(value.bytes.c_str(), nullptr, 0);
    default:
      return 0;
  }
}

// Resolve and connect share one limit; a connect limit of 0 or less is none.
long connect_limit_ms(int resolve_ms, int connect_ms) {
  if (connect_ms <= 0) return 0;
  long limit = connect_ms;
  if (resolve_ms > 0) limit += resolve_ms;
  return limit;
}

}  // namespace

ComponentVariant ComponentVariant::of_integer(long long value) {
  ComponentVariant v;
  v.kind = Kind::kInteger;
  v.integer = value;
  return v;
}

ComponentVariant ComponentVariant::of_text(std::string_view text) {
  ComponentVariant v;
  v.kind = Kind::kText;
  v.bytes = std::string(text);
  return v;
}

ComponentVariant ComponentVariant::of_bytes(std::string_view bytes) {
  ComponentVariant v;
  v.kind = Kind::kBytes;
  v.bytes = std::string(bytes);
  return v;
}

// The setters' settings, kept between exchanges.
struct ConnectionSettings {
  int resolve_ms = 0, connect_ms = 60000, send_ms = 30000, receive_ms = 30000;
  int proxy_setting = kProxyDefault;
  std::string proxy_server, proxy_bypass;
  std::string user, password, proxy_user, proxy_password;
  std::string client_certificate;
};

// Everything one exchange needs, copied when Send starts so that an
// asynchronous exchange never reads settings the caller is changing.
struct Exchange {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // The body to send. A synchronous exchange ends before Send returns, so it
  // reads the caller's bytes in place; an asynchronous one owns a copy.
  std::optional<std::string_view> body;
  std::string owned_body;
  ConnectionSettings settings;
  long long ignore_flags = 0;
  bool follow_redirects = true;
  std::size_t max_body = 0;  // 0: no limit
};

struct Response {
  int status = 0;
  std::string status_text;
  std::vector<std::string> header_lines;
  std::string body;
  bool too_large = false;  // the body passed the exchange's limit
};

struct HttpComponent::State {
  // The one exchange at a time runs here; its connection is kept between
  // exchanges.
  std::unique_ptr<Transfer> transfer;

  // What Open and the setters collected for the next Send.
  std::string method = "GET";
  std::string url;
  bool asynchronous = false;
  std::vector<std::pair<std::string, std::string>> headers;
  ConnectionSettings settings;
  std::size_t max_response_bytes = 0;
  std::map<int, ComponentVariant> options{{kOptionIgnoreCertificateErrors, ComponentVariant::of_integer(0)},
                                          {kOptionFollowRedirects, ComponentVariant::of_integer(1)}};

  // The last response, and the exchange in flight; guarded by mutex.
  mutable std::mutex mutex;
  std::condition_variable finished;
  Response response;
  bool running = false;
  std::thread worker;
  std::atomic<bool> abort_requested{false};

  Exchange snapshot(std::optional<std::string_view> body, bool copy_body) const;
  Response perform(const Exchange& exchange);
  bool configure(const Exchange& exchange, const std::string& url);
  void finish_worker();
  void stop_exchange();
};

namespace {

// The final response of an exchange as the component reports it: the
// status line's number and text, and each header line without its CR LF.
Response response_of(TransferOutcome& outcome) {
  Response response;
  std::string_view rest = outcome.raw_headers;
  std::string_view status_line = rest.substr(0, rest.find("\r\n"));
  rest.remove_prefix(std::min(rest.size(), status_line.size() + 2));
  // "HTTP/1.1 200 OK"
  const std::size_t code_at = status_line.find(' ');
  if (code_at == std::string_view::npos) return Response{};
  std::string_view after = status_line.substr(code_at + 1);
  const std::size_t text_at = after.find(' ');
  std::string_view code = after.substr(0, text_at);
  int status = 0;
  auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), status);
  if (error != std::errc() || end != code.data() + code.size() || status <= 0) return Response{};
  response.status = status;
  if (text_at != std::string_view::npos) response.status_text = std::string(after.substr(text_at + 1));
  while (!rest.empty()) {
    std::string_view line = rest.substr(0, rest.find("\r\n"));
    rest.remove_prefix(std::min(rest.size(), line.size() + 2));
    if (!line.empty()) response.header_lines.emplace_back(line);
  }
  response.body = std::move(outcome.body);
  return response;
}

}  // namespace

Exchange HttpComponent::State::snapshot(std::optional<std::string_view> body, bool copy_body) const {
  Exchange e;
  e.method = method;
  e.url = url;
  e.headers = headers;
  if (body && copy_body) {
    e.owned_body = std::string(*body);
    e.body = e.owned_body;
  } else {
    e.body = body;
  }
  e.settings = settings;
  e.max_body = max_response_bytes;
  e.ignore_flags = integer_of(options.at(kOptionIgnoreCertificateErrors));
  e.follow_redirects = integer_of(options.at(kOptionFollowRedirects)) != 0;
  return e;
}

// Every setting of the exchange, on a transfer that forgot the last one's.
bool HttpComponent::State::configure(const Exchange& e, const std::string& url) {
  Transfer& t = *transfer;
  const ConnectionSettings& c = e.settings;
  if (!t.reset() || !t.set_url(url) ||
      !t.set_timeouts(connect_limit_ms(c.resolve_ms, c.connect_ms), c.send_ms, c.receive_ms) ||
      !t.set_redirects(e.follow_redirects, url.starts_with("https:"))) {
    return false;
  }
  // Only flags the TLS layer can honour one by one loosen the checks: an
  // unknown authority turns off the chain check, a wrong name the host check.
  if (!t.set_certificate_checks((e.ignore_flags & kIgnoreUnknownAuthority) == 0,
                                (e.ignore_flags & kIgnoreInvalidCommonName) == 0) ||
      !t.set_client_certificate(c.client_certificate)) {
    return false;
  }
  // Direct unless a proxy was named: the environment does not pick one.
  const bool proxied = c.proxy_setting == kProxyNamed && !c.proxy_server.empty();
  if (!t.set_proxy(proxied ? c.proxy_server : std::string()) ||
      (proxied && !c.proxy_bypass.empty() && !t.set_proxy_bypass(c.proxy_bypass))) {
    return false;
  }
  // Credentials answer the scheme the server or proxy asks for.
  using Auth = Transfer::Auth;
  if ((!c.user.empty() || !c.password.empty()) && !t.set_server_credentials(c.user, c.password, Auth::kAnyOffered)) {
    return false;
  }
  if ((!c.proxy_user.empty() || !c.proxy_password.empty()) &&
      !t.set_proxy_credentials(c.proxy_user, c.proxy_password, Auth::kAnyOffered)) {
    return false;
  }
  std::vector<std::string> lines;
  lines.reserve(e.headers.size());
  for (const auto& [name, value] : e.headers) lines.push_back(name + ": " + value);
  // Without a body, methods other than GET and HEAD still send an empty one.
  return t.set_request(e.method.empty() ? "GET" : e.method, e.body.value_or(std::string_view()), lines,
                       Transfer::EmptyBody::kUnlessGet);
}

Response HttpComponent::State::perform(const Exchange& e) {
  // The URL goes out as fetch_page sends it: UTF-8, percent-encoded.
  std::optional<std::string> url = wire_url(e.url);
  if (!url || !configure(e, *url)) return Response{};
  TransferControl control;
  control.cancel = &abort_requested;
  control.max_body_bytes = e.max_body;
  TransferOutcome outcome = transfer->perform(control);
  if (outcome.body_too_large) {
    Response refused;
    refused.too_large = true;
    return refused;
  }
  // A redirect that may not be followed (to plain HTTP from HTTPS) leaves the
  // redirect itself as the response, as when following is off.
  if (outcome.stage != TransferOutcome::Stage::kComplete && !outcome.redirect_refused) {
    return Response{};
  }
  return response_of(outcome);
}

void HttpComponent::State::finish_worker() {
  if (worker.joinable()) worker.join();
}

void HttpComponent::State::stop_exchange() {
  abort_requested = true;
  finish_worker();
  abort_requested = false;
}

std::shared_ptr<HttpComponent> HttpComponent::create() {
  try {
    std::shared_ptr<HttpComponent> component(new HttpComponent());
    component->state_->transfer = std::make_unique<Transfer>();
    if (!component->state_->transfer->opened()) return nullptr;
    return component;
  } catch (const std::exception&) {
    return nullptr;
  }
}

HttpComponent::HttpComponent() : state_(std::make_unique<State>()) {}

HttpComponent::~HttpComponent() { state_->stop_exchange(); }

void HttpComponent::Open(std::string_view method, std::string_view url, bool asynchronous) {
  state_->stop_exchange();
  state_->method = std::string(method);
  state_->url = std::string(url);
  state_->asynchronous = asynchronous;
  state_->headers.clear();
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->response = Response{};
}

void HttpComponent::SetRequestHeader(std::string_view name, std::string_view value) {
  // A line break would smuggle further headers into the request; a name
  // that is no header name would make the whole request fail.
  if (!is_header_name(name) || value.find_first_of("\r\n") != std::string_view::npos) {
    return;
  }
  auto& headers = state_->headers;
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    if (equal_ignoring_ascii_case(it->first, name)) {
      if (value.empty()) {
        headers.erase(it);
      } else {
        it->second = std::string(value);
      }
      return;
    }
  }
  if (!value.empty()) headers.emplace_back(std::string(name), std::string(value));
}

void HttpComponent::Send(std::optional<std::string_view> body) {
  State& s = *state_;
  s.stop_exchange();
  Exchange exchange = s.snapshot(body, /*copy_body=*/s.asynchronous);
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.response = Response{};
    s.running = true;
  }
  auto run = [&s](const Exchange& e) {
    Response response = s.perform(e);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.response = std::move(response);
    s.running = false;
    s.finished.notify_all();
  };
  if (!s.asynchronous) {
    run(exchange);
    return;
  }
  try {
    // The thread's own Exchange is moved from this one; owned_body moves with
    // it, so body is pointed at the moved copy there.
    s.worker = std::thread(
        [run](Exchange e) {
          if (e.body) e.body = e.owned_body;
          run(e);
        },
        std::move(exchange));
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.running = false;
  }
}

bool HttpComponent::WaitForResponse(std::optional<int> timeout_seconds) {
  State& s = *state_;
  bool done;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!timeout_seconds || *timeout_seconds < 0) {
      s.finished.wait(lock, [&s] { return !s.running; });
    } else {
      s.finished.wait_for(lock, std::chrono::seconds(*timeout_seconds), [&s] { return !s.running; });
    }
    done = !s.running;
  }
  if (done) s.finish_worker();
  return done;
}

void HttpComponent::Abort() { state_->stop_exchange(); }

std::string HttpComponent::ResponseBody() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->response.body;
}

std::string_view HttpComponent::ResponseBodyView() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->running) return {};
  return state_->response.body;
}

std::string HttpComponent::ResponseText() const {
  std::string body = ResponseBody();
  std::string type = lower_ascii(GetResponseHeader("Content-Type"));
  size_t at = type.find("charset=");
  if (at != std::string::npos) {
    std::string_view charset = trim(std::string_view(type).substr(at + 8));
    charset = charset.substr(0, charset.find(';'));
    if (!charset.empty() && charset.front() == '"') charset.remove_prefix(1);
    if (!charset.empty() && charset.back() == '"') charset.remove_suffix(1);
    if (charset == "gbk" || charset == "gb2312" || charset == "gb18030" || charset == "cp936" || charset == "x-gbk") {
      return body.substr(0, body.find('\0'));
    }
  }
  return utf8_bytes_to_text(body);
}

int HttpComponent::Status() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->response.status;
}

std::string HttpComponent::StatusText() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->response.status_text;
}

std::string HttpComponent::GetAllResponseHeaders() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::string all;
  for (const std::string& line : state_->response.header_lines) {
    all += line;
    all += "\r\n";
  }
  if (!all.empty()) all += "\r\n";
  return all;
}

std::string HttpComponent::GetResponseHeader(std::string_view name) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  for (const std::string& line : state_->response.header_lines) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (equal_ignoring_ascii_case(std::string_view(line).substr(0, colon), name)) {
      return std::string(trim(std::string_view(line).substr(colon + 1)));
    }
  }
  return "";
}

void HttpComponent::SetTimeouts(int resolve_ms, int connect_ms, int send_ms, int receive_ms) {
  state_->settings.resolve_ms = resolve_ms;
  state_->settings.connect_ms = connect_ms;
  state_->settings.send_ms = send_ms;
  state_->settings.receive_ms = receive_ms;
}

void HttpComponent::SetProxy(int setting, std::string_view server, std::string_view bypass) {
  state_->settings.proxy_setting = setting;
  state_->settings.proxy_server = std::string(server);
  state_->settings.proxy_bypass = std::string(bypass);
}

void HttpComponent::SetCredentials(std::string_view user, std::string_view password, int target) {
  if (target == kCredentialsForProxy) {
    state_->settings.proxy_user = std::string(user);
    state_->settings.proxy_password = std::string(password);
  } else {
    state_->settings.user = std::string(user);
    state_->settings.password = std::string(password);
  }
}

void HttpComponent::SetClientCertificate(std::string_view name) {
  state_->settings.client_certificate = std::string(name);
}

void HttpComponent::SetAutoLogonPolicy(int) {}

void HttpComponent::SetMaxResponseBytes(std::size_t limit) { state_->max_response_bytes = limit; }

bool HttpComponent::ResponseTooLarge() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->response.too_large;
}

void HttpComponent::SetOption(int index, const ComponentVariant& value) {
  if (index == kOptionIgnoreCertificateErrors || index == kOptionFollowRedirects) {
    if (value.kind == ComponentVariant::Kind::kBytes) return;  // not a number
    state_->options[index] = ComponentVariant::of_integer(integer_of(value));
    return;
  }
  state_->options[index] = value;
}

ComponentVariant HttpComponent::GetOption(int index) const {
  auto it = state_->options.find(index);
  return it == state_->options.end() ? ComponentVariant{} : it->second;
}

}  // namespace yz
