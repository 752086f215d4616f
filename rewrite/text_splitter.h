// Cutting a text into pieces that each fit one request of the translation
// service.
//
// Lengths are counted in UTF-16 units, which is never fewer than the
// characters the service counts (a character outside the Basic Multilingual
// Plane counts two here), so a piece that fits here fits there.
//
// A cut goes at the best place available within the limit, in this order:
// after a sentence end (。！？；!?… and closing quotes after them, or where
// ICU's sentence rules end a sentence), after a clause mark (，、,;：:), after
// a blank, and only as a last resort between two characters, never inside a
// surrogate pair and never inside a span the caller marks as whole (a
// placeholder of a protected term). A better kind of cut is taken only when
// it leaves a piece of at least a quarter of the limit, so a stray comma near
// the start does not make a tiny piece.
#ifndef YANZHOU_REWRITE_TEXT_SPLITTER_H_
#define YANZHOU_REWRITE_TEXT_SPLITTER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace yz {

// UTF-16 units of a UTF-8 text (invalid bytes count one each).
std::size_t utf16_length(std::string_view utf8);

// A byte range [first, second) of the text that no cut may fall inside.
using WholeSpan = std::pair<std::size_t, std::size_t>;

// The byte offsets where the text is cut, ascending, neither 0 nor the
// text's size: pieces are [0, c1), [c1, c2), ..., [cn, size). Empty when the
// whole text fits. max_units below 2 is taken as 2. A whole span longer than
// the limit stays one piece (the only case where a piece passes the limit).
std::vector<std::size_t> split_points(std::string_view utf8, std::size_t max_units,
                                      const std::vector<WholeSpan>& whole = {});

// Where to cut the text so that its first part fills up to max_units: the
// byte offset after the farthest sentence end, else clause mark, within the
// limit; 0 when there is none (the text is then better not cut to fill a
// request). Used to top up a request with the start of the next piece.
std::size_t fill_cut(std::string_view utf8, std::size_t max_units);

// Characters as the service counts and bills them: code points (invalid
// bytes count one each).
std::size_t code_point_count(std::string_view utf8);

// Puts a piece translated on its own back after the text translated before
// it (both UTF-8, trimmed). Into a language written without blanks
// (Chinese, Japanese) nothing goes between them, unless the source was cut
// at a blank and Latin words or placeholders meet there still ("iPhone 15"
// cut before "Pro": "15 Pro", not "15Pro"; restoring keeps a blank next to a
// placeholder only where the article had one). Into a spaced language one
// blank goes where
// the source was cut at a blank, and where a word or a sentence mark ends
// the text so far and a word starts the piece (a cut in Chinese falls
// between two words of the English); nothing otherwise, so a cut inside a
// run of signs adds no blank the source did not have.
void join_piece(std::string& joined, std::string_view piece, bool cut_at_blank, bool spaced_target);

}  // namespace yz

#endif  // YANZHOU_REWRITE_TEXT_SPLITTER_H_
