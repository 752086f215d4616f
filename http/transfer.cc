#include "http/transfer.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <new>
#include <utility>

#include <curl/curl.h>

#include "http/http_text.h"
#include "text/ascii.h"

namespace yz {

namespace {

bool global_setup_succeeded() {
  static std::once_flag once;
  static bool succeeded = false;
  std::call_once(once, [] { succeeded = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return succeeded;
}

using Clock = std::chrono::steady_clock;
using http_text::is_header_name;

// The most a response's declared length reserves before its bytes arrive.
constexpr std::size_t kMaxReservedBody = 16 * 1024 * 1024;
// How often a stepwise exchange looks at its cancel flag, deadline and
// send and receive limits while nothing arrives.
constexpr long kPollMs = 50;

// The send and receive limits of one exchange: when a byte last moved.
struct StallWatch {
  CURL* curl = nullptr;
  bool secure = false;
  long send_ms = 0;     // 0: no limit
  long receive_ms = 0;  // 0: no limit
  bool connected = false;
  Clock::time_point last_byte;
  curl_off_t last_up = 0;
  bool stalled = false;

  bool limited() const { return send_ms > 0 || receive_ms > 0; }

  void saw_bytes() { last_byte = Clock::now(); }

  // True once the limit of the current phase has passed since the last byte.
  // The connect phase (until the TLS handshake is done for HTTPS) has its
  // own limit, so the clock starts when the connection stands.
  bool passed(curl_off_t up_total, curl_off_t up_now) {
    const Clock::time_point now = Clock::now();
    if (!connected) {
      curl_off_t connected_at = 0;
      curl_easy_getinfo(curl, secure ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &connected_at);
      if (connected_at <= 0) return false;
      connected = true;
      last_byte = now;
    }
    if (up_now != last_up) {
      last_up = up_now;
      last_byte = now;
      return false;
    }
    const bool sending = up_total > 0 && up_now < up_total;
    const long limit = sending ? send_ms : receive_ms;
    if (limit > 0 && now - last_byte >= std::chrono::milliseconds(limit)) stalled = true;
    return stalled;
  }
};

// What the callbacks gather while the exchange runs.
struct Reception {
  CURL* curl = nullptr;
  std::string headers;
  ByteBuffer body;
  std::size_t max_body_bytes = 0;  // 0: no cap
  bool body_too_large = false;
  bool headers_complete = false;  // the blank line after a final status line arrived
  bool in_interim = false;        // reading a 1xx response
  StallWatch watch;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* reception = static_cast<Reception*>(user);
  const size_t length = size * count;
  std::string_view line(data, length);
  reception->watch.saw_bytes();
  try {
    if (starts_with_ignoring_ascii_case(line, "http/")) {
      // A new response: after a 1xx or a redirect only the last one counts.
      reception->headers.assign(line);
      reception->body.clear();
      reception->headers_complete = false;
      reception->in_interim = line.size() > 9 && line[9] == '1';
      return length;
    }
    if (reception->headers_complete) return length;  // trailers of a chunked body
    reception->headers.append(line);
    if (line == "\r\n" || line == "\n") {
      if (reception->in_interim) {
        reception->headers.clear();
      } else {
        reception->headers_complete = true;
      }
    }
    return length;
  } catch (const std::bad_alloc&) {
    return 0;  // libcurl stops the transfer
  }
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* reception = static_cast<Reception*>(user);
  const size_t length = size * count;
  reception->watch.saw_bytes();
  ByteBuffer& body = reception->body;
  const std::size_t cap = reception->max_body_bytes;
  if (cap != 0 && length > cap - std::min(cap, body.size())) {
    reception->body_too_large = true;
    return 0;  // libcurl stops the transfer
  }
  try {
    if (body.empty()) {
      // A declared length sizes the buffer once instead of step by step; a
      // claim beyond kMaxReservedBody (or the cap) is not taken on trust.
      curl_off_t declared = -1;
      if (curl_easy_getinfo(reception->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK &&
          declared > 0) {
        std::size_t reserve = std::min(static_cast<std::size_t>(declared), kMaxReservedBody);
        if (cap != 0) reserve = std::min(reserve, cap);
        body.reserve(reserve);
      }
    }
    body.append(data, length);
    return length;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Called by libcurl as the exchange runs (and on every step of a stepwise
// one); a non-zero answer ends the exchange.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t up_total, curl_off_t up_now) {
  return static_cast<Reception*>(user)->watch.passed(up_total, up_now) ? 1 : 0;
}

}  // namespace

bool transfer_available() { return global_setup_succeeded(); }

Transfer::Transfer() {
  if (!global_setup_succeeded()) return;
  CURL* curl = curl_easy_init();
  if (!curl) return;
  handle_ = curl;
  // A failure here leaves the handle unusable.
  if (!apply_shared_settings()) {
    curl_easy_cleanup(curl);
    handle_ = nullptr;
  }
}

// Settings every exchange of the system shares.
bool Transfer::apply_shared_settings() {
  CURL* curl = static_cast<CURL*>(handle_);
  return curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_PROXY, "") == CURLE_OK;
}

bool Transfer::reset() {
  if (!handle_) return false;
  curl_easy_reset(static_cast<CURL*>(handle_));
  if (header_list_) curl_slist_free_all(header_list_);
  header_list_ = nullptr;
  body_.clear();
  client_certificate_.clear();
  secure_ = false;
  send_ms_ = 0;
  receive_ms_ = 0;
  return apply_shared_settings();
}

Transfer::~Transfer() {
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
  if (header_list_) curl_slist_free_all(header_list_);
}

bool Transfer::set_url(const std::string& url) {
  if (!handle_) return false;
  secure_ = starts_with_ignoring_ascii_case(url, "https:");
  return curl_easy_setopt(static_cast<CURL*>(handle_), CURLOPT_URL, url.c_str()) == CURLE_OK;
}

bool Transfer::set_proxy(std::string_view address) {
  if (!handle_) return false;
  std::string proxy;
  if (!address.empty()) {
    proxy = address.find("://") == std::string_view::npos ? "http://" + std::string(address) : std::string(address);
  }
  // The empty text also keeps libcurl from reading a proxy from the environment.
  return curl_easy_setopt(static_cast<CURL*>(handle_), CURLOPT_PROXY, proxy.c_str()) == CURLE_OK;
}

bool Transfer::set_proxy_bypass(const std::string& hosts) {
  if (!handle_) return false;
  return curl_easy_setopt(static_cast<CURL*>(handle_), CURLOPT_NOPROXY, hosts.c_str()) == CURLE_OK;
}

bool Transfer::set_timeouts(long connect_ms, long send_ms, long receive_ms) {
  if (!handle_) return false;
  // libcurl's own 0 would mean its default of 300 s, not "no limit".
  constexpr long kNoLimit = LONG_MAX / 2;
  send_ms_ = std::max(0L, send_ms);
  receive_ms_ = std::max(0L, receive_ms);
  return curl_easy_setopt(static_cast<CURL*>(handle_), CURLOPT_CONNECTTIMEOUT_MS,
                          connect_ms > 0 ? connect_ms : kNoLimit) == CURLE_OK;
}

bool Transfer::set_timeouts(long milliseconds) {
  return milliseconds > 0 && set_timeouts(milliseconds, milliseconds, milliseconds);
}

namespace {

bool set_credentials(CURL* curl, bool proxy, const std::string& user, const std::string& password,
                     Transfer::Auth auth) {
  const unsigned long schemes = auth == Transfer::Auth::kBasic ? CURLAUTH_BASIC : CURLAUTH_ANY;
  return curl_easy_setopt(curl, proxy ? CURLOPT_PROXYAUTH : CURLOPT_HTTPAUTH, schemes) == CURLE_OK &&
         curl_easy_setopt(curl, proxy ? CURLOPT_PROXYUSERNAME : CURLOPT_USERNAME, user.c_str()) == CURLE_OK &&
         curl_easy_setopt(curl, proxy ? CURLOPT_PROXYPASSWORD : CURLOPT_PASSWORD, password.c_str()) == CURLE_OK;
}

}  // namespace

bool Transfer::set_server_credentials(const std::string& user, const std::string& password, Auth auth) {
  return handle_ && set_credentials(static_cast<CURL*>(handle_), false, user, password, auth);
}

bool Transfer::set_proxy_credentials(const std::string& user, const std::string& password, Auth auth) {
  return handle_ && set_credentials(static_cast<CURL*>(handle_), true, user, password, auth);
}

bool Transfer::set_certificate_checks(bool check_chain, bool check_host) {
  if (!handle_) return false;
  CURL* curl = static_cast<CURL*>(handle_);
  return curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, check_chain ? 1L : 0L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, check_host ? 2L : 0L) == CURLE_OK;
}

bool Transfer::set_client_certificate(const std::string& pem_path) {
  if (!handle_) return false;
  CURL* curl = static_cast<CURL*>(handle_);
  client_certificate_ = pem_path;
  const char* path = client_certificate_.empty() ? nullptr : client_certificate_.c_str();
  return curl_easy_setopt(curl, CURLOPT_SSLCERT, path) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "PEM") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_SSLKEY, path) == CURLE_OK;
}

bool Transfer::set_redirects(bool follow, bool secure) {
  if (!handle_) return false;
  CURL* curl = static_cast<CURL*>(handle_);
  return curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https") == CURLE_OK;
}

bool Transfer::set_request(std::string_view method, std::string_view body, const std::vector<std::string>& header_lines,
                           EmptyBody empty_body) {
  if (!handle_) return false;
  CURL* curl = static_cast<CURL*>(handle_);
  try {
    // One line per header name, in the order the names first appear, holding
    // the value of the last line with that name.
    std::vector<std::pair<std::string, std::string>> headers;  // lower-case name, line
    for (const std::string& line : header_lines) {
      if (line.empty()) continue;
      size_t colon = line.find(':');
      if (colon == std::string::npos || colon == 0) return false;
      if (line.find_first_of("\r\n") != std::string::npos) return false;
      if (!is_header_name(std::string_view(line).substr(0, colon))) return false;
      std::string name = lower_ascii(std::string_view(line).substr(0, colon));
      auto same =
          std::find_if(headers.begin(), headers.end(), [&](const auto& header) { return header.first == name; });
      if (same != headers.end()) {
        same->second = line;
      } else {
        headers.emplace_back(std::move(name), line);
      }
    }
    auto has = [&](std::string_view name) {
      return std::any_of(headers.begin(), headers.end(), [&](const auto& header) { return header.first == name; });
    };
    // libcurl adds "Accept: */*", a form Content-Type to any request with a
    // body, and an Expect line to large ones; the request carries only what
    // it was given.
    if (!has("accept")) headers.emplace_back("accept", "Accept:");
    if (!has("content-type")) headers.emplace_back("content-type", "Content-Type:");
    if (!has("expect")) headers.emplace_back("expect", "Expect:");

    curl_slist* list = nullptr;
    for (const auto& header : headers) {
      // A line "Name:" without a value leaves that header out altogether.
      curl_slist* grown = curl_slist_append(list, header.second.c_str());
      if (!grown) {
        curl_slist_free_all(list);
        return false;
      }
      list = grown;
    }
    if (header_list_) curl_slist_free_all(header_list_);
    header_list_ = list;
    body_.assign(body);

    const std::string upper = upper_ascii(method);
    const bool is_head = upper == "HEAD";
    const bool sends_body =
        !is_head && (!body_.empty() || (empty_body == EmptyBody::kOnlyForPost ? upper == "POST" : upper != "GET"));
    bool ok = curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list_) == CURLE_OK;
    if (is_head) {
      ok = ok && curl_easy_setopt(curl, CURLOPT_NOBODY, 1L) == CURLE_OK;
    } else if (sends_body) {
      ok = ok &&
           curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size())) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body_.data()) == CURLE_OK;
    } else {
      ok = ok && curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    }
    // The method libcurl sends by itself for these settings needs no naming;
    // any other (or another spelling) is sent as written.
    const bool native = (method == "GET" && !sends_body) || (method == "POST" && sends_body) || method == "HEAD";
    const std::string custom(method);
    ok = ok && curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, native ? nullptr : custom.c_str()) == CURLE_OK;
    return ok;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

TransferOutcome Transfer::perform() { return run(nullptr); }

TransferOutcome Transfer::perform(const TransferControl& control) { return run(&control); }

namespace {

// Drives the easy handle through a multi handle in short polls, so that the
// control's cancel flag and deadline, and the send and receive limits (seen
// by on_progress on every step), take effect within a poll's time.
CURLcode perform_stepwise(CURL* curl, CURLM* multi, const TransferControl& control, TransferOutcome& outcome) {
  if (curl_multi_add_handle(multi, curl) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode code = CURLE_OK;
  const bool has_deadline = control.deadline != Clock::time_point{};
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl) code = message->data.result;
      }
      break;
    }
    if (control.cancel && control.cancel->load(std::memory_order_relaxed)) {
      outcome.cancelled = true;
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int wait_ms = static_cast<int>(kPollMs);
    if (has_deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(control.deadline - Clock::now());
      if (left.count() <= 0) {
        outcome.deadline_passed = true;
        code = CURLE_OPERATION_TIMEDOUT;
        break;
      }
      wait_ms = static_cast<int>(std::min<long long>(wait_ms, left.count()));
    }
    curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
  }
  curl_multi_remove_handle(multi, curl);
  return code;
}

}  // namespace

namespace {

// Where an exchange that ended with `code` stopped, from libcurl's code and
// whether a whole answer came back (`answered`).
TransferOutcome::Stage stage_of(CURL* curl, CURLcode code, bool answered, bool secure, bool& redirect_refused) {
  using Stage = TransferOutcome::Stage;
  switch (code) {
    case CURLE_OK:
      return answered ? Stage::kComplete : Stage::kNoResponse;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      // After an answer this is a redirect to a place that may not be
      // followed (plain HTTP from HTTPS, another scheme).
      redirect_refused = answered;
      return answered ? Stage::kNoResponse : Stage::kBadUrl;
    case CURLE_TOO_MANY_REDIRECTS:
      return Stage::kNoResponse;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
      // Also when a redirect leads to a server that cannot be reached.
      return Stage::kNotSent;
    default:
      break;
  }
  if (answered) return Stage::kBodyBroken;
  // A timeout (or any other break) before the connection stood is a request
  // that could not be sent; after it, a server that did not answer.
  // For HTTPS the connection stands once the TLS handshake is done.
  curl_off_t connected_at = 0;
  curl_easy_getinfo(curl, secure ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &connected_at);
  return connected_at > 0 ? Stage::kNoResponse : Stage::kNotSent;
}

// Points the handle's callbacks at `reception` for one exchange, and away
// again when it is over.
class ReceptionBinding {
 public:
  ReceptionBinding(CURL* curl, Reception& reception, char* error_buffer) : curl_(curl) {
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reception);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reception);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &reception);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }
  ~ReceptionBinding() {
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, nullptr);
  }
  ReceptionBinding(const ReceptionBinding&) = delete;
  ReceptionBinding& operator=(const ReceptionBinding&) = delete;

 private:
  CURL* curl_;
};

}  // namespace

TransferOutcome Transfer::run(const TransferControl* control) {
  TransferOutcome outcome;
  if (!handle_) return outcome;
  CURL* curl = static_cast<CURL*>(handle_);
  Reception reception;
  reception.curl = curl;
  if (control) reception.max_body_bytes = control->max_body_bytes;
  reception.watch.curl = curl;
  reception.watch.secure = secure_;
  reception.watch.send_ms = send_ms_;
  reception.watch.receive_ms = receive_ms_;
  char error_buffer[CURL_ERROR_SIZE] = {};
  CURLcode code = CURLE_FAILED_INIT;
  {
    ReceptionBinding binding(curl, reception, error_buffer);
    if (!control && !reception.watch.limited()) {
      code = curl_easy_perform(curl);
    } else {
      // libcurl's own wait loop looks at the progress only about once a
      // second; stepping it here keeps the limits on time.
      if (!multi_) multi_ = curl_multi_init();
      if (multi_) {
        code = perform_stepwise(curl, static_cast<CURLM*>(multi_), control ? *control : TransferControl{}, outcome);
      }
    }
  }
  outcome.body_too_large = reception.body_too_large;
  if (reception.watch.stalled) {
    outcome.stalled = true;
    code = CURLE_OPERATION_TIMEDOUT;
    error_buffer[0] = '\0';
  }
  outcome.transport_code = static_cast<int>(code);
  if (code != CURLE_OK) {
    outcome.transport_text = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
  }
  // A cancelled, overdue or oversized exchange keeps no partial answer.
  const bool answered =
      reception.headers_complete && !outcome.cancelled && !outcome.deadline_passed && !outcome.body_too_large;
  if (answered) {
    outcome.raw_headers = std::move(reception.headers);
    outcome.body = std::move(reception.body);
  }
  outcome.stage = stage_of(curl, code, answered, secure_, outcome.redirect_refused);
  return outcome;
}

}  // namespace yz
