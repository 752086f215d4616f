#include <string>

#include <gtest/gtest.h>

#include "http/cookie_texts.h"

namespace yz {
namespace {

TEST(MergeCookieTextsTest, MergesSentAndReceivedCookies) {
  struct {
    const char* sent;
    const char* received;
    const char* merged;          // returned and left in sent
    const char* received_after;  // received with its spaces removed
  } cases[] = {
      {"a=1; b=2", "b=3; c=deleted", "b=3; a=1", "b=3;c=deleted"},
      {"x = 1", "", "x=1", ""},
      {"", "", "", ""},
      {"", "a=1; b=2", "a=1; b=2", "a=1;b=2"},
      {"a=1", "b=2", "b=2; a=1", "b=2"},
      {"a=1", "a=1", "a=1", "a=1"},                               // the received one wins, once
      {"a=1;a=2", "", "a=1", ""},                                 // the first sent of a name wins
      {"", "a=1; a=1; b=2; a=1", "a=1; b=2", "a=1;a=1;b=2;a=1"},  // exact duplicates go
      {"", "a=1; a=2", "a=1; a=2", "a=1;a=2"},                    // received values are all kept
      {"sid=deleted; k=v", "", "k=v", ""},                        // deleted sent cookies go too
      {"flag", "flag=1", "flag=1", "flag=1"},                     // a bare name is its own name
      {"a=1;;b=2;", "c=3;", "c=3; a=1; b=2", "c=3;"},             // empty pieces are no cookies
      {"t=x=y", "t=z", "t=z", "t=z"},                             // the name ends at the first "="
      {"d=notdeleted", "", "d=notdeleted", ""},                   // only "=deleted" at the end counts
      {"e=deleted", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("sent \"") + c.sent + "\" received \"" + c.received + "\"");
    std::string sent = c.sent;
    std::string received = c.received;
    EXPECT_EQ(merge_cookie_texts(sent, received), c.merged);
    EXPECT_EQ(sent, c.merged);
    EXPECT_EQ(received, c.received_after);
  }
}

TEST(MergeCookieTextsTest, MergingTwiceChangesNothing) {
  std::string sent = "a=1; b=2; c=3";
  std::string received = "b=9; d=deleted";
  std::string merged = merge_cookie_texts(sent, received);
  std::string again = merged;
  EXPECT_EQ(merge_cookie_texts(sent, again), merged);
}

}  // namespace
}  // namespace yz
