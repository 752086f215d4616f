// WindowModel: the state of the main window as the handlers see it: the text
// of every control (hidden carriers included), the item lists of the two
// combo boxes, and whether a control takes clicks.
//
// Control names are those of controls.h; texts are GBK
// with "\r\n" line breaks. The model is used from the GUI thread only. A view
// registers one listener and is told the name of every control that changed;
// the listener is not called for changes the view itself reports through
// set_text_from_view().
#ifndef YANZHOU_WINDOW_WINDOW_MODEL_H_
#define YANZHOU_WINDOW_WINDOW_MODEL_H_

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace yz {

class WindowModel {
 public:
  using Listener = std::function<void(const std::string& control)>;

  // A control never written reads as the empty text.
  std::string text(std::string_view control) const;
  void set_text(std::string_view control, std::string text);
  void append_text(std::string_view control, std::string_view text);
  // The view's way to report what the user typed: no listener call.
  void set_text_from_view(std::string_view control, std::string text);

  // The same texts as Unicode (UTF-8, "\r\n" line breaks), for what GBK
  // cannot hold: the article and the result travel this way, so a
  // character outside GBK is never lost. A text set as GBK reads back here
  // converted; a text set here reads back as GBK with "?" for what GBK
  // cannot hold, for the handlers that work in GBK.
  std::string utf8_text(std::string_view control) const;
  void set_utf8_text(std::string_view control, std::string utf8);
  void set_utf8_text_from_view(std::string_view control, std::string utf8);

  // Combo boxes. Positions are 0-based; out-of-range reads give "" and -1.
  void clear_items(std::string_view control);
  void add_item(std::string_view control, std::string item);
  int item_count(std::string_view control) const;
  std::string item_text(std::string_view control, int position) const;
  const std::vector<std::string>& items(std::string_view control) const;
  void set_selection(std::string_view control, int position);
  int selection(std::string_view control) const;  // -1: none

  // Controls take clicks unless switched off here.
  bool enabled(std::string_view control) const;
  void set_enabled(std::string_view control, bool enabled);

  void set_listener(Listener listener) { listener_ = std::move(listener); }

 private:
  struct Combo {
    std::vector<std::string> items;
    int selection = -1;
  };
  void changed(std::string_view control);

  std::map<std::string, std::string, std::less<>> texts_;
  // Unicode forms of texts last set as Unicode; a GBK write drops its entry.
  std::map<std::string, std::string, std::less<>> utf8_texts_;
  std::map<std::string, Combo, std::less<>> combos_;
  std::map<std::string, bool, std::less<>> disabled_;
  Listener listener_;
};

}  // namespace yz

#endif  // YANZHOU_WINDOW_WINDOW_MODEL_H_
