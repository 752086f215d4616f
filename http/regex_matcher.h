// RegexMatcher: compiles a pattern, runs it over a GBK subject once, and keeps
// the matches for later questions (values, sub-matches, byte offsets) and for
// a replace with the same pattern over the same subject.
//
// Syntax is the ECMAScript family (lazy quantifiers, \d \w \s in ASCII, $1 in
// replacements). Pattern and subject are GBK; they are matched as UTF-16, and
// every offset handed back counts bytes of the GBK subject.
//
// Failure: execute() returns false when the pattern cannot be compiled or run.
// Queries before a successful execute(), or with an index outside the
// collection, give the empty text, 0, and an offset of -1.
//
// Copies share the (immutable) results of the last execute(). One object is
// for one thread at a time.
#ifndef YANZHOU_HTTP_REGEX_MATCHER_H_
#define YANZHOU_HTTP_REGEX_MATCHER_H_

#include <memory>
#include <string>
#include <string_view>

namespace yz {

class RegexMatcher {
 public:
  RegexMatcher();
  ~RegexMatcher();
  RegexMatcher(const RegexMatcher&);
  RegexMatcher& operator=(const RegexMatcher&);

  // case_sensitive false: letter case is ignored. multiline: ^ and $ also
  // match at line breaks. global: every match, else the first only. With
  // quote_placeholder every "#引号" of the pattern stands for a double quote.
  // A pattern that compiles but matches nothing gives true and no matches.
  bool execute(std::string_view pattern, std::string_view subject, bool case_sensitive = false, bool multiline = true,
               bool global = true, bool quote_placeholder = false);

  // The pattern of the last execute() as compiled (placeholders replaced).
  std::string pattern() const;

  // The subject of the last execute() with its matches (all of them when it was
  // global) replaced. The replacement may use $& $` $' $$ $1..$99.
  std::string replace(std::string_view replacement = {}) const;

  long match_count() const;

  // Indexes count from 1. When offset is given it receives the 0-based byte
  // offset of the text in the subject. An unset sub-match is the empty text at
  // the start of its match.
  std::string match_value(long match_index, long* offset = nullptr) const;
  std::string submatch_value(long match_index, long submatch_index, long* offset = nullptr) const;

  // The number of sub-matches (capture groups) of the first match.
  long submatch_count() const;

  struct Executed;

 private:
  std::shared_ptr<const Executed> executed_;  // null before the first execute()
};

}  // namespace yz

#endif  // YANZHOU_HTTP_REGEX_MATCHER_H_
