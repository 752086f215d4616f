// Decoding mostly-ASCII text copies long ASCII runs itself and hands only the
// stretches around other characters to ICU. Whatever the bytes, the result
// must be exactly what one ICU pass over the whole text gives.
#include <unicode/ucnv.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text/code_page.h"

namespace yz {
namespace {

std::u16string whole_text_decode(const char* charset, const std::string& bytes) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(charset, &status);
  EXPECT_TRUE(U_SUCCESS(status));
  std::u16string out(bytes.size() + 8, u'\0');
  UChar* target = reinterpret_cast<UChar*>(out.data());
  const char* source = bytes.data();
  ucnv_toUnicode(converter, &target, target + out.size(), &source, source + bytes.size(), nullptr,
                 true, &status);
  EXPECT_TRUE(U_SUCCESS(status));
  out.resize(static_cast<size_t>(target - reinterpret_cast<UChar*>(out.data())));
  ucnv_close(converter);
  return out;
}

// ASCII runs of every length around the copy threshold, mixed with valid and
// broken double-byte characters, stray high bytes, and leads at the very end.
std::string random_text(std::mt19937& random) {
  std::string text;
  const int pieces = std::uniform_int_distribution<int>(1, 12)(random);
  for (int p = 0; p < pieces; ++p) {
    switch (std::uniform_int_distribution<int>(0, 3)(random)) {
      case 0: {
        const int run = std::uniform_int_distribution<int>(0, 70)(random);
        for (int i = 0; i < run; ++i) {
          text += static_cast<char>(std::uniform_int_distribution<int>(1, 0x7F)(random));
        }
        break;
      }
      case 1:
        text += "\xD6\xD0\xCE\xC4";  // 中文
        text += "\xE4\xB8\xAD";      // 中 in UTF-8
        break;
      default: {
        const int run = std::uniform_int_distribution<int>(1, 6)(random);
        for (int i = 0; i < run; ++i) {
          text += static_cast<char>(std::uniform_int_distribution<int>(0x80, 0xFF)(random));
        }
        break;
      }
    }
  }
  return text;
}

TEST(SegmentedDecodeTest, MatchesOneIcuPassOverTheWholeText) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random_text(random);
    if (text.find('\0') != std::string::npos) continue;
    ASSERT_EQ(to_utf16_units(text, kCodePageGbk), whole_text_decode("cp936", text)) << round;
    ASSERT_EQ(to_utf16_units(text, kCodePageUtf8), whole_text_decode("UTF-8", text)) << round;
  }
}

TEST(SegmentedDecodeTest, LeadByteBeforeALongAsciiRunTakesItsFirstByte) {
  // 0x81 0x41 is one character; the run after it is copied as it is.
  const std::string text = "\x81" + std::string(40, 'A') + "\x81";
  EXPECT_EQ(to_utf16_units(text, kCodePageGbk), whole_text_decode("cp936", text));
  EXPECT_EQ(to_utf16_units(text, kCodePageGbk).size(), 41u);
}

}  // namespace
}  // namespace yz
