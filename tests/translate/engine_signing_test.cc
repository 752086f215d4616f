// The request signatures of the other translation services: Tencent Cloud's
// TC3-HMAC-SHA256 held to the worked example of its API documentation
// ("Signature v3"), step by step; Youdao's v3 sign, for which the
// documentation gives the rule but no worked example, held to the rule and
// to SHA-256 computed by the openssl command, independently of this code.
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "translate/tencent_signing.h"
#include "translate/youdao_signing.h"

namespace yz {
namespace {

// The documented example: a DescribeInstances request of the CVM service.
constexpr char kDocPayload[] =
    R"({"Limit": 1, "Filters": [{"Values": ["\u672a\u547d\u540d"], "Name": "instance-name"}]})";

Tc3Request documented_request() {
  Tc3Request request;
  request.secret_id = "AKIDz8krbsJ5yKBZQpn74WFkmLPx3EXAMPLE";
  request.secret_key = "Gu5t9xGARNpq86cd98joQYCN3EXAMPLE";
  request.service = "cvm";
  request.host = "cvm.tencentcloudapi.com";
  request.content_type = "application/json; charset=utf-8";
  request.payload = kDocPayload;
  request.timestamp = 1551113065;
  return request;
}

TEST(TencentTc3, EveryStepMatchesTheDocumentedExample) {
  const Tc3Signature signed_request = tencent_tc3_sign(documented_request());
  EXPECT_EQ(signed_request.hashed_payload, "35e9c5b0e3ae67532d3c9f17ead6c90222632e5b1ff7f6e89887f1398934f064");
  EXPECT_EQ(signed_request.canonical_request,
            "POST\n/\n\ncontent-type:application/json; charset=utf-8\n"
            "host:cvm.tencentcloudapi.com\n\ncontent-type;host\n"
            "35e9c5b0e3ae67532d3c9f17ead6c90222632e5b1ff7f6e89887f1398934f064");
  EXPECT_EQ(signed_request.string_to_sign,
            "TC3-HMAC-SHA256\n1551113065\n2019-02-25/cvm/tc3_request\n"
            "5ffe6a04c0664d6b969fab9a13bdab201d63ee709638e2749d62a09ca18d7031");
  EXPECT_EQ(signed_request.signature, "72e494ea809ad7a8c8f7a4507b9bddcbaa8e581f516e8da2f66e2c5a96525168");
  EXPECT_EQ(tencent_tc3_authorization(documented_request()),
            "TC3-HMAC-SHA256 Credential=AKIDz8krbsJ5yKBZQpn74WFkmLPx3EXAMPLE/2019-02-25/cvm/"
            "tc3_request, SignedHeaders=content-type;host, "
            "Signature=72e494ea809ad7a8c8f7a4507b9bddcbaa8e581f516e8da2f66e2c5a96525168");
}

TEST(TencentTc3, TheDateIsTheUtcDayOfTheTimestamp) {
  // 1551113065 is 2019-02-26 00:44:25 in UTC+8 but still the 25th in UTC
  // (the documentation's own warning); one day later is the 26th.
  Tc3Request request = documented_request();
  request.timestamp = 1551113065 + 86400;
  EXPECT_EQ(tencent_tc3_sign(request).credential_scope, "2019-02-26/cvm/tc3_request");
  request.timestamp = 1551052800 - 1;  // 2019-02-24 23:59:59 UTC
  EXPECT_EQ(tencent_tc3_sign(request).date, "2019-02-24");
}

TEST(TencentTc3, EverySignedPartChangesTheSignature) {
  const std::string base = tencent_tc3_sign(documented_request()).signature;
  auto changed = [&](auto edit) {
    Tc3Request request = documented_request();
    edit(request);
    return tencent_tc3_sign(request).signature;
  };
  EXPECT_NE(changed([](Tc3Request& r) { r.secret_key = "Gu5t9xGARNpq86cd98joQYCN3EXAMPLF"; }), base);
  EXPECT_NE(changed([](Tc3Request& r) { r.service = "tmt"; }), base);
  EXPECT_NE(changed([](Tc3Request& r) { r.host = "tmt.tencentcloudapi.com"; }), base);
  EXPECT_NE(changed([](Tc3Request& r) { r.payload = R"({"Limit": 2})"; }), base);
  EXPECT_NE(changed([](Tc3Request& r) { r.timestamp += 1; }), base);
  // The id is named in the header, not signed.
  EXPECT_EQ(changed([](Tc3Request& r) { r.secret_id = "other"; }), base);
}

TEST(YoudaoSignInput, FollowsTheTruncationRuleInUtf16Units) {
  struct Case {
    const char* query;
    const char* input;
  };
  const Case cases[] = {
      {"", ""},
      {"hello", "hello"},
      {"12345678901234567890", "12345678901234567890"},     // 20: kept whole
      {"123456789012345678901", "1234567890212345678901"},  // 21: 10 + "21" + 10
      {"一二三四五六七八九十甲乙丙丁戊己庚辛壬癸子", "一二三四五六七八九十21乙丙丁戊己庚辛壬癸子"},
      {"今天天气很好，我们去公园散步吧。", "今天天气很好，我们去公园散步吧。"},  // 16 characters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(youdao_sign_input(c.query), c.input) << c.query;
  }
}

TEST(YoudaoSignInput, ACutThroughASurrogatePairLeavesAQuestionMark) {
  // "a" + nine U+1F600 + "bcd": 1 + 18 + 3 = 22 units. The first ten units
  // are "a", four pairs and a lone high half; the last ten are a lone low
  // half, three pairs and "bcd".
  const std::string pair = "\xF0\x9F\x98\x80";
  std::string query = "a";
  for (int i = 0; i < 9; ++i) query += pair;
  query += "bcd";
  EXPECT_EQ(youdao_sign_input(query), "a" + pair + pair + pair + pair + "?" + "22" + "?" + pair + pair + pair + "bcd");
}

// SHA-256 by the openssl command over the bytes written to a file.
std::string openssl_sha256(const std::string& bytes) {
  test::TempDir dir;
  const auto path = dir.path() / "input";
  {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  const std::string command = "openssl dgst -sha256 -r '" + path.string() + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  if (!read) return {};
  std::string text(line);
  return text.substr(0, text.find(' '));
}

TEST(YoudaoSignV3, IsSha256OfKeyInputSaltTimeAndSecretAsOpensslComputesIt) {
#ifdef _WIN32
  GTEST_SKIP() << "needs the openssl command, which Windows does not have; runs on Linux";
#endif
  const std::string long_query = "砚舟把一篇文章换一种说法重新写出来，意思不变，段落也不变。";
  const std::string expected_short = openssl_sha256(
      "appKey123"
      "你好"
      "5b6b7a4e-1d2f"
      "1700000000"
      "secret456");
  // The long query goes into the sign as its first 10 characters, its length
  // (29), and its last 10 characters, typed out here by hand.
  const std::string expected_long = openssl_sha256(
      "appKey123"
      "砚舟把一篇文章换一种"
      "29"
      "思不变，段落也不变。"
      "5b6b7a4e-1d2f"
      "1700000000"
      "secret456");
  ASSERT_EQ(expected_short.size(), 64u) << "the openssl command is needed for this test";
  EXPECT_EQ(youdao_sign_v3("appKey123", "你好", "5b6b7a4e-1d2f", "1700000000", "secret456"), expected_short);
  EXPECT_EQ(youdao_sign_v3("appKey123", long_query, "5b6b7a4e-1d2f", "1700000000", "secret456"), expected_long);
}

}  // namespace
}  // namespace yz
