#pragma once

#include <QString>
#include <QStyle>
#include <Qt>

class QAbstractButton;
class QApplication;
class QWidget;

namespace dvel {

// The program's look: the Fusion style with a menu bar whose items sit side by side without
// gaps (so the six menus fit the 222-pixel page view), the default sans-serif font at 11
// pixels, and the icon.
void ApplyDesktopLook(QApplication& app);

// The light blue of the main window and of the dialogs that share it (15652797).
void UseFormColor(QWidget* form);

// Puts a window in the middle of the screen it is on (its first show, before the window system
// places it).
void CentreOnScreen(QWidget* window);

// The standard picture of a button's kind (OK, Close, ...) beside its caption, where the style
// gives buttons pictures, as it does those of the message boxes.
void ShowKindIcon(QAbstractButton* button, QStyle::StandardPixmap kind);

// A tip that shows `text` as written. Qt reads a tip that looks like markup as markup, and a
// page title or a file name is outside text: "<b>" or "&lt;" in it are characters to show.
QString PlainTextTip(const QString& text);

// A dialog with a title bar and only a close box.
inline constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

}  // namespace dvel
