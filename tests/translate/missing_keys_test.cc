// Which keys are missing, and the sentence for it: one rule for the
// back-end, the window and the command line.
#include "translate/missing_keys.h"

#include <gtest/gtest.h>

namespace yz {
namespace {

TEST(MissingKeysTest, NamesWhatIsMissingInOneSentence) {
  const struct {
    const char* app_id;
    const char* secret_key;
    const char* missing;
    const char* sentence;
  } cases[] = {
      {"", "", "AppID 和密钥", "尚未填写 AppID 和密钥"}, {" \t", "\r\n", "AppID 和密钥", "尚未填写 AppID 和密钥"},
      {"", "secret", "AppID", "尚未填写 AppID"},         {"20240001", "", "密钥", "尚未填写密钥"},
      {"20240001", "  ", "密钥", "尚未填写密钥"},        {"20240001", "secret", "", ""},
      {" 20240001 ", "\xC3\xDC\xD4\xBF", "", ""},  // GBK bytes are a key like any other
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.app_id) + "|" + c.secret_key);
    const std::string missing = missing_baidu_keys(c.app_id, c.secret_key);
    EXPECT_EQ(missing, c.missing);
    EXPECT_EQ(keys_not_entered(missing), c.sentence);
  }
}

}  // namespace
}  // namespace yz
