/*
 * Sets Chinese (China) as the default locale, then loads Qt's own Chinese catalogue from Qt's
 * translations folder and installs it on the application.
 */
#include "qt_view/chinese_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace yz {

bool install_chinese_translations(QCoreApplication& application) {
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  QLocale::setDefault(chinese);
  auto* translator = new QTranslator(&application);
  // qtbase_zh_CN covers the widgets' standard texts.
  if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // If nothing loaded, the translator is freed here rather than kept as an unused child of the
    // application.
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace yz
