/*
 * Parses one HTTP/1.x request from bytes fed in any split. consume() runs a state machine: the
 * head is built line by line in line_, finish_head then picks a sized or chunked body, and the
 * state ends in kComplete or kFailed with a fault. consume stops there and returns how much it
 * used, so the remaining bytes belong to the next request; reset() must run before another is
 * read. Bodies are kept up to max_body_bytes and read but dropped up to max_discard_bytes more.
 */
#include "server/http_request_reader.h"

#include <algorithm>

#include "text/ascii.h"

namespace yz {
namespace {

// A chunk-size line with its extensions; longer is no client's doing.
constexpr std::size_t kMaxChunkLineBytes = 1024;
// Hex digits of a chunk size: 15 cannot overflow 64 bits.
constexpr std::size_t kMaxChunkSizeDigits = 15;
// Decimal digits of a Content-Length: 18 cannot overflow 64 bits.
constexpr std::size_t kMaxLengthDigits = 18;

// RFC 9110 token characters (method, header name).
bool is_token_char(char c) {
  // Compared as char ranges, so bytes of 0x80 and above are never token characters.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty token fails, so a missing method or header name is refused.
bool is_token(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char); }

// A header value may hold any byte but the controls other than a tab.
bool is_field_value(std::string_view text) {
  // Tab passes and bytes of 0x80 and above pass, since the test is on the unsigned byte; "\x01"
  // fails.
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
  });
}

// A request target: visible ASCII and bytes above it, no blanks.
bool is_target(std::string_view text) {
  // Space, controls and DEL are refused; bytes above 0x7F are allowed.
  return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
  });
}

bool parse_length(std::string_view text, std::uint64_t& value) {
  // Eighteen nines stay below 2^64, so the loop cannot overflow. Only digits: "0042" gives 42,
  // "+5" fails.
  if (text.empty() || text.size() > kMaxLengthDigits) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

// An incomplete request is treated as a bad one. The final return covers a value outside the
// listed faults.
int http_status_for(HttpFault fault) {
  switch (fault) {
    case HttpFault::kMalformed:
    case HttpFault::kIncomplete:
      return 400;
    case HttpFault::kTimeout:
      return 408;
    case HttpFault::kBodyTooLarge:
      return 413;
    case HttpFault::kHeadTooLarge:
      return 431;
    case HttpFault::kTransferCoding:
      return 501;
    case HttpFault::kVersion:
      return 505;
    case HttpFault::kTooManyConnections:
      return 503;
  }
  return 400;
}

HttpRequestReader::HttpRequestReader(HttpReadLimits limits) : limits_(limits) {}

// Restores every field, so a kept-alive connection reuses the reader for its next request.
void HttpRequestReader::reset() {
  state_ = State::kHead;
  fault_ = HttpFault::kMalformed;
  request_ = ServerRequest();
  started_ = false;
  request_line_read_ = false;
  line_.clear();
  head_bytes_ = 0;
  chunked_ = false;
  chunk_part_ = ChunkPart::kSize;
  remaining_ = 0;
  body_bytes_ = 0;
}

void HttpRequestReader::finish(State state, HttpFault fault) {
  state_ = state;
  fault_ = fault;
  // The partial line is dropped so nothing carries into a later parse.
  line_.clear();
}

bool HttpRequestReader::expects_continue() const {
  // Only while the body is still to come and for HTTP/1.1; the whole trimmed value must equal
  // "100-continue", case ignored.
  if (state_ != State::kBody || request_.minor_version < 1) return false;
  const std::string* expect = request_.header("Expect");
  return expect != nullptr && equal_ignoring_ascii_case(*expect, "100-continue");
}

// Each pass takes one line or one slice of body. For "GET / HTTP/1.1\r\n\r\n" followed by more
// bytes it returns 18 and leaves the rest.
std::size_t HttpRequestReader::consume(std::string_view bytes) {
  std::size_t used = 0;
  while (used < bytes.size() && (state_ == State::kHead || state_ == State::kBody)) {
    const std::string_view rest = bytes.substr(used);
    if (state_ == State::kHead) {
      used += consume_head(rest);
    } else {
      used += chunked_ ? consume_chunked(rest) : consume_sized(rest);
    }
  }
  return used;
}

// Takes up to and including '\n'; a line without one is kept in line_ and continued on the next
// call. "Host: a\r\nX" takes 9 bytes and leaves line_ as "Host: a".
std::size_t HttpRequestReader::take_line(std::string_view bytes, bool& done) {
  const std::size_t end = bytes.find('\n');
  done = end != std::string_view::npos;
  const std::size_t taken = done ? end + 1 : bytes.size();
  line_.append(bytes.data(), done ? end : taken);
  if (done && !line_.empty() && line_.back() == '\r') line_.pop_back();
  return taken;
}

std::size_t HttpRequestReader::consume_head(std::string_view bytes) {
  started_ = true;
  bool done = false;
  const std::size_t taken = take_line(bytes, done);
  // Counted before the line ends, so one endless line also hits max_head_bytes.
  head_bytes_ += taken;
  if (head_bytes_ > limits_.max_head_bytes) {
    finish(State::kFailed, HttpFault::kHeadTooLarge);
    return taken;
  }
  if (!done) return taken;
  // A moved-from string's contents are unspecified, hence the clear.
  const std::string line = std::move(line_);
  line_.clear();
  if (!request_line_read_) {
    // Blank lines before the request line are left over from a client's
    // previous body; they are skipped.
    if (!line.empty() && !read_request_line(line)) return taken;
  } else if (line.empty()) {
    finish_head();
  } else {
    read_header_line(line);
  }
  return taken;
}

// The request line must hold exactly two spaces: "GET /a?b=1 HTTP/1.1" splits into GET, "/a?b=1"
// and the version, while a double space leaves an empty target, which fails.
bool HttpRequestReader::read_request_line(std::string_view line) {
  const std::size_t first = line.find(' ');
  const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
    finish(State::kFailed);
    return false;
  }
  const std::string_view method = line.substr(0, first);
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  if (!is_token(method) || !is_target(target)) {
    finish(State::kFailed);
    return false;
  }
  if (version == "HTTP/1.1" || version == "HTTP/1.0") {
    // The last character of "HTTP/1.1" or "HTTP/1.0" gives 1 or 0.
    request_.minor_version = version.back() - '0';
  } else {
    // "HTTP/2.0" has the HTTP shape and gets kVersion (505); "HTTP/2" is malformed.
    const bool http = version.size() == 8 && version.substr(0, 5) == "HTTP/" && version[6] == '.';
    finish(State::kFailed, http ? HttpFault::kVersion : HttpFault::kMalformed);
    return false;
  }
  request_.method = std::string(method);
  request_.target = std::string(target);
  const std::size_t question = target.find('?');
  // With no '?', substr(0, npos) gives the whole target and query stays empty.
  request_.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request_.query = std::string(target.substr(question + 1));
  request_line_read_ = true;
  return true;
}

bool HttpRequestReader::read_header_line(std::string_view line) {
  // A line that goes on the one before (obsolete folding) and a blank
  // before the colon are both refused: readers disagree on them.
  const std::size_t colon = line.find(':');
  // "Host : x" has the name "Host ", not a token; a folded line starts with a blank and fails the
  // same way.
  if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) {
    finish(State::kFailed);
    return false;
  }
  const std::string_view value = trim_ascii_blanks(line.substr(colon + 1));
  if (!is_field_value(value)) {
    finish(State::kFailed);
    return false;
  }
  request_.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  return true;
}

void HttpRequestReader::finish_head() {
  // Reused so trailers get their own max_head_bytes.
  head_bytes_ = 0;  // from here on: the trailers' bytes
  bool has_coding = false, has_length = false;
  std::string coding;
  std::uint64_t length = 0;
  for (const auto& [name, value] : request_.headers) {
    // Repeated Transfer-Encoding headers are joined with commas, so "gzip" plus "chunked" becomes
    // "gzip,chunked", which is not plain chunked and gets 501.
    if (equal_ignoring_ascii_case(name, "Transfer-Encoding")) {
      if (has_coding) coding += ',';
      coding += value;
      has_coding = true;
    } else if (equal_ignoring_ascii_case(name, "Content-Length")) {
      std::uint64_t this_length = 0;
      // Repeated Content-Length headers pass only with equal values.
      if (!parse_length(value, this_length) || (has_length && this_length != length)) {
        return finish(State::kFailed);
      }
      length = this_length;
      has_length = true;
    }
  }
  // A body up to max_body_bytes is kept, one up to this sum is read and dropped, anything longer
  // is refused at once.
  const std::uint64_t most = limits_.max_body_bytes + limits_.max_discard_bytes;
  if (has_coding) {
    // Both framings together are refused.
    if (has_length) return finish(State::kFailed);
    if (!equal_ignoring_ascii_case(trim_ascii_blanks(coding), "chunked")) {
      return finish(State::kFailed, HttpFault::kTransferCoding);
    }
    chunked_ = true;
    chunk_part_ = ChunkPart::kSize;
    state_ = State::kBody;
    return;
  }
  if (length > most) return finish(State::kFailed, HttpFault::kBodyTooLarge);
  remaining_ = length;
  // No Content-Length means no body, so such a request is complete with its head.
  state_ = length > 0 ? State::kBody : State::kComplete;
}

// body_bytes_ counts dropped bytes too, for the chunked size check. Past the limit the body is
// freed, swap also releasing its capacity, and later bytes are only counted.
void HttpRequestReader::keep_body(std::string_view bytes) {
  body_bytes_ += bytes.size();
  if (request_.body_over_limit) return;
  if (request_.body.size() + bytes.size() > limits_.max_body_bytes) {
    request_.body_over_limit = true;
    std::string().swap(request_.body);
    return;
  }
  request_.body.append(bytes);
}

std::size_t HttpRequestReader::consume_sized(std::string_view bytes) {
  // Takes no more than the declared remainder, leaving any further bytes to the next request.
  const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
  keep_body(bytes.substr(0, taken));
  remaining_ -= taken;
  if (remaining_ == 0) finish(State::kComplete);
  return taken;
}

// Reads hex digits up to the first other character; only blanks or a ';' extension may follow.
// "1a;name=x" gives 26. Fifteen digits keep size below 2^60.
bool HttpRequestReader::read_chunk_size(std::string_view line) {
  std::size_t digits = 0;
  std::uint64_t size = 0;
  while (digits < line.size() && hex_digit_value(line[digits]) >= 0) {
    size = size * 16 + static_cast<std::uint64_t>(hex_digit_value(line[digits]));
    ++digits;
  }
  const std::string_view after = trim_ascii_blanks(line.substr(digits));
  if (digits == 0 || digits > kMaxChunkSizeDigits || (!after.empty() && after.front() != ';')) {
    finish(State::kFailed);
    return false;
  }
  if (body_bytes_ + size > limits_.max_body_bytes + limits_.max_discard_bytes) {
    finish(State::kFailed, HttpFault::kBodyTooLarge);
    return false;
  }
  remaining_ = size;
  // A zero-size chunk ends the data; trailer lines follow until a blank one.
  chunk_part_ = size == 0 ? ChunkPart::kTrailer : ChunkPart::kData;
  return true;
}

std::size_t HttpRequestReader::consume_chunked(std::string_view bytes) {
  // Chunk data bypasses the line buffer and is taken in slices like a sized body.
  if (chunk_part_ == ChunkPart::kData) {
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
    keep_body(bytes.substr(0, taken));
    remaining_ -= taken;
    if (remaining_ == 0) chunk_part_ = ChunkPart::kDataEnd;
    return taken;
  }
  bool done = false;
  const std::size_t taken = take_line(bytes, done);
  // Trailer lines count against the head limit; size and data-end lines against
  // kMaxChunkLineBytes, measured on the accumulated line.
  if (chunk_part_ == ChunkPart::kTrailer) {
    head_bytes_ += taken;
    if (head_bytes_ > limits_.max_head_bytes) {
      finish(State::kFailed, HttpFault::kHeadTooLarge);
      return taken;
    }
  } else if (line_.size() > kMaxChunkLineBytes) {
    finish(State::kFailed);
    return taken;
  }
  if (!done) return taken;
  const std::string line = std::move(line_);
  line_.clear();
  switch (chunk_part_) {
    case ChunkPart::kSize:
      read_chunk_size(line);
      break;
    case ChunkPart::kDataEnd:
      // The line break that ends a chunk's data, and nothing else.
      if (!line.empty()) {
        // Anything other than an empty line after a chunk's data is malformed.
        finish(State::kFailed);
      } else {
        chunk_part_ = ChunkPart::kSize;
      }
      break;
    case ChunkPart::kTrailer:
      // Trailer fields are not used; a blank line ends the request.
      if (line.empty()) finish(State::kComplete);
      break;
    // Data is handled before the line is read, so this case does nothing.
    case ChunkPart::kData:
      break;
  }
  return taken;
}

}  // namespace yz
