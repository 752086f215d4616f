#include "text/code_page.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace yz {
namespace {

using namespace std::string_literals;

const std::string kZhong = "\xD6\xD0";                // 中 in GBK
const std::string kZhongUtf8 = "\xE4\xB8\xAD";        // 中 in UTF-8
const std::string kZhongUtf16 = "\x2D\x4E"s;          // 中 as one little-endian unit
const std::string kEmojiUtf16 = "\x3D\xD8\x00\xDE"s;  // U+1F600, a surrogate pair

TEST(GbkToUtf16, TerminatorIsKeptOrStripped) {
  EXPECT_EQ(gbk_to_utf16(""), "");
  EXPECT_EQ(gbk_to_utf16("", true), "");
  EXPECT_EQ(gbk_to_utf16("A"), "A\0\0\0"s);
  EXPECT_EQ(gbk_to_utf16("A", true), "A\0"s);
  EXPECT_EQ(gbk_to_utf16(kZhong + "A"), kZhongUtf16 + "A\0\0\0"s);
  // A text ends at its first zero byte.
  EXPECT_EQ(gbk_to_utf16("A\0B"s), "A\0\0\0"s);
  EXPECT_EQ(gbk_to_utf16("\0B"s), "");
}

TEST(Utf16ToGbk, StopsAtTheFirstZeroUnit) {
  EXPECT_EQ(utf16_to_gbk(kZhongUtf16 + "A\0"s), kZhong + "A");
  EXPECT_EQ(utf16_to_gbk("A\0\0\0B\0"s), "A");
  EXPECT_EQ(utf16_to_gbk(""), "");
  // An odd last byte belongs to no unit.
  EXPECT_EQ(utf16_to_gbk("A\0B"s), "A");
}

TEST(Utf16ToGbk, ReplacesWhatGbkLacks) {
  EXPECT_EQ(utf16_to_gbk(kEmojiUtf16 + "A\0"s), "?A");
  EXPECT_EQ(utf16_to_gbk("\x00\xD8"
                         "A\0"s),
            "?A");                                // lone high surrogate
  EXPECT_EQ(utf16_to_gbk("A\0\x00\xDC"s), "A?");  // lone low surrogate at the end
}

TEST(Utf16ToGbk, ComposesBaseAndMarkIntoOneCharacter) {
  // "e" + COMBINING ACUTE ACCENT is é, which GBK has (A8 A6).
  EXPECT_EQ(utf16_to_gbk("e\0\x01\x03"s), "\xA8\xA6");
  // A mark with no precomposed partner stays a separate, unmappable unit.
  EXPECT_EQ(utf16_to_gbk("q\0\x01\x03"s), "q?");
  // The general conversion does not compose.
  EXPECT_EQ(utf16_to_text("e\0\x01\x03"s, kCodePageGbk), "e?");
}

TEST(TextToUtf16, DefaultsToUtf8AndAlwaysTerminates) {
  EXPECT_EQ(text_to_utf16(kZhongUtf8), kZhongUtf16 + "\0\0"s);
  EXPECT_EQ(text_to_utf16(kZhong, kCodePageGbk), kZhongUtf16 + "\0\0"s);
  EXPECT_EQ(text_to_utf16(kZhong, kCodePageSystem), kZhongUtf16 + "\0\0"s);
  EXPECT_EQ(text_to_utf16(""), "\0\0"s);
  EXPECT_EQ(text_to_utf16("A\0B"s), "A\0\0\0"s);
}

TEST(Utf16ToText, DefaultsToTheSystemCodePage) {
  EXPECT_EQ(utf16_to_text(kZhongUtf16), kZhong);
  EXPECT_EQ(utf16_to_text(kZhongUtf16, kCodePageUtf8), kZhongUtf8);
  EXPECT_EQ(utf16_to_text(kZhongUtf16 + "\0\0A\0"s, kCodePageUtf8), kZhongUtf8);
  // An unknown code page number is GBK.
  EXPECT_EQ(utf16_to_text(kZhongUtf16, 1252), kZhong);
}

TEST(GbkUtf8, ConvertBothWays) {
  EXPECT_EQ(gbk_to_utf8(kZhong), kZhongUtf8);
  EXPECT_EQ(utf8_to_gbk(kZhongUtf8), kZhong);
  EXPECT_EQ(gbk_to_utf8("a-b"), "a-b");
  EXPECT_EQ(gbk_to_utf8(""), "");
  EXPECT_EQ(gbk_to_utf8("\x80"), "\xE2\x82\xAC");  // the euro sign of code page 936
  EXPECT_EQ(gbk_to_utf8(kZhong + "\0"s + kZhong), kZhongUtf8);
  EXPECT_EQ(utf8_to_gbk(kZhongUtf8 + "\0"s + kZhongUtf8), kZhong);
}

TEST(GbkUtf8, InvalidInputIsReplacedNotDropped) {
  struct Case {
    std::string gbk;
    std::string utf8;
  } cases[] = {
      {"\x81\x0A"
       "A",
       "\xEF\xBF\xBD\nA"},         // a lead byte with an invalid trail keeps the trail
      {"A\xD6", "A\xEF\xBF\xBD"},  // a lead byte at the very end
  };
  for (const Case& c : cases) EXPECT_EQ(gbk_to_utf8(c.gbk), c.utf8) << c.gbk;

  EXPECT_EQ(utf8_to_gbk("A\xFF"
                        "B"),
            "A?B");                               // not UTF-8 at all
  EXPECT_EQ(utf8_to_gbk("A\xE4\xB8"), "A?");      // truncated sequence
  EXPECT_EQ(utf8_to_gbk("\xED\xA0\x80"), "???");  // encoded surrogate
  EXPECT_EQ(utf8_to_gbk("\xF0\x9F\x98\x80"
                        "A"),
            "?A");  // outside GBK
}

TEST(Utf8Bytes, GbkTextGainsExactlyOneZero) {
  EXPECT_EQ(gbk_to_utf8_bytes("abc"), "abc\0"s);
  EXPECT_EQ(gbk_to_utf8_bytes(kZhong), kZhongUtf8 + "\0"s);
  EXPECT_EQ(gbk_to_utf8_bytes(""), "");
}

TEST(Utf8Bytes, Utf16BufferConvertsEveryUnit) {
  EXPECT_EQ(utf16_to_utf8_bytes("a\0\0\0b\0"s), "a\0b"s);
  EXPECT_EQ(utf16_to_utf8_bytes(kZhongUtf16 + "\0\0"s), kZhongUtf8 + "\0"s);
  EXPECT_EQ(utf16_to_utf8_bytes(kEmojiUtf16), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf16_to_utf8_bytes("\x00\xD8"s), "\xEF\xBF\xBD");  // lone surrogate
  EXPECT_EQ(utf16_to_utf8_bytes(""), "");
}

TEST(Utf8BytesToText, ConvertsAllBytesThenCutsAtZero) {
  EXPECT_EQ(utf8_bytes_to_text(""), "");
  EXPECT_EQ(utf8_bytes_to_text(kZhongUtf8 + "\0"s), kZhong);
  EXPECT_EQ(utf8_bytes_to_text(kZhongUtf8 + "\0"s + "tail"), kZhong);
  EXPECT_EQ(utf8_bytes_to_text(kZhongUtf8, kCodePageUtf8), kZhongUtf8);
  EXPECT_EQ(utf8_bytes_to_text("\xF0\x9F\x98\x80"), "?");
}

TEST(Utf16BytesToText, ConvertsExactlyTheUnits) {
  EXPECT_EQ(utf16_bytes_to_text(kZhongUtf16 + "A\0"s), kZhong + "A");
  EXPECT_EQ(utf16_bytes_to_text(kZhongUtf16 + "\0\0B\0"s), kZhong);
  EXPECT_EQ(utf16_bytes_to_text(kZhongUtf16, kCodePageUtf8), kZhongUtf8);
  EXPECT_EQ(utf16_bytes_to_text(kEmojiUtf16), "?");
  EXPECT_EQ(utf16_bytes_to_text(""), "");
}

TEST(WideStringToText, ReadsUpToTheTerminator) {
  EXPECT_EQ(wide_string_to_text(nullptr), "");
  EXPECT_EQ(wide_string_to_text(u""), "");
  EXPECT_EQ(wide_string_to_text(u"\u4E2Dx"), kZhong + "x");
  EXPECT_EQ(wide_string_to_text(u"\u4E2Dx", kCodePageUtf8), kZhongUtf8 + "x");
  EXPECT_EQ(wide_string_to_text(u"a\U0001F600"), "a?");
}

TEST(Utf16Units, SeamKeepsEmbeddedZerosAndRoundTrips) {
  const std::string gbk = kZhong + "\0"s + "A";
  const std::u16string units = to_utf16_units(gbk, kCodePageGbk);
  EXPECT_EQ(units, u"\u4E2D\0A"s);
  EXPECT_EQ(from_utf16_units(units, kCodePageGbk), gbk);
  EXPECT_EQ(from_utf16_units(units, kCodePageUtf8), kZhongUtf8 + "\0A"s);
  EXPECT_EQ(to_utf16_units(kZhongUtf8, kCodePageUtf8), u"\u4E2D");
}

TEST(CodePage, EveryGbkDoubleByteCharacterRoundTrips) {
  // The full two-byte table: whatever decodes to a real character must come
  // back to the same two bytes through both UTF-16 and UTF-8.
  int mapped = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string utf8 = gbk_to_utf8(gbk);
      if (utf8 == "\xEF\xBF\xBD") continue;
      ++mapped;
      ASSERT_EQ(utf8_to_gbk(utf8), gbk) << lead << "," << trail;
      ASSERT_EQ(utf16_to_gbk(gbk_to_utf16(gbk)), gbk) << lead << "," << trail;
    }
  }
  EXPECT_GT(mapped, 21000);  // GBK defines 21886 two-byte characters
}

TEST(CodePage, ThreadsConvertIndependently) {
  // Converters are kept per thread; a shared one would mix up the results.
  std::string gbk;
  for (int i = 0; i < 2000; ++i) gbk += kZhong + "a";
  const std::string expected_utf8 = gbk_to_utf8(gbk);
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        if (gbk_to_utf8(gbk) != expected_utf8) ++failures[t];
        if (utf8_to_gbk(expected_utf8) != gbk) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST(CodePage, HundredMegabyteTextConverts) {
  std::string gbk;
  gbk.reserve(100u << 20);
  while (gbk.size() < (100u << 20)) gbk += kZhong + "ab";
  const std::string utf8 = gbk_to_utf8(gbk);
  EXPECT_EQ(utf8.size(), gbk.size() / 4 * 5);
  EXPECT_TRUE(utf8_to_gbk(utf8) == gbk);  // no 100 MB diff on failure
}

}  // namespace
}  // namespace yz
