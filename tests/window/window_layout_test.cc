// Where the main window's controls stand at the default size and in a
// larger window.
#include "window/window_layout.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "window/controls.h"

namespace yz {
namespace {

std::map<std::string, ControlPlace> by_name(const std::vector<ControlPlace>& places) {
  std::map<std::string, ControlPlace> map;
  for (const ControlPlace& place : places) map.emplace(place.name, place);
  return map;
}

bool same(const ControlPlace& a, const ControlPlace& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

constexpr ClientSize kBase{800, 647};

TEST(WindowLayout, AtTheBaseSizeAndBelowEveryControlStandsAtItsDesignPlace) {
  for (ClientSize now : {kBase, ClientSize{790, 608}, ClientSize{400, 300}}) {
    const std::vector<ControlPlace> places = places_for(kBase, now);
    ASSERT_EQ(places.size(), design_places().size());
    for (std::size_t i = 0; i < places.size(); ++i) {
      EXPECT_TRUE(same(places[i], design_places()[i])) << places[i].name << " at " << now.width << "x" << now.height;
    }
  }
  // The smallest client area shows every visible control whole.
  EXPECT_EQ(minimum_client_size(), (ClientSize{790, 608}));
}

TEST(WindowLayout, TheTextBoxesTakeTheRoomAndTheRowsFollowTheirBox) {
  const int dx = 600, dy = 350;  // 1400 x 997
  const auto design = by_name(design_places());
  const auto grown = by_name(places_for(kBase, {kBase.width + dx, kBase.height + dy}));
  const int article_extra = dy * 2 / 5, result_extra = dy - article_extra;
  struct Case {
    const char* name;
    int left, top, width, height;  // the change from the design place
  };
  const Case cases[] = {
      {control::kSourceCaption, 0, 0, 0, 0},
      {control::kSettingsButton, dx, 0, 0, 0},
      {control::kBatchButton, 0, 0, 0, 0},
      {control::kArticle, 0, 0, dx, article_extra},
      // The row under the article box moves down with it; its right end keeps
      // to the right edge.
      {control::kClearButton, 0, article_extra, 0, 0},
      {control::kCountLabel, 0, article_extra, 0, 0},
      {control::kOriginality, 0, article_extra, 0, 0},
      {control::kRewriteButton, dx, article_extra, 0, 0},
      {control::kResult, 0, article_extra, dx, result_extra},
      // The bottom row and the status line follow the result box's bottom.
      {control::kKeyword, 0, dy, 0, 0},
      {control::kReplaceButton, 0, dy, 0, 0},
      {control::kReplacement, 0, dy, 0, 0},
      {control::kAnnouncement, 0, dy, dx, 0},
      {control::kCopyButton, dx, dy, 0, 0},
      {control::kProgress, 0, dy, 0, 0},
      {control::kCancelButton, 0, dy, 0, 0},
      {control::kStatusText, 0, dy, dx, 0},
      {control::kEngineInUse, dx, dy, 0, 0},
      // Hidden carriers stay outside the client area.
      {control::kIntermediate, 0, 0, 0, 0},
      {control::kAppId, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const ControlPlace& was = design.at(c.name);
    const ControlPlace& now = grown.at(c.name);
    EXPECT_EQ(now.left - was.left, c.left) << c.name;
    EXPECT_EQ(now.top - was.top, c.top) << c.name;
    EXPECT_EQ(now.width - was.width, c.width) << c.name;
    EXPECT_EQ(now.height - was.height, c.height) << c.name;
  }
  // Nothing overlaps the boxes: the row under the article box starts below
  // it, the result box below that row, the bottom row below the result box.
  const ControlPlace& article = grown.at(control::kArticle);
  const ControlPlace& result = grown.at(control::kResult);
  EXPECT_GT(grown.at(control::kClearButton).top, article.top + article.height - 1);
  EXPECT_GT(result.top, grown.at(control::kRewriteButton).top + grown.at(control::kRewriteButton).height - 1);
  EXPECT_GT(grown.at(control::kKeyword).top, result.top + result.height - 1);
  // Every visible control stays inside the window.
  for (const auto& [name, place] : grown) {
    if (place.top < 0) continue;
    EXPECT_LE(place.left + place.width, kBase.width + dx) << name;
    EXPECT_LE(place.top + place.height, kBase.height + dy) << name;
  }
}

TEST(WindowLayout, OnlyTheGrownDirectionMoves) {
  // Wider only: nothing moves down; taller only: nothing moves across.
  const auto design = by_name(design_places());
  const auto wider = by_name(places_for(kBase, {kBase.width + 100, kBase.height}));
  const auto taller = by_name(places_for(kBase, {kBase.width, kBase.height + 100}));
  for (const auto& [name, was] : design) {
    EXPECT_EQ(wider.at(name).top, was.top) << name;
    EXPECT_EQ(wider.at(name).height, was.height) << name;
    EXPECT_EQ(taller.at(name).left, was.left) << name;
    EXPECT_EQ(taller.at(name).width, was.width) << name;
  }
}

}  // namespace
}  // namespace yz
