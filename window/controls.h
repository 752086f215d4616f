// The names of the main window's controls (the hidden carriers included).
// They key the WindowModel and are the Qt object names of the widgets, so
// tests find a control by the same name the handlers use. UTF-8.
#ifndef YANZHOU_WINDOW_CONTROLS_H_
#define YANZHOU_WINDOW_CONTROLS_H_

namespace yz::control {

inline constexpr char kSourceCaption[] = "标签3";  // "原文："
inline constexpr char kArticle[] = "FromContent";  // the article box
inline constexpr char kClearButton[] = "按钮4";    // "清空文章"
inline constexpr char kCountLabel[] = "标签4";     // "伪原创：..."
inline constexpr char kRewriteButton[] = "Translate";
inline constexpr char kResult[] = "编辑框1";  // the result box
inline constexpr char kKeyword[] = "关键词_原";
inline constexpr char kReplaceButton[] = "按钮5";  // "替换关键词"
inline constexpr char kReplacement[] = "关键词_替";
inline constexpr char kAnnouncement[] = "标签5";
inline constexpr char kCopyButton[] = "按钮3";              // "复制内容"
inline constexpr char kAppId[] = "AppID";                   // hidden
inline constexpr char kSecretKey[] = "密钥";                // hidden
inline constexpr char kSaveButton[] = "Set";                // hidden
inline constexpr char kIntermediate[] = "ToContent";        // hidden
inline constexpr char kSourceLanguages[] = "FromLanguage";  // hidden
inline constexpr char kTargetLanguages[] = "ToLanguage";    // hidden
// The button that opens the settings dialog (keys, tier, engines).
inline constexpr char kSettingsButton[] = "设置";
// The status line below the bottom row: the
// progress of a running rewrite ("<done>/<expected>", empty when idle), the
// button that cancels it, and a line of text (the outcome, warnings).
inline constexpr char kProgress[] = "进度";
inline constexpr char kCancelButton[] = "取消";
inline constexpr char kStatusText[] = "状态";
// What the progress control shows of a running rewrite: the requests, the
// percent and the time left ("3/13 · 23% · 约剩 12 秒"); empty when idle.
// It has no widget of its own: the progress control displays it.
inline constexpr char kProgressText[] = "进度说明";
// The engine that rewrites ("引擎：百度翻译"), at the right end of the
// status line.
inline constexpr char kEngineInUse[] = "引擎";
// The originality of the last result, beside the count ("原创度：78%").
inline constexpr char kOriginality[] = "原创度";
// In the free space of the top row: the locked
// terms, the diff highlight, the rewrite's strength, the article's format,
// the history and batches.
inline constexpr char kProtectButton[] = "锁定词";
inline constexpr char kDiffToggle[] = "对比";
inline constexpr char kStrengthChoice[] = "强度";
inline constexpr char kFormatChoice[] = "格式";
inline constexpr char kHistoryButton[] = "历史";
inline constexpr char kBatchButton[] = "批量";

}  // namespace yz::control

#endif  // YANZHOU_WINDOW_CONTROLS_H_
