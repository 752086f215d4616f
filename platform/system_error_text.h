// The system's error numbers (errno) described in Chinese, for messages the
// user reads: the C library's own texts follow the locale and are English
// on most systems, while every other message of the program is Chinese.
#ifndef YANZHOU_PLATFORM_SYSTEM_ERROR_TEXT_H_
#define YANZHOU_PLATFORM_SYSTEM_ERROR_TEXT_H_

#include <string>

namespace yz {

// A short Chinese description of `error` ("这是文件夹，不是文件"); for a
// number without one, "系统错误 N" and the C library's text.
std::string system_error_text(int error);

}  // namespace yz

#endif  // YANZHOU_PLATFORM_SYSTEM_ERROR_TEXT_H_
