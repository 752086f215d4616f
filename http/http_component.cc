#include "http/http_component.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "http/http_text.h"
#include "http/request_target.h"
#include "text/code_page.h"

namespace yz {
namespace {

using Clock = std::chrono::steady_clock;

// The most a response's declared length reserves before its bytes arrive.
constexpr curl_off_t kMaxReservedBody = 16 * 1024 * 1024;

using http_text::equals_ignoring_case;
using http_text::lower_ascii;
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

// A timeout of 0 or less is no limit; libcurl's own 0 would mean its default.
long connect_limit_ms(int resolve_ms, int connect_ms) {
  if (connect_ms <= 0) return LONG_MAX / 2;
  long limit = connect_ms;
  if (resolve_ms > 0) limit += resolve_ms;
  return limit;
}

void ensure_curl_global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
  int resolve_ms = 0, connect_ms = 0, send_ms = 0, receive_ms = 0;
  int proxy_setting = kProxyDefault;
  std::string proxy_server, proxy_bypass;
  std::string user, password, proxy_user, proxy_password;
  std::string client_certificate;
  long long ignore_flags = 0;
  bool follow_redirects = true;
};

struct Response {
  int status = 0;
  std::string status_text;
  std::vector<std::string> header_lines;
  std::string body;
};

struct HttpComponent::State {
  CURL* curl = nullptr;

  // What Open and the setters collected for the next Send.
  std::string method = "GET";
  std::string url;
  bool asynchronous = false;
  std::vector<std::pair<std::string, std::string>> headers;
  int resolve_ms = 0, connect_ms = 60000, send_ms = 30000, receive_ms = 30000;
  int proxy_setting = kProxyDefault;
  std::string proxy_server, proxy_bypass;
  std::string user, password, proxy_user, proxy_password;
  std::string client_certificate;
  std::map<int, ComponentVariant> options{
      {kOptionIgnoreCertificateErrors, ComponentVariant::of_integer(0)},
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
  void finish_worker();
  void stop_exchange();
};

namespace {

struct Transfer {
  Response* response = nullptr;
  std::atomic<bool>* abort_requested = nullptr;
  CURL* curl = nullptr;
  int send_ms = 0;
  int receive_ms = 0;
  bool connected = false;
  curl_off_t last_down = 0;
  curl_off_t last_up = 0;
  Clock::time_point last_activity;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  try {
    std::string& body = transfer->response->body;
    if (body.empty()) {
      // A declared length sizes the buffer once instead of growing it step
      // by step; a claim beyond kMaxReservedBody is not taken on trust.
      curl_off_t length = -1;
      if (curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
          length > 0) {
        body.reserve(static_cast<size_t>(std::min<curl_off_t>(length, kMaxReservedBody)));
      }
    }
    body.append(data, size * count);
  } catch (const std::bad_alloc&) {
    return 0;  // ends the exchange as failed
  }
  return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  try {
    Response& response = *transfer->response;
    if (line.starts_with("HTTP/")) {
      // A new status line: an interim or redirect response has ended.
      response.header_lines.clear();
      response.body.clear();
      response.status_text.clear();
      size_t code = line.find(' ');
      size_t text = code == std::string_view::npos ? code : line.find(' ', code + 1);
      if (text != std::string_view::npos) response.status_text = std::string(line.substr(text + 1));
    } else if (!line.empty()) {
      response.header_lines.emplace_back(line);
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return size * count;
}

// Ends an exchange that stood still longer than the send or receive limit,
// or that Abort asked to end.
int on_progress(void* user, curl_off_t down_total, curl_off_t down_now, curl_off_t up_total,
                curl_off_t up_now) {
  (void)down_total;
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->abort_requested->load()) return 1;
  Clock::time_point now = Clock::now();
  if (!transfer->connected) {
    curl_off_t connect_time = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_CONNECT_TIME_T, &connect_time);
    if (connect_time <= 0) return 0;  // the connect limit covers this phase
    transfer->connected = true;
    transfer->last_activity = now;
  }
  if (down_now != transfer->last_down || up_now != transfer->last_up) {
    transfer->last_down = down_now;
    transfer->last_up = up_now;
    transfer->last_activity = now;
    return 0;
  }
  bool sending = up_total > 0 && up_now < up_total;
  int limit_ms = sending ? transfer->send_ms : transfer->receive_ms;
  if (limit_ms > 0 && now - transfer->last_activity > std::chrono::milliseconds(limit_ms)) return 1;
  return 0;
}

}  // namespace

Exchange HttpComponent::State::snapshot(std::optional<std::string_view> body,
                                        bool copy_body) const {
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
  e.resolve_ms = resolve_ms;
  e.connect_ms = connect_ms;
  e.send_ms = send_ms;
  e.receive_ms = receive_ms;
  e.proxy_setting = proxy_setting;
  e.proxy_server = proxy_server;
  e.proxy_bypass = proxy_bypass;
  e.user = user;
  e.password = password;
  e.proxy_user = proxy_user;
  e.proxy_password = proxy_password;
  e.client_certificate = client_certificate;
  e.ignore_flags = integer_of(options.at(kOptionIgnoreCertificateErrors));
  e.follow_redirects = integer_of(options.at(kOptionFollowRedirects)) != 0;
  return e;
}

Response HttpComponent::State::perform(const Exchange& e) {
  Response response;
  // The URL goes out as fetch_page sends it: UTF-8, percent-encoded.
  std::optional<std::string> url = wire_url(e.url);
  if (!url) return response;
  Transfer transfer;
  transfer.response = &response;
  transfer.abort_requested = &abort_requested;
  transfer.curl = curl;
  transfer.send_ms = e.send_ms;
  transfer.receive_ms = e.receive_ms;
  transfer.last_activity = Clock::now();

  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url->c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A secure request is never redirected to plain HTTP.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, url->starts_with("https:") ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_limit_ms(e.resolve_ms, e.connect_ms));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, e.follow_redirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);

  // Only flags the TLS layer can honour one by one loosen the checks: an
  // unknown authority turns off the chain check, a wrong name the host check.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, (e.ignore_flags & kIgnoreUnknownAuthority) ? 0L : 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, (e.ignore_flags & kIgnoreInvalidCommonName) ? 0L : 2L);
  if (!e.client_certificate.empty()) {
    curl_easy_setopt(curl, CURLOPT_SSLCERT, e.client_certificate.c_str());
    curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "PEM");
    curl_easy_setopt(curl, CURLOPT_SSLKEY, e.client_certificate.c_str());
  }

  // Direct unless a proxy was named: the environment does not pick one.
  if (e.proxy_setting == kProxyNamed && !e.proxy_server.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXY, e.proxy_server.c_str());
    if (!e.proxy_bypass.empty()) curl_easy_setopt(curl, CURLOPT_NOPROXY, e.proxy_bypass.c_str());
  } else {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
  }
  if (!e.user.empty() || !e.password.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, e.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, e.password.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  }
  if (!e.proxy_user.empty() || !e.proxy_password.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, e.proxy_user.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, e.proxy_password.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
  }

  std::string method = e.method.empty() ? "GET" : e.method;
  std::string upper = method;
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  static const char kNoBody[] = "";
  if (e.body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(e.body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, e.body->data());
  } else if (upper == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (upper == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kNoBody);
  }
  bool native = (method == "GET" && !e.body) || (method == "POST") || (method == "HEAD" && !e.body);
  if (!native) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());

  // Send exactly the caller's headers: none of libcurl's own Accept,
  // Content-Type or Expect unless the caller set them.
  curl_slist* list = nullptr;
  bool has_accept = false, has_content_type = false, has_expect = false;
  for (const auto& [name, value] : e.headers) {
    has_accept |= equals_ignoring_case(name, "Accept");
    has_content_type |= equals_ignoring_case(name, "Content-Type");
    has_expect |= equals_ignoring_case(name, "Expect");
    std::string line = name + ": " + value;
    if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
  }
  auto suppress = [&list](const char* line) {
    if (curl_slist* grown = curl_slist_append(list, line)) list = grown;
  };
  if (!has_accept) suppress("Accept:");
  if (!has_content_type) suppress("Content-Type:");
  if (!has_expect) suppress("Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);

  CURLcode code = curl_easy_perform(curl);
  // A redirect that may not be followed (to plain HTTP from HTTPS) leaves the
  // redirect itself as the response, as when following is off.
  const bool refused_redirect = code == CURLE_UNSUPPORTED_PROTOCOL && !response.header_lines.empty();
  long status = 0;
  if (code == CURLE_OK || refused_redirect) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(list);
  if ((code != CURLE_OK && !refused_redirect) || status <= 0) return Response{};
  response.status = static_cast<int>(status);
  return response;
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
    ensure_curl_global_init();
    std::shared_ptr<HttpComponent> component(new HttpComponent());
    component->state_->curl = curl_easy_init();
    if (component->state_->curl == nullptr) return nullptr;
    return component;
  } catch (const std::exception&) {
    return nullptr;
  }
}

HttpComponent::HttpComponent() : state_(std::make_unique<State>()) {}

HttpComponent::~HttpComponent() {
  state_->stop_exchange();
  if (state_->curl) curl_easy_cleanup(state_->curl);
}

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
  // A line break would smuggle further headers into the request.
  if (name.empty() || name.find_first_of("\r\n:") != std::string_view::npos ||
      value.find_first_of("\r\n") != std::string_view::npos) {
    return;
  }
  auto& headers = state_->headers;
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    if (equals_ignoring_case(it->first, name)) {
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
    if (charset == "gbk" || charset == "gb2312" || charset == "gb18030" || charset == "cp936" ||
        charset == "x-gbk") {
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
    if (equals_ignoring_case(std::string_view(line).substr(0, colon), name)) {
      return std::string(trim(std::string_view(line).substr(colon + 1)));
    }
  }
  return "";
}

void HttpComponent::SetTimeouts(int resolve_ms, int connect_ms, int send_ms, int receive_ms) {
  state_->resolve_ms = resolve_ms;
  state_->connect_ms = connect_ms;
  state_->send_ms = send_ms;
  state_->receive_ms = receive_ms;
}

void HttpComponent::SetProxy(int setting, std::string_view server, std::string_view bypass) {
  state_->proxy_setting = setting;
  state_->proxy_server = std::string(server);
  state_->proxy_bypass = std::string(bypass);
}

void HttpComponent::SetCredentials(std::string_view user, std::string_view password, int target) {
  if (target == kCredentialsForProxy) {
    state_->proxy_user = std::string(user);
    state_->proxy_password = std::string(password);
  } else {
    state_->user = std::string(user);
    state_->password = std::string(password);
  }
}

void HttpComponent::SetClientCertificate(std::string_view name) {
  state_->client_certificate = std::string(name);
}

void HttpComponent::SetAutoLogonPolicy(int) {}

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
