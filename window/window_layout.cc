#include "window/window_layout.h"

#include <algorithm>
#include <array>

#include "window/controls.h"

namespace yz {
namespace {

// How a control follows a larger window, across and down.
enum class Across { kStay, kFollowRight, kStretch };
enum class Down { kStay, kBelowArticle, kArticleBox, kResultBox, kBottom };

struct Entry {
  ControlPlace place;
  Across across;
  Down down;
};

// Each control's place and size in client pixels (x, y, width, height) at
// the base size; the hidden carriers sit at top -1000.
const std::array kEntries = {
    Entry{{control::kSourceCaption, 8, 0, 80, 24}, Across::kStay, Down::kStay},
    Entry{{control::kArticle, 2, 25, 784, 127}, Across::kStretch, Down::kArticleBox},
    Entry{{control::kClearButton, 2, 153, 92, 24}, Across::kStay, Down::kBelowArticle},
    Entry{{control::kCountLabel, 8, 176, 96, 24}, Across::kStay, Down::kBelowArticle},
    Entry{{control::kRewriteButton, 648, 160, 136, 32}, Across::kFollowRight, Down::kBelowArticle},
    Entry{{control::kResult, 3, 200, 782, 336}, Across::kStretch, Down::kResultBox},
    Entry{{control::kKeyword, 3, 543, 72, 32}, Across::kStay, Down::kBottom},
    Entry{{control::kReplaceButton, 79, 543, 72, 32}, Across::kStay, Down::kBottom},
    Entry{{control::kReplacement, 160, 543, 72, 32}, Across::kStay, Down::kBottom},
    Entry{{control::kAnnouncement, 240, 544, 456, 32}, Across::kStretch, Down::kBottom},
    Entry{{control::kCopyButton, 717, 540, 72, 40}, Across::kFollowRight, Down::kBottom},
    Entry{{control::kAppId, 8, -1000, 296, 24}, Across::kStay, Down::kStay},
    Entry{{control::kSecretKey, 8, -1000, 296, 24}, Across::kStay, Down::kStay},
    Entry{{control::kSaveButton, 88, -1000, 80, 32}, Across::kStay, Down::kStay},
    Entry{{control::kIntermediate, 464, -1000, 200, 272}, Across::kStay, Down::kStay},
    Entry{{control::kSourceLanguages, 480, -1000, 128, 20}, Across::kStay, Down::kStay},
    Entry{{control::kTargetLanguages, 464, -1000, 128, 20}, Across::kStay, Down::kStay},
    // In the free space at the right of the top row.
    Entry{{control::kSettingsButton, 726, 0, 60, 24}, Across::kFollowRight, Down::kStay},
    // The status line below the bottom row; the engine in use stands at its
    // right end, over the part of the status text the view leaves free.
    Entry{{control::kProgress, 8, 586, 300, 20}, Across::kStay, Down::kBottom},
    Entry{{control::kCancelButton, 316, 585, 60, 22}, Across::kStay, Down::kBottom},
    Entry{{control::kStatusText, 384, 585, 400, 22}, Across::kStretch, Down::kBottom},
    Entry{{control::kEngineInUse, 654, 585, 130, 22}, Across::kFollowRight, Down::kBottom},
    // The rest of the top row.
    Entry{{control::kProtectButton, 96, 0, 64, 24}, Across::kStay, Down::kStay},
    Entry{{control::kDiffToggle, 166, 0, 56, 24}, Across::kStay, Down::kStay},
    Entry{{control::kStrengthChoice, 226, 0, 150, 24}, Across::kStay, Down::kStay},
    Entry{{control::kFormatChoice, 382, 0, 100, 24}, Across::kStay, Down::kStay},
    Entry{{control::kHistoryButton, 488, 0, 56, 24}, Across::kStay, Down::kStay},
    Entry{{control::kBatchButton, 550, 0, 56, 24}, Across::kStay, Down::kStay},
    // The originality beside the count.
    Entry{{control::kOriginality, 108, 176, 140, 24}, Across::kStay, Down::kBelowArticle},
};

}  // namespace

const std::vector<ControlPlace>& design_places() {
  static const std::vector<ControlPlace> places = [] {
    std::vector<ControlPlace> list;
    for (const Entry& entry : kEntries) list.push_back(entry.place);
    return list;
  }();
  return places;
}

std::vector<ControlPlace> places_for(ClientSize base, ClientSize now) {
  const int extra_width = std::max(0, now.width - base.width);
  const int extra_height = std::max(0, now.height - base.height);
  // The article box gets two fifths of the extra height, the result box the rest.
  const int article_extra = extra_height * 2 / 5;
  const int result_extra = extra_height - article_extra;
  std::vector<ControlPlace> places;
  places.reserve(kEntries.size());
  for (const Entry& entry : kEntries) {
    ControlPlace place = entry.place;
    if (place.top >= 0) {
      switch (entry.across) {
        case Across::kStay:
          break;
        case Across::kFollowRight:
          place.left += extra_width;
          break;
        case Across::kStretch:
          place.width += extra_width;
          break;
      }
      switch (entry.down) {
        case Down::kStay:
          break;
        case Down::kBelowArticle:
          place.top += article_extra;
          break;
        case Down::kArticleBox:
          place.height += article_extra;
          break;
        case Down::kResultBox:
          place.top += article_extra;
          place.height += result_extra;
          break;
        case Down::kBottom:
          place.top += extra_height;
          break;
      }
    }
    places.push_back(place);
  }
  return places;
}

ClientSize minimum_client_size() {
  ClientSize size;
  for (const ControlPlace& place : design_places()) {
    if (place.top < 0) continue;
    size.width = std::max(size.width, place.left + place.width + 1);
    size.height = std::max(size.height, place.top + place.height + 1);
  }
  return size;
}

}  // namespace yz
