// What a user should do about an error code of the translation API: a short
// Chinese explanation for each code the API documents, for the message box
// that reports a failed rewrite.
#ifndef YANZHOU_CORE_API_ERROR_ADVICE_H_
#define YANZHOU_CORE_API_ERROR_ADVICE_H_

#include <cstdint>
#include <string>

namespace yz {

// GBK text "<meaning>：<what to do>"; empty for a code the API does not
// document (transport and parse failures included).
std::string api_error_advice(std::int64_t error_code);

}  // namespace yz

#endif  // YANZHOU_CORE_API_ERROR_ADVICE_H_
