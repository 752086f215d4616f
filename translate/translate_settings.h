// TranslateSettings: where the translation API lives and how long a call may
// take. Resolved once by the program's settings and handed to the client;
// nothing here reads the environment.
#ifndef YANZHOU_TRANSLATE_TRANSLATE_SETTINGS_H_
#define YANZHOU_TRANSLATE_TRANSLATE_SETTINGS_H_

#include <string>

namespace yz {

inline constexpr char kDefaultTranslateEndpoint[] = "http://api.fanyi.baidu.com/api/trans/vip/translate";

struct TranslateSettings {
  // Full URL of the API's translate endpoint.
  std::string endpoint = kDefaultTranslateEndpoint;
  // Request timeouts in milliseconds, in the order the request object takes
  // them. A call that gets no answer within them fails with status 0.
  int resolve_timeout_ms = 10000;
  int connect_timeout_ms = 15000;
  int send_timeout_ms = 120000;
  int receive_timeout_ms = 300000;
};

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_TRANSLATE_SETTINGS_H_
