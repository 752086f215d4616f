/*
 * Maps each control name from controls.h to the kind of widget a view must create for it.
 */
#include "window/control_kinds.h"

#include <map>

#include "window/controls.h"

namespace yz {

ControlKind control_kind(std::string_view name) {
  using namespace control;
  using Kind = ControlKind;
  // Built once on first call; the keys point at the constexpr name arrays, so the views stay valid
  // for the program's life.
  static const std::map<std::string_view, Kind> kinds = {
      {kSourceCaption, Kind::kLabel},   {kArticle, Kind::kMultiLine},     {kClearButton, Kind::kButton},
      {kCountLabel, Kind::kLabel},      {kRewriteButton, Kind::kButton},  {kResult, Kind::kMultiLine},
      {kKeyword, Kind::kSingleLine},    {kReplaceButton, Kind::kButton},  {kReplacement, Kind::kSingleLine},
      {kAnnouncement, Kind::kLabel},    {kCopyButton, Kind::kButton},     {kAppId, Kind::kSingleLine},
      {kSecretKey, Kind::kSingleLine},  {kSaveButton, Kind::kButton},     {kIntermediate, Kind::kMultiLine},
      {kSourceLanguages, Kind::kCombo}, {kTargetLanguages, Kind::kCombo}, {kSettingsButton, Kind::kButton},
      {kProgress, Kind::kProgress},     {kCancelButton, Kind::kButton},   {kStatusText, Kind::kLabel},
      {kEngineInUse, Kind::kLabel},     {kProtectButton, Kind::kButton},  {kDiffToggle, Kind::kCheck},
      {kStrengthChoice, Kind::kCombo},  {kFormatChoice, Kind::kCombo},    {kHistoryButton, Kind::kButton},
      {kBatchButton, Kind::kButton},    {kOriginality, Kind::kLabel},
  };
  // at() throws std::out_of_range for an unlisted name, kProgressText included.
  return kinds.at(name);
}

}  // namespace yz
