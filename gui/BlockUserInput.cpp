#include "gui/BlockUserInput.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>

namespace dvel {

namespace {

bool IsUserInput(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
      return true;
    case QEvent::Close:
      // The window manager's close box; the program's own close() calls still work.
      return event.spontaneous();
    default:
      return false;
  }
}

class InputFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt itself keeps a modal dialog's input to that dialog.
    if (QApplication::activeModalWidget() != nullptr) return QObject::eventFilter(watched, event);
    return IsUserInput(*event) || QObject::eventFilter(watched, event);
  }
};

int depth = 0;
InputFilter* filter = nullptr;

}  // namespace

BlockUserInput::BlockUserInput() {
  if (depth++ > 0) return;
  filter = new InputFilter;
  qApp->installEventFilter(filter);
  // The pointer says the program is at work, and still lets the command's questions be answered.
  QGuiApplication::setOverrideCursor(Qt::BusyCursor);
}

BlockUserInput::~BlockUserInput() {
  if (--depth > 0) return;
  // What the platform queued since the last wait is read now, and dropped.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  qApp->removeEventFilter(filter);
  delete filter;
  filter = nullptr;
  QGuiApplication::restoreOverrideCursor();
}

bool BlockUserInput::Active() {
  return depth > 0;
}

void LetWindowsPaint() {
  QCoreApplication::processEvents(BlockUserInput::Active() ? QEventLoop::AllEvents
                                                           : QEventLoop::ExcludeUserInputEvents);
}

}  // namespace dvel
