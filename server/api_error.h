// The local HTTP API's own errors: a code, a Chinese message and what to do
// about it, answered as JSON {"error_code", "error_msg", "advice"} like the
// failures of the translation API that the server passes on.
//
// The codes are six digits: 7, the HTTP status, and two digits for the
// cause (740001: status 400, cause 01). They cannot be mistaken for the
// codes of the translation services passed on (Baidu's are 52000 to 90107,
// Youdao's documented ones have at most five digits, the other engines
// report -1), nor for -1, a local fault of a rewrite.
//
//   400 740001 the field content (the article) is missing
//       740002 content is not text: it holds a zero character (in a form
//              "%00", in JSON "\u0000" in any string)
//       740003 content is in none of the accepted encodings
//       740004 content is longer than kMaxArticleCharacters
//       740005 type is not text, html or markdown
//       740006 strength is not 1, 2 or 3
//       740007 route is not a route (see rewrite/route.h)
//       740008 format is not json or text
//       740009 a JSON body that is not a JSON object
//       740010 not a readable HTTP/1.x request (request line, header,
//              length or chunk)
//       740011 the connection ended before the whole request came
//   401 740101 no token given (the server has one)
//       740102 the token is wrong
//   404 740401 no such path
//   405 740501 the path does not take that method
//   408 740801 the request (head and body) was not whole within the
//              server's read deadline
//   413 741301 the body is over the server's limit
//   415 741501 a body that is neither a form nor JSON
//   431 743101 the request line and headers are too large
//   500 750001 the server could not answer (an internal fault)
//   501 750101 a transfer coding other than chunked
//   503 750301 too many rewrites are waiting (with Retry-After)
//       750302 the server is stopping
//       750303 the server stopped while the rewrite ran: it was cancelled
//       750304 the client, or all clients, hold as many connections as
//              the server allows
//   505 750501 an HTTP version other than 1.0 and 1.1
// An empty article keeps the translation API's own code, 54000 (400).
#ifndef YANZHOU_SERVER_API_ERROR_H_
#define YANZHOU_SERVER_API_ERROR_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/http_message.h"

namespace yz {

enum class ApiErrorCode : std::int64_t {
  kContentMissing = 740001,
  kContentNotText = 740002,
  kContentEncoding = 740003,
  kContentTooLong = 740004,
  kTypeInvalid = 740005,
  kStrengthInvalid = 740006,
  kRouteInvalid = 740007,
  kFormatInvalid = 740008,
  kBodyNotJsonObject = 740009,
  kRequestMalformed = 740010,
  kRequestIncomplete = 740011,
  kTokenMissing = 740101,
  kTokenWrong = 740102,
  kNotFound = 740401,
  kMethodNotAllowed = 740501,
  kRequestTimeout = 740801,
  kBodyTooLarge = 741301,
  kMediaType = 741501,
  kHeadTooLarge = 743101,
  kInternal = 750001,
  kTransferCoding = 750101,
  kQueueFull = 750301,
  kStopping = 750302,
  kCancelledByStop = 750303,
  kTooManyConnections = 750304,
  kHttpVersion = 750501,
};

// An error answer: the HTTP status, the code (the API's own, or a
// translation service's that is passed on), the message and the advice in
// UTF-8, and headers that go with it (Retry-After, WWW-Authenticate, Allow).
struct ApiError {
  int http_status = 400;
  std::int64_t code = 0;
  std::string message;
  std::string advice;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The error of `code`: its status, its message followed by `detail` (the
// value that was wrong, say) when given, and its advice.
ApiError api_error(ApiErrorCode code, std::string_view detail = {});

// The JSON body {"error_code", "error_msg", "advice"}, with
// "history_problem" when one is given.
std::string api_error_body(const ApiError& error, const std::optional<std::string>& history_problem = {});

// The error as an answer (application/json; charset=utf-8).
HttpResponse api_error_response(const ApiError& error, const std::optional<std::string>& history_problem = {});

}  // namespace yz

#endif  // YANZHOU_SERVER_API_ERROR_H_
