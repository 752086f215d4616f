// A Chinese article of a given length for tests and benchmarks of the
// rewrite: paragraphs of varied length indented with full-width blanks,
// sentence ends and clause marks, some blank lines between paragraphs.
#ifndef YANZHOU_TESTS_SUPPORT_SAMPLE_ARTICLE_H_
#define YANZHOU_TESTS_SUPPORT_SAMPLE_ARTICLE_H_

#include <cstddef>
#include <string>

namespace yz::test {

// About `chars` characters (a sentence may pass the figure).
inline std::string chinese_article(std::size_t chars) {
  const std::string sentences[] = {"我们今天讨论这篇文章的结构，", "它非常清楚地说明了问题。",
                                   "读者可以从中得到很多启发；",   "作者用简单的语言讲述复杂的道理！",
                                   "这是一个值得推荐的例子？",     "最后，我们总结全文的要点。"};
  std::string article;
  std::size_t count = 0, i = 0;
  while (count < chars) {
    article += "\u3000\u3000";
    const std::size_t paragraph = 40 + (i * 37) % 260;
    std::size_t in_paragraph = 0;
    while (in_paragraph < paragraph && count < chars) {
      const std::string& s = sentences[i++ % 6];
      article += s;
      in_paragraph += s.size() / 3;
      count += s.size() / 3;
    }
    article += i % 3 == 0 ? "\n\n" : "\n";
  }
  return article;
}

}  // namespace yz::test

#endif  // YANZHOU_TESTS_SUPPORT_SAMPLE_ARTICLE_H_
