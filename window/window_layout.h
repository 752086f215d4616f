// Where the main window's controls stand: the design's positions at the
// default size, and the rule that places them in a larger window.
//
// At the base size (the client area of the window at its default outer
// size) every control stands at its design position. In a larger client
// area the two text boxes take the new room: the article box gets two
// fifths of the extra height, the result box the rest, both the extra
// width; the row under the article box moves down with it, the bottom row
// and the status line with the result box, and the controls at the right
// end of a row (the rewrite button, "复制内容", "设置", the engine in use)
// keep their distance from the right edge. A client area smaller than the
// base puts every control at its design position. The hidden carriers sit
// at top -1000, outside the client area, at every size.
//
// Pure data and functions; no toolkit. Both views (Qt, Win32) place their
// widgets from here.
#ifndef YANZHOU_WINDOW_WINDOW_LAYOUT_H_
#define YANZHOU_WINDOW_WINDOW_LAYOUT_H_

#include <string_view>
#include <vector>

namespace yz {

struct ClientSize {
  int width = 0;
  int height = 0;
  bool operator==(const ClientSize&) const = default;
};

struct ControlPlace {
  const char* name;  // a name of controls.h
  int left, top, width, height;
};

// The window's default outer frame (position and size); the client area is
// this less the window system's frame, and never smaller than
// minimum_client_size().
inline constexpr int kDefaultWindowLeft = 50;
inline constexpr int kDefaultWindowTop = 50;
inline constexpr ClientSize kDefaultWindowSize{800, 647};

// Every control at its design position, in a fixed order.
const std::vector<ControlPlace>& design_places();

// Every control (in the order of design_places) for a client area of `now`,
// where `base` is the client size at which the design positions hold.
std::vector<ControlPlace> places_for(ClientSize base, ClientSize now);

// The smallest client size that shows every visible control whole.
ClientSize minimum_client_size();

}  // namespace yz

#endif  // YANZHOU_WINDOW_WINDOW_LAYOUT_H_
