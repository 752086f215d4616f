// HttpRequest: the program's general HTTP client object. It drives one
// HttpComponent and adds a scheme for URLs without one, default request
// headers chosen per request, body decoding from UTF-8 into GBK, and an
// optional cookie keeper (its own jar, or the process cookie store) with its
// own redirect following.
//
// Use: construct (component created, defaults applied); optionally change
// settings; open; optionally set headers; send or send_bytes; read status and
// the response. The same object may be opened and sent again.
//
// Failure is a value: no operation reports an error; a failed exchange leaves
// status() at 0. Certificates are verified unless the caller opts out with
// set_ignore_certificate_errors. An object is used by one thread; copies share
// the component instance (component_handle), and own their texts.
#ifndef YANZHOU_HTTP_HTTP_REQUEST_H_
#define YANZHOU_HTTP_HTTP_REQUEST_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/http_component.h"
#include "text/code_page.h"

namespace yz {

inline constexpr std::string_view kDefaultUserAgent = "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2)";
inline constexpr std::string_view kDefaultAcceptLanguage = "zh-cn";
inline constexpr std::string_view kDefaultContentType = "application/x-www-form-urlencoded";
// Hops a chain of the object's own redirect following may make.
inline constexpr int kMaxRedirectHops = 20;

// Who keeps the cookies of an HttpRequest's exchanges.
enum class CookieMode {
  kNone = 0,          // nobody: a Cookie header goes out as the caller set it
  kJar = 1,           // the object's own jar (jar_text, merge_cookies, ...)
  kProcessStore = 2,  // the process cookie store, by URL
};

class HttpRequest {
 public:
  HttpRequest();  // create_component, then apply_defaults
  ~HttpRequest();
  HttpRequest(const HttpRequest& other);
  HttpRequest& operator=(const HttpRequest& other);

  void create_component();
  void release_component();
  // auto_headers 1, no cookie keeper, follow_redirects 1, the empty jar.
  // Certificates stay verified.
  void apply_defaults();
  void merge_response_cookies(int skip_deleted = 0);
  void store_response_cookies(int skip_deleted = 0);
  void store_cookie_text(std::string_view text);
  void send_jar_cookies();
  void send_store_cookies();
  void add_default_headers(int has_body);
  void attach_cookies();
  void after_send(int skip_deleted = 0);
  void follow_redirect(int skip_deleted = 0);
  // With a replacement, holds it in place of the current component. Returns
  // the component now held (nullptr when there is none).
  std::shared_ptr<HttpComponent> component_handle(std::shared_ptr<HttpComponent> replacement = nullptr);
  // How many holders share the component instance (0 when there is none).
  int component_query() const;
  void set_auto_headers(std::optional<int> on = std::nullopt);
  // kJar and kProcessStore stop the component from following redirects
  // itself so that every hop's cookies are seen.
  void set_cookie_mode(CookieMode mode);
  // The number of a CookieMode; absent: kJar; outside 0..2: kNone.
  void set_cookie_mode(std::optional<int> mode = std::nullopt);
  void reset();
  // Method absent: "GET" (sent as the caller wrote it otherwise). A URL that
  // does not start with http:// or https:// (any case) gets http:// in front.
  void open(std::optional<std::string_view> method, std::string_view url,
            std::optional<bool> asynchronous = std::nullopt);
  // A body given, even empty, counts for the Content-Type default. Bytes go
  // out as they are; a text body ends at its first zero and goes out as UTF-8.
  void send_bytes(std::optional<std::string_view> body = std::nullopt, std::optional<int> skip_deleted = std::nullopt);
  void send(std::optional<std::string_view> body = std::nullopt, std::optional<int> skip_deleted = std::nullopt);
  bool wait_for_response(std::optional<int> timeout_seconds = std::nullopt);
  void abort();
  ByteBuffer response_body() const;
  // The body without a copy; valid until the next open, send or abort, and
  // empty while an asynchronous exchange runs.
  std::string_view response_body_view() const;
  std::string response_body_text() const;  // the body up to its first zero
  std::string response_text_raw() const;   // decoded by the declared charset
  std::string response_text() const;       // the body read as UTF-8, as GBK
  // The body as a kBytes value (there are no streams here).
  ComponentVariant response_stream() const;
  int status() const;  // 0 when there is no response
  std::string status_text() const;
  std::string all_response_headers() const;
  std::string response_header(std::string_view name) const;
  std::string response_cookies() const;
  std::string response_cookie(std::string_view name) const;
  std::string redirect_location(std::optional<int> make_absolute = std::nullopt) const;
  // Absent values: 10000, 15000, 120000 and 300000 ms.
  void set_timeouts(std::optional<int> resolve_ms = std::nullopt, std::optional<int> connect_ms = std::nullopt,
                    std::optional<int> send_ms = std::nullopt, std::optional<int> receive_ms = std::nullopt);
  void set_proxy(std::string_view proxy, std::string_view user = {}, std::string_view password = {});
  void set_credentials(std::string_view user, std::string_view password, int flags);
  void set_client_certificate(std::string_view name);
  // Has no effect here (see HttpComponent::SetAutoLogonPolicy).
  void set_auto_logon_policy(int policy);
  // Writes the first given value (checked in this order), then reads back.
  ComponentVariant option(int index, std::optional<long long> integer = std::nullopt,
                          std::optional<std::string_view> text = std::nullopt,
                          std::optional<std::string_view> bytes = std::nullopt,
                          std::optional<ComponentVariant> variant = std::nullopt);
  void set_follow_redirects(std::optional<int> on = std::nullopt);
  // The caller's explicit opt-out of certificate checks (absent: on).
  void set_ignore_certificate_errors(std::optional<int> on = std::nullopt);
  void set_header(std::string_view name, std::string_view value);
  void set_header_zero(std::string_view name);
  void set_cookies(std::string_view text);
  void set_user_agent(std::optional<std::string_view> value = std::nullopt);
  void set_referer(std::optional<std::string_view> value = std::nullopt);  // absent: url
  void set_accept(std::optional<std::string_view> value = std::nullopt);
  void set_accept_language(std::optional<std::string_view> value = std::nullopt);
  void set_content_type(std::optional<std::string_view> value = std::nullopt);
  void mark_ajax();
  void set_client_ip(std::string_view address);
  // CookieMode::kJar only ("" otherwise): with a new text, stores it framed as a
  // jar and returns it as given; without, returns the jar unframed.
  std::string jar_text(std::optional<std::string_view> new_text = std::nullopt);
  std::string jar_cookie(std::string_view name, std::optional<bool> with_name = std::nullopt);
  bool merge_cookies(std::string_view text);
  bool delete_cookies(std::string_view names);

  // The object's state, for callers that inspect it.
  const std::string& url() const { return url_; }
  int is_post() const { return is_post_; }
  int is_async() const { return is_async_; }
  int auto_headers() const { return auto_headers_; }
  CookieMode cookie_mode() const { return cookie_mode_; }
  const std::string& cookie_jar() const { return cookie_jar_; }
  int cookie_jar_length() const { return cookie_jar_length_; }
  int follow_redirects() const { return follow_redirects_; }
  int redirect_count() const { return redirect_count_; }

 private:
  void send_common(std::optional<std::string_view> body, std::optional<int> skip_deleted);
  void set_component_header(std::string_view name, std::string_view value);

  std::shared_ptr<HttpComponent> component_;
  std::string url_;
  int is_post_ = 0;
  int is_async_ = 0;
  int auto_headers_ = 0;
  int user_agent_set_ = 0;
  int content_type_set_ = 0;
  int accept_language_set_ = 0;
  CookieMode cookie_mode_ = CookieMode::kNone;
  std::string cookie_jar_;
  int cookie_jar_length_ = 0;
  int follow_redirects_ = 0;
  int redirect_count_ = 0;
};

}  // namespace yz

#endif  // YANZHOU_HTTP_HTTP_REQUEST_H_
