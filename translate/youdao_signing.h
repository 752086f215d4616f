// Request signing of the Youdao text translation API, sign type v3:
//   sign = hex(SHA-256(appKey + input + salt + curtime + appSecret))
// over the UTF-8 bytes, where input is the query itself when it holds at
// most 20 characters, else its first 10 characters, its length in decimal
// and its last 10 characters.
//
// Characters are counted in UTF-16 code units, as the service's own sample
// clients (Java's and JavaScript's String.length and substring) count them;
// for text inside the Basic Multilingual Plane that is the same as counting
// code points. When a cut falls inside a surrogate pair, the half left over
// is encoded as "?", which is what those clients' UTF-8 encoders make of it.
//
// Pure functions; thread-safe. Never throw.
#ifndef YANZHOU_TRANSLATE_YOUDAO_SIGNING_H_
#define YANZHOU_TRANSLATE_YOUDAO_SIGNING_H_

#include <string>
#include <string_view>

namespace yz {

// The input part of the signature for a UTF-8 query (see above).
std::string youdao_sign_input(std::string_view query_utf8);

// The v3 sign: 64 lower-case hexadecimal digits (the service compares them
// without regard to case). Empty only if SHA-256 is unavailable.
std::string youdao_sign_v3(std::string_view app_key, std::string_view query_utf8, std::string_view salt,
                           std::string_view curtime, std::string_view app_secret);

// SHA-256 of the bytes as 64 lower-case hexadecimal digits; empty only if the
// digest is unavailable.
std::string sha256_lower_hex(std::string_view bytes);

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_YOUDAO_SIGNING_H_
