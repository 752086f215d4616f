// Qt's own texts in Chinese: the standard buttons (确定, 取消, 是, 否), the
// file chooser and the other dialogs Qt draws, from the translations Qt
// ships (qtbase_zh_CN.qm in Qt's translations folder; on Debian the
// qt6-translations-l10n package).
#ifndef YANZHOU_QT_VIEW_CHINESE_TRANSLATIONS_H_
#define YANZHOU_QT_VIEW_CHINESE_TRANSLATIONS_H_

class QCoreApplication;

namespace yz {

// Makes Chinese (China) the default locale and installs Qt's Chinese
// translations into the application (the translator lives as long as it).
// False when the translations are not there: Qt then keeps its English.
// Call once, on the GUI thread, before the first window is made.
bool install_chinese_translations(QCoreApplication& application);

}  // namespace yz

#endif  // YANZHOU_QT_VIEW_CHINESE_TRANSLATIONS_H_
