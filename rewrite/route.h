// Routes: the chain of languages an article travels through, from its own
// language back to it. Each hop is one translation leg, billed by the
// service, so a longer route changes more and costs more.
//
// Codes are the translation API's (translate/language_table.h). Failures are
// values carrying a one-line message in Chinese. Pure functions.
#ifndef YANZHOU_REWRITE_ROUTE_H_
#define YANZHOU_REWRITE_ROUTE_H_

#include <string>
#include <string_view>
#include <vector>

namespace yz {

inline constexpr int kMinStrength = 1;
inline constexpr int kMaxStrength = 3;
inline constexpr int kDefaultStrength = 1;
// More hops than this is taken for a mistake rather than a wish to pay for them.
inline constexpr std::size_t kMaxRouteCodes = 8;

struct RouteParse {
  std::vector<std::string> codes;  // empty on failure
  std::string error;               // one line; empty on success

  bool ok() const { return error.empty(); }
};

// The route of a strength: 1 zh,en,zh (the default); 2 zh,en,jp,zh;
// 3 zh,en,de,jp,zh. Strengths outside 1..3 are clamped.
std::vector<std::string> route_for_strength(int strength);

// "--strength" text: "1", "2" or "3" (blanks around allowed).
RouteParse parse_strength(std::string_view text);

// "--route" text such as "zh,en,de,zh": codes separated by "," or "，",
// blanks around each code ignored, letter case folded. At least two codes, at
// most kMaxRouteCodes; no empty code; the first and the last the same; no
// code twice in a row; every code in the language table ("auto" is no
// language to travel through).
RouteParse parse_route(std::string_view text);

// Whether the language table has this code (and it is not "auto").
bool is_route_language(std::string_view code);

// A route as it is stored and shown: "zh,en,zh".
std::string join_route(const std::vector<std::string>& codes);
// "zh,en,zh" as {"zh", "en", "zh"}; empty items are dropped. Nothing is
// checked (see parse_route for that).
std::vector<std::string> split_route(std::string_view route);

// Whether the language is written without blanks between words (Chinese in
// its forms, Japanese, Thai): pieces of one text in it are joined without a
// blank, and it grows little in translation.
bool writes_without_blanks(std::string_view code);

}  // namespace yz

#endif  // YANZHOU_REWRITE_ROUTE_H_
