// Transfer: one HTTP/1.1 exchange over a libcurl easy handle, set up step by
// step so that the caller can tell which step failed. This is the only code of
// the system that calls libcurl: fetch_page, HttpComponent and the translate
// exchange all set their timeouts, protocols, TLS checks and size caps here.
//
// Each setter returns false when libcurl refuses the setting. perform() runs
// the exchange once and tells how far it got; the raw headers and the body of
// the last response received are kept in either case. No cookie is stored or
// sent by the transfer itself, no proxy is taken from the environment, only
// http and https are spoken, and certificates are verified unless the caller
// turns a check off. A Transfer is used by one thread; distinct transfers may
// run on different threads.
#ifndef YANZHOU_HTTP_TRANSFER_H_
#define YANZHOU_HTTP_TRANSFER_H_

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/code_page.h"

struct curl_slist;

namespace yz {

// True once the process-wide libcurl set-up has succeeded (done on first use).
bool transfer_available();

// Limits a caller may put on one exchange, beyond the timeouts of the
// handle. The pointed-to flag must outlive perform(); it is only read.
struct TransferControl {
  // Set by another thread to give up: perform() returns within about 50 ms.
  const std::atomic<bool>* cancel = nullptr;
  // The whole exchange (resolve, connect, send, wait, body) ends by then;
  // a default-constructed time point means no deadline.
  std::chrono::steady_clock::time_point deadline{};
  // More body bytes than this end the exchange (0: no cap). Nothing past
  // the cap is held in memory.
  std::size_t max_body_bytes = 0;
};

struct TransferOutcome {
  enum class Stage {
    kComplete,    // the whole response was read
    kBadUrl,      // the URL was refused before anything was sent
    kNotSent,     // no connection: refused, unresolvable, TLS failure, connect timeout
    kNoResponse,  // connected, but no complete response header arrived in time
    kBodyBroken,  // the headers arrived, then the body broke off
  };
  Stage stage = Stage::kNotSent;
  // Status line and header lines of the last response, each ending in CR LF,
  // then the empty line; empty when no response header was complete.
  std::string raw_headers;
  ByteBuffer body;  // the bytes read, also when the body broke off
  // Why an exchange that did not complete stopped: libcurl's own result code
  // (0 for success) and its explanation in English, when it gave one.
  int transport_code = 0;
  std::string transport_text;
  // Set when the stop came from the TransferControl rather than the network.
  bool cancelled = false;
  bool deadline_passed = false;
  bool body_too_large = false;
  // A send or receive limit of set_timeouts passed with no byte moving
  // (transport_code is then libcurl's timeout code, 28).
  bool stalled = false;
  // A redirect that may not be followed (to plain HTTP from HTTPS) ended the
  // exchange; raw_headers and body are the redirect's own (stage kNoResponse).
  bool redirect_refused = false;
};

class Transfer {
 public:
  Transfer();
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // False when no handle could be made; every other call then fails.
  bool opened() const { return handle_ != nullptr; }
  // Forgets every setting of earlier exchanges and returns to those of a new
  // transfer; an open connection is kept for the next exchange.
  bool reset();

  // An absolute http:// or https:// URL, ASCII only.
  bool set_url(const std::string& url);
  // "host:port" (or a proxy URL); empty: a direct connection.
  bool set_proxy(std::string_view address);
  // Hosts reached without the proxy (comma-separated names, "*" for all).
  bool set_proxy_bypass(const std::string& hosts);
  // Resolve and connect (the TLS handshake included) may take connect_ms.
  // Once connected, the exchange may stand still, no byte sent or received,
  // for send_ms while the request body goes out and for receive_ms while it
  // waits for or reads the response: a deadline counted from the last byte,
  // which ends the exchange within about 50 ms of passing however long the
  // body is. 0 or less: no limit.
  bool set_timeouts(long connect_ms, long send_ms, long receive_ms);
  // The same limit for all three; false for 0 or less.
  bool set_timeouts(long milliseconds);
  // Basic authentication is sent at once; with any offered, libcurl waits for
  // the server's challenge and answers with the strongest scheme it offers.
  enum class Auth { kBasic, kAnyOffered };
  bool set_server_credentials(const std::string& user, const std::string& password, Auth auth = Auth::kBasic);
  bool set_proxy_credentials(const std::string& user, const std::string& password, Auth auth = Auth::kBasic);
  // HTTPS certificate checks: the chain (unknown authority, dates) and the
  // host name. Both stay on unless turned off here.
  bool set_certificate_checks(bool check_chain, bool check_host);
  // A PEM file with the client certificate and its key; "" sends none.
  bool set_client_certificate(const std::string& pem_path);
  // Redirects are followed (at most 10) unless follow is false; a secure
  // request is never redirected to plain HTTP.
  bool set_redirects(bool follow, bool secure);
  // Which requests without body bytes still send an empty body
  // (Content-Length: 0). HEAD never sends one.
  enum class EmptyBody { kOnlyForPost, kUnlessGet };
  // The method text (sent as written), the body (sent as it is), and "Name:
  // value" header lines; the request carries only these lines, none of
  // libcurl's own Accept, Content-Type or Expect. A later line replaces an
  // earlier one of the same name; "Name:" removes that header. A line that
  // is not a header (no name, no colon, a stray CR or LF) makes the call fail.
  bool set_request(std::string_view method, std::string_view body, const std::vector<std::string>& header_lines,
                   EmptyBody empty_body = EmptyBody::kOnlyForPost);

  // Runs the exchange. With a control it is driven step by step, so that a
  // cancel or the deadline takes effect at once even while the server is
  // silent; the connection is kept for the next perform() either way.
  TransferOutcome perform();
  TransferOutcome perform(const TransferControl& control);

 private:
  TransferOutcome run(const TransferControl* control);
  bool apply_shared_settings();

  void* handle_ = nullptr;  // CURL, which libcurl declares as void
  void* multi_ = nullptr;   // CURLM for stepwise exchanges, made on first use
  curl_slist* header_list_ = nullptr;
  std::string body_;  // libcurl reads the body from here while it sends
  std::string client_certificate_;
  bool secure_ = false;
  long send_ms_ = 0;     // 0: no limit
  long receive_ms_ = 0;  // 0: no limit
};

}  // namespace yz

#endif  // YANZHOU_HTTP_TRANSFER_H_
