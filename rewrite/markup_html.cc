#include "rewrite/markup_html.h"

#include <gumbo.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "rewrite/markup_html_guard.h"
#include "rewrite/markup_text.h"

namespace yz {
namespace {

using markup_internal::has_words;
using markup_internal::is_ascii_space;

// How an element takes part in the text around it.
enum class Role {
  kInline,   // its tags are protected pieces, its text is sent
  kOpaque,   // the whole element is one protected piece
  kBlock,    // ends the text around it; its own text forms blocks
  kSkipped,  // ends the text around it; nothing inside is sent
};

Role role_of(const GumboNode* node, const HtmlOptions& options) {
  if (node->type == GUMBO_NODE_TEMPLATE) return Role::kSkipped;
  const GumboElement& element = node->v.element;
  if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return Role::kOpaque;
  switch (element.tag) {
    case GUMBO_TAG_A:
    case GUMBO_TAG_ABBR:
    case GUMBO_TAG_ACRONYM:
    case GUMBO_TAG_B:
    case GUMBO_TAG_BDI:
    case GUMBO_TAG_BDO:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_DATA:
    case GUMBO_TAG_DEL:
    case GUMBO_TAG_DFN:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_I:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INS:
    case GUMBO_TAG_LABEL:
    case GUMBO_TAG_MARK:
    case GUMBO_TAG_NOBR:
    case GUMBO_TAG_Q:
    case GUMBO_TAG_RP:
    case GUMBO_TAG_RT:
    case GUMBO_TAG_RUBY:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_TIME:
    case GUMBO_TAG_U:
    case GUMBO_TAG_WBR:
    case GUMBO_TAG_UNKNOWN:
      return Role::kInline;
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_SAMP:
    case GUMBO_TAG_VAR:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_MAP:
    case GUMBO_TAG_METER:
    case GUMBO_TAG_PROGRESS:
    case GUMBO_TAG_OUTPUT:
      return Role::kOpaque;
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE:
      return options.rewrite_head ? Role::kBlock : Role::kSkipped;
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_TEMPLATE:
      return Role::kSkipped;
    default:
      return Role::kBlock;
  }
}

// One stretch of a run of text: text as written (sent decoded) or a piece of
// markup (sent as written, protected).
struct Piece {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool markup = false;
  // Text pieces: as sent (&amp;, &lt;, &gt; decoded, whitespace runs as one
  // space), and where that differs from the source (text offsets within
  // `text`).
  std::string text;
  std::vector<EncodedRun> encoded;
};

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

class BlockFinder {
 public:
  BlockFinder(std::string_view source, const HtmlOptions& options) : source_(source), options_(options) {}

  // Learns, for every element, where its tags are, whether a block is
  // inside it and where its last byte is: one pass down the tree and one
  // back up, without recursion.
  void index(const GumboNode* root) {
    std::vector<const GumboNode*> elements;  // in document order: a parent before its descendants
    std::vector<const GumboNode*> pending{root};
    while (!pending.empty()) {
      const GumboNode* node = pending.back();
      pending.pop_back();
      if (!is_element(node)) continue;
      elements.push_back(node);
      const GumboElement& element = node->v.element;
      if (written(element.original_tag)) {
        saw_tag_ = true;
        tree_tags_.push_back(offset_of(element.original_tag.data));
        tree_tag_ends_.push_back(tree_tags_.back() + element.original_tag.length);
      }
      if (written(element.original_end_tag)) {
        tree_tags_.push_back(offset_of(element.original_end_tag.data));
        tree_tag_ends_.push_back(tree_tags_.back() + element.original_end_tag.length);
      }
      for (unsigned i = element.children.length; i > 0; --i) {
        pending.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
      }
    }
    std::sort(tree_tags_.begin(), tree_tags_.end());
    tree_tags_.erase(std::unique(tree_tags_.begin(), tree_tags_.end()), tree_tags_.end());
    std::sort(tree_tag_ends_.begin(), tree_tag_ends_.end());
    facts_.reserve(elements.size());
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
      const GumboNode* node = *it;
      const GumboElement& element = node->v.element;
      Facts facts;
      if (owns_end_tag(node)) {
        facts.end = offset_of(element.original_end_tag.data) + element.original_end_tag.length;
      } else {
        facts.end =
            written(element.original_tag) ? element_begin(node) + element.original_tag.length : element_begin(node);
      }
      for (unsigned i = 0; i < element.children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
        if (is_element(child)) {
          const Facts& inner = facts_.at(child);
          if (!owns_end_tag(node)) facts.end = std::max(facts.end, inner.end);
          const Role role = role_of(child, options_);
          facts.holds_block = facts.holds_block || role == Role::kBlock || role == Role::kSkipped ||
                              (role == Role::kInline && inner.holds_block);
        } else if (child->type != GUMBO_NODE_DOCUMENT && !owns_end_tag(node)) {
          facts.end = std::max(facts.end, leaf_end(child));
        }
      }
      facts_.emplace(node, facts);
    }
  }

  // Finds the blocks under root. A container (a block element) gathers the
  // text of its children into runs; an inline element adds its tags and
  // text to the run it stands in. Walked with a stack of its own.
  void visit(const GumboNode* root) {
    struct Frame {
      const GumboNode* node;
      unsigned next;
      bool inline_element;
    };
    std::vector<Frame> frames{{root, 0, false}};
    std::vector<std::vector<Piece>> runs(1);
    while (!frames.empty()) {
      const Frame frame = frames.back();
      const GumboVector& children = frame.node->v.element.children;
      std::vector<Piece>& run = runs.back();
      if (frame.next == children.length) {
        frames.pop_back();
        if (frame.inline_element) {
          add_end_tag(frame.node, run);
        } else {
          flush(run);
          runs.pop_back();
        }
        continue;
      }
      ++frames.back().next;
      const auto* child = static_cast<const GumboNode*>(children.data[frame.next]);
      if (!is_element(child)) {
        if (child->type != GUMBO_NODE_DOCUMENT) add_leaf(child, run);
        continue;
      }
      const Role role = role_of(child, options_);
      if (frame.inline_element) {
        if (role == Role::kInline) {
          add_start_tag(child, run);
          frames.push_back({child, 0, true});
        } else {
          add_markup(element_begin(child), facts_.at(child).end, run);
        }
        continue;
      }
      if (is_head_meta(child)) {
        flush(run);
        add_meta_block(child);
        continue;
      }
      switch (role) {
        case Role::kInline:
          if (!facts_.at(child).holds_block) {
            add_start_tag(child, run);
            frames.push_back({child, 0, true});
            break;
          }
          [[fallthrough]];
        case Role::kBlock:
          flush(run);
          frames.push_back({child, 0, false});
          runs.emplace_back();
          break;
        case Role::kOpaque:
          add_markup(element_begin(child), facts_.at(child).end, run);
          break;
        case Role::kSkipped:
          flush(run);
          break;
      }
    }
  }

  // Drops every block whose range overlaps another's (positions the parser
  // moved or shared between cloned elements) and returns the rest in order.
  std::vector<MarkupBlock> take_blocks(std::size_t& skipped) {
    std::stable_sort(blocks_.begin(), blocks_.end(),
                     [](const MarkupBlock& a, const MarkupBlock& b) { return a.source.offset < b.source.offset; });
    std::vector<MarkupBlock> kept;
    skipped = skipped_;
    std::size_t reach = 0;  // the furthest end of the blocks before
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      const ByteSpan span = blocks_[i].source;
      const bool overlaps_earlier = i > 0 && span.offset < reach;
      const bool overlaps_later = i + 1 < blocks_.size() && span.end() > blocks_[i + 1].source.offset;
      reach = std::max(reach, span.end());
      if (overlaps_earlier || overlaps_later) {
        ++skipped;
      } else {
        kept.push_back(std::move(blocks_[i]));
      }
    }
    return kept;
  }

  bool saw_tag() const { return saw_tag_; }

 private:
  struct Facts {
    std::size_t end = 0;       // the end of the element's last byte in the source
    bool holds_block = false;  // a block or skipped element is inside it (through inline ones)
  };

  static bool is_element(const GumboNode* node) {
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
  }

  std::size_t offset_of(const char* data) const { return static_cast<std::size_t>(data - source_.data()); }

  static bool written(const GumboStringPiece& piece) { return piece.data != nullptr && piece.length > 0; }

  // The bytes inside the quotes of an attribute's value, or an empty span
  // when it is missing or not quoted (new text could end an unquoted one).
  ByteSpan quoted_value(const GumboElement& element, const char* name, char* quote) const {
    const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
    if (attribute == nullptr || attribute->original_value.length < 3) return {};
    const char first = attribute->original_value.data[0];
    if ((first != '"' && first != '\'') ||
        attribute->original_value.data[attribute->original_value.length - 1] != first) {
      return {};
    }
    *quote = first;
    return ByteSpan{offset_of(attribute->original_value.data) + 1, attribute->original_value.length - 2};
  }

  // The bytes of an image's quoted alt value (inside the quotes) when alt
  // text is rewritten, else an empty span.
  ByteSpan alt_value(const GumboNode* node) const {
    const GumboElement& element = node->v.element;
    if (!options_.rewrite_alt_text || element.tag != GUMBO_TAG_IMG) return {};
    char quote = 0;
    return quoted_value(element, "alt", &quote);
  }

  // A <meta name="description"> or <meta name="keywords"> whose content is
  // rewritten with the page.
  bool is_head_meta(const GumboNode* node) const {
    const GumboElement& element = node->v.element;
    if (!options_.rewrite_head || element.tag != GUMBO_TAG_META || element.tag_namespace != GUMBO_NAMESPACE_HTML) {
      return false;
    }
    const GumboAttribute* name = gumbo_get_attribute(&element.attributes, "name");
    return name != nullptr && (equals_ignoring_ascii_case(name->value, "description") ||
                               equals_ignoring_ascii_case(name->value, "keywords"));
  }

  void add_meta_block(const GumboNode* node) {
    char quote = 0;
    const ByteSpan value = quoted_value(node->v.element, "content", &quote);
    if (value.length == 0) return;
    std::vector<Piece> pieces;
    add_text(value.offset, value.end(), pieces);
    flush(pieces, quote);
  }

  // Elements the parser cloned or rebuilt share their tag's bytes with the
  // element written in the source; only the written one owns them.
  static bool owns_start_tag(const GumboNode* node) {
    constexpr int kCopied = GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED;
    return written(node->v.element.original_tag) && (node->parse_flags & kCopied) == 0;
  }

  // An element closed implicitly may still point at the end tag that closed
  // it, which is another element's.
  static bool owns_end_tag(const GumboNode* node) {
    return written(node->v.element.original_end_tag) && (node->parse_flags & GUMBO_INSERTION_IMPLICIT_END_TAG) == 0;
  }

  // A text the parser starts at a line feed may follow the carriage return
  // of its "\r\n" (it reads the pair as the one line feed): the return is
  // the text's too, not a byte between pieces.
  std::size_t leaf_begin(const GumboNode* node) const {
    const std::size_t begin = written_begin(node);
    const bool after_return = node->type != GUMBO_NODE_COMMENT && begin > 0 && begin < source_.size() &&
                              source_[begin] == '\n' && source_[begin - 1] == '\r';
    return after_return ? begin - 1 : begin;
  }
  std::size_t leaf_end(const GumboNode* node) const { return written_begin(node) + node->v.text.original_text.length; }

  std::size_t written_begin(const GumboNode* node) const {
    const GumboText& text = node->v.text;
    return written(text.original_text) ? offset_of(text.original_text.data) : text.start_pos.offset;
  }

  std::size_t element_begin(const GumboNode* node) const {
    const GumboElement& element = node->v.element;
    if (written(element.original_tag)) return offset_of(element.original_tag.data);
    return element.start_pos.offset;
  }

  void add_leaf(const GumboNode* node, std::vector<Piece>& run) {
    if (node->type == GUMBO_NODE_COMMENT) {
      add_markup(leaf_begin(node), leaf_end(node), run);
      return;
    }
    std::size_t begin = leaf_begin(node), end = leaf_end(node);
    std::string_view raw = source_.substr(begin, end - begin);
    if (node->type == GUMBO_NODE_WHITESPACE) {
      // Whitespace the parser moves (after </body>, say) can carry the
      // position of the tags it was moved across: such a node is left out,
      // and its bytes stay wherever they are.
      if (std::all_of(raw.begin(), raw.end(), is_ascii_space)) add_text(begin, end, run);
      return;
    }
    // The parser's span for a text may take in tags it dropped (stray end
    // tags) and, after </body>, tags of the tree itself. The span is cut at
    // the first tag of the tree; a span with tags in it is used only when what
    // it reads as equals the parser's own text.
    bool checked = false;
    auto tree_tag = std::lower_bound(tree_tags_.begin(), tree_tags_.end(), begin);
    if (tree_tag != tree_tags_.end() && *tree_tag < end) {
      end = *tree_tag;
      checked = true;
    }
    std::vector<Piece> pieces;
    add_text(begin, end, pieces, true);
    for (const Piece& piece : pieces) checked = checked || (piece.markup && source_[piece.begin] == '<');
    if (checked && !reads_as(pieces, node->v.text.text)) {
      run_untrusted_ = true;
      return;
    }
    for (Piece& piece : pieces) run.push_back(std::move(piece));
  }

  // Where the bytes the parser dropped (tags it ignored, NUL bytes) just
  // before `begin` start, looking back to the end of the last tag of the
  // tree or run before it (so each byte is looked at once; `runs_end`: the
  // end of the runs before it); `begin` when there are none. Text there
  // ends the search.
  std::size_t dropped_markup_before(std::size_t begin, std::size_t runs_end) {
    const auto after = std::upper_bound(tree_tag_ends_.begin(), tree_tag_ends_.end(), begin);
    std::size_t from = after == tree_tag_ends_.begin() ? 0 : *std::prev(after);
    from = std::max(from, runs_end);
    std::size_t dropped_from = begin;
    for (std::size_t at = from; at < begin;) {
      const std::size_t length = source_[at] == '\0' ? 1 : source_[at] == '<' ? tag_length(at, begin) : 0;
      const bool dropped = length > 0;  // a tag here is none of the tree's
      if (!dropped) {
        dropped_from = begin;
      } else if (dropped_from == begin) {
        dropped_from = at;
      }
      at += std::max<std::size_t>(length, 1);
    }
    return dropped_from;
  }

  // Where the bytes the parser dropped (NUL bytes, tags of no element) right
  // after `end` end, up to the next tag of the tree; `end` when there are
  // none. Anything else ends them.
  std::size_t dropped_markup_after(std::size_t end) {
    const auto next = std::lower_bound(tree_tags_.begin(), tree_tags_.end(), end);
    const std::size_t limit = next == tree_tags_.end() ? source_.size() : *next;
    std::size_t at = end;
    while (at < limit) {
      std::size_t length = 0;
      if (source_[at] == '\0') {
        length = 1;
      } else if (source_[at] == '<') {
        length = tag_length(at, limit);
        // A comment is a node of the tree, not dropped.
        if (length > 0 && (source_[at + 1] == '!' || source_[at + 1] == '?')) length = 0;
      }
      if (length == 0) break;
      at += length;
    }
    return at;
  }

  // True when the pieces of a text, tags and NUL bytes left out, read as
  // `text` (runs of whitespace counting as one space, whitespace at the ends
  // as none: the parser joins whitespace it moves to the text before it). A
  // character reference other than &amp;, &lt; and &gt; cannot be checked
  // and fails.
  bool reads_as(const std::vector<Piece>& pieces, const char* text) const {
    std::string read;
    for (const Piece& piece : pieces) {
      if (piece.markup && source_[piece.begin] != '<' && source_[piece.begin] != '\0') return false;
      if (!piece.markup) read += piece.text;
    }
    auto normal = [](std::string_view value) {
      std::string collapsed = markup_internal::collapse_ascii_spaces(value);
      std::size_t first = collapsed.find_first_not_of(' '), last = collapsed.find_last_not_of(' ');
      return first == std::string::npos ? std::string() : collapsed.substr(first, last + 1 - first);
    };
    return normal(read) == normal(text);
  }

  // Text as written: &amp;, &lt;, &gt;, &quot; and &#39; are sent decoded and
  // a run of whitespace as one space, each noted as an encoded run so that the
  // splice can write it back as it was; every other character reference (&nbsp;,
  // &copy;, &#8212;, ...) is a protected piece, so it comes back exactly as
  // written. with_tags: a tag in the text (one the parser dropped) is a piece
  // of its own; without, '<' is a character (as in an attribute value).
  void add_text(std::size_t begin, std::size_t end, std::vector<Piece>& run, bool with_tags = false) {
    Piece text{begin, begin, false, {}, {}};
    auto close_text = [&](std::size_t at) {
      text.end = at;
      if (text.end > text.begin) run.push_back(std::move(text));
      text = Piece{at, at, false, {}, {}};
    };
    auto encoded = [&](char sent, std::size_t at, std::size_t length) {
      text.encoded.push_back(EncodedRun{ByteSpan{text.text.size(), 1}, ByteSpan{at, length}});
      text.text += sent;
    };
    for (std::size_t at = begin; at < end;) {
      const char c = source_[at];
      if (is_ascii_space(c)) {
        std::size_t stop = at + 1;
        while (stop < end && is_ascii_space(source_[stop])) ++stop;
        if (stop - at == 1 && c == ' ') {
          text.text += ' ';
        } else {
          encoded(' ', at, stop - at);
        }
        at = stop;
        continue;
      }
      std::size_t length = 0;
      if (c == '&') {
        length = reference_length(at, end);
      } else if (c == '\0') {
        length = 1;  // dropped by the parser, kept as written
      } else if (c == '<' && with_tags) {
        length = tag_length(at, end);
        if (length > 0) {
          close_text(at);
          add_markup(at, at + length, run);
          text = Piece{at + length, at + length, false, {}, {}};
          at += length;
          continue;
        }
      }
      if (length == 0) {
        text.text += source_[at++];
        continue;
      }
      if (const char decoded = sent_decoded(source_.substr(at, length)); decoded != 0) {
        encoded(decoded, at, length);
      } else {
        close_text(at);
        add_markup(at, at + length, run);
        text = Piece{at + length, at + length, false, {}, {}};
      }
      at += length;
    }
    close_text(end);
  }

  // The length of the tag, comment or declaration at `at` ('<' followed by
  // a letter, '/', '!' or '?', up to '>'), or 0. The next '>' is looked up
  // once for a run of '<' before it, so text full of '<' stays linear.
  std::size_t tag_length(std::size_t at, std::size_t end) {
    if (at + 1 >= end) return 0;
    char next = source_[at + 1];
    bool opens =
        (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '/' || next == '!' || next == '?';
    if (!opens) return 0;
    if (!(close_from_ <= at + 1 && at + 1 <= close_at_)) {
      close_from_ = at + 1;
      close_at_ = std::min(source_.find('>', at + 1), source_.size());
    }
    // With no '>' in the rest of the page the parser drops the tag, or reads
    // a comment or declaration, up to the end: markup all the same.
    if (close_at_ == source_.size() && end == source_.size()) return end - at;
    return close_at_ >= end ? 0 : close_at_ + 1 - at;
  }

  // The character a reference is sent as (the ones a splice writes for new
  // text: &amp; &lt; &gt; &quot; &#39; and their like), or 0 when it stays
  // a protected piece.
  static char sent_decoded(std::string_view reference) {
    if (reference == "&amp;") return '&';
    if (reference == "&lt;") return '<';
    if (reference == "&gt;") return '>';
    if (reference == "&quot;" || reference == "&#34;") return '"';
    if (reference == "&#39;" || reference == "&apos;") return '\'';
    return 0;
  }

  // The length of the character reference at `at` ("&name;", "&#123;",
  // "&#x1F;", or a legacy "&name" without the semicolon), or 0 for a bare '&'.
  std::size_t reference_length(std::size_t at, std::size_t end) const {
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    std::size_t i = at + 1;
    if (i < end && source_[i] == '#') {
      ++i;
      if (i < end && (source_[i] == 'x' || source_[i] == 'X')) ++i;
    }
    std::size_t name_begin = i;
    while (i < end && alnum(source_[i])) ++i;
    if (i == name_begin) return 0;
    if (i < end && source_[i] == ';') ++i;
    return i - at;
  }

  void add_markup(std::size_t begin, std::size_t end, std::vector<Piece>& run) {
    if (end <= begin) return;
    run.push_back(Piece{begin, end, true, {}, {}});
  }

  void add_start_tag(const GumboNode* node, std::vector<Piece>& run) {
    if (!owns_start_tag(node)) return;
    const GumboElement& element = node->v.element;
    const std::size_t begin = offset_of(element.original_tag.data);
    const std::size_t end = begin + element.original_tag.length;
    if (ByteSpan alt = alt_value(node); alt.length > 0) {
      // The alt text is sent with the sentence; the tag around it is not.
      add_markup(begin, alt.offset, run);
      add_text(alt.offset, alt.end(), run);
      add_markup(alt.end(), end, run);
    } else {
      add_markup(begin, end, run);
    }
  }

  void add_end_tag(const GumboNode* node, std::vector<Piece>& run) {
    if (!owns_end_tag(node)) return;
    const std::size_t begin = offset_of(node->v.element.original_end_tag.data);
    add_markup(begin, begin + node->v.element.original_end_tag.length, run);
  }

  // Turns a run of pieces into a block, when its pieces follow one another in
  // the source and it has words to send. quote: the run is an attribute
  // value quoted with it.
  void flush(std::vector<Piece>& run, char quote = 0) {
    std::vector<Piece> pieces = std::move(run);
    run.clear();
    if (run_untrusted_) {
      run_untrusted_ = false;
      ++skipped_;
      return;
    }
    trim(pieces);
    if (pieces.empty()) return;
    // What the parser dropped just before the run is a piece of it, as it is
    // after a space or between two pieces: so a block stays the same bytes
    // when a rewrite drops the words before such markup. So is what it
    // dropped just after the run, up to the next tag of the tree: the text
    // before it takes it in, and with that text rewritten away the block
    // would end before it.
    if (quote == 0) {
      const std::size_t begin = pieces.front().begin;
      const std::size_t dropped = dropped_markup_before(begin, runs_end_);
      if (dropped < begin) pieces.insert(pieces.begin(), Piece{dropped, begin, true, {}, {}});
      const std::size_t end = pieces.back().end;
      const std::size_t dropped_to = dropped_markup_after(end);
      if (dropped_to > end) pieces.push_back(Piece{end, dropped_to, true, {}, {}});
    }
    const std::size_t earlier_runs_end = runs_end_;
    runs_end_ = std::max(runs_end_, pieces.back().end);
    // Bytes between two pieces are markup the parser dropped (a stray end
    // tag, say): they stay, as a protected piece. A tag of the tree there is
    // not dropped ("</html>" with text after it, which the parser puts back
    // where it was): the run is a block on each side of it, each as it is
    // read with the other's text rewritten away. Pieces out of source order
    // mean the parser moved something; such a run cannot be spliced.
    std::vector<std::vector<Piece>> parts(1);
    for (Piece& piece : pieces) {
      if (!parts.back().empty()) {
        const std::size_t previous_end = parts.back().back().end;
        if (piece.begin < previous_end) {
          if (has_words_in(pieces)) ++skipped_;
          return;
        }
        if (quote == 0 && holds_tree_tag(previous_end, piece.begin)) {
          parts.emplace_back();
        } else if (piece.begin > previous_end) {
          parts.back().push_back(Piece{previous_end, piece.begin, true, {}, {}});
        }
      }
      parts.back().push_back(std::move(piece));
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
      std::vector<Piece>& part = parts[i];
      if (parts.size() > 1) trim(part);
      if (part.empty()) continue;
      if (i > 0) {
        const std::size_t begin = part.front().begin;
        const std::size_t dropped = dropped_markup_before(begin, earlier_runs_end);
        if (dropped < begin) part.insert(part.begin(), Piece{dropped, begin, true, {}, {}});
      }
      if (i + 1 < parts.size()) {
        const std::size_t end = part.back().end;
        const std::size_t dropped_to = dropped_markup_after(end);
        if (dropped_to > end) part.push_back(Piece{end, dropped_to, true, {}, {}});
      }
      add_block(part, quote);
    }
  }

  // Makes a block of pieces that follow one another in the source, when it
  // has words to send.
  void add_block(const std::vector<Piece>& ordered, char quote) {
    if (!has_words_in(ordered)) return;

    MarkupBlock block;
    block.source = ByteSpan{ordered.front().begin, ordered.back().end - ordered.front().begin};
    block.attribute_quote = quote;
    for (const Piece& piece : ordered) {
      if (!piece.markup) {
        for (EncodedRun run_of_text : piece.encoded) {
          run_of_text.text.offset += block.text.size();
          block.encoded.push_back(run_of_text);
        }
        block.text += piece.text;
        continue;
      }
      std::string_view raw = source_.substr(piece.begin, piece.end - piece.begin);
      if (!block.protected_spans.empty() && block.protected_spans.back().end() == block.text.size()) {
        block.protected_spans.back().length += raw.size();
      } else {
        block.protected_spans.push_back(ByteSpan{block.text.size(), raw.size()});
      }
      block.text += raw;
    }
    blocks_.push_back(std::move(block));
  }

  // True when a tag of the tree starts in the source's bytes [begin, end).
  bool holds_tree_tag(std::size_t begin, std::size_t end) const {
    const auto tag = std::lower_bound(tree_tags_.begin(), tree_tags_.end(), begin);
    return tag != tree_tags_.end() && *tag < end;
  }

  static bool has_words_in(const std::vector<Piece>& pieces) {
    return std::any_of(pieces.begin(), pieces.end(),
                       [](const Piece& piece) { return !piece.markup && has_words(piece.text); });
  }

  // Leading and trailing whitespace of the run stays outside the block. A
  // text piece's whitespace at either end is one space in its text.
  void trim(std::vector<Piece>& pieces) const {
    while (!pieces.empty() && !pieces.front().markup) {
      Piece& first = pieces.front();
      if (!first.text.empty() && first.text.front() == ' ') {
        while (first.begin < first.end && is_ascii_space(source_[first.begin])) ++first.begin;
        first.text.erase(0, 1);
        if (!first.encoded.empty() && first.encoded.front().text.offset == 0)
          first.encoded.erase(first.encoded.begin());
        for (EncodedRun& run : first.encoded) --run.text.offset;
      }
      if (!first.text.empty()) break;
      pieces.erase(pieces.begin());
    }
    while (!pieces.empty() && !pieces.back().markup) {
      Piece& last = pieces.back();
      if (!last.text.empty() && last.text.back() == ' ') {
        while (last.end > last.begin && is_ascii_space(source_[last.end - 1])) --last.end;
        last.text.pop_back();
        if (!last.encoded.empty() && last.encoded.back().text.offset == last.text.size()) last.encoded.pop_back();
      }
      if (!last.text.empty()) break;
      pieces.pop_back();
    }
  }

  std::string_view source_;
  HtmlOptions options_;
  std::unordered_map<const GumboNode*, Facts> facts_;
  std::vector<MarkupBlock> blocks_;
  std::size_t skipped_ = 0;
  bool run_untrusted_ = false;  // the run being built has text whose position is wrong
  bool saw_tag_ = false;
  std::vector<std::size_t> tree_tags_;         // source offsets of the elements' tags, ascending
  std::vector<std::size_t> tree_tag_ends_;     // where those tags end, ascending
  std::size_t runs_end_ = 0;                   // the furthest end of the runs flushed so far
  std::size_t close_from_ = 1, close_at_ = 0;  // close_at_: the first '>' at or after close_from_
};

struct OutputDeleter {
  const GumboOptions* options;
  void operator()(GumboOutput* output) const { gumbo_destroy_output(options, output); }
};

// One node of a page's tree as the structure check compares it: an
// element's start (its name and its attributes' names) or end, or a
// comment; and where its tag starts in the page, when the page writes one.
// Attribute values are left to the block check: a rewrite changes those
// that are blocks (alt text, a meta element's content), and the bytes of
// the others are copied.
struct TreeMark {
  std::string text;
  std::optional<std::size_t> offset;
};

// The marks written in each block (blocks: ascending, disjoint) as one mark
// per run of them in a row, their texts in sorted order, at the offset of
// the first: a rewrite may reorder the inline markup of a block.
std::vector<TreeMark> grouped_by_block(std::vector<TreeMark> marks, std::span<const ByteSpan> blocks) {
  std::vector<TreeMark> grouped;
  std::vector<std::string> group;
  std::optional<std::size_t> group_block;
  auto flush = [&] {
    if (!group_block) return;
    std::sort(group.begin(), group.end());
    std::string text = "block " + std::to_string(*group_block);
    for (const std::string& mark : group) text += "\n" + mark;
    grouped.back().text = std::move(text);
    group.clear();
    group_block.reset();
  };
  for (TreeMark& mark : marks) {
    std::optional<std::size_t> block;
    if (mark.offset) {
      const auto after = std::upper_bound(blocks.begin(), blocks.end(), *mark.offset,
                                          [](std::size_t offset, const ByteSpan& b) { return offset < b.offset; });
      if (after != blocks.begin() && *mark.offset < (after - 1)->end()) {
        block = static_cast<std::size_t>(after - blocks.begin()) - 1;
      }
    }
    if (block && block == group_block) {
      group.push_back(std::move(mark.text));
      continue;
    }
    flush();
    if (block) {
      group_block = block;
      group.push_back(std::move(mark.text));
      grouped.push_back({"", mark.offset});
      continue;
    }
    grouped.push_back(std::move(mark));
  }
  flush();
  return grouped;
}

// The page's doctype, then its elements and comments in document order,
// walked without recursion.
std::vector<TreeMark> tree_marks(std::string_view page) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  std::unique_ptr<GumboOutput, OutputDeleter> output(gumbo_parse_with_options(&options, page.data(), page.size()),
                                                     OutputDeleter{&options});
  std::vector<TreeMark> marks;
  if (!output) return marks;
  const GumboDocument& document = output->document->v.document;
  marks.push_back({std::string("doctype ") + (document.has_doctype ? document.name : "-") + " " +
                       document.public_identifier + " " + document.system_identifier + " " +
                       std::to_string(static_cast<int>(document.doc_type_quirks_mode)),
                   std::nullopt});
  // A node to enter, or (closing) an element to leave.
  std::vector<std::pair<const GumboNode*, bool>> pending;
  for (unsigned i = document.children.length; i-- > 0;) {
    pending.push_back({static_cast<const GumboNode*>(document.children.data[i]), false});
  }
  while (!pending.empty()) {
    const auto [node, closing] = pending.back();
    pending.pop_back();
    if (node->type == GUMBO_NODE_COMMENT) {
      marks.push_back({"<!--" + std::string(node->v.text.text) + "-->", node->v.text.start_pos.offset});
      continue;
    }
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboElement& element = node->v.element;
    std::string name = element.tag == GUMBO_TAG_UNKNOWN
                           ? std::string(element.original_tag.data, element.original_tag.length)
                           : gumbo_normalized_tagname(element.tag);
    if (closing) {
      // An element the page does not close (a <br>, an unclosed <b>) ends
      // where it starts, as far as its place goes.
      std::optional<std::size_t> offset;
      if (element.original_end_tag.length > 0) {
        offset = element.end_pos.offset;
      } else if (element.original_tag.length > 0) {
        offset = element.start_pos.offset;
      }
      marks.push_back({"/" + name, offset});
      continue;
    }
    for (unsigned i = 0; i < element.attributes.length; ++i) {
      const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
      name += std::string(" ") + attribute->name;
    }
    std::optional<std::size_t> offset;
    if (element.original_tag.length > 0) offset = element.start_pos.offset;
    marks.push_back({std::move(name), offset});
    pending.push_back({node, true});
    for (unsigned i = element.children.length; i-- > 0;) {
      pending.push_back({static_cast<const GumboNode*>(element.children.data[i]), false});
    }
  }
  return marks;
}

}  // namespace

MarkupParseResult parse_html_article(std::string_view source, const HtmlOptions& options) {
  MarkupParseResult result;
  if (!markup_internal::is_valid_utf8(source)) {
    result.error = "文章不是有效的 UTF-8 文字";
    return result;
  }
  // The parser's own costs grow faster than the page on deep nesting and a
  // few other patterns; such a page is refused before it is parsed. (Its
  // tree is freed by recursion, which the depth limit keeps shallow.)
  const HtmlGuardResult guard = check_html_guard(source);
  if (!guard.ok) {
    result.error = guard.message;
    return result;
  }
  GumboOptions parser_options = kGumboDefaultOptions;
  // Each recorded error copies the stack of open elements; none are used.
  parser_options.max_errors = 0;
  std::unique_ptr<GumboOutput, OutputDeleter> output(
      gumbo_parse_with_options(&parser_options, source.data(), source.size()), OutputDeleter{&parser_options});
  if (!output) {
    result.error = "HTML 解析器无法读取这篇文章";
    return result;
  }
  BlockFinder finder(source, options);
  finder.index(output->root);
  if (!finder.saw_tag()) {
    result.error = "文章中没有 HTML 标签；请选择文本格式，按纯文本改写";
    return result;
  }
  finder.visit(output->root);
  MarkupDocument document;
  document.format = ArticleFormat::kHtml;
  document.html_alt_text = options.rewrite_alt_text;
  document.html_head = options.rewrite_head;
  document.blocks = finder.take_blocks(document.skipped_runs);
  result.document = std::move(document);
  return result;
}

std::optional<ByteSpan> html_structure_change(std::string_view before, std::span<const ByteSpan> before_blocks,
                                              std::string_view after, std::span<const ByteSpan> after_blocks) {
  const std::vector<TreeMark> old_marks = grouped_by_block(tree_marks(before), before_blocks);
  const std::vector<TreeMark> new_marks = grouped_by_block(tree_marks(after), after_blocks);
  std::size_t same = 0;
  while (same < old_marks.size() && same < new_marks.size() && old_marks[same].text == new_marks[same].text) ++same;
  if (same == old_marks.size() && same == new_marks.size()) return std::nullopt;
  // From the nearest written tag at or before the difference to the nearest
  // after it: a node the parser made up (an implied <body>) has no place.
  std::size_t begin = 0, end = after.size();
  for (std::size_t i = std::min(same + 1, new_marks.size()); i-- > 0;) {
    if (new_marks[i].offset) {
      begin = std::min(*new_marks[i].offset, after.size());
      break;
    }
  }
  for (std::size_t i = same + 1; i < new_marks.size(); ++i) {
    if (new_marks[i].offset && *new_marks[i].offset >= begin) {
      end = std::min(*new_marks[i].offset, after.size());
      break;
    }
  }
  return ByteSpan{begin, end - begin};
}

}  // namespace yz
