// Helpers for the markup tests: the fixtures, a fake rewrite that treats the
// protected pieces as the engine does (mask, rewrite, restore), and views of
// a page that the checks compare.
#ifndef YANZHOU_TESTS_REWRITE_MARKUP_TEST_SUPPORT_H_
#define YANZHOU_TESTS_REWRITE_MARKUP_TEST_SUPPORT_H_

#include <cmark.h>
#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rewrite/markup_document.h"

namespace yz::markup_test {

// The depth of the parser's tree, counted without recursion.
inline std::size_t parsed_depth(const std::string& html) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  std::size_t deepest = 0;
  std::vector<std::pair<const GumboNode*, std::size_t>> pending{{output->root, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    for (unsigned i = 0; i < node->v.element.children.length; ++i) {
      pending.push_back({static_cast<const GumboNode*>(node->v.element.children.data[i]), depth + 1});
    }
  }
  gumbo_destroy_output(&options, output);
  return deepest;
}

inline std::string read_fixture(std::string_view name) {
  std::ifstream in(std::string(YZ_SOURCE_DIR) + "/tests/data/markup/" + std::string(name), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

using Transform = std::function<std::string(const std::string&)>;

// The service of the tests: 我们 becomes 咱们, nothing else changes.
inline std::string reword(const std::string& text) { return replace_all(text, "我们", "咱们"); }

inline std::string placeholder(std::size_t index) { return "{{" + std::to_string(index) + "}}"; }

inline std::string masked_text(const MarkupBlock& block) {
  std::string masked;
  std::size_t at = 0;
  for (std::size_t i = 0; i < block.protected_spans.size(); ++i) {
    const ByteSpan span = block.protected_spans[i];
    masked.append(block.text, at, span.offset - at);
    masked += placeholder(i);
    at = span.end();
  }
  masked.append(block.text, at, std::string::npos);
  return masked;
}

// A Markdown backslash escape: a piece that reads as its one character.
inline bool is_markdown_escape(std::string_view piece) {
  return piece.size() == 2 && piece[0] == '\\' && std::ispunct(static_cast<unsigned char>(piece[1]));
}

// What a reader sees of a piece: an escape shows its character, a piece
// that breaks the line (with the next line's prefix) shows as white space,
// any other piece shows no words.
inline std::string visible_piece(std::string_view piece) {
  if (is_markdown_escape(piece)) return std::string(1, piece[1]);
  return piece.find_first_of("\r\n") != std::string_view::npos ? " " : "";
}

// What the engine does with a block: each protected span becomes a
// placeholder, the masked text goes through the service, the placeholders
// become their pieces again.
inline std::string fake_rewrite(const MarkupBlock& block, const Transform& service) {
  std::string answer = service(masked_text(block));
  for (std::size_t i = 0; i < block.protected_spans.size(); ++i) {
    const ByteSpan span = block.protected_spans[i];
    answer = replace_all(answer, placeholder(i), block.text.substr(span.offset, span.length));
  }
  return answer;
}

// The words of the service's answer for a block, as a reader sees them.
inline std::string visible_answer(const MarkupBlock& block, const Transform& service) {
  std::string answer = service(masked_text(block));
  for (std::size_t i = 0; i < block.protected_spans.size(); ++i) {
    const ByteSpan span = block.protected_spans[i];
    answer = replace_all(answer, placeholder(i),
                         visible_piece(std::string_view(block.text).substr(span.offset, span.length)));
  }
  return answer;
}

// The words of a block as a reader sees them.
inline std::string visible_words(const MarkupBlock& block) {
  std::string words;
  std::size_t at = 0;
  for (ByteSpan span : block.protected_spans) {
    words.append(block.text, at, span.offset - at);
    words += visible_piece(std::string_view(block.text).substr(span.offset, span.length));
    at = span.end();
  }
  words.append(block.text, at, std::string::npos);
  return words;
}

inline std::vector<std::string> fake_rewrite_all(const MarkupDocument& document, const Transform& service) {
  std::vector<std::string> texts;
  for (const MarkupBlock& block : document.blocks) texts.push_back(fake_rewrite(block, service));
  return texts;
}

// The source's bytes outside the blocks: before the first, between each two,
// after the last.
inline std::vector<std::string> outside_blocks(std::string_view source, const MarkupDocument& document) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (const MarkupBlock& block : document.blocks) {
    parts.emplace_back(source.substr(at, block.source.offset - at));
    at = block.source.end();
  }
  parts.emplace_back(source.substr(at));
  return parts;
}

inline std::vector<std::string> pieces_of(const MarkupBlock& block) {
  std::vector<std::string> pieces;
  for (ByteSpan span : block.protected_spans) pieces.push_back(block.text.substr(span.offset, span.length));
  return pieces;
}

inline void append_elements(const GumboNode* node, std::vector<std::string>& out) {
  if (node->type == GUMBO_NODE_COMMENT) {
    out.push_back("<!--" + std::string(node->v.text.text) + "-->");
    return;
  }
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) return;
  const GumboElement& element = node->v.element;
  std::string line = element.tag == GUMBO_TAG_UNKNOWN
                         ? std::string(element.original_tag.data, element.original_tag.length)
                         : gumbo_normalized_tagname(element.tag);
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
    line += std::string(" ") + attribute->name + "=\"" + attribute->value + "\"";
  }
  out.push_back(line);
  for (unsigned i = 0; i < element.children.length; ++i) {
    append_elements(static_cast<const GumboNode*>(element.children.data[i]), out);
  }
  out.push_back("/" + line.substr(0, line.find(' ')));
}

// Every element of an HTML text with its attributes, and every comment, in
// document order, as an HTML5 parser builds them.
inline std::vector<std::string> element_sequence(std::string_view html) {
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  std::vector<std::string> elements;
  const GumboVector& top = output->document->v.document.children;
  for (unsigned i = 0; i < top.length; ++i) append_elements(static_cast<const GumboNode*>(top.data[i]), elements);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return elements;
}

// The elements and attributes of a Markdown text as CommonMark renders it.
inline std::vector<std::string> rendered_elements(const std::string& markdown) {
  char* html = cmark_markdown_to_html(markdown.data(), markdown.size(), CMARK_OPT_DEFAULT);
  std::vector<std::string> elements = element_sequence(html);
  std::free(html);
  return elements;
}

}  // namespace yz::markup_test

#endif  // YANZHOU_TESTS_REWRITE_MARKUP_TEST_SUPPORT_H_
