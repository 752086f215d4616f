/*
 * Tests the request-signing helpers. make_sign is checked to be the lowercase MD5 hex of app id,
 * query, salt and key joined directly, hashed over the query bytes exactly as given.
 * random_fraction_text must always render "0." plus fifteen digits. It is driven once with an
 * injected generator of fixed renderings and a pending-input hook, so the test can count redraws
 * and window pumps. make_salt is checked to give ten-digit salts that do not repeat over a run of
 * 50.
 */
#include "translate/signing.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http/pending_input.h"
#include "text/code_page.h"
#include "translate/translate_client.h"

namespace yz {
namespace {

// The expected digest is a fixed value. Any change to input order or encoding changes it.
TEST(MakeSign, MatchesTheApiDocumentationsWorkedExample) {
  EXPECT_EQ(TranslateClient::make_sign("2015063000000001", "apple", "1435660288", "12345678"),
            "f89f9594663708c1605f3d736d01d2d4");
}

TEST(MakeSign, IsThirtyTwoLowerCaseHexDigitsAndDependsOnEveryInput) {
  const std::string base = TranslateClient::make_sign("id", "q", "salt", "key");
  ASSERT_EQ(base.size(), 32u);
  EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Each variant changes the case of exactly one input. Five distinct digests show that every
  // input feeds the hash.
  std::set<std::string> signs = {
      base, TranslateClient::make_sign("iD", "q", "salt", "key"), TranslateClient::make_sign("id", "Q", "salt", "key"),
      TranslateClient::make_sign("id", "q", "Salt", "key"), TranslateClient::make_sign("id", "q", "salt", "Key")};
  EXPECT_EQ(signs.size(), 5u);
}

TEST(MakeSign, HashesTheInputsJoinedWithNothingBetween) {
  // An empty query contributes no bytes; the joint is invisible to MD5.
  EXPECT_EQ(TranslateClient::make_sign("app", "", "0123456789", "key"), md5_lower_hex("app0123456789key"));
  // The boundaries move ("ap"+"p0"+"123456789k"+"ey"), but the joined text is still
  // app0123456789key, so the digest is the same.
  EXPECT_EQ(TranslateClient::make_sign("ap", "p0", "123456789k", "ey"), md5_lower_hex("app0123456789key"));
}

TEST(MakeSign, ChineseQuerySignedAsUtf8DiffersFromItsGbkBytes) {
  const std::string gbk = utf8_to_gbk("中文");
  ASSERT_NE(gbk, "中文");
  EXPECT_EQ(TranslateClient::make_sign("a", "中文", "s", "k"), md5_lower_hex("a中文sk"));
  // GBK bytes of the same text give another digest, so the query must already be UTF-8 when it is
  // signed.
  EXPECT_NE(TranslateClient::make_sign("a", gbk, "s", "k"), md5_lower_hex("a中文sk"));
}

TEST(RandomFraction, IsZeroPointAndFifteenDigits) {
  for (int i = 0; i < 200; ++i) {
    const std::string text = random_fraction_text();
    ASSERT_EQ(text.size(), 17u) << text;
    ASSERT_EQ(text.substr(0, 2), "0.") << text;
    ASSERT_EQ(text.find_first_not_of("0123456789", 2), std::string::npos) << text;
  }
}

TEST(RandomFraction, EveryDigitPositionTakesEveryDigit) {
  // A broken draw (a constant, a narrow range, an unseeded engine repeated)
  // leaves some position short of digits; 2,000 uniform draws never do.
  std::vector<std::set<char>> seen(15);
  for (int i = 0; i < 2000; ++i) {
    const std::string text = random_fraction_text();
    for (int k = 0; k < 15; ++k) seen[k].insert(text[2 + k]);
  }
  // Each of the 15 digit positions must have shown all ten digits across the 2,000 draws.
  for (int k = 0; k < 15; ++k) EXPECT_EQ(seen[k].size(), 10u) << "position " << k;
}

TEST(RandomFraction, DrawsAgainUntilTheRenderingHasSeventeenCharacters) {
  const std::vector<std::string> renderings = {"0.5", ".5", "0.0123456789012345", ".123456789012345",
                                               "0.999999999999999"};
  std::size_t next = 0;
  int pumps = 0;
  set_process_pending_input_hook([&] { ++pumps; });
  // Traced: "0.5" is too short, ".5" becomes "0.5" and is still too short, and
  // "0.0123456789012345" has 18 characters. Then ".123456789012345" gets a leading 0 and reaches
  // 17, so the fifth rendering is never drawn and next ends at 4.
  const std::string text = random_fraction_text([&] { return renderings.at(next++); });
  // Cleared before the lambda's captured pumps goes out of scope, so no later pump can call into
  // it.
  set_process_pending_input_hook({});
  EXPECT_EQ(text, "0.123456789012345");
  EXPECT_EQ(next, 4u);
  EXPECT_EQ(pumps, 4) << "the window gets a turn after every draw";
}

TEST(MakeSalt, IsTheLastTenDigitsAndNewEachTime) {
  std::set<std::string> salts;
  for (int i = 0; i < 50; ++i) {
    const std::string salt = TranslateClient::make_salt();
    ASSERT_EQ(salt.size(), 10u);
    ASSERT_EQ(salt.find_first_not_of("0123456789"), std::string::npos) << salt;
    salts.insert(salt);
  }
  // 50 distinct salts from a tight loop: make_salt must not repeat between calls made close
  // together.
  EXPECT_EQ(salts.size(), 50u);
}

}  // namespace
}  // namespace yz
