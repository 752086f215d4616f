/*
 * Gives the advice text for an API error code, converted to GBK.
 */
#include "core/api_error_advice.h"

#include "text/code_page.h"
#include "translate/baidu_error_advice.h"

namespace yz {

std::string api_error_advice(std::int64_t error_code) { return utf8_to_gbk(baidu_error_advice(error_code)); }

}  // namespace yz
