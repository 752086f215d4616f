#include "rewrite/markup_markdown.h"

#include <cmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rewrite/markup_text.h"

namespace yz {
namespace {

using markup_internal::has_words;
using markup_internal::is_ascii_space;

constexpr std::size_t kNone = std::string_view::npos;

// Ends a link destination: an ASCII control character or a space.
bool is_control_or_space(char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; }

bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

struct NodeDeleter {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
using NodePtr = std::unique_ptr<cmark_node, NodeDeleter>;

NodePtr parse_commonmark(std::string_view text) {
  return NodePtr(cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT));
}

// Where each line of the source starts and where its content (before the
// line break) ends. Like cmark, a line ends at "\n", "\r\n" or a lone "\r".
class LineIndex {
 public:
  // Lines from `from` on, as cmark numbers them when given source.substr(from).
  LineIndex(std::string_view source, std::size_t from) : source_(source) {
    starts_.push_back(from);
    for (std::size_t i = from; i < source.size(); ++i) {
      if (source[i] == '\n' || (source[i] == '\r' && (i + 1 == source.size() || source[i + 1] != '\n'))) {
        starts_.push_back(i + 1);
      }
    }
  }
  std::size_t count() const { return starts_.size(); }
  std::size_t begin(std::size_t line) const { return starts_[line]; }
  std::size_t content_end(std::size_t line) const {
    if (line + 1 >= starts_.size()) return source_.size();
    std::size_t end = starts_[line + 1] - 1;
    if (source_[end] == '\n' && end > starts_[line] && source_[end - 1] == '\r') --end;
    return end;
  }

 private:
  std::string_view source_;
  std::vector<std::size_t> starts_;
};

// Turns a block's lines (content ranges in the source) into a MarkupBlock:
// the bytes between two lines (line break, the next line's container prefix,
// a hard break's spaces or backslash) and the inline markup are protected
// pieces; the rest is text with backslash escapes decoded.
class InlineScanner {
 public:
  InlineScanner(std::string_view source, const std::vector<ByteSpan>& lines)
      : source_(source), begin_(lines.front().offset), end_(lines.back().end()), gap_(end_ - begin_, 0) {
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      std::fill(gap_.begin() + (lines[i].end() - begin_), gap_.begin() + (lines[i + 1].offset - begin_), 1);
    }
    index_backtick_runs();
    match_brackets();
  }

  MarkupBlock scan() {
    block_.source = ByteSpan{begin_, end_ - begin_};
    std::size_t at = begin_;
    while (at < end_) {
      if (in_gap(at)) {
        std::size_t stop = at;
        while (stop < end_ && in_gap(stop)) ++stop;
        at = markup(at, stop);
        continue;
      }
      if (auto closer = closers_.find(at); closer != closers_.end()) {
        at = markup(at, closer->second);
        continue;
      }
      const char c = source_[at];
      std::size_t stop = kNone;
      switch (c) {
        case '\\':
          // Kept as written: a decoded '*' in the text could be taken for an
          // emphasis marker's piece when the rewritten text is spliced.
          if (at + 1 < end_ && !in_gap(at + 1) && is_ascii_punctuation(source_[at + 1])) {
            at = markup(at, at + 2, true);
            continue;
          }
          break;
        case '`': {
          std::size_t run = run_length(at, '`');
          std::size_t close = code_span_close(at, run);
          stop = close == kNone ? at + run : close + run;
          break;
        }
        case '!':
          if (at + 1 < end_ && source_[at + 1] == '[') {
            auto close = bracket_match_.find(at + 1);
            stop = close == bracket_match_.end() ? at + 2 : closer_end(close->second);
          }
          break;
        case '[': {
          auto close = bracket_match_.find(at);
          if (close != bracket_match_.end()) closers_[close->second] = closer_end(close->second);
          stop = at + 1;
          break;
        }
        case ']':
          stop = at + 1;
          break;
        case '<':
          stop = html_end(at);
          break;
        case '*':
        case '_':
        case '~':
          stop = at + run_length(at, c);
          break;
        case '&': {
          std::size_t length = entity_length(at);
          if (length > 0) stop = at + length;
          break;
        }
        default:
          break;
      }
      if (stop == kNone) {
        block_.text += c;
        ++at;
      } else {
        at = markup(at, stop);
      }
    }
    return std::move(block_);
  }

 private:
  // How far a link's target or a tag is looked for: far beyond any real one,
  // and short enough that a paragraph full of stray '(' or '<' stays linear.
  static constexpr std::size_t kLookahead = 4096;

  bool in_gap(std::size_t at) const { return gap_[at - begin_] != 0; }

  // Appends the source bytes [from, to) as a protected piece, joined to the
  // piece just before it unless either is an escape (an escape stays a piece
  // of its own, so that it reads as the one character it stands for);
  // returns to.
  std::size_t markup(std::size_t from, std::size_t to, bool escape = false) {
    std::string_view raw = source_.substr(from, to - from);
    if (!escape && !last_was_escape_ && !block_.protected_spans.empty() &&
        block_.protected_spans.back().end() == block_.text.size()) {
      block_.protected_spans.back().length += raw.size();
    } else {
      block_.protected_spans.push_back(ByteSpan{block_.text.size(), raw.size()});
    }
    last_was_escape_ = escape;
    block_.text += raw;
    return to;
  }

  std::size_t run_length(std::size_t at, char c) const {
    std::size_t length = 0;
    while (at + length < end_ && source_[at + length] == c && !in_gap(at + length)) ++length;
    return length;
  }

  // Every maximal run of backticks, by length, so a code span's closing run
  // (the next run of the same length) is found without rescanning.
  void index_backtick_runs() {
    for (std::size_t at = begin_; at < end_;) {
      if (source_[at] == '`' && !in_gap(at)) {
        std::size_t run = run_length(at, '`');
        runs_by_length_[run].push_back(at);
        at += run;
      } else {
        ++at;
      }
    }
  }

  std::size_t code_span_close(std::size_t open, std::size_t length) const {
    auto runs = runs_by_length_.find(length);
    if (runs == runs_by_length_.end()) return kNone;
    auto next = std::lower_bound(runs->second.begin(), runs->second.end(), open + length);
    return next == runs->second.end() ? kNone : *next;
  }

  // Pairs every '[' with its ']', skipping escapes and code spans, in one pass.
  void match_brackets() {
    std::vector<std::size_t> open;
    for (std::size_t at = begin_; at < end_; ++at) {
      if (in_gap(at)) continue;
      const char c = source_[at];
      if (c == '\\') {
        ++at;
      } else if (c == '`') {
        std::size_t run = run_length(at, '`');
        std::size_t close = code_span_close(at, run);
        at = (close == kNone ? at + run : close + run) - 1;
      } else if (c == '[') {
        open.push_back(at);
      } else if (c == ']' && !open.empty()) {
        bracket_match_[open.back()] = at;
        open.pop_back();
      }
    }
  }

  // The end of what closes a link or image whose text ends at `close`: "]"
  // with an inline "(target "title")" or a "[label]" after it.
  std::size_t closer_end(std::size_t close) const {
    std::size_t at = close + 1;
    if (at >= end_ || in_gap(at)) return close + 1;
    const std::size_t limit = std::min(end_, at + kLookahead);
    if (source_[at] == '(') {
      // "(destination "title")" as CommonMark reads it; anything else after
      // the "]" is text, and so is the bracket's.
      ++at;
      auto skip_spaces = [&] {
        while (at < limit && (in_gap(at) || is_ascii_space(source_[at]))) ++at;
      };
      skip_spaces();
      if (at < limit && source_[at] == '<') {
        for (++at; at < limit && source_[at] != '>'; ++at) {
          if (source_[at] == '\n' || source_[at] == '\r' || source_[at] == '<') return close + 1;
          if (source_[at] == '\\') ++at;
        }
        if (at >= limit) return close + 1;
        ++at;
      } else {
        int depth = 0;
        for (; at < limit && !is_control_or_space(source_[at]); ++at) {
          const char c = source_[at];
          if (c == '\\' && at + 1 < limit && is_ascii_punctuation(source_[at + 1])) {
            ++at;
          } else if (c == '(') {
            ++depth;
          } else if (c == ')') {
            if (depth == 0) break;
            --depth;
          }
        }
        if (depth != 0) return close + 1;
      }
      const std::size_t destination_end = at;
      skip_spaces();
      if (at > destination_end && at < limit && (source_[at] == '"' || source_[at] == '\'' || source_[at] == '(')) {
        // A title: its parentheses and quotes of the other kind are text.
        const char end = source_[at] == '(' ? ')' : source_[at];
        for (++at; at < limit && !(source_[at] == end && !in_gap(at)); ++at) {
          if (source_[at] == '\\') ++at;
        }
        if (at >= limit) return close + 1;
        ++at;
        skip_spaces();
      }
      if (at < limit && source_[at] == ')') return at + 1;
    } else if (source_[at] == '[') {
      for (++at; at < limit; ++at) {
        if (in_gap(at)) continue;
        if (source_[at] == '\\') {
          ++at;
        } else if (source_[at] == ']') {
          return at + 1;
        }
      }
    }
    return close + 1;
  }

  // The end of the inline HTML or autolink at `at` (a comment, an open or
  // closing tag with its attributes, a declaration, a processing
  // instruction, "<https://...>", "<name@host>"), or kNone when '<' starts
  // none of them and is just a character, as CommonMark reads it.
  std::size_t html_end(std::size_t at) const {
    const std::size_t limit = std::min(end_, at + kLookahead);
    std::string_view ahead = source_.substr(at, limit - at);
    auto through = [&](std::string_view closing, std::size_t from) {
      std::size_t close = ahead.find(closing, from);
      return close == kNone ? kNone : at + close + closing.size();
    };
    if (ahead.starts_with("<!--")) return through("-->", 4);
    if (ahead.starts_with("<![CDATA[")) return through("]]>", 9);
    if (ahead.starts_with("<?")) return through("?>", 2);
    if (ahead.size() > 2 && ahead[1] == '!' && is_ascii_alpha(ahead[2])) return through(">", 2);
    const bool closing = ahead.size() > 1 && ahead[1] == '/';
    std::size_t i = closing ? 2 : 1;
    if (i >= ahead.size() || !is_ascii_alpha(ahead[i])) return kNone;
    std::size_t name_end = i;
    while (name_end < ahead.size() && (is_ascii_alpha(ahead[name_end]) || is_ascii_digit(ahead[name_end]) ||
                                       ahead[name_end] == '-' || ahead[name_end] == '+' || ahead[name_end] == '.')) {
      ++name_end;
    }
    if (!closing && name_end < ahead.size() && (ahead[name_end] == ':' || ahead[name_end] == '@')) {
      // An autolink: no spaces, no '<', up to '>'.
      for (std::size_t j = name_end; j < ahead.size(); ++j) {
        if (ahead[j] == '>') return at + j + 1;
        if (is_ascii_space(ahead[j]) || ahead[j] == '<' || in_gap(at + j)) return kNone;
      }
      return kNone;
    }
    for (std::size_t j = i; j < name_end; ++j) {
      if (!is_ascii_alpha(ahead[j]) && !is_ascii_digit(ahead[j]) && ahead[j] != '-') return kNone;
    }
    if (name_end >= ahead.size()) return kNone;
    const char after = ahead[name_end];
    if (after != '>' && after != '/' && !is_ascii_space(after) && !in_gap(at + name_end)) return kNone;
    // Attributes: a '>' inside a quoted value does not end the tag.
    char quote = 0;
    char previous = 0;
    for (std::size_t j = name_end; j < ahead.size(); ++j) {
      if (in_gap(at + j)) continue;
      const char c = ahead[j];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if ((c == '"' || c == '\'') && previous == '=') {
        quote = c;
      } else if (c == '>') {
        return at + j + 1;
      } else if (c == '<') {
        return kNone;
      }
      if (!is_ascii_space(c)) previous = c;
    }
    return kNone;
  }

  // The length of the entity or character reference at `at`, or 0.
  std::size_t entity_length(std::size_t at) const {
    std::size_t i = at + 1;
    auto limit = std::min(end_, at + 40);
    if (i < limit && source_[i] == '#') {
      ++i;
      bool hex = i < limit && (source_[i] == 'x' || source_[i] == 'X');
      if (hex) ++i;
      std::size_t digits_from = i;
      while (i < limit && (hex ? is_hex_digit(source_[i]) : is_ascii_digit(source_[i]))) ++i;
      if (i == digits_from) return 0;
    } else {
      if (i >= limit || !is_ascii_alpha(source_[i])) return 0;
      while (i < limit && (is_ascii_alpha(source_[i]) || is_ascii_digit(source_[i]))) ++i;
    }
    return i < limit && source_[i] == ';' ? i + 1 - at : 0;
  }

  std::string_view source_;
  std::size_t begin_;
  std::size_t end_;
  std::vector<char> gap_;
  std::map<std::size_t, std::vector<std::size_t>> runs_by_length_;
  std::unordered_map<std::size_t, std::size_t> bracket_match_;
  std::map<std::size_t, std::size_t> closers_;
  MarkupBlock block_;
  bool last_was_escape_ = false;
};

class BlockFinder {
 public:
  // Finds the blocks of source.substr(body_begin), the text cmark parsed.
  BlockFinder(std::string_view source, std::size_t body_begin) : source_(source), lines_(source, body_begin) {}

  // Walks the tree without recursion (cmark takes any depth of nesting).
  // Code blocks, HTML blocks and thematic breaks are kept as written.
  void visit(cmark_node* document) {
    cmark_iter* iter = cmark_iter_new(document);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
      if (event != CMARK_EVENT_ENTER) continue;
      cmark_node* node = cmark_iter_get_node(iter);
      if (cmark_node_get_type(node) == CMARK_NODE_PARAGRAPH) paragraph(node);
      if (cmark_node_get_type(node) == CMARK_NODE_HEADING) heading(node);
    }
    cmark_iter_free(iter);
  }

  std::vector<MarkupBlock> take_blocks() { return std::move(blocks_); }
  std::size_t skipped() const { return skipped_; }

 private:
  // The source line (0-based) of a cmark line number.
  std::size_t line_of(int cmark_line) const {
    return std::min(static_cast<std::size_t>(std::max(cmark_line, 1)) - 1, lines_.count() - 1);
  }

  std::size_t offset_of(int cmark_line, int cmark_column) const {
    std::size_t line = line_of(cmark_line);
    return std::min(lines_.begin(line) + static_cast<std::size_t>(std::max(cmark_column, 1)) - 1,
                    lines_.content_end(line));
  }

  // The content of a continuation line of a block inside `quotes` block
  // quotes: after its container prefix (indentation and up to that many
  // '>'), before its line break. A lazy line has fewer; a '>' past them is
  // text.
  ByteSpan continuation(std::size_t line, std::size_t quotes) const {
    std::size_t begin = lines_.begin(line), end = lines_.content_end(line);
    for (;;) {
      while (begin < end && (source_[begin] == ' ' || source_[begin] == '\t')) ++begin;
      if (quotes == 0 || begin == end || source_[begin] != '>') break;
      ++begin;
      --quotes;
    }
    return ByteSpan{begin, end - begin};
  }

  static std::size_t quote_depth(cmark_node* node) {
    std::size_t depth = 0;
    for (cmark_node* up = cmark_node_parent(node); up; up = cmark_node_parent(up)) {
      depth += cmark_node_get_type(up) == CMARK_NODE_BLOCK_QUOTE;
    }
    return depth;
  }

  ByteSpan trimmed(ByteSpan span) const {
    std::size_t begin = span.offset, end = span.end();
    while (begin < end && is_ascii_space(source_[begin])) ++begin;
    while (end > begin && is_ascii_space(source_[end - 1])) --end;
    return ByteSpan{begin, end - begin};
  }

  void paragraph(cmark_node* node) {
    const std::size_t first = line_of(cmark_node_get_start_line(node));
    const std::size_t last = std::max(first, line_of(cmark_node_get_end_line(node)));
    const std::size_t quotes = quote_depth(node);
    std::vector<ByteSpan> lines;
    for (std::size_t line = first; line <= last; ++line) {
      ByteSpan span = continuation(line, quotes);
      if (line == first) {
        std::size_t begin = offset_of(cmark_node_get_start_line(node), cmark_node_get_start_column(node));
        span = ByteSpan{begin, lines_.content_end(line) - begin};
      }
      lines.push_back(span);
    }
    drop_reference_definitions(lines);
    if (lines.empty()) return;
    if (lines.size() >= 2 && is_table_delimiter(lines[1]) && view(lines[0]).find('|') != kNone) {
      // Rows are rewritten one cell at a time only when no inline element
      // of the paragraph cmark reads runs from one row into the next.
      if (line_breaks(node, false) == lines.size() - 1 && line_breaks(node, true) == lines.size() - 1) {
        table(lines);
      } else {
        ++skipped_;
      }
      return;
    }
    add_block(lines);
  }

  // The soft and hard line breaks among a paragraph's children, or among
  // all of its descendants.
  static std::size_t line_breaks(cmark_node* paragraph, bool descendants) {
    std::size_t count = 0;
    if (!descendants) {
      for (cmark_node* child = cmark_node_first_child(paragraph); child; child = cmark_node_next(child)) {
        cmark_node_type type = cmark_node_get_type(child);
        count += type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK;
      }
      return count;
    }
    cmark_iter* iter = cmark_iter_new(paragraph);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
      cmark_node_type type = cmark_node_get_type(cmark_iter_get_node(iter));
      count += event == CMARK_EVENT_ENTER && (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK);
    }
    cmark_iter_free(iter);
    return count;
  }

  // cmark leaves a paragraph's start at the link reference definitions it
  // took from the paragraph's first lines; those lines are not text. The
  // longest run of first lines that parses to nothing is the definitions;
  // runs of more than kMaxDefinitionLines are not looked for (each length
  // tried costs a parse).
  void drop_reference_definitions(std::vector<ByteSpan>& lines) const {
    constexpr std::size_t kMaxDefinitionLines = 64;
    if (lines.size() < 2 || view(trimmed(lines[0])).substr(0, 1) != "[") return;
    std::string prefix;
    std::size_t definitions = 0;
    for (std::size_t k = 1; k < lines.size() && k <= kMaxDefinitionLines; ++k) {
      prefix.append(view(lines[k - 1]));
      prefix += '\n';
      NodePtr parsed = parse_commonmark(prefix);
      if (parsed && cmark_node_first_child(parsed.get()) == nullptr) definitions = k;
    }
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(definitions));
  }

  std::string_view view(ByteSpan span) const { return source_.substr(span.offset, span.length); }

  bool is_table_delimiter(ByteSpan line) const {
    std::string_view row = view(trimmed(line));
    if (row.empty()) return false;
    bool pipe = row.find('|') != kNone;
    if (row.front() == '|') row.remove_prefix(1);
    if (!row.empty() && row.back() == '|') row.remove_suffix(1);
    std::size_t cells = 0;
    while (true) {
      std::size_t bar = row.find('|');
      std::string_view cell = row.substr(0, bar);
      while (!cell.empty() && is_ascii_space(cell.front())) cell.remove_prefix(1);
      while (!cell.empty() && is_ascii_space(cell.back())) cell.remove_suffix(1);
      if (!cell.empty() && cell.front() == ':') cell.remove_prefix(1);
      if (!cell.empty() && cell.back() == ':') cell.remove_suffix(1);
      if (cell.empty() || cell.find_first_not_of('-') != kNone) return false;
      ++cells;
      if (bar == kNone) break;
      row.remove_prefix(bar + 1);
    }
    return cells > 1 || pipe;
  }

  // Each cell of each row but the delimiter row is a block of its own; the
  // pipes and the delimiter row stay as written.
  void table(const std::vector<ByteSpan>& rows) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (r == 1) continue;
      ByteSpan row = trimmed(rows[r]);
      std::size_t at = row.offset, end = row.end();
      if (at < end && source_[at] == '|') ++at;
      while (at < end) {
        std::size_t stop = at;
        while (stop < end && source_[stop] != '|') stop += source_[stop] == '\\' ? 2 : 1;
        stop = std::min(stop, end);
        ByteSpan cell = trimmed(ByteSpan{at, stop - at});
        // A row that ends in an unescaped backslash ends in a hard break
        // where the table is read as a paragraph: the backslash stays.
        std::size_t backslashes = 0;
        while (backslashes < cell.length && source_[cell.end() - backslashes - 1] == '\\') ++backslashes;
        if (stop >= end && backslashes % 2 == 1) cell = trimmed(ByteSpan{cell.offset, cell.length - 1});
        if (cell.length > 0) add_block({cell}, true);
        at = stop + 1;
      }
    }
  }

  void heading(cmark_node* node) {
    const std::size_t first = line_of(cmark_node_get_start_line(node));
    const std::size_t begin = offset_of(cmark_node_get_start_line(node), cmark_node_get_start_column(node));
    // An ATX heading opens with one to six '#' and a space, or with '#' alone.
    std::size_t hashes = 0;
    const std::size_t line_end = lines_.content_end(first);
    while (begin + hashes < line_end && source_[begin + hashes] == '#') ++hashes;
    const bool atx = hashes >= 1 && hashes <= 6 &&
                     (begin + hashes == line_end || source_[begin + hashes] == ' ' || source_[begin + hashes] == '\t');
    if (atx) {
      std::size_t at = begin + hashes, end = line_end;
      ByteSpan text = trimmed(ByteSpan{at, end - at});
      // An optional closing run of '#', when a space comes before it.
      std::size_t close = text.end();
      while (close > text.offset && source_[close - 1] == '#') --close;
      if (close < text.end() && (close == text.offset || source_[close - 1] == ' ' || source_[close - 1] == '\t')) {
        text = trimmed(ByteSpan{text.offset, close - text.offset});
      }
      if (text.length > 0) add_block({text});
      return;
    }
    // A setext heading: its lines up to the underline of '=' or '-'. cmark's
    // end position for it is not the underline's, and a line of '-' can be
    // text (indented, say); but the heading has at least one line more than
    // line breaks, so the underline is the first such line after those.
    std::vector<ByteSpan> lines;
    const std::size_t text_lines = line_breaks(node, true) + 1;
    const std::size_t quotes = quote_depth(node);
    for (std::size_t line = first; line < lines_.count(); ++line) {
      ByteSpan span = line == first ? ByteSpan{begin, lines_.content_end(line) - begin} : continuation(line, quotes);
      std::string_view content = view(trimmed(span));
      if (line >= first + text_lines && !content.empty() && content.find_first_not_of(content.front()) == kNone &&
          (content.front() == '=' || content.front() == '-')) {
        break;
      }
      lines.push_back(span);
    }
    if (!lines.empty()) add_block(lines);
  }

  // A block from its lines: each line's trailing whitespace (and a hard
  // break's backslash) joins the bytes between lines, outside the text.
  void add_block(std::vector<ByteSpan> lines, bool table_cell = false) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::size_t begin = lines[i].offset, end = lines[i].end();
      if (i > 0) {
        while (begin < end && is_ascii_space(source_[begin])) ++begin;
      }
      while (end > begin && is_ascii_space(source_[end - 1])) --end;
      // An odd run of backslashes at the end of any line but the last ends
      // in a hard break.
      std::size_t backslashes = 0;
      while (end - backslashes > begin && source_[end - backslashes - 1] == '\\') ++backslashes;
      if (i + 1 < lines.size() && backslashes % 2 == 1) {
        --end;
        while (end > begin && is_ascii_space(source_[end - 1])) --end;
      }
      lines[i] = ByteSpan{begin, end - begin};
    }
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](ByteSpan s) { return s.length == 0; }), lines.end());
    if (lines.empty()) return;
    MarkupBlock block = InlineScanner(source_, lines).scan();
    block.table_cell = table_cell;
    if (has_words(words_of(block))) blocks_.push_back(std::move(block));
  }

  std::string_view source_;
  LineIndex lines_;
  std::vector<MarkupBlock> blocks_;
  std::size_t skipped_ = 0;
};

// The end of front matter ("---" on the first line, up to a line of "---" or
// "..."), or 0 when the source has none.
std::size_t front_matter_end(std::string_view source) {
  auto line_is = [](std::string_view line, std::string_view marker) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line == marker;
  };
  std::size_t newline = source.find('\n');
  if (newline == kNone || !line_is(source.substr(0, newline), "---")) return 0;
  for (std::size_t at = newline + 1; at < source.size();) {
    std::size_t next = source.find('\n', at);
    std::string_view line = source.substr(at, next == kNone ? kNone : next - at);
    if (line_is(line, "---") || line_is(line, "...")) return next == kNone ? source.size() : next + 1;
    if (next == kNone) break;
    at = next + 1;
  }
  return 0;
}

// A page's start: a document type or an <html> tag. (Markdown may open
// with an HTML block, or hold nothing else.)
bool looks_like_html(std::string_view body) {
  std::size_t first = 0;
  while (first < body.size() && is_ascii_space(body[first])) ++first;
  std::string_view start = body.substr(first);
  return starts_with_ignoring_ascii_case(start, "<!doctype") || starts_with_ignoring_ascii_case(start, "<html");
}

// Where the text cmark parses starts: after a byte order mark (cmark skips
// one and counts columns after it; so do we) and the front matter.
std::size_t body_begin_of(std::string_view source) {
  const std::size_t bom = source.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  return bom + front_matter_end(source.substr(bom));
}

// What a node adds to the structure of the page it renders to, or nothing
// (empty) for the nodes whose content is words: text and soft breaks.
std::string node_shape(cmark_node* node) {
  const cmark_node_type type = cmark_node_get_type(node);
  if (type == CMARK_NODE_TEXT || type == CMARK_NODE_SOFTBREAK) return {};
  std::string shape = std::to_string(static_cast<int>(type));
  auto add = [&shape](const char* value) {
    shape += '\x1f';
    if (value != nullptr) shape += value;
  };
  switch (type) {
    case CMARK_NODE_HEADING:
      shape += ' ' + std::to_string(cmark_node_get_heading_level(node));
      break;
    case CMARK_NODE_LIST:
      shape += ' ' + std::to_string(static_cast<int>(cmark_node_get_list_type(node))) + ' ' +
               std::to_string(cmark_node_get_list_start(node)) + ' ' + std::to_string(cmark_node_get_list_tight(node));
      break;
    case CMARK_NODE_CODE_BLOCK:
      add(cmark_node_get_fence_info(node));
      add(cmark_node_get_literal(node));
      break;
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_CODE:
      add(cmark_node_get_literal(node));
      break;
    case CMARK_NODE_LINK:
    case CMARK_NODE_IMAGE:
      add(cmark_node_get_url(node));
      add(cmark_node_get_title(node));
      break;
    default:
      break;
  }
  return shape;
}

// The structure of a parsed text in document order: each node's shape on
// entry, and a mark on exit, so that where a container ends counts too.
std::vector<std::pair<std::string, cmark_node*>> shapes_of(cmark_node* document) {
  std::vector<std::pair<std::string, cmark_node*>> shapes;
  cmark_iter* iter = cmark_iter_new(document);
  for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(iter);
    std::string shape = node_shape(node);
    if (shape.empty()) continue;
    if (event == CMARK_EVENT_EXIT) shape = "/" + shape.substr(0, shape.find_first_of(" \x1f"));
    shapes.emplace_back(std::move(shape), node);
  }
  cmark_iter_free(iter);
  return shapes;
}

}  // namespace

std::optional<ByteSpan> markdown_structure_change(std::string_view before, std::string_view after) {
  const std::size_t before_begin = body_begin_of(before), after_begin = body_begin_of(after);
  NodePtr old_document = parse_commonmark(before.substr(before_begin));
  NodePtr new_document = parse_commonmark(after.substr(after_begin));
  if (!old_document || !new_document) return ByteSpan{0, after.size()};
  const auto old_shapes = shapes_of(old_document.get());
  const auto new_shapes = shapes_of(new_document.get());
  std::size_t same = 0;
  while (same < old_shapes.size() && same < new_shapes.size() && old_shapes[same].first == new_shapes[same].first) {
    ++same;
  }
  if (same == old_shapes.size() && same == new_shapes.size()) return std::nullopt;
  if (same == new_shapes.size()) return ByteSpan{after_begin, after.size() - after_begin};
  // The innermost block around the node: inline nodes carry no reliable
  // source positions.
  cmark_node* node = new_shapes[same].second;
  while (node != nullptr &&
         !(cmark_node_get_type(node) >= CMARK_NODE_FIRST_BLOCK && cmark_node_get_type(node) <= CMARK_NODE_LAST_BLOCK &&
           cmark_node_get_start_line(node) > 0)) {
    node = cmark_node_parent(node);
  }
  if (node == nullptr || cmark_node_get_type(node) == CMARK_NODE_DOCUMENT) {
    return ByteSpan{after_begin, after.size() - after_begin};
  }
  const LineIndex lines(after, after_begin);
  const auto line = [&](int cmark_line) {
    return std::min(static_cast<std::size_t>(std::max(cmark_line, 1)) - 1, lines.count() - 1);
  };
  const std::size_t first = line(cmark_node_get_start_line(node));
  const std::size_t last = std::max(first, line(cmark_node_get_end_line(node)));
  const std::size_t begin = lines.begin(first), end = lines.content_end(last);
  return ByteSpan{begin, end - begin};
}

MarkupParseResult parse_markdown_article(std::string_view source) {
  MarkupParseResult result;
  if (!markup_internal::is_valid_utf8(source)) {
    result.error = "文章不是有效的 UTF-8 文字";
    return result;
  }
  const std::size_t body_begin = body_begin_of(source);
  std::string_view body = source.substr(body_begin);
  NodePtr document = parse_commonmark(body);
  if (!document) {
    result.error = "Markdown 解析器无法读取这篇文章";
    return result;
  }
  if (looks_like_html(body)) {
    result.error = "文章看起来是 HTML 而不是 Markdown；请选择 html 格式";
    return result;
  }
  BlockFinder finder(source, body_begin);
  finder.visit(document.get());
  MarkupDocument parsed;
  parsed.format = ArticleFormat::kMarkdown;
  parsed.blocks = finder.take_blocks();
  parsed.skipped_runs = finder.skipped();
  result.document = std::move(parsed);
  return result;
}

}  // namespace yz
