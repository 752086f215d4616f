#include "rewrite/markup_html_guard.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace yz {
namespace {

// What the tree-building rules say of a tag, as far as the depth goes.
enum TagFlag : std::uint32_t {
  kVoid = 1u << 0,           // has no content: never open
  kFormatting = 1u << 1,     // kept in the list of active formatting elements
  kClosesP = 1u << 2,        // its start tag closes an open p
  kSpecial = 1u << 3,        // "special": stops the search of a stray end tag
  kScope = 1u << 4,          // bounds the default scope
  kRawText = 1u << 5,        // its content is text up to its end tag
  kMarker = 1u << 6,         // opens a new level of the formatting list
  kNoReconstruct = 1u << 7,  // its start tag does not re-open formatting elements
  kBreakout = 1u << 8,       // its start tag ends foreign (svg, math) content
  kForeign = 1u << 9,        // (of an open element) in the svg or MathML namespace
  kIntegration = 1u << 10,   // (of a foreign element) holds HTML again
};

// The tags with a rule of their own, at fixed ids; every other name gets an
// id of its own after them.
enum TagId : int {
  kA,
  kApplet,
  kB,
  kBody,
  kButton,
  kCaption,
  kColgroup,
  kDd,
  kDt,
  kFont,
  kForm,
  kH1,
  kH2,
  kH3,
  kH4,
  kH5,
  kH6,
  kHead,
  kHtml,
  kLi,
  kMarquee,
  kMath,
  kNobr,
  kObject,
  kOptgroup,
  kOption,
  kP,
  kPlaintext,
  kRb,
  kRp,
  kRt,
  kRtc,
  kSelect,
  kSvg,
  kTable,
  kTbody,
  kTd,
  kTemplate,
  kTfoot,
  kTh,
  kThead,
  kTr,
  kFirstOtherTag
};

struct TagInfo {
  std::string_view name;
  std::uint32_t flags;
};

constexpr std::uint32_t kBlock = kClosesP | kSpecial | kNoReconstruct;

// In TagId order first, then the other tags with rules of their kind.
constexpr TagInfo kTags[] = {
    {"a", kFormatting},
    {"applet", kSpecial | kScope | kMarker},
    {"b", kFormatting | kBreakout},
    {"body", kSpecial | kNoReconstruct | kBreakout},
    {"button", kSpecial},
    {"caption", kSpecial | kScope | kMarker | kNoReconstruct},
    {"colgroup", kSpecial | kNoReconstruct},
    {"dd", kBlock | kBreakout},
    {"dt", kBlock | kBreakout},
    {"font", kFormatting},
    {"form", kBlock},
    {"h1", kBlock | kBreakout},
    {"h2", kBlock | kBreakout},
    {"h3", kBlock | kBreakout},
    {"h4", kBlock | kBreakout},
    {"h5", kBlock | kBreakout},
    {"h6", kBlock | kBreakout},
    {"head", kSpecial | kNoReconstruct | kBreakout},
    {"html", kSpecial | kScope | kNoReconstruct},
    {"li", kBlock | kBreakout},
    {"marquee", kSpecial | kScope | kMarker},
    {"math", 0},
    {"nobr", kFormatting | kBreakout},
    {"object", kSpecial | kScope | kMarker},
    {"optgroup", 0},
    {"option", 0},
    {"p", kBlock | kBreakout},
    {"plaintext", kBlock | kRawText},
    {"rb", 0},
    {"rp", 0},
    {"rt", 0},
    {"rtc", 0},
    {"select", kSpecial},
    {"svg", 0},
    {"table", kBlock | kScope | kBreakout},
    {"tbody", kSpecial | kNoReconstruct},
    {"td", kSpecial | kScope | kMarker | kNoReconstruct},
    {"template", kSpecial | kScope | kMarker | kNoReconstruct},
    {"tfoot", kSpecial | kNoReconstruct},
    {"th", kSpecial | kScope | kMarker | kNoReconstruct},
    {"thead", kSpecial | kNoReconstruct},
    {"tr", kSpecial | kNoReconstruct},
    // Blocks: their start tag closes a p.
    {"address", kBlock},
    {"article", kBlock},
    {"aside", kBlock},
    {"blockquote", kBlock | kBreakout},
    {"center", kBlock | kBreakout},
    {"details", kBlock},
    {"dialog", kClosesP | kNoReconstruct},
    {"dir", kBlock},
    {"div", kBlock | kBreakout},
    {"dl", kBlock | kBreakout},
    {"fieldset", kBlock},
    {"figcaption", kBlock},
    {"figure", kBlock},
    {"footer", kBlock},
    {"header", kBlock},
    {"hgroup", kBlock},
    {"listing", kBlock | kBreakout},
    {"main", kBlock},
    {"menu", kBlock | kBreakout},
    {"nav", kBlock},
    {"ol", kBlock | kBreakout},
    {"pre", kBlock | kBreakout},
    {"section", kBlock},
    {"summary", kBlock},
    {"ul", kBlock | kBreakout},
    {"xmp", kClosesP | kSpecial | kRawText},
    {"hr", kVoid | kBlock | kBreakout},
    // Formatting.
    {"big", kFormatting | kBreakout},
    {"code", kFormatting | kBreakout},
    {"em", kFormatting | kBreakout},
    {"i", kFormatting | kBreakout},
    {"s", kFormatting | kBreakout},
    {"small", kFormatting | kBreakout},
    {"strike", kFormatting | kBreakout},
    {"strong", kFormatting | kBreakout},
    {"tt", kFormatting | kBreakout},
    {"u", kFormatting | kBreakout},
    // Void.
    {"area", kVoid | kSpecial},
    {"base", kVoid | kSpecial | kNoReconstruct},
    {"basefont", kVoid | kSpecial | kNoReconstruct},
    {"bgsound", kVoid | kSpecial | kNoReconstruct},
    {"br", kVoid | kSpecial | kBreakout},
    {"col", kVoid | kSpecial | kNoReconstruct},
    {"embed", kVoid | kSpecial | kBreakout},
    {"frame", kVoid | kSpecial | kNoReconstruct},
    {"image", kVoid | kSpecial | kBreakout},
    {"img", kVoid | kSpecial | kBreakout},
    {"input", kVoid | kSpecial},
    {"keygen", kVoid | kSpecial},
    {"link", kVoid | kSpecial | kNoReconstruct},
    {"meta", kVoid | kSpecial | kNoReconstruct | kBreakout},
    {"param", kVoid | kSpecial | kNoReconstruct},
    {"source", kVoid | kSpecial | kNoReconstruct},
    {"track", kVoid | kSpecial | kNoReconstruct},
    {"wbr", kVoid | kSpecial},
    // Raw text: script data, style sheets, RCDATA.
    {"iframe", kSpecial | kRawText | kNoReconstruct},
    {"noembed", kSpecial | kRawText | kNoReconstruct},
    {"noframes", kSpecial | kRawText | kNoReconstruct},
    {"script", kSpecial | kRawText | kNoReconstruct},
    {"style", kSpecial | kRawText | kNoReconstruct},
    {"textarea", kSpecial | kRawText | kNoReconstruct},
    {"title", kSpecial | kRawText | kNoReconstruct},
    // Other special elements and phrasing that ends foreign content.
    {"frameset", kSpecial | kNoReconstruct},
    {"noscript", kSpecial},
    {"ruby", kBreakout},
    {"span", kBreakout},
    {"sub", kBreakout},
    {"sup", kBreakout},
    {"var", kBreakout},
};

static_assert(kTags[kA].name == "a" && kTags[kFont].name == "font" && kTags[kForm].name == "form" &&
              kTags[kH6].name == "h6" && kTags[kP].name == "p" && kTags[kSvg].name == "svg" &&
              kTags[kTr].name == "tr" && kTags[kFirstOtherTag].name == "address");

// Names of foreign elements that hold HTML (or bound the scope like HTML's
// td does).
bool is_integration_point(std::string_view name) {
  for (std::string_view point : {"mi", "mo", "mn", "ms", "mtext", "annotation-xml", "foreignobject", "desc", "title"}) {
    if (name == point) return true;
  }
  return false;
}

// Categories of open elements whose nearest one is asked for.
enum Category : int {
  kScopeCat,       // the default scope's bounds
  kButtonCat,      // ... and button
  kListCat,        // ... and ol, ul
  kSpecialCat,     // special elements
  kLiStopCat,      // special but address, div and p: where an li stops looking
  kTableCat,       // html, table, template: the table scope's bounds
  kHtmlCat,        // HTML elements and integration points
  kHeadingCat,     // h1..h6
  kCellCat,        // td, th, caption
  kRowCat,         // tr
  kSectionCat,     // tbody, thead, tfoot
  kDefinitionCat,  // dd, dt
  kCategoryCount
};

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct Token {
  std::string name;  // lower case
  std::size_t attributes = 0;
  std::uint64_t key = 0;  // what tells two formatting elements apart (name and attributes)
  bool self_closing = false;
  bool font_breakout = false;  // a font with color, face or size
};

class TreeModel {
 public:
  explicit TreeModel(std::string_view source) : source_(source) {
    for (const TagInfo& tag : kTags) ids_.emplace(std::string(tag.name), static_cast<int>(ids_.size()));
    positions_.resize(ids_.size());
    id_address_ = ids_.at("address");
    id_div_ = ids_.at("div");
    id_ol_ = ids_.at("ol");
    id_ul_ = ids_.at("ul");
  }

  HtmlGuardResult run() {
    std::size_t at = 0;
    const std::size_t n = source_.size();
    while (at < n && result_.ok) {
      const std::size_t lt = source_.find('<', at);
      const std::size_t text_end = lt == std::string_view::npos ? n : lt;
      if (text_end > at) text(source_.substr(at, text_end - at));
      if (lt == std::string_view::npos) break;
      at = markup(lt);
    }
    result_.depth = max_depth_;
    return result_;
  }

 private:
  struct Open {
    int id = 0;
    std::uint32_t flags = 0;
    int active = -1;                            // its entry in the formatting list
    std::array<int, kCategoryCount> nearest{};  // the nearest open element of each category, this one included
  };
  struct Active {
    int id = 0;
    std::uint64_t key = 0;
    int open = -1;  // its element on the stack, or -1 once closed by another end tag
    bool marker = false;
    bool removed = false;
  };

  // ---- tokenizing -------------------------------------------------------

  // Handles the markup at `lt` (a '<'); returns where scanning goes on.
  std::size_t markup(std::size_t lt) {
    const std::size_t n = source_.size();
    std::string_view rest = source_.substr(lt);
    if (rest.starts_with("<!--")) {
      std::size_t at = lt + 4;
      if (at < n && source_[at] == '>') return at + 1;
      if (source_.substr(at).starts_with("->")) return at + 2;
      for (std::size_t dash = source_.find("--", at); dash != std::string_view::npos;
           dash = source_.find("--", dash + 1)) {
        if (dash + 2 < n && source_[dash + 2] == '>') return dash + 3;
        if (source_.substr(dash + 2).starts_with("!>")) return dash + 4;
      }
      return n;
    }
    if (rest.starts_with("<![CDATA[") && in_foreign()) {
      std::size_t close = source_.find("]]>", lt + 9);
      return close == std::string_view::npos ? n : close + 3;
    }
    if (rest.size() >= 2 && (rest[1] == '!' || rest[1] == '?')) return past('>', lt + 2);
    if (rest.size() >= 2 && rest[1] == '/') {
      if (rest.size() >= 3 && rest[2] == '>') return lt + 3;
      if (rest.size() < 3 || !is_ascii_alpha(rest[2])) return past('>', lt + 2);
      Token token;
      std::size_t end = tag(lt + 2, token);
      if (end == std::string_view::npos) return n;  // cut off: the parser drops it
      end_tag(token);
      return end;
    }
    if (rest.size() < 2 || !is_ascii_alpha(rest[1])) {
      text(source_.substr(lt, 1));
      return lt + 1;
    }
    Token token;
    std::size_t end = tag(lt + 1, token);
    if (end == std::string_view::npos) return n;
    ++start_tags_;
    if (token.attributes > kMaxHtmlAttributes) {
      fail("网页中有标签带了 " + std::to_string(token.attributes) + " 个属性（最多 " +
           std::to_string(kMaxHtmlAttributes) + " 个），无法安全解析");
      return n;
    }
    const int id = id_of(token.name);
    const std::uint32_t flags = flags_of(id);
    const bool html = start_tag(id, flags, token);
    if (html && (flags & kRawText)) return id == kPlaintext ? n : raw_text_end(end, token.name);
    return end;
  }

  std::size_t past(char c, std::size_t from) const {
    std::size_t at = source_.find(c, from);
    return at == std::string_view::npos ? source_.size() : at + 1;
  }

  // Reads a tag's name and attributes from `at` (the name's first letter);
  // returns the position after its '>', or npos when the page ends inside it.
  std::size_t tag(std::size_t at, Token& token) const {
    const std::size_t n = source_.size();
    while (at < n && !is_ascii_space(source_[at]) && source_[at] != '/' && source_[at] != '>') {
      token.name += lower(source_[at++]);
    }
    std::hash<std::string_view> hash;
    token.key = hash(token.name);
    for (;;) {
      while (at < n && (is_ascii_space(source_[at]) || source_[at] == '/')) {
        if (source_[at] == '/' && at + 1 < n && source_[at + 1] == '>') token.self_closing = true;
        ++at;
      }
      if (at >= n) return std::string_view::npos;
      if (source_[at] == '>') return at + 1;
      token.self_closing = false;
      const std::size_t name_begin = at;
      ++at;  // a first '=' belongs to the name
      while (at < n && !is_ascii_space(source_[at]) && source_[at] != '/' && source_[at] != '>' && source_[at] != '=') {
        ++at;
      }
      std::string_view name = source_.substr(name_begin, at - name_begin);
      while (at < n && is_ascii_space(source_[at])) ++at;
      std::string_view value;
      if (at < n && source_[at] == '=') {
        ++at;
        while (at < n && is_ascii_space(source_[at])) ++at;
        if (at < n && (source_[at] == '"' || source_[at] == '\'')) {
          const std::size_t close = source_.find(source_[at], at + 1);
          if (close == std::string_view::npos) return std::string_view::npos;
          value = source_.substr(at + 1, close - at - 1);
          at = close + 1;
        } else {
          const std::size_t value_begin = at;
          while (at < n && !is_ascii_space(source_[at]) && source_[at] != '>') ++at;
          value = source_.substr(value_begin, at - value_begin);
        }
      }
      ++token.attributes;
      token.key = token.key * 1000003u ^ hash(name) ^ (hash(value) << 1);
      if (token.name == "font" && name.size() <= 5) {
        std::string lowered;
        for (char c : name) lowered += lower(c);
        token.font_breakout = token.font_breakout || lowered == "color" || lowered == "face" || lowered == "size";
      }
    }
  }

  // Where the raw text of `name` that starts at `at` ends: after its end tag
  // ("</name" and a space, '/' or '>', any letter case), or the page's end.
  std::size_t raw_text_end(std::size_t at, std::string_view name) const {
    const std::size_t n = source_.size();
    for (std::size_t lt = source_.find("</", at); lt != std::string_view::npos; lt = source_.find("</", lt + 2)) {
      std::size_t i = 0;
      while (i < name.size() && lt + 2 + i < n && lower(source_[lt + 2 + i]) == name[i]) ++i;
      if (i < name.size() || lt + 2 + i >= n) continue;
      const char after = source_[lt + 2 + i];
      if (is_ascii_space(after) || after == '/' || after == '>') return past('>', lt + 2 + i);
    }
    return n;
  }

  // ---- tree building ----------------------------------------------------

  int id_of(const std::string& name) {
    auto [it, added] = ids_.emplace(name, static_cast<int>(ids_.size()));
    if (added) positions_.emplace_back();
    return it->second;
  }

  static std::uint32_t flags_of(int id) { return id < static_cast<int>(std::size(kTags)) ? kTags[id].flags : 0; }

  bool is_heading(int id) const { return id >= kH1 && id <= kH6; }

  // The current node is foreign and does not hold HTML.
  bool in_foreign() const {
    if (stack_.empty()) return false;
    const std::uint32_t flags = stack_.back().flags;
    return (flags & kForeign) && !(flags & kIntegration);
  }

  int current() const { return stack_.empty() ? -1 : stack_.back().id; }
  int nearest(Category category) const { return stack_.empty() ? -1 : stack_.back().nearest[category]; }
  int last_of(int id) const { return positions_[id].empty() ? -1 : positions_[id].back(); }

  void fail(std::string message) {
    if (!result_.ok) return;
    result_.ok = false;
    result_.message = std::move(message);
  }

  void push(int id, std::uint32_t flags) {
    if (!result_.ok) return;
    const int index = static_cast<int>(stack_.size());
    Open open;
    open.id = id;
    open.flags = flags;
    const bool foreign = flags & kForeign;
    const bool html = !foreign || (flags & kIntegration);
    const bool scope = foreign ? (flags & kIntegration) != 0 : (flags & kScope) != 0;
    const bool special = foreign ? (flags & kIntegration) != 0 : (flags & kSpecial) != 0;
    const bool in_category[kCategoryCount] = {
        scope,
        scope || (!foreign && id == kButton),
        scope || (!foreign && (id == id_ol_ || id == id_ul_)),
        special,
        special && (foreign || (id != id_address_ && id != id_div_ && id != kP)),
        !foreign && (id == kHtml || id == kTable || id == kTemplate),
        html,
        !foreign && is_heading(id),
        !foreign && (id == kTd || id == kTh || id == kCaption),
        !foreign && id == kTr,
        !foreign && (id == kTbody || id == kThead || id == kTfoot),
        !foreign && (id == kDd || id == kDt),
    };
    for (int c = 0; c < kCategoryCount; ++c) {
      open.nearest[c] = in_category[c] ? index : (index > 0 ? stack_.back().nearest[c] : -1);
    }
    stack_.push_back(open);
    positions_[id].push_back(index);
    if (stack_.size() > max_depth_) max_depth_ = stack_.size();
    if (stack_.size() > kMaxHtmlDepth) {
      fail("网页的标签嵌套超过 " + std::to_string(kMaxHtmlDepth) + " 层，无法安全解析；请先整理网页的结构");
    }
  }

  void pop() {
    const Open& top = stack_.back();
    positions_[top.id].pop_back();
    if (top.active >= 0) active_[top.active].open = -1;
    const bool marker = (top.flags & kMarker) && !(top.flags & kForeign);
    stack_.pop_back();
    if (marker) clear_to_marker();
  }

  void pop_to(int index) {
    while (static_cast<int>(stack_.size()) > index) pop();
  }

  // ---- the list of active formatting elements ----------------------------

  void insert_marker() {
    Active marker;
    marker.marker = true;
    active_.push_back(marker);
  }

  void clear_to_marker() {
    while (!active_.empty()) {
      Active entry = active_.back();
      active_.pop_back();
      if (entry.marker) break;
      if (!entry.removed && entry.open >= 0) stack_[entry.open].active = -1;
      if (entry.removed) --removed_;
    }
  }

  void remove_active(int index) {
    Active& entry = active_[index];
    if (entry.open >= 0) stack_[entry.open].active = -1;
    entry.removed = true;
    entry.open = -1;
    ++removed_;
  }

  // The last entry for `id` after the last marker, or -1.
  int find_active(int id) const {
    for (int i = static_cast<int>(active_.size()) - 1; i >= 0; --i) {
      const Active& entry = active_[i];
      if (entry.marker) break;
      if (!entry.removed && entry.id == id) return i;
    }
    return -1;
  }

  // Adds the element just pushed, keeping at most three alike after the last
  // marker (the parser's rule).
  void add_formatting(int id, std::uint64_t key) {
    int alike = 0, earliest = -1;
    for (int i = static_cast<int>(active_.size()) - 1; i >= 0; --i) {
      const Active& entry = active_[i];
      if (entry.marker) break;
      if (!entry.removed && entry.id == id && entry.key == key) {
        ++alike;
        earliest = i;
      }
    }
    if (alike >= 3) remove_active(earliest);
    compact();
    Active entry;
    entry.id = id;
    entry.key = key;
    entry.open = static_cast<int>(stack_.size()) - 1;
    stack_.back().active = static_cast<int>(active_.size());
    active_.push_back(entry);
  }

  // Drops removed entries once they are the larger part of the list.
  void compact() {
    if (removed_ < 64 || removed_ * 2 < active_.size()) return;
    std::vector<Active> kept;
    kept.reserve(active_.size() - removed_);
    for (const Active& entry : active_) {
      if (entry.removed) continue;
      if (entry.open >= 0) stack_[entry.open].active = static_cast<int>(kept.size());
      kept.push_back(entry);
    }
    active_ = std::move(kept);
    removed_ = 0;
  }

  // Opens again, in order, the formatting elements another end tag closed.
  void reconstruct() {
    int i = static_cast<int>(active_.size()) - 1;
    while (i >= 0 && (active_[i].removed || (!active_[i].marker && active_[i].open < 0))) --i;
    for (++i; i < static_cast<int>(active_.size()) && result_.ok; ++i) {
      Active& entry = active_[i];
      if (entry.removed) continue;
      push(entry.id, flags_of(entry.id));
      entry.open = static_cast<int>(stack_.size()) - 1;
      stack_.back().active = i;
      if (++reopened_ > 2 * start_tags_ + 4096) {
        fail("网页中未闭合的格式标签（加粗、斜体等）被反复重开，元素多达页面标签的两倍以上，无法安全解析");
      }
    }
  }

  // The adoption agency for the end tag (or a new start tag) of a
  // formatting element; false when the end tag is to be handled like any
  // other.
  bool adopt(int id) {
    const int entry = find_active(id);
    if (entry < 0) return false;
    const int open = active_[entry].open;
    if (open < 0) {
      remove_active(entry);
      return true;
    }
    if (nearest(kScopeCat) > open) return true;  // not in scope: ignored
    if (nearest(kSpecialCat) > open) {
      // A block inside it: the parser moves the block out and opens a copy
      // of the formatting element inside it, so the depth stays.
      return true;
    }
    remove_active(entry);
    pop_to(open);
    return true;
  }

  void close_p() {
    const int p = last_of(kP);
    if (p >= 0 && p > nearest(kButtonCat)) pop_to(p);
  }

  // Pops to the last open `id` when no bound of `category` stands above it.
  void close_in(int id, Category category) {
    const int open = last_of(id);
    if (open >= 0 && open >= nearest(category)) pop_to(open);
  }

  void text(std::string_view text) {
    if (in_foreign()) return;
    const int id = current();
    const bool table_context = id == kTable || id == kTbody || id == kThead || id == kTfoot || id == kTr;
    bool blank = true;
    for (char c : text) blank = blank && is_ascii_space(c);
    if (!blank || !table_context) reconstruct();
  }

  // Returns false when the tag opened a foreign element (whose content is
  // never raw text).
  bool start_tag(int id, std::uint32_t flags, const Token& token) {
    if (in_foreign()) {
      if ((flags & kBreakout) || (id == kFont && token.font_breakout)) {
        while (in_foreign()) pop();
      } else {
        if (!token.self_closing)
          push(id, kForeign | (is_integration_point(token.name) ? std::uint32_t{kIntegration} : 0u));
        return false;
      }
    }
    if (const int top = current(); top == kSelect || top == kOption || top == kOptgroup) {
      // Inside a select the parser takes only its own tags.
      if (id != kOption && id != kOptgroup && id != kSelect && id != kTemplate && !(flags & kRawText)) return true;
    }
    switch (id) {
      case kHtml:
      case kBody:
        return true;
      case kForm:
        // A form inside a form is dropped.
        if (form_open_) return true;
        form_open_ = true;
        break;
      case kHead:
        if (!head_seen_) push(id, flags);
        head_seen_ = true;
        return true;
      default:
        break;
    }
    if (flags & kRawText) {
      // Its content is skipped and its end tag read with it: it never stays open.
      if (flags & kClosesP) close_p();
      return true;
    }
    if (id == kTable) {
      const int table = last_of(kTable);
      if (table >= 0 && table > nearest(kCellCat) && table >= nearest(kTableCat)) pop_to(table);
    }
    if (flags & kClosesP) close_p();
    if (is_heading(id) && is_heading(current())) pop();
    if (id == kLi) {
      // An li closes the last li unless another special element (but
      // address, div and p) is open inside it; li is special itself.
      const int li = last_of(kLi);
      if (li >= 0 && li >= nearest(kLiStopCat)) pop_to(li);
    } else if (id == kDd || id == kDt) {
      const int definition = nearest(kDefinitionCat);
      if (definition >= 0 && definition >= nearest(kLiStopCat)) pop_to(definition);
    } else if (id == kTbody || id == kThead || id == kTfoot) {
      if (nearest(kSectionCat) > nearest(kTableCat)) pop_to(nearest(kSectionCat));
    } else if (id == kTr) {
      if (nearest(kRowCat) > nearest(kTableCat)) {
        pop_to(nearest(kRowCat));
      } else if (current() == kTable) {
        push(kTbody, flags_of(kTbody));
      }
    } else if (id == kTd || id == kTh) {
      if (nearest(kCellCat) > nearest(kTableCat)) pop_to(nearest(kCellCat));
      if (nearest(kRowCat) <= nearest(kTableCat)) {
        if (current() == kTable) push(kTbody, flags_of(kTbody));
        push(kTr, flags_of(kTr));
      }
    } else if (id == kOption) {
      if (current() == kOption) pop();
    } else if (id == kOptgroup) {
      if (current() == kOption) pop();
      if (current() == kOptgroup) pop();
    } else if (id == kSelect) {
      const int select = last_of(kSelect);
      if (select >= 0) {
        pop_to(select);  // a select inside a select closes it
        return true;
      }
    } else if (id == kRb || id == kRp || id == kRt || id == kRtc) {
      while (current() == kRb || current() == kRp || current() == kRt || current() == kRtc) pop();
    } else if (id == kButton) {
      close_in(kButton, kScopeCat);
    } else if (id == kA) {
      if (find_active(kA) >= 0) {
        adopt(kA);
        if (int left = find_active(kA); left >= 0) remove_active(left);
      }
    } else if (id == kNobr) {
      reconstruct();
      if (const int nobr = last_of(kNobr); nobr >= 0 && nobr >= nearest(kScopeCat)) adopt(kNobr);
    }
    if (!(flags & kNoReconstruct)) reconstruct();
    if (flags & kVoid) return true;
    if (id == kSvg || id == kMath) {
      if (!token.self_closing) push(id, kForeign);
      return true;
    }
    push(id, flags);
    if (flags & kFormatting) add_formatting(id, token.key);
    if (flags & kMarker) insert_marker();
    return true;
  }

  void end_tag(const Token& token) {
    const int id = id_of(token.name);
    if (in_foreign()) {
      const int open = last_of(id);
      if (open >= 0 && open > nearest(kHtmlCat)) {
        pop_to(open);
        return;
      }
    }
    const std::uint32_t flags = flags_of(id);
    switch (id) {
      case kHtml:
      case kBody:
        return;
      case kHead:
        close_in(kHead, kScopeCat);
        return;
      case kP:
        close_in(kP, kButtonCat);
        return;
      case kForm:
        // The parser takes the form out of the stack and leaves what is open
        // inside it open: only a form that is the current node goes.
        form_open_ = false;
        if (current() == kForm) pop();
        return;
      case kLi:
        close_in(kLi, kListCat);
        return;
      case kTable:
        close_in(kTable, kTableCat);
        return;
      case kTd:
      case kTh:
        if (nearest(kCellCat) > nearest(kTableCat)) pop_to(nearest(kCellCat));
        return;
      case kTr:
        if (nearest(kRowCat) > nearest(kTableCat)) pop_to(nearest(kRowCat));
        return;
      case kTbody:
      case kThead:
      case kTfoot:
        if (nearest(kSectionCat) > nearest(kTableCat)) pop_to(nearest(kSectionCat));
        return;
      default:
        break;
    }
    if (is_heading(id)) {
      const int heading = nearest(kHeadingCat);
      if (heading >= 0 && heading > nearest(kScopeCat)) pop_to(heading);
      return;
    }
    if ((flags & kFormatting) && adopt(id)) return;
    if (flags & (kClosesP | kScope | kMarker)) {
      close_in(id, kScopeCat);
      return;
    }
    // Any other end tag: closes its element unless a special element stands
    // in between.
    close_in(id, kSpecialCat);
  }

  std::string_view source_;
  std::unordered_map<std::string, int> ids_;
  int id_address_ = 0;
  int id_div_ = 0;
  int id_ol_ = 0;
  int id_ul_ = 0;
  std::vector<std::vector<int>> positions_;  // per tag id: its open elements' stack indices
  std::vector<Open> stack_;
  std::vector<Active> active_;
  std::size_t removed_ = 0;
  std::size_t start_tags_ = 0;
  std::size_t reopened_ = 0;
  std::size_t max_depth_ = 0;
  bool head_seen_ = false;
  bool form_open_ = false;
  HtmlGuardResult result_;
};

}  // namespace

HtmlGuardResult check_html_guard(std::string_view source) { return TreeModel(source).run(); }

}  // namespace yz
