// HttpComponent: one HTTP client instance that HttpRequest drives, over a
// Transfer (which sets every libcurl option). It offers the members
// HttpRequest calls by name (Open, Send, SetRequestHeader, the response reads,
// timeouts, proxy, credentials and the numbered options 4 and 6) and nothing
// more. URLs go out as fetch_page sends them (see http/request_target.h); a
// redirect from HTTPS to plain HTTP is not followed and stays the response.
//
// Failure is a value: a refused, timed-out, unresolvable or aborted exchange
// leaves Status() at 0 with an empty body and no headers. Nothing throws.
// Texts handed in and out are GBK bytes (header values pass unchanged).
//
// Threading: one instance is used by one thread at a time. An asynchronous
// Send runs the exchange on a worker thread of the instance; WaitForResponse
// and Abort may then be called from the owning thread, and the response reads
// see the response only once the exchange has ended.
#ifndef YANZHOU_HTTP_HTTP_COMPONENT_H_
#define YANZHOU_HTTP_HTTP_COMPONENT_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace yz {

// A loosely typed value as the component's options and streams hand it over.
struct ComponentVariant {
  enum class Kind { kEmpty, kInteger, kText, kBytes };
  Kind kind = Kind::kEmpty;
  long long integer = 0;
  std::string bytes;  // kText: GBK text; kBytes: raw bytes

  static ComponentVariant of_integer(long long value);
  static ComponentVariant of_text(std::string_view text);
  static ComponentVariant of_bytes(std::string_view bytes);
  bool operator==(const ComponentVariant&) const = default;
};

// Option numbers the component understands.
inline constexpr int kOptionIgnoreCertificateErrors = 4;
inline constexpr int kOptionFollowRedirects = 6;

// Flags of option 4: certificate errors that an HTTPS exchange may ignore.
// The TLS layer can excuse an unknown authority (which stops checking the
// chain, dates included) and a wrong name; wrong usage and invalid date on
// their own change nothing, so the certificate is still checked.
inline constexpr long long kIgnoreUnknownAuthority = 0x0100;
inline constexpr long long kIgnoreWrongUsage = 0x0200;
inline constexpr long long kIgnoreInvalidCommonName = 0x1000;
inline constexpr long long kIgnoreInvalidDate = 0x2000;
inline constexpr long long kIgnoreAllCertificateErrors = 0x3300;

// SetProxy settings and SetCredentials targets.
inline constexpr int kProxyDefault = 0;
inline constexpr int kProxyDirect = 1;
inline constexpr int kProxyNamed = 2;
inline constexpr int kCredentialsForServer = 0;
inline constexpr int kCredentialsForProxy = 1;

class HttpComponent {
 public:
  // Returns nullptr when the underlying handle cannot be made.
  static std::shared_ptr<HttpComponent> create();
  ~HttpComponent();
  HttpComponent(const HttpComponent&) = delete;
  HttpComponent& operator=(const HttpComponent&) = delete;

  // Starts a new request: forgets the previous request headers and response.
  void Open(std::string_view method, std::string_view url, bool asynchronous);
  // Without a body nothing is sent after the headers (GET, HEAD) or an empty
  // body is (other methods). The body is sent exactly as given.
  void Send(std::optional<std::string_view> body = std::nullopt);
  // Sets or replaces a header of the next Send; an empty value removes it.
  // A name that is no header name, or a value with a line break, is ignored.
  void SetRequestHeader(std::string_view name, std::string_view value);
  // Waits for an asynchronous exchange: timeout_seconds absent or negative is
  // no limit. True when no exchange is running any more.
  bool WaitForResponse(std::optional<int> timeout_seconds = std::nullopt);
  void Abort();

  std::string ResponseBody() const;
  // The same bytes without a copy, for a caller that only reads them. The view
  // is valid until the next Open, Send, Abort or the component's end; while
  // an asynchronous exchange runs it is empty.
  std::string_view ResponseBodyView() const;
  // The body decoded by its declared charset: GBK family as is, anything
  // else read as UTF-8; the result is GBK.
  std::string ResponseText() const;
  int Status() const;
  std::string StatusText() const;
  // Every header line of the final response, each ending with CR LF, then an
  // empty line; "" when there is no response.
  std::string GetAllResponseHeaders() const;
  // The first header of that name (any case), or "".
  std::string GetResponseHeader(std::string_view name) const;

  // Milliseconds; 0 or negative means no limit. Send and receive limit how
  // long the exchange may stand still while sending or waiting for data.
  void SetTimeouts(int resolve_ms, int connect_ms, int send_ms, int receive_ms);
  // kProxyDefault and kProxyDirect connect directly; kProxyNamed uses server.
  void SetProxy(int setting, std::string_view server = {}, std::string_view bypass = {});
  void SetCredentials(std::string_view user, std::string_view password, int target);
  // name is the path of a PEM file holding the client certificate and key;
  // "" sends none.
  void SetClientCertificate(std::string_view name);
  // Accepted for callers that set it, and without effect: there is no
  // logged-on user's identity to offer a server here.
  void SetAutoLogonPolicy(int policy);

  // The most body bytes a response may have; 0 (the default) is no limit.
  // A longer body, or a declared length beyond the limit, ends the exchange
  // as it arrives: it fails as any other (Status() 0, no body), and nothing
  // past the limit is held in memory. Applies from the next Send.
  void SetMaxResponseBytes(std::size_t limit);
  // True when the last exchange ended because of that limit.
  bool ResponseTooLarge() const;

  // Options 4 and 6 change the exchange; any other index is kept and read
  // back unchanged. A text is read as a number for 4 and 6.
  void SetOption(int index, const ComponentVariant& value);
  ComponentVariant GetOption(int index) const;

 private:
  struct State;
  HttpComponent();
  std::unique_ptr<State> state_;
};

}  // namespace yz

#endif  // YANZHOU_HTTP_HTTP_COMPONENT_H_
