/*
 * Wraps one shared HttpComponent and adds the HTTP client behaviour on top of it. open() completes
 * the URL, picks the verb and, with auto headers on, clears the caller-set header flags. send()
 * and send_bytes() go through send_common: cookies from the chosen keeper are attached, then the
 * default headers the caller has not set, then the component sends, then after_send stores the
 * response cookies. When a cookie keeper is active, after_send also follows redirects by calling
 * open and send again. Each call on the component first checks that one exists, so a failed create
 * leaves empty results and status 0.
 */
#include "http/http_request.h"

#include "http/cookie_jar.h"
#include "http/cookie_store.h"
#include "text/ascii.h"

namespace yz {
namespace {

// The URL as opened: a missing http:// or https:// (any case) is supplied.
std::string with_scheme(std::string_view url) {
  if (url.size() >= 8) {
    std::string head = lower_ascii(url.substr(0, 8));
    if (head == "https://" || head.starts_with("http://")) return std::string(url);
  }
  return "http://" + std::string(url);
}

}  // namespace

HttpRequest::HttpRequest() {
  create_component();
  apply_defaults();
}

HttpRequest::~HttpRequest() { release_component(); }

// The defaulted copy shares component_ through the shared_ptr and copies the URL, the flags and
// the jar.
HttpRequest::HttpRequest(const HttpRequest& other) = default;
HttpRequest& HttpRequest::operator=(const HttpRequest& other) = default;

void HttpRequest::create_component() { component_ = HttpComponent::create(); }

void HttpRequest::release_component() { component_.reset(); }

void HttpRequest::apply_defaults() {
  auto_headers_ = 1;
  cookie_mode_ = CookieMode::kNone;
  follow_redirects_ = 1;
  // Certificates stay checked: accepting any certificate is left to an
  // explicit set_ignore_certificate_errors.
  cookie_jar_ = std::string(kEmptyJar);
  // cookie_jar_length_ mirrors cookie_jar_.size(); each method here that changes the jar updates
  // it.
  cookie_jar_length_ = static_cast<int>(cookie_jar_.size());
}

// The length is refreshed only when the merge reports that the jar changed.
void HttpRequest::merge_response_cookies(int skip_deleted) {
  std::vector<std::string> entries = scan_set_cookie_entries(all_response_headers());
  if (merge_entries_into_jar(cookie_jar_, entries, skip_deleted)) {
    cookie_jar_length_ = static_cast<int>(cookie_jar_.size());
  }
}

// Cookies are stored under url_, which after a redirect hop is the hop's URL.
void HttpRequest::store_response_cookies(int skip_deleted) {
  for (const CookiePair& pair : response_cookie_pairs(all_response_headers(), skip_deleted)) {
    CookieStore::process().set_cookie(url_, pair.name, pair.value);
  }
}

void HttpRequest::store_cookie_text(std::string_view text) {
  if (text.empty()) return;
  for (const CookiePair& pair : cookie_text_pairs(text)) {
    CookieStore::process().set_cookie(url_, pair.name, pair.value);
  }
}

// If the unframed jar is empty, SetRequestHeader removes the Cookie header instead of sending an
// empty one.
void HttpRequest::send_jar_cookies() { set_component_header("Cookie", unframed_jar(cookie_jar_, cookie_jar_length_)); }

void HttpRequest::send_store_cookies() {
  std::string cookies = CookieStore::process().get_cookie(url_);
  if (!cookies.empty()) set_component_header("Cookie", cookies);
}

// Content-Type is added for POST or for any body, even an empty one. A PUT with "" gets it; a GET
// without a body does not.
void HttpRequest::add_default_headers(int has_body) {
  if (user_agent_set_ == 0) set_component_header("User-Agent", kDefaultUserAgent);
  if (accept_language_set_ == 0) set_component_header("Accept-Language", kDefaultAcceptLanguage);
  if (content_type_set_ == 0 && (is_post_ == 1 || has_body == 1)) {
    set_component_header("Content-Type", kDefaultContentType);
  }
}

void HttpRequest::attach_cookies() {
  if (cookie_mode_ == CookieMode::kJar) {
    send_jar_cookies();
  } else if (cookie_mode_ == CookieMode::kProcessStore) {
    send_store_cookies();
  }
}

// An asynchronous exchange has no response yet, so its cookies are not kept and no redirect is
// followed here. With no cookie keeper the function returns before follow_redirect, and redirects
// are left to the component's option 6.
void HttpRequest::after_send(int skip_deleted) {
  if (is_async_ == 1) return;  // the response is not there yet
  if (cookie_mode_ == CookieMode::kNone) return;
  if (cookie_mode_ == CookieMode::kJar) {
    merge_response_cookies(skip_deleted);
  } else if (cookie_mode_ == CookieMode::kProcessStore) {
    store_response_cookies(skip_deleted);
  }
  if (follow_redirects_ == 1) follow_redirect(0);
}

// Hops recurse: open and send reach after_send, which calls this again. redirect_count_ counts the
// chain and is reset to 0 wherever it stops. The new request is a synchronous GET without a body.
// Because open starts a new request, only defaults and cookies go with it.
void HttpRequest::follow_redirect(int skip_deleted) {
  std::string location = redirect_location(1);
  if (location.empty()) {
    redirect_count_ = 0;
    return;
  }
  // With redirect_count_ at 20, the increment gives 21 > 20, so the 20th hop's redirect response
  // stays the result.
  if (++redirect_count_ > kMaxRedirectHops) {
    redirect_count_ = 0;
    return;
  }
  // No step down from HTTPS to plain HTTP: the redirect itself stays the
  // response, as when the component refuses to follow it.
  if (starts_with_ignoring_ascii_case(url_, "https://") && !starts_with_ignoring_ascii_case(location, "https://")) {
    redirect_count_ = 0;
    return;
  }
  open(std::nullopt, location);
  send(std::nullopt, skip_deleted);
}

// Without a replacement this only returns the current handle.
std::shared_ptr<HttpComponent> HttpRequest::component_handle(std::shared_ptr<HttpComponent> replacement) {
  if (replacement) component_ = std::move(replacement);
  return component_;
}

// use_count of an empty shared_ptr is 0, so no component reads as 0.
int HttpRequest::component_query() const { return static_cast<int>(component_.use_count()); }

void HttpRequest::set_auto_headers(std::optional<int> on) { auto_headers_ = on.value_or(1); }

// Turning the keeper off re-enables the component's own following only when follow_redirects_ is
// 1; otherwise option 6 is left as it was.
void HttpRequest::set_cookie_mode(CookieMode mode) {
  cookie_mode_ = mode;
  if (!component_) return;
  if (mode != CookieMode::kNone) {
    // Stop at every hop so each response's cookies pass through after_send.
    component_->SetOption(kOptionFollowRedirects, ComponentVariant::of_integer(0));
  } else if (follow_redirects_ == 1) {
    component_->SetOption(kOptionFollowRedirects, ComponentVariant::of_integer(1));
  }
}

// An absent value gives kJar; 5 or -1 gives kNone.
void HttpRequest::set_cookie_mode(std::optional<int> mode) {
  const int number = mode.value_or(static_cast<int>(CookieMode::kJar));
  const bool known =
      number >= static_cast<int>(CookieMode::kNone) && number <= static_cast<int>(CookieMode::kProcessStore);
  set_cookie_mode(known ? static_cast<CookieMode>(number) : CookieMode::kNone);
}

// The old component and every option, proxy and timeout set on it are dropped here; copies that
// share it keep it. The cookie mode returns to kNone and the jar is emptied.
void HttpRequest::reset() {
  release_component();
  create_component();
  apply_defaults();
}

// With auto headers off the flags keep their values, and add_default_headers is never called
// anyway. "post" in any case counts as POST.
void HttpRequest::open(std::optional<std::string_view> method, std::string_view url, std::optional<bool> asynchronous) {
  is_async_ = asynchronous.value_or(false) ? 1 : 0;
  std::string_view verb = method.value_or("GET");
  if (auto_headers_ == 1) {
    is_post_ = upper_ascii(verb) == "POST" ? 1 : 0;
    user_agent_set_ = 0;
    accept_language_set_ = 0;
    content_type_set_ = 0;
  }
  url_ = with_scheme(url);
  if (component_) component_->Open(verb, url_, is_async_ == 1);
}

// Cookies and defaults must be set before Send, which transmits the headers. The defaults come
// after the caller's own headers, whose flags keep them from being replaced.
void HttpRequest::send_common(std::optional<std::string_view> body, std::optional<int> skip_deleted) {
  attach_cookies();
  if (auto_headers_ == 1) add_default_headers(body.has_value() ? 1 : 0);
  if (component_) component_->Send(body);
  after_send(skip_deleted.value_or(0));
}

void HttpRequest::send_bytes(std::optional<std::string_view> body, std::optional<int> skip_deleted) {
  send_common(body, skip_deleted);
}

// A text "a\0b" goes out as "a". An empty text still counts as a body for the Content-Type
// default.
void HttpRequest::send(std::optional<std::string_view> body, std::optional<int> skip_deleted) {
  if (!body) {
    send_common(std::nullopt, skip_deleted);
    return;
  }
  // A text ends at its first zero byte and goes out as UTF-8.
  std::string_view text = body->substr(0, body->find('\0'));
  std::string utf8 = gbk_to_utf8(text);
  send_common(std::string_view(utf8), skip_deleted);
}

// An absent timeout is passed to the component as 0. With no component nothing can be running, so
// the result is true.
bool HttpRequest::wait_for_response(std::optional<int> timeout_seconds) {
  return component_ ? component_->WaitForResponse(timeout_seconds.value_or(0)) : true;
}

void HttpRequest::abort() {
  if (component_) component_->Abort();
}

ByteBuffer HttpRequest::response_body() const { return component_ ? component_->ResponseBody() : ByteBuffer(); }

std::string_view HttpRequest::response_body_view() const {
  return component_ ? component_->ResponseBodyView() : std::string_view();
}

// With no zero byte, find returns npos and the whole body is kept.
std::string HttpRequest::response_body_text() const {
  ByteBuffer body = response_body();
  return body.substr(0, body.find('\0'));
}

std::string HttpRequest::response_text_raw() const { return component_ ? component_->ResponseText() : std::string(); }

// Unlike response_text_raw, this ignores the declared charset and always reads UTF-8.
std::string HttpRequest::response_text() const { return utf8_bytes_to_text(response_body()); }

ComponentVariant HttpRequest::response_stream() const { return ComponentVariant::of_bytes(response_body()); }

int HttpRequest::status() const { return component_ ? component_->Status() : 0; }

std::string HttpRequest::status_text() const { return component_ ? component_->StatusText() : std::string(); }

std::string HttpRequest::all_response_headers() const {
  return component_ ? component_->GetAllResponseHeaders() : std::string();
}

std::string HttpRequest::response_header(std::string_view name) const {
  return component_ ? component_->GetResponseHeader(name) : std::string();
}

std::string HttpRequest::response_cookies() const { return join_live_cookies(all_response_headers()); }

std::string HttpRequest::response_cookie(std::string_view name) const {
  return find_response_cookie(all_response_headers(), name);
}

// The location is made absolute against url_ only when make_absolute is exactly 1.
std::string HttpRequest::redirect_location(std::optional<int> make_absolute) const {
  std::string location = find_location(all_response_headers());
  if (location.empty() || make_absolute.value_or(0) != 1) return location;
  return resolve_location(url_, location);
}

// Only absent values get these defaults; an explicit 0 or negative value reaches the component,
// which reads it as no limit.
void HttpRequest::set_timeouts(std::optional<int> resolve_ms, std::optional<int> connect_ms, std::optional<int> send_ms,
                               std::optional<int> receive_ms) {
  if (!component_) return;
  component_->SetTimeouts(resolve_ms.value_or(10000), connect_ms.value_or(15000), send_ms.value_or(120000),
                          receive_ms.value_or(300000));
}

// An empty proxy switches to a direct connection. The credentials go to the proxy target, and only
// when a user or password is given.
void HttpRequest::set_proxy(std::string_view proxy, std::string_view user, std::string_view password) {
  if (component_) {
    if (!proxy.empty()) {
      component_->SetProxy(kProxyNamed, proxy, "");
    } else {
      component_->SetProxy(kProxyDirect, "", "");
    }
  }
  if (!user.empty() || !password.empty()) set_credentials(user, password, kCredentialsForProxy);
}

void HttpRequest::set_credentials(std::string_view user, std::string_view password, int flags) {
  if (component_) component_->SetCredentials(user, password, flags);
}

void HttpRequest::set_client_certificate(std::string_view name) {
  if (component_) component_->SetClientCertificate(name);
}

void HttpRequest::set_auto_logon_policy(int policy) {
  if (component_) component_->SetAutoLogonPolicy(policy);
}

// Only the first present value is written, and with none the option is just read back.
ComponentVariant HttpRequest::option(int index, std::optional<long long> integer, std::optional<std::string_view> text,
                                     std::optional<std::string_view> bytes, std::optional<ComponentVariant> variant) {
  if (!component_) return ComponentVariant{};
  if (integer) {
    component_->SetOption(index, ComponentVariant::of_integer(*integer));
  } else if (text) {
    component_->SetOption(index, ComponentVariant::of_text(*text));
  } else if (bytes) {
    component_->SetOption(index, ComponentVariant::of_bytes(*bytes));
  } else if (variant) {
    component_->SetOption(index, *variant);
  }
  return component_->GetOption(index);
}

void HttpRequest::set_follow_redirects(std::optional<int> on) {
  follow_redirects_ = on.value_or(1);
  if (component_) {
    component_->SetOption(kOptionFollowRedirects, ComponentVariant::of_integer(follow_redirects_));
  }
}

// Only exactly 1 sets all four flags; any other number, 2 for example, sets 0, which turns
// certificate checks back on.
void HttpRequest::set_ignore_certificate_errors(std::optional<int> on) {
  if (!component_) return;
  long long flags = on.value_or(1) == 1 ? kIgnoreAllCertificateErrors : 0;
  component_->SetOption(kOptionIgnoreCertificateErrors, ComponentVariant::of_integer(flags));
}

// The name is matched case-insensitively. While a keeper is active, a Cookie header goes into the
// keeper rather than onto the wire. Setting User-Agent, Accept-Language or Content-Type here stops
// add_default_headers from sending its default.
void HttpRequest::set_header(std::string_view name, std::string_view value) {
  if (name.empty()) return;
  std::string key = lower_ascii(name);
  if (cookie_mode_ != CookieMode::kNone && key == "cookie") {
    set_cookies(value);
    return;
  }
  if (auto_headers_ == 1) {
    if (key == "user-agent") user_agent_set_ = 1;
    if (key == "accept-language") accept_language_set_ = 1;
    if (key == "content-type") content_type_set_ = 1;
  }
  set_component_header(name, value);
}

// Unlike set_header, a Cookie name is not routed to the keeper; the literal value "0" is sent.
void HttpRequest::set_header_zero(std::string_view name) {
  if (name.empty()) return;
  if (auto_headers_ == 1) {
    std::string key = lower_ascii(name);
    if (key == "user-agent") user_agent_set_ = 1;
    if (key == "accept-language") accept_language_set_ = 1;
    if (key == "content-type") content_type_set_ = 1;
  }
  set_component_header(name, "0");
}

void HttpRequest::set_cookies(std::string_view text) {
  if (cookie_mode_ == CookieMode::kJar) {
    merge_cookies(text);
  } else if (cookie_mode_ == CookieMode::kProcessStore) {
    store_cookie_text(text);
  } else {
    set_component_header("Cookie", text);
  }
}

void HttpRequest::set_user_agent(std::optional<std::string_view> value) {
  if (auto_headers_ == 1) user_agent_set_ = 1;
  set_component_header("User-Agent", value.value_or(kDefaultUserAgent));
}

// An absent value uses url_ as it was completed by the last open.
void HttpRequest::set_referer(std::optional<std::string_view> value) {
  set_component_header("Referer", value.value_or(url_));
}

void HttpRequest::set_accept(std::optional<std::string_view> value) {
  set_component_header("Accept", value.value_or("*/*"));
}

void HttpRequest::set_accept_language(std::optional<std::string_view> value) {
  if (auto_headers_ == 1) accept_language_set_ = 1;
  set_component_header("Accept-Language", value.value_or(kDefaultAcceptLanguage));
}

void HttpRequest::set_content_type(std::optional<std::string_view> value) {
  if (auto_headers_ == 1) content_type_set_ = 1;
  set_component_header("Content-Type", value.value_or(kDefaultContentType));
}

void HttpRequest::mark_ajax() { set_component_header("x-requested-with", "XMLHttpRequest"); }

// All four headers get the same value, so an empty address removes them all.
void HttpRequest::set_client_ip(std::string_view address) {
  for (std::string_view name : {"X-Forwarded-For", "CLIENT_IP", "VIA", "REMOTE_ADDR"}) {
    set_component_header(name, address);
  }
}

// Storing a new text does not check it; the text is framed as it stands.
std::string HttpRequest::jar_text(std::optional<std::string_view> new_text) {
  if (cookie_mode_ != CookieMode::kJar) return "";
  if (!new_text) return unframed_jar(cookie_jar_, cookie_jar_length_);
  cookie_jar_ = frame_jar_text(*new_text);
  cookie_jar_length_ = static_cast<int>(cookie_jar_.size());
  return std::string(*new_text);
}

std::string HttpRequest::jar_cookie(std::string_view name, std::optional<bool> with_name) {
  if (cookie_mode_ != CookieMode::kJar) return "";
  return find_jar_cookie(cookie_jar_, name, with_name.value_or(false));
}

// Returns false, and leaves the length as it was, when the mode is not kJar, the text is empty or
// nothing changed.
bool HttpRequest::merge_cookies(std::string_view text) {
  if (cookie_mode_ != CookieMode::kJar || text.empty()) return false;
  if (!merge_pairs_into_jar(cookie_jar_, text)) return false;
  cookie_jar_length_ = static_cast<int>(cookie_jar_.size());
  return true;
}

bool HttpRequest::delete_cookies(std::string_view names) {
  if (cookie_mode_ != CookieMode::kJar || names.empty()) return false;
  if (!delete_names_from_jar(cookie_jar_, names)) return false;
  cookie_jar_length_ = static_cast<int>(cookie_jar_.size());
  return true;
}

// With no component, the header is dropped without notice.
void HttpRequest::set_component_header(std::string_view name, std::string_view value) {
  if (component_) component_->SetRequestHeader(name, value);
}

}  // namespace yz
