#include "http/transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <new>
#include <utility>

#include "http/http_text.h"

namespace yz {

namespace {

bool global_setup_succeeded() {
  static std::once_flag once;
  static bool succeeded = false;
  std::call_once(once, [] { succeeded = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return succeeded;
}

using http_text::lower_ascii;
using http_text::starts_with_ignoring_case;

// What the callbacks gather while the exchange runs.
struct Reception {
  std::string headers;
  ByteBuffer body;
  std::size_t max_body_bytes = 0;  // 0: no cap
  bool body_too_large = false;
  bool headers_complete = false;  // the blank line after a final status line arrived
  bool in_interim = false;        // reading a 1xx response
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* reception = static_cast<Reception*>(user);
  const size_t length = size * count;
  std::string_view line(data, length);
  try {
    if (starts_with_ignoring_case(line, "http/")) {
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
  if (reception->max_body_bytes != 0 &&
      length > reception->max_body_bytes - std::min(reception->max_body_bytes, reception->body.size())) {
    reception->body_too_large = true;
    return 0;  // libcurl stops the transfer
  }
  try {
    reception->body.append(data, length);
    return length;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

bool is_token_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

bool transfer_available() { return global_setup_succeeded(); }

Transfer::Transfer() {
  if (!global_setup_succeeded()) return;
  CURL* curl = curl_easy_init();
  if (!curl) return;
  handle_ = curl;
  // Settings every exchange of the system shares; a failure here leaves the
  // handle unusable.
  bool ok = curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_PROXY, "") == CURLE_OK;
  if (!ok) {
    curl_easy_cleanup(curl);
    handle_ = nullptr;
  }
}

Transfer::~Transfer() {
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
  if (header_list_) curl_slist_free_all(header_list_);
}

bool Transfer::set_url(const std::string& url) {
  if (!handle_) return false;
  secure_ = starts_with_ignoring_case(url, "https:");
  return curl_easy_setopt(static_cast<CURL*>(handle_), CURLOPT_URL, url.c_str()) == CURLE_OK;
}

bool Transfer::set_proxy(std::string_view address) {
  if (!handle_) return false;
  std::string proxy;
  if (!address.empty()) {
    proxy = address.find("://") == std::string_view::npos ? "http://" + std::string(address)
                                                           : std::string(address);
  }
  // The empty text also keeps libcurl from reading a proxy from the environment.
  return curl_easy_setopt(static_cast<CURL*>(handle_), CURLOPT_PROXY, proxy.c_str()) == CURLE_OK;
}

bool Transfer::set_timeouts(long milliseconds) {
  if (!handle_ || milliseconds <= 0) return false;
  CURL* curl = static_cast<CURL*>(handle_);
  // A wait for data is timed by "less than one byte per second for the whole
  // period", so a large body that keeps arriving is never cut off.
  const long seconds = std::max(1L, (milliseconds + 999) / 1000);
  return curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds) == CURLE_OK;
}

bool Transfer::set_server_credentials(const std::string& user, const std::string& password) {
  if (!handle_) return false;
  CURL* curl = static_cast<CURL*>(handle_);
  return curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long{CURLAUTH_BASIC}) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str()) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str()) == CURLE_OK;
}

bool Transfer::set_proxy_credentials(const std::string& user, const std::string& password) {
  if (!handle_) return false;
  CURL* curl = static_cast<CURL*>(handle_);
  return curl_easy_setopt(curl, CURLOPT_PROXYAUTH, long{CURLAUTH_BASIC}) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, user.c_str()) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, password.c_str()) == CURLE_OK;
}

bool Transfer::set_redirects(bool follow, bool secure) {
  if (!handle_) return false;
  CURL* curl = static_cast<CURL*>(handle_);
  return curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https") ==
             CURLE_OK;
}

bool Transfer::set_request(std::string_view method, std::string_view body,
                           const std::vector<std::string>& header_lines) {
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
      if (!std::all_of(line.begin(), line.begin() + colon, is_token_char)) return false;
      std::string name = lower_ascii(std::string_view(line).substr(0, colon));
      auto same = std::find_if(headers.begin(), headers.end(),
                               [&](const auto& header) { return header.first == name; });
      if (same != headers.end()) {
        same->second = line;
      } else {
        headers.emplace_back(std::move(name), line);
      }
    }
    auto has = [&](std::string_view name) {
      return std::any_of(headers.begin(), headers.end(),
                         [&](const auto& header) { return header.first == name; });
    };
    // libcurl adds a form Content-Type to any request with a body, and an
    // Expect line to large ones; the request carries only what it was given.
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

    bool ok = curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list_) == CURLE_OK;
    if (method == "HEAD") {
      ok = ok && curl_easy_setopt(curl, CURLOPT_NOBODY, 1L) == CURLE_OK;
    } else if (method == "POST" || !body_.empty()) {
      ok = ok && curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                                  static_cast<curl_off_t>(body_.size())) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body_.data()) == CURLE_OK;
    } else {
      ok = ok && curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    }
    if (method != "GET" && method != "POST" && method != "HEAD") {
      ok = ok && curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, std::string(method).c_str()) == CURLE_OK;
    } else if (method == "GET" && !body_.empty()) {
      ok = ok && curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET") == CURLE_OK;
    }
    return ok;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

TransferOutcome Transfer::perform() { return run(nullptr); }

TransferOutcome Transfer::perform(const TransferControl& control) { return run(&control); }

namespace {

// Drives the easy handle through a multi handle in short polls, so that the
// control's cancel flag and deadline are seen within a poll's time.
CURLcode perform_controlled(CURL* curl, CURLM* multi, const TransferControl& control,
                            TransferOutcome& outcome) {
  using Clock = std::chrono::steady_clock;
  constexpr int kPollMs = 50;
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
    int wait_ms = kPollMs;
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

TransferOutcome Transfer::run(const TransferControl* control) {
  TransferOutcome outcome;
  if (!handle_) return outcome;
  CURL* curl = static_cast<CURL*>(handle_);
  Reception reception;
  if (control) reception.max_body_bytes = control->max_body_bytes;
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reception);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reception);
  CURLcode code = CURLE_FAILED_INIT;
  if (!control) {
    code = curl_easy_perform(curl);
  } else {
    if (!multi_) multi_ = curl_multi_init();
    if (multi_) code = perform_controlled(curl, static_cast<CURLM*>(multi_), *control, outcome);
  }
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  outcome.body_too_large = reception.body_too_large;
  outcome.transport_code = static_cast<int>(code);
  if (code != CURLE_OK) {
    outcome.transport_text = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
  }

  using Stage = TransferOutcome::Stage;
  // A cancelled, overdue or oversized exchange keeps no partial answer.
  const bool answered = reception.headers_complete && !outcome.cancelled &&
                        !outcome.deadline_passed && !outcome.body_too_large;
  if (answered) {
    outcome.raw_headers = std::move(reception.headers);
    outcome.body = std::move(reception.body);
  }
  switch (code) {
    case CURLE_OK:
      outcome.stage = answered ? Stage::kComplete : Stage::kNoResponse;
      return outcome;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      // After an answer this is a redirect to a place that may not be
      // followed (plain HTTP from HTTPS, another scheme).
      outcome.stage = answered ? Stage::kNoResponse : Stage::kBadUrl;
      return outcome;
    case CURLE_TOO_MANY_REDIRECTS:
      outcome.stage = Stage::kNoResponse;
      return outcome;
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
      outcome.stage = Stage::kNotSent;
      return outcome;
    default:
      break;
  }
  if (answered) {
    outcome.stage = Stage::kBodyBroken;
    return outcome;
  }
  // A timeout (or any other break) before the connection stood is a request
  // that could not be sent; after it, a server that did not answer.
  // For HTTPS the connection stands once the TLS handshake is done.
  curl_off_t connected_at = 0;
  curl_easy_getinfo(curl, secure_ ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T,
                    &connected_at);
  outcome.stage = connected_at > 0 ? Stage::kNoResponse : Stage::kNotSent;
  return outcome;
}

}  // namespace yz
