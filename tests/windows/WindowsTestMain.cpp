// The window tests run on the offscreen platform unless another one is asked for, with the
// program's own look.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/DesktopLook.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  dvel::ApplyDesktopLook(app);
  // The tests close the main window and go on.
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
