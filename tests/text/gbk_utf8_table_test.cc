#include <string>

#include <gtest/gtest.h>

#include "text/code_page.h"

namespace yz {
namespace {

// GBK to UTF-8 goes through its own UTF-8 writer; over every two-byte GBK
// sequence (valid or not, so that replacements are compared too) it must
// give exactly the bytes of the general UTF-16 route.
TEST(GbkToUtf8, MatchesTheUtf16RouteOverTheWholeTable) {
  std::string gbk;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      gbk.push_back(static_cast<char>(lead));
      gbk.push_back(static_cast<char>(trail));
    }
    gbk.push_back('A');  // keeps a bad trail from swallowing the next lead
  }
  gbk += "\x80\xFF\x81";  // stray single bytes and a lead at the very end
  const std::string expected = utf16_to_utf8_bytes(gbk_to_utf16(gbk, /*strip_terminator=*/true));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(gbk_to_utf8(gbk), expected);
}

}  // namespace
}  // namespace yz
