// What each control of the main window is (a label, a text box, a button,
// ...), so that every view creates the same kind of widget for a name of
// controls.h. No toolkit.
#ifndef YANZHOU_WINDOW_CONTROL_KINDS_H_
#define YANZHOU_WINDOW_CONTROL_KINDS_H_

#include <string_view>

namespace yz {

enum class ControlKind { kLabel, kMultiLine, kSingleLine, kButton, kCombo, kProgress, kCheck };

// The kind of a control named in controls.h; a name not there is a
// programming error (std::out_of_range).
ControlKind control_kind(std::string_view name);

}  // namespace yz

#endif  // YANZHOU_WINDOW_CONTROL_KINDS_H_
