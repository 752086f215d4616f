/*
 * Splits both space-free texts at ";" into views, lets received names shadow sent ones, then drops
 * deleted and repeated items before joining.
 */
#include "http/cookie_texts.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace yz {

namespace {

std::string without_spaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    size_t at = text.find(separator);
    std::string_view piece = text.substr(0, at);
    // Empty pieces, as from ";;" or a final ";", are dropped.
    if (!piece.empty()) pieces.push_back(piece);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + separator.size());
  }
  return pieces;
}

std::string_view cookie_name(std::string_view item) {
  item = item.substr(0, item.find('='));
  while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  return item;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string merge_cookie_texts(std::string& sent, std::string& received) {
  try {
    sent = without_spaces(std::move(sent));
    received = without_spaces(std::move(received));

    std::vector<std::string_view> merged = split(received, ";");
    for (std::string_view item : split(sent, ";")) {
      const std::string_view name = cookie_name(item);
      bool known =
          std::any_of(merged.begin(), merged.end(), [&](std::string_view other) { return cookie_name(other) == name; });
      if (!known) merged.push_back(item);
    }

    // A server deletes a cookie by setting it to "deleted"; such a cookie is
    // not sent again. Of identical items only the first is kept.
    std::vector<std::string_view> kept;
    for (std::string_view item : merged) {
      // The match is exact and case-sensitive, so "=DELETED" stays.
      if (ends_with(item, "=deleted")) continue;
      if (std::find(kept.begin(), kept.end(), item) != kept.end()) continue;
      kept.push_back(item);
    }
    std::string result;
    for (std::string_view item : kept) {
      if (!result.empty()) result += "; ";
      result += item;
    }
    // Every view points into sent or received, so the text is joined first and only then written
    // over sent. "a=1; b=2" with "b=3; c=deleted" gives "b=3; a=1".
    sent = result;
    return result;
  } catch (...) {
    // sent may already have lost its spaces here.
    return sent;
  }
}

}  // namespace yz
