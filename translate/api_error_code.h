// Reading the translation API's error code out of a parsed answer.
#ifndef YANZHOU_TRANSLATE_API_ERROR_CODE_H_
#define YANZHOU_TRANSLATE_API_ERROR_CODE_H_

#include <cstdint>

#include "json/json_document.h"

namespace yz {

// The API sends its code as a JSON text of digits; some servers send a
// number. Either is accepted; absent, null or "" is 0 (no code). Returns
// false, with code 0, for anything else (letters, a fraction, an object).
bool read_api_error_code(const JsonDocument& answer, std::int64_t& code);

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_API_ERROR_CODE_H_
