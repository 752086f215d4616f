/*
 * Keeps each control's state in maps keyed by control name, looked up by string_view through
 * std::less<>. Public setters change the maps and then call changed(), which passes the name to
 * the listener if one is set; the *_from_view setters skip that call. Texts live in texts_ as GBK,
 * and a text set as Unicode also keeps its exact form in utf8_texts_ until a GBK replacement drops
 * it.
 */
#include "window/window_model.h"

#include "text/code_page.h"

namespace yz {

std::string WindowModel::text(std::string_view control) const {
  auto it = texts_.find(control);
  return it == texts_.end() ? std::string() : it->second;
}

void WindowModel::set_text(std::string_view control, std::string text) {
  set_text_from_view(control, std::move(text));
  changed(control);
}

void WindowModel::append_text(std::string_view control, std::string_view text) {
  // Keeps a Unicode twin in step by appending the converted text, so utf8_text still returns the
  // earlier Unicode part exactly instead of reconverting it from GBK.
  if (auto twin = utf8_texts_.find(control); twin != utf8_texts_.end()) twin->second += gbk_to_utf8(text);
  auto it = texts_.find(control);
  if (it == texts_.end()) it = texts_.emplace(std::string(control), std::string()).first;
  it->second.append(text);
  changed(control);
}

void WindowModel::set_text_from_view(std::string_view control, std::string text) {
  // Drops the Unicode twin so utf8_text converts this new GBK text instead of returning a stale
  // Unicode form.
  if (auto twin = utf8_texts_.find(control); twin != utf8_texts_.end()) utf8_texts_.erase(twin);
  auto it = texts_.find(control);
  if (it == texts_.end()) {
    texts_.emplace(std::string(control), std::move(text));
  } else {
    it->second = std::move(text);
  }
}

std::string WindowModel::utf8_text(std::string_view control) const {
  if (auto twin = utf8_texts_.find(control); twin != utf8_texts_.end()) return twin->second;
  return gbk_to_utf8(text(control));
}

void WindowModel::set_utf8_text(std::string_view control, std::string utf8) {
  set_utf8_text_from_view(control, std::move(utf8));
  changed(control);
}

void WindowModel::set_utf8_text_from_view(std::string_view control, std::string utf8) {
  // Order matters: set_text_from_view erases the twin, so the Unicode form can only be stored
  // after it.
  set_text_from_view(control, utf8_to_gbk(utf8));
  utf8_texts_.insert_or_assign(std::string(control), std::move(utf8));
}

void WindowModel::clear_items(std::string_view control) {
  auto it = combos_.find(control);
  // An unknown combo gets no entry here, yet the listener is still told.
  if (it != combos_.end()) it->second = Combo();
  changed(control);
}

void WindowModel::add_item(std::string_view control, std::string item) {
  auto it = combos_.find(control);
  if (it == combos_.end()) it = combos_.emplace(std::string(control), Combo()).first;
  it->second.items.push_back(std::move(item));
  changed(control);
}

int WindowModel::item_count(std::string_view control) const { return static_cast<int>(items(control).size()); }

std::string WindowModel::item_text(std::string_view control, int position) const {
  const auto& list = items(control);
  if (position < 0 || position >= static_cast<int>(list.size())) return std::string();
  return list[position];
}

const std::vector<std::string>& WindowModel::items(std::string_view control) const {
  // A shared empty list, so an unknown control can still be returned by reference.
  static const std::vector<std::string> kNone;
  auto it = combos_.find(control);
  return it == combos_.end() ? kNone : it->second.items;
}

void WindowModel::set_selection(std::string_view control, int position) {
  auto it = combos_.find(control);
  if (it == combos_.end()) return;
  int count = static_cast<int>(it->second.items.size());
  // With three items, position 3 or -5 sets the selection to -1 instead of keeping the old one; an
  // unknown control returns earlier, without a listener call.
  it->second.selection = position >= 0 && position < count ? position : -1;
  changed(control);
}

int WindowModel::selection(std::string_view control) const {
  auto it = combos_.find(control);
  return it == combos_.end() ? -1 : it->second.selection;
}

bool WindowModel::enabled(std::string_view control) const {
  auto it = disabled_.find(control);
  // A control absent from disabled_ counts as enabled.
  return it == disabled_.end() || !it->second;
}

void WindowModel::set_enabled(std::string_view control, bool enabled) {
  auto it = disabled_.find(control);
  if (it == disabled_.end()) {
    disabled_.emplace(std::string(control), !enabled);
  } else {
    it->second = !enabled;
  }
  changed(control);
}

void WindowModel::changed(std::string_view control) {
  if (listener_) listener_(std::string(control));
}

}  // namespace yz
