// The app tests drive real Qt widgets, so they need a QApplication; without
// a display they use the offscreen platform. Qt's Chinese translations are
// installed as the program installs them.
#include <QApplication>
#include <cstdlib>

#include <gtest/gtest.h>

#include "qt_view/chinese_translations.h"

int main(int argc, char** argv) {
  const char* platform = getenv("QT_QPA_PLATFORM");
  if (platform == nullptr || *platform == '\0') setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  yz::install_chinese_translations(application);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
