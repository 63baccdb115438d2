// The window tests run on the offscreen platform unless another one is asked for, with the
// program's own look.
#include <gtest/gtest.h>

#include <QApplication>

#include "gui/DesktopLook.h"

namespace {

QtMessageHandler previous_handler = nullptr;

// The offscreen platform says on every fixed-size window that it cannot pass size hints on, and on
// every raised window that it cannot raise it.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("propagateSizeHints")) ||
      message.contains(QLatin1String("does not support raise()")))
    return;
  if (previous_handler != nullptr) previous_handler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  previous_handler = qInstallMessageHandler(QuietHandler);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  dvel::ApplyDesktopLook(app);
  // The tests close the main window and go on.
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
