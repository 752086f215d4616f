// Feeds arbitrary bytes to the text work of the page fetch: cookie merging,
// the response-header readers, RegexMatcher with arbitrary patterns and
// subjects, and the charset decoder. Crashes, sanitizer reports and broken
// invariants (checked with __builtin_trap) are findings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "http/charset_decoder.h"
#include "http/cookie_texts.h"
#include "http/regex_matcher.h"
#include "http/response_headers.h"

namespace {

// Traps rather than returning, so libFuzzer reports any broken invariant as a crash together with
// the input that caused it.
void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Up to 512 bytes become the sent cookie text and the rest the received text. The merge must equal
// the sent text, and each of its "; "-separated items must be non-empty, space-free, not end in
// "=deleted", and appear once.
void fuzz_cookies(FuzzedDataProvider& input) {
  std::string sent = input.ConsumeRandomLengthString(512);
  std::string received = input.ConsumeRemainingBytesAsString();
  const std::string merged = yz::merge_cookie_texts(sent, received);
  check(sent == merged);
  check(received.find(' ') == std::string::npos);
  // Items are "; "-separated, none empty, none deleted, none twice.
  std::vector<std::string> items;
  // Runs only on a non-empty merge. Each pass takes the text up to the next "; " and resumes two
  // bytes later, so "a=1; b=2" yields "a=1" then "b=2".
  for (size_t start = 0; !merged.empty();) {
    size_t end = merged.find("; ", start);
    std::string item = merged.substr(start, end == std::string::npos ? std::string::npos : end - start);
    check(!item.empty() && item.find(' ') == std::string::npos);
    // The compare runs only when the item is at least 8 bytes long, so it never reads before the
    // start.
    check(item.size() < 8 || item.compare(item.size() - 8, 8, "=deleted") != 0);
    check(std::find(items.begin(), items.end(), item) == items.end());
    items.push_back(item);
    if (end == std::string::npos) break;
    start = end + 2;
  }
}

// The whole input is one raw header block. The status must not contain CR LF, the line callback
// must fire at least once even on empty input, and the cookies must not end in "; ".
void fuzz_headers(FuzzedDataProvider& input) {
  const std::string raw = input.ConsumeRemainingBytesAsString();
  const std::string status = yz::status_from_headers(raw);
  check(status.find("\r\n") == std::string::npos);
  size_t lines = 0;
  const yz::ResponseHeaderFacts facts = yz::read_header_lines(raw, [&] { ++lines; });
  check(lines >= 1);
  check(facts.cookies.size() < 2 || facts.cookies.compare(facts.cookies.size() - 2, 2, "; ") != 0);
  if (facts.location) check(facts.location->find("\r\n") == std::string::npos);
}

// Four flag bools come first, then a pattern of up to 128 bytes and a replacement of up to 64; the
// rest is the subject.
void fuzz_regex(FuzzedDataProvider& input) {
  const bool case_sensitive = input.ConsumeBool();
  const bool multiline = input.ConsumeBool();
  const bool global = input.ConsumeBool();
  const bool placeholder = input.ConsumeBool();
  const std::string pattern = input.ConsumeRandomLengthString(128);
  const std::string replacement = input.ConsumeRandomLengthString(64);
  const std::string subject = input.ConsumeRemainingBytesAsString();
  yz::RegexMatcher matcher;
  // A failed execute, for example on an invalid pattern, must leave no matches behind.
  if (!matcher.execute(pattern, subject, case_sensitive, multiline, global, placeholder)) {
    check(matcher.match_count() == 0);
    return;
  }
  const long count = matcher.match_count();
  if (!global) check(count <= 1);
  const long groups = matcher.submatch_count();
  // Matches are numbered from 1, and at most 64 matches and 8 groups are checked to keep each run
  // short.
  for (long i = 1; i <= std::min(count, 64L); ++i) {
    // Starting at -2 shows whether match_value wrote an offset: -1 means no position, and any
    // offset of 0 or more must point at bytes equal to the value.
    long offset = -2;
    const std::string value = matcher.match_value(i, &offset);
    // An offset, when one is found, points at the text itself.
    check(offset >= -1);
    if (offset >= 0) check(subject.compare(offset, value.size(), value) == 0);
    for (long g = 1; g <= std::min(groups, 8L); ++g) {
      long sub_offset = -2;
      const std::string sub = matcher.submatch_value(i, g, &sub_offset);
      check(sub_offset >= -1);
      if (sub_offset >= 0) check(subject.compare(sub_offset, sub.size(), sub) == 0);
    }
  }
  // Asking for one past the last match must give an empty string.
  check(matcher.match_value(count + 1).empty());
  matcher.replace(replacement);
  // After replace, a copy must still report the same match count and pattern.
  yz::RegexMatcher copy = matcher;
  check(copy.match_count() == count && copy.pattern() == matcher.pattern());
}

void fuzz_charset(FuzzedDataProvider& input) {
  const std::string charset = input.ConsumeRandomLengthString(24);
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  // Only an empty charset has a checked outcome: it must yield no value.
  const auto decoded = yz::decode_charset(bytes, charset);
  if (charset.empty()) check(!decoded.has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // An integer taken from the input picks one of four targets, and 3 goes to the charset decoder.
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      fuzz_cookies(input);
      break;
    case 1:
      fuzz_headers(input);
      break;
    case 2:
      fuzz_regex(input);
      break;
    default:
      fuzz_charset(input);
      break;
  }
  return 0;
}
