// merge_cookie_texts: the cookie bookkeeping between one page fetch and the
// next, done on "name=value; name=value" texts alone.
#ifndef YANZHOU_HTTP_COOKIE_TEXTS_H_
#define YANZHOU_HTTP_COOKIE_TEXTS_H_

#include <string>

namespace yz {

// Merges the cookies a request sent (sent) with those its response set
// (received). Spaces are removed from both texts (written back); a received
// value wins over a sent one of the same name; sent cookies the response did
// not mention follow the received ones; cookies whose value is "deleted" are
// dropped; exact duplicates and empty pieces are left out. The result,
// "a=1; b=2", replaces sent and is returned. Pure; never throws.
std::string merge_cookie_texts(std::string& sent, std::string& received);

}  // namespace yz

#endif  // YANZHOU_HTTP_COOKIE_TEXTS_H_
