// Which of the translation API's keys the user has still to enter, and the
// one sentence that says so: the Baidu back-end, the window and the command
// line all take their text from here.
#ifndef YANZHOU_TRANSLATE_MISSING_KEYS_H_
#define YANZHOU_TRANSLATE_MISSING_KEYS_H_

#include <string>
#include <string_view>

namespace yz {

// "AppID 和密钥", "AppID" or "密钥" (UTF-8); "" when both keys are there. A
// key of blanks alone (spaces, tabs, line breaks) is no key; the keys may be
// GBK or UTF-8, only their ASCII bytes are looked at.
std::string missing_baidu_keys(std::string_view app_id, std::string_view secret_key);

// "尚未填写 AppID 和密钥", "尚未填写 AppID", "尚未填写密钥" for what
// missing_baidu_keys() named; "" for "".
std::string keys_not_entered(std::string_view missing);

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_MISSING_KEYS_H_
