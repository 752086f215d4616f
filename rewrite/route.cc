/*
 * Parses, builds and stores the language routes a rewrite travels. A strength maps to a fixed
 * route, and "--route" text is split on plain or wide commas and checked against the language
 * table. The table's codes are read once from its text and kept in one static set, which
 * is_route_language and parse_route share. Parse failures come back as a RouteParse with empty
 * codes and a one-line message.
 */
#include "rewrite/route.h"

#include <algorithm>
#include <set>

#include "text/ascii.h"
#include "translate/language_table.h"

namespace yz {

namespace {

// The codes of the language table. Its text is a JSON object whose values
// are ASCII codes; the names are GBK, whose bytes never include '"', so the
// codes are the texts after each '":'.
const std::set<std::string, std::less<>>& table_codes() {
  // Built on the first call only; a function-local static is initialised once even when several
  // threads call at the same time.
  static const std::set<std::string, std::less<>> codes = [] {
    std::set<std::string, std::less<>> found;
    const std::string& table = language_table_text();
    std::size_t at = 0;
    // Each '":' ends a name; the next quoted text is taken as its code, and the scan goes on after
    // that code's closing quote.
    while ((at = table.find("\":", at)) != std::string::npos) {
      std::size_t open = table.find('"', at + 2);
      if (open == std::string::npos) break;
      std::size_t close = table.find('"', open + 1);
      if (close == std::string::npos) break;
      found.emplace(table.substr(open + 1, close - open - 1));
      at = close + 1;
    }
    // Removed so "auto" can never be a hop of a route.
    found.erase("auto");
    return found;
  }();
  return codes;
}

// A code as the user typed it, for a message: printable ASCII only, short.
std::string shown(std::string_view code) {
  std::string out;
  // Keeps at most 16 bytes; blanks, control bytes and every byte of a multi-byte character show as
  // '?'.
  for (char c : code.substr(0, 16)) out += (c > 0x20 && c < 0x7F) ? c : '?';
  return out;
}

RouteParse failure(std::string message) { return {{}, std::move(message)}; }

}  // namespace

std::vector<std::string> route_for_strength(int strength) {
  // Strength 0 or below gives zh,en,zh; 4 or above gives zh,en,de,jp,zh.
  switch (std::clamp(strength, kMinStrength, kMaxStrength)) {
    case 2:
      return {"zh", "en", "jp", "zh"};
    case 3:
      return {"zh", "en", "de", "jp", "zh"};
    default:
      return {"zh", "en", "zh"};
  }
}

RouteParse parse_strength(std::string_view text) {
  std::string_view t = trim_ascii_blanks(text);
  // Only a single digit is accepted, so "01" or "2.0" fail.
  if (t.size() == 1 && t[0] >= '0' + kMinStrength && t[0] <= '0' + kMaxStrength) {
    return {route_for_strength(t[0] - '0'), {}};
  }
  return failure("改写强度只能是 1、2 或 3");
}

bool is_route_language(std::string_view code) { return table_codes().count(code) > 0; }

bool writes_without_blanks(std::string_view code) {
  return code == "zh" || code == "cht" || code == "yue" || code == "wyw" || code == "jp" || code == "th";
}

RouteParse parse_route(std::string_view text) {
  std::vector<std::string> codes;
  std::size_t start = 0;
  static constexpr std::string_view kWideComma = "，";
  while (true) {
    std::size_t comma = text.find(',', start);
    std::size_t wide = text.find(kWideComma, start);
    // Whichever separator comes first ends the code; when neither is found, the last code runs to
    // the end of the text.
    std::size_t end = std::min(comma, wide);
    codes.push_back(
        lower_ascii(trim_ascii_blanks(text.substr(start, end == std::string_view::npos ? text.npos : end - start))));
    if (end == std::string_view::npos) break;
    // Steps over the whole wide comma, which is several bytes in UTF-8; "zh,,en" or a trailing
    // comma leaves an empty code, which is refused below.
    start = end + (end == wide ? kWideComma.size() : 1);
  }
  if (codes.size() < 2) {
    return failure("路线至少要有两种语言，如 zh,en,zh");
  }
  if (codes.size() > kMaxRouteCodes) {
    return failure("路线最多 " + std::to_string(kMaxRouteCodes) + " 种语言");
  }
  for (std::size_t k = 0; k < codes.size(); ++k) {
    if (codes[k].empty()) return failure("路线中有空的语言代码");
    if (!is_route_language(codes[k])) {
      return failure("语言代码 " + shown(codes[k]) + " 不在语言表中");
    }
    // Only neighbours are compared, so zh,en,zh,en,zh passes.
    if (k > 0 && codes[k] == codes[k - 1]) {
      return failure("路线中 " + codes[k] + " 连续出现两次");
    }
  }
  if (codes.front() != codes.back()) {
    return failure("路线必须回到起点语言");
  }
  return {std::move(codes), {}};
}

std::string join_route(const std::vector<std::string>& codes) {
  std::string text;
  for (const std::string& code : codes) {
    if (!text.empty()) text += ',';
    text += code;
  }
  return text;
}

std::vector<std::string> split_route(std::string_view route) {
  std::vector<std::string> codes;
  while (!route.empty()) {
    const std::size_t comma = route.find(',');
    const std::string_view code = route.substr(0, comma);
    if (!code.empty()) codes.emplace_back(code);
    // After the last item, the view is emptied so the loop ends.
    route = comma == std::string_view::npos ? std::string_view() : route.substr(comma + 1);
  }
  return codes;
}

}  // namespace yz
