// fetch_page: one HTTP(S) request, read to the end, returned as a GBK page text
// decoded by the charset the page declares in a <meta> tag.
//
// Every setting is optional and lives in a PageFetchArguments that the caller
// owns; the same value carries back what the call learned (status, raw
// headers, cookies, redirect location, the raw body). A setting left as
// std::nullopt was "not given", which is not the same as given empty or 0: a
// given send_cookies, even "", lets the call merge cookies into it.
//
// Failures are values. returned_status then holds one of the numbered texts
// "700 ..." to "713 ..." (GBK) and the result is the empty text, except for
// 713 (the connection broke while the body was read): the call carries on with
// the bytes read so far, and the status line of the response replaces the 713
// text. body_complete tells that case apart from a whole body. An HTTP error
// status (404, 500, ...) is no failure.
//
// The call is synchronous and keeps no state between calls; it may run on any
// thread. It calls process_pending_input() while it walks the response headers
// and on its way out.
#ifndef YANZHOU_HTTP_PAGE_FETCH_H_
#define YANZHOU_HTTP_PAGE_FETCH_H_

#include <optional>
#include <string>
#include <string_view>

#include "http/cookie_texts.h"  // merge_cookie_texts, for the callers of fetch_page
#include "text/code_page.h"

namespace yz {

struct PageFetchArguments {
  // 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE, 7 CONNECT;
  // not given or outside 0..7: GET.
  std::optional<int> method_index;
  // Request body, its GBK bytes sent as they are; empty: no body.
  std::optional<std::string> post_text;
  // In/out: "name=value; name=value" sent as the Cookie header. Being given at
  // all (even empty) lets auto_merge_cookies replace it with the merged set.
  std::optional<std::string> send_cookies;
  // Out: the cookies the response set, or the merged set.
  std::string returned_cookies;
  // Request header lines of the caller, separated by CR LF.
  std::optional<std::string> extra_headers;
  // Out: the raw response headers, status line first, CR LF separated.
  std::string returned_headers;
  // true: answer a redirect with the redirect itself. Not given: false.
  std::optional<bool> no_redirect;
  // Basic authentication, used only when both are non-empty.
  std::optional<std::string> server_user;
  std::optional<std::string> server_password;
  // "host:port"; empty or not given: a direct connection (no system proxy).
  std::optional<std::string> proxy_address;
  std::optional<std::string> proxy_user;
  std::optional<std::string> proxy_password;
  // Seconds for each of resolve, connect, send and receive; not given, 0 or
  // negative: 30.
  std::optional<int> timeout_seconds;
  // Out: the Location header of the response; left as it was when there is none.
  std::string returned_location;
  // Out: the status line after "HTTP/1.1 " ("200 OK"), or a numbered failure text.
  std::string returned_status;
  // Out: the response body exactly as received, zero bytes included.
  ByteBuffer returned_body;
  // Merge send_cookies and the received cookies (when send_cookies was
  // given). Not given: true.
  std::optional<bool> auto_merge_cookies;

  // Out: false when the body was cut short (the 713 case above); true otherwise.
  bool body_complete = true;
};

// The page as GBK text; the empty text on failure (see returned_status).
std::string fetch_page(std::string_view target_url, PageFetchArguments& arguments);

// A GET with every setting at its default, for callers that want the text only.
std::string fetch_page(std::string_view target_url);

// True when the call reached the server, read the whole body and the server
// answered 200.
bool fetched_with_status_200(const PageFetchArguments& arguments);

}  // namespace yz

#endif  // YANZHOU_HTTP_PAGE_FETCH_H_
