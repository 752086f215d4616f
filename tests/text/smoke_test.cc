/*
 * Runs each text header once end to end: GBK and UTF-8 conversion both ways, URL encoding with
 * UTF-8 conversion and its decode, replace_many's default of ignoring case, and FormParams query
 * rendering.
 */
#include <gtest/gtest.h>

#include "text/code_page.h"
#include "text/form_params.h"
#include "text/replace_many.h"
#include "text/url_codec.h"

namespace yz {
namespace {

TEST(TextSmoke, EachHeaderWorksEndToEnd) {
  EXPECT_EQ(gbk_to_utf8("\xD6\xD0"), "\xE4\xB8\xAD");
  EXPECT_EQ(utf8_to_gbk("\xE4\xB8\xAD"), "\xD6\xD0");
  EXPECT_EQ(url_encode("\xD6\xD0\xCE\xC4 a-b_c.txt", true, true), "%E4%B8%AD%E6%96%87%20a-b%5Fc.txt");
  EXPECT_EQ(url_decode("%e4%b8%ad", true), "\xD6\xD0");
  EXPECT_EQ(replace_many("aAa", {}, "a", "b"), "bbb");
  FormParams params;
  params.add("q", "x");
  params.add("from", "zh");
  params.add("to", "en");
  EXPECT_EQ(params.to_query(), "q=x&from=zh&to=en");
}

}  // namespace
}  // namespace yz
