// What a user should do about a failed request of the translation API: a
// short Chinese explanation for each code the API documents, and for a
// request that got no answer at all, what the transport said and what to
// check. Texts are UTF-8.
#ifndef YANZHOU_TRANSLATE_BAIDU_ERROR_ADVICE_H_
#define YANZHOU_TRANSLATE_BAIDU_ERROR_ADVICE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace yz {

// "<meaning>：<what to do>"; empty for a code the API does not document
// (transport and parse failures included).
std::string baidu_error_advice(std::int64_t error_code);

// Whether retrying the same request can succeed: the passing faults and rate
// limits (52001, 52002, 54003, 54005). Keys, balance, a closed service or a
// refused text never heal by waiting.
bool baidu_error_heals(std::int64_t error_code);

// The cause of a request that got no answer, from libcurl's result code and
// its own text: the host name could not be resolved, the connection was
// refused or timed out, the certificate was not trusted, or another transport
// fault; each with what to check. Empty when transport_code is 0.
std::string transport_failure_advice(int transport_code, std::string_view transport_text);

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_BAIDU_ERROR_ADVICE_H_
