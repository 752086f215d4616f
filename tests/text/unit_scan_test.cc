#include "text/unit_scan.h"

#include <string>

#include <gtest/gtest.h>

namespace yz::text_internal {
namespace {

// The word-at-a-time scans against the plain loops they stand for, with the
// interesting byte at every position of a few words, so that each lane, the
// word edges and the tail after the last whole word are all reached.
std::size_t plain_first_zero_unit_le(const std::string& bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    if (bytes[i] == '\0' && bytes[i + 1] == '\0') return i / 2;
  }
  return bytes.size() / 2;
}

TEST(UnitScan, FirstZeroUnitMatchesThePlainLoop) {
  for (std::size_t length = 0; length <= 23; ++length) {
    // ASCII letters have a zero high byte and "\x00\x41" a zero low byte:
    // neither is a zero unit, nor is a zero byte pair across two units.
    std::string base;
    for (std::size_t i = 0; i < length; ++i) base += (i % 3 == 0) ? std::string("\0\x41", 2) : std::string("A\0", 2);
    if (length % 2 == 1) base.push_back('\0');  // an odd last byte is no unit
    EXPECT_EQ(first_zero_unit_le(base.data(), base.size() / 2), plain_first_zero_unit_le(base))
        << "no zero, length " << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::string bytes = base;
      bytes[2 * at] = '\0';
      bytes[2 * at + 1] = '\0';
      EXPECT_EQ(first_zero_unit_le(bytes.data(), bytes.size() / 2), at) << "length " << length;
      std::u16string units(length, u'\x4E2D');
      units[at] = u'\0';
      if (at + 1 < length) units[at + 1] = u'\0';
      EXPECT_EQ(first_zero_unit(units), at) << "length " << length;
    }
    EXPECT_EQ(first_zero_unit(std::u16string(length, u'A')), length);
  }
  // Unaligned bytes are read just the same.
  const std::string shifted = std::string("x") + std::string("A\0B\0C\0D\0E\0\0\0F\0", 14);
  EXPECT_EQ(first_zero_unit_le(shifted.data() + 1, 7), 5u);
}

TEST(UnitScan, AllAsciiSeesAHighByteAnywhere) {
  for (std::size_t length = 0; length <= 19; ++length) {
    const std::string ascii(length, '\x7F');
    EXPECT_TRUE(all_ascii(std::string_view(ascii)));
    EXPECT_TRUE(all_ascii(std::u16string_view(std::u16string(length, u'\x7F'))));
    for (std::size_t at = 0; at < length; ++at) {
      std::string bytes = ascii;
      bytes[at] = '\x80';
      EXPECT_FALSE(all_ascii(std::string_view(bytes))) << "at " << at;
      std::u16string units(length, u'a');
      units[at] = u'\x0100';  // high byte set, low byte ASCII
      EXPECT_FALSE(all_ascii(std::u16string_view(units))) << "at " << at;
    }
  }
}

}  // namespace
}  // namespace yz::text_internal
