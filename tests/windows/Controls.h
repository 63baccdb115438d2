#pragma once

// The kinds of control the forms hold, for the callers of Control.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QString>
#include <stdexcept>
#include <string>

namespace dvel {

// A control of a window found by its object name, as in its form; the windows keep their
// controls to themselves. A missing control fails the test that asked for it.
template <typename T>
T* Control(const QObject* window, const char* name) {
  T* found = window->findChild<T*>(QString::fromLatin1(name));
  if (found == nullptr) throw std::logic_error(std::string("no control named ") + name);
  return found;
}

}  // namespace dvel
