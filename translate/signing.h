// Request signing helpers: the random fraction that salts are cut from and
// the MD5 digest that signs a request. TranslateClient::make_salt and
// TranslateClient::make_sign are the entry points; these are their parts.
//
// Thread-safe: each thread draws from its own engine.
#ifndef YANZHOU_TRANSLATE_SIGNING_H_
#define YANZHOU_TRANSLATE_SIGNING_H_

#include <functional>
#include <string>
#include <string_view>

namespace yz {

// Length of a usable fraction rendering: "0." and fifteen digits.
inline constexpr std::size_t kFractionTextLength = 17;

// A uniformly drawn fraction in [0, 1) rendered as "0." followed by exactly
// fifteen decimal digits.
std::string random_fraction_text();

// The drawing loop over a given source of renderings of fractions in [0, 1):
// draws until a rendering, with "0" put in front when it does not start with
// one (".5" -> "0.5"), is exactly 17 characters long, and lets the window
// handle waiting input (process_pending_input) after every draw. Renderings
// of any other length are thrown away. There is no attempt limit, so the
// source must eventually give a 17-character rendering.
std::string random_fraction_text(const std::function<std::string()>& draw);

// MD5 (RFC 1321) of the bytes as 32 lower-case hexadecimal digits. Empty only
// if the digest itself is unavailable (a crypto library without MD5).
std::string md5_lower_hex(std::string_view bytes);

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_SIGNING_H_
