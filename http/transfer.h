// Transfer: one HTTP/1.1 exchange over a libcurl easy handle, set up step by
// step so that the caller can tell which step failed. This is the only code of
// the system that calls libcurl.
//
// Each setter returns false when libcurl refuses the setting. perform() runs
// the exchange once and tells how far it got; the raw headers and the body of
// the last response received are kept in either case. No cookie is stored or
// sent by the transfer itself, no proxy is taken from the environment, and
// certificates are verified. A Transfer is used by one thread; distinct
// transfers may run on different threads.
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
};

class Transfer {
 public:
  Transfer();
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // False when no handle could be made; every other call then fails.
  bool opened() const { return handle_ != nullptr; }

  // An absolute http:// or https:// URL, ASCII only.
  bool set_url(const std::string& url);
  // "host:port" (or a proxy URL); empty: a direct connection.
  bool set_proxy(std::string_view address);
  // Each of resolve+connect and every wait for data may take this long.
  bool set_timeouts(long milliseconds);
  // Basic authentication for the server and for the proxy.
  bool set_server_credentials(const std::string& user, const std::string& password);
  bool set_proxy_credentials(const std::string& user, const std::string& password);
  // Redirects are followed (at most 10) unless follow is false; a secure
  // request is never redirected to plain HTTP.
  bool set_redirects(bool follow, bool secure);
  // The method text, the body (sent as it is, no Content-Type of libcurl's
  // own), and "Name: value" header lines. A later line replaces an earlier
  // one of the same name; "Name:" removes that header. A line that is not a
  // header (no name, no colon, a stray CR or LF) makes the call fail.
  bool set_request(std::string_view method, std::string_view body,
                   const std::vector<std::string>& header_lines);

  // Runs the exchange. With a control it is driven step by step, so that a
  // cancel or the deadline takes effect at once even while the server is
  // silent; the connection is kept for the next perform() either way.
  TransferOutcome perform();
  TransferOutcome perform(const TransferControl& control);

 private:
  TransferOutcome run(const TransferControl* control);

  void* handle_ = nullptr;  // CURL, which libcurl declares as void
  void* multi_ = nullptr;   // CURLM for controlled exchanges, made on first use
  curl_slist* header_list_ = nullptr;
  std::string body_;  // libcurl reads the body from here while it sends
  bool secure_ = false;
};

}  // namespace yz

#endif  // YANZHOU_HTTP_TRANSFER_H_
