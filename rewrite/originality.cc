#include "rewrite/originality.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <unicode/uchar.h>

#include "rewrite/utf8_cursor.h"

namespace yz {

namespace {

// Far beyond any article; keeps run starts within 32 bits.
constexpr std::size_t kMaxCharacters = 0xFFFF'0000;

// The characters that count, folded (see the header); at most kMaxCharacters
// of them, the rest of a longer text ignored.
std::vector<char32_t> counted_characters(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size() / 2);
  std::size_t i = 0;
  while (i < text.size() && out.size() < kMaxCharacters) {
    char32_t c = utf8::next(text, i);
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') {
        out.push_back(c - 'A' + 'a');
      } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        out.push_back(c);
      }
      continue;
    }
    if (c >= 0xFF10 && c <= 0xFF19) {
      out.push_back(c - 0xFF10 + '0');
    } else if (c >= 0xFF21 && c <= 0xFF3A) {
      out.push_back(c - 0xFF21 + 'a');
    } else if (c >= 0xFF41 && c <= 0xFF5A) {
      out.push_back(c - 0xFF41 + 'a');
    } else if (c != utf8::kReplacement && u_isalnum(static_cast<UChar32>(c))) {
      out.push_back(c);
    }
  }
  return out;
}

constexpr std::uint64_t kBase = 0x9E3779B97F4A7C15ull;

// 64-bit finaliser (from SplitMix64): spreads a rolling hash over the table.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return h;
}

// Calls visit(start, hash) for every run of `run` characters, left to right.
template <typename Visit>
void for_each_run(const std::vector<char32_t>& chars, std::size_t run, Visit visit) {
  if (chars.size() < run) return;
  std::uint64_t top = 1;  // kBase^(run - 1)
  for (std::size_t k = 1; k < run; ++k) top *= kBase;
  std::uint64_t h = 0;
  for (std::size_t k = 0; k < run; ++k) h = h * kBase + chars[k];
  visit(std::size_t{0}, h);
  for (std::size_t start = 1; start + run <= chars.size(); ++start) {
    h = (h - chars[start - 1] * top) * kBase + chars[start + run - 1];
    visit(start, h);
  }
}

// The article's runs: open addressing over 8-byte slots (the hash's upper
// half and where the run starts), small enough to stay in cache for an
// article of some ten thousand characters; a lookup compares characters, so
// only true matches count. Starts are 32-bit: counted_characters never hands
// out more than kMaxCharacters.
class RunSet {
 public:
  RunSet(const std::vector<char32_t>& chars, std::size_t run) : chars_(chars), run_(run) {
    std::size_t runs = chars.size() >= run ? chars.size() - run + 1 : 0;
    std::size_t capacity = 16;
    while (capacity < runs * 2) capacity *= 2;
    slots_.assign(capacity, Slot{0, kEmpty});
    mask_ = capacity - 1;
    for_each_run(chars, run, [this](std::size_t start, std::uint64_t h) { insert(start, h); });
  }

  bool contains(const char32_t* run, std::uint64_t h) const {
    std::uint32_t tag = static_cast<std::uint32_t>(h >> 32);
    for (std::size_t k = mix(h) & mask_;; k = (k + 1) & mask_) {
      const Slot& slot = slots_[k];
      if (slot.start == kEmpty) return false;
      if (slot.tag == tag && std::equal(run, run + run_, chars_.data() + slot.start)) return true;
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  struct Slot {
    std::uint32_t tag;
    std::uint32_t start;
  };

  void insert(std::size_t start, std::uint64_t h) {
    std::uint32_t tag = static_cast<std::uint32_t>(h >> 32);
    const char32_t* run = chars_.data() + start;
    for (std::size_t k = mix(h) & mask_;; k = (k + 1) & mask_) {
      Slot& slot = slots_[k];
      if (slot.start == kEmpty) {
        slot = {tag, static_cast<std::uint32_t>(start)};
        return;
      }
      if (slot.tag == tag && std::equal(run, run + run_, chars_.data() + slot.start)) return;
    }
  }

  const std::vector<char32_t>& chars_;
  std::size_t run_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

}  // namespace

double originality_percent(std::string_view article, std::string_view result, int run) {
  std::vector<char32_t> a = counted_characters(article);
  std::vector<char32_t> b = counted_characters(result);
  if (a.empty() && b.empty()) return 0.0;
  if (a.empty() || b.empty()) return 100.0;
  std::size_t n = std::min({static_cast<std::size_t>(std::max(run, 1)), a.size(), b.size()});

  RunSet article_runs(a, n);
  std::size_t covered = 0;
  std::size_t covered_until = 0;  // one past the last character of a matched run
  for_each_run(b, n, [&](std::size_t start, std::uint64_t h) {
    if (!article_runs.contains(b.data() + start, h)) return;
    // Count the newly covered part of [start, start + n).
    std::size_t from = std::max(start, covered_until);
    covered += start + n - from;
    covered_until = start + n;
  });
  double uncovered = static_cast<double>(b.size() - covered);
  return std::clamp(100.0 * uncovered / static_cast<double>(b.size()), 0.0, 100.0);
}

std::string format_percent(double percent) {
  if (!(percent >= 0.0)) percent = 0.0;  // NaN too
  percent = std::min(percent, 100.0);
  return std::to_string(static_cast<int>(std::floor(percent))) + "%";
}

std::string format_originality(double percent) { return "原创度：" + format_percent(percent); }

}  // namespace yz
