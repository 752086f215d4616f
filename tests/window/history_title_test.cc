// The line the history list shows for an article: its first line of words.
#include "window/history_title.h"

#include <gtest/gtest.h>

namespace yz {
namespace {

// Each case passes an article to history_title and expects exactly the given title back.
TEST(HistoryTitle, FirstLineOfWordsWhateverTheFormat) {
  struct Case {
    const char* what;
    const char* article;
    const char* title;
  };
  // In the last two cases, an article that is only "---\n" gets "---" back as its title, and an
  // empty article gets an empty title.
  const Case cases[] = {
      {"plain text", "\n  我们的文章  \n非常好", "我们的文章"},
      {"plain text with a hash inside", "价格 #1 的产品\n第二行", "价格 #1 的产品"},
      {"Markdown front matter", "---\ntitle: 标题\n---\n\n# 春天来了\n\n正文第一段。", "春天来了"},
      {"Markdown heading with emphasis", "## **重要**通知\n\n内容", "重要通知"},
      {"Markdown list", "- 第一项 [链接](http://example.com)\n- 第二项", "第一项 链接"},
      {"Markdown paragraph over two lines", "> 引用的第一行\n> 第二行", "引用的第一行"},
      {"HTML page", "<!DOCTYPE html>\n<html><head><title>t</title></head><body>\n<h1>网站 <b>标题</b></h1><p>段落</p>",
       "网站 标题"},
      {"HTML fragment", "<p>\n  第一段\n</p><p>第二段</p>", "第一段"},
      {"markup without text falls back", "---\n", "---"},
      {"empty", "", ""},
  };
  // Each failure message names its case by its what text.
  for (const Case& c : cases) EXPECT_EQ(history_title(c.article), c.title) << c.what;
}

}  // namespace
}  // namespace yz
